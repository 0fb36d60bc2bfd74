/*
 * Takes both byte colours to floats and then to HSV, mixes them there, and returns through
 * HsvToRgb to bytes. The intermediate records share one guest stack frame set up by ColourBlend,
 * and both conversions work on guest addresses, so each can also be called alone. A grey leaves
 * RgbToHsv with hue -1 and zero saturation, which HsvToRgb turns back into three equal channels.
 */
#include "game/shell/colour_blend.h"

#include <algorithm>

#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

// 3276.8 in the channels' integer range: closer maxima and minima are a grey.
constexpr s32 kGreyThreshold = 3276;
// The full hue circle in 16.16: six sectors of 0x10000 each.
constexpr s32 kSixths = 0x60000;

f64 P(Env& g, f64 v) {
  return cpu::ApplyPrecision(g.ctx, v);
}
s32 Truncate(f64 v) {
  return static_cast<s32>(Ftol(v));
}
s32 Quotient(Env& g, s32 dividend, s32 divisor) {
  return cpu::Divide<s32>(g.ctx, g.mem, s64{dividend}, divisor, sym::game::RgbToHsv.address)
      .quotient;
}
s32 Times256(s32 v) {
  // Shifted as unsigned because channel differences can be negative.
  return static_cast<s32>(static_cast<u32>(v) << 8);
}

void ToWorking(Env& g, u32 bytes, WorkingColour w) {
  const f64 scale = g[Guest<f32>{k2DColourOffsetRead}];
  w.red() = static_cast<f32>(P(g, g.Load<u8>(bytes) * scale));
  w.green() = static_cast<f32>(P(g, g.Load<u8>(bytes + 1) * scale));
  w.blue() = static_cast<f32>(P(g, g.Load<u8>(bytes + 2) * scale));
  w.alpha() = static_cast<f32>(P(g, g.Load<u8>(bytes + 3) * scale));
}

}  // namespace

u32 ColourBlend(Env& g, u32 a, u32 b, f32 t, u32 out) {
  // Two working colours of 16 bytes and three HSV records of 12.
  constexpr u32 kLocals = 2 * 16 + 3 * 12;
  GuestFrame frame(g, 0, kLocals);
  const u32 wa = frame.Local(4 + kLocals, kLocals);
  const u32 wb = wa + 16;
  const u32 ha = wb + 16;
  const u32 hb = ha + 12;
  const u32 hr = hb + 12;
  ToWorking(g, a, g[Guest<WorkingColour>{wa}]);
  RgbToHsv(g, wa, ha);
  ToWorking(g, b, g[Guest<WorkingColour>{wb}]);
  RgbToHsv(g, wb, hb);
  const Hsv x = g[Guest<Hsv>{ha}];
  const Hsv y = g[Guest<Hsv>{hb}];
  const Hsv r = g[Guest<Hsv>{hr}];
  r.hue() = f32{x.hue()};
  r.saturation() = static_cast<f32>(P(g, f64{x.saturation()} * g[kBodyRingShrink]));
  r.value() = static_cast<f32>(
      P(g, P(g, f64{x.value()} * t) + P(g, y.value() * P(g, f64{g[kFloatOne]} - t))));
  // Overwrites B's working colour. HsvToRgb does not write alpha, so the output keeps B's.
  HsvToRgb(g, wb, hr);
  const f64 to_byte = g[Guest<f32>{k2DColourOffsetStore}];
  const f64 addend = g[kFloatHalf];
  for (u32 i = 0; i < 4; ++i) {
    const f32 channel = g.Load<f32>(wb + 4 * i);
    // With a scale of 255 and an addend of 0.5, truncation becomes rounding: 0.5 gives 127.5 + 0.5
    // = 128.
    g.Store<u8>(out + i, static_cast<u8>(Ftol(P(g, P(g, channel * to_byte) + addend))));
  }
  return 0;
}

void RgbToHsv(Env& g, u32 colour, u32 hsv) {
  const WorkingColour w = g[Guest<WorkingColour>{colour}];
  const Hsv out = g[Guest<Hsv>{hsv}];
  const f64 scale = g[kColourChannelScale];
  const s32 r = Truncate(P(g, w.red() * scale));
  const s32 gr = Truncate(P(g, w.green() * scale));
  const s32 b = Truncate(P(g, w.blue() * scale));
  const s32 hi = std::max(r, std::max(gr, b));
  const s32 lo = std::min(r, std::min(gr, b));
  const s32 d = hi - lo;
  const f64 unit = g[kColourFixedToUnit];
  // Past this test d is at least 3276, so k is at least (3276 + 128) >> 8 = 13 and the hue
  // divisions cannot divide by zero.
  if (d < kGreyThreshold) {
    out.hue() = -1.0f;
    out.saturation() = 0.0f;
    out.value() = static_cast<f32>(P(g, hi * unit));
    return;
  }
  const s32 saturation = Quotient(g, Times256(d), (hi + 128) >> 8);
  const s32 k = (d + 128) >> 8;
  s32 h = 0;
  if (hi == r) {
    // Scaling by 256 here and dividing d by 256 in k gives a 16.16 ratio. Magenta (65535, 0,
    // 65535) yields -65535, and the wrap below makes it 0x50001, about 5/6 of the circle.
    h = Quotient(g, Times256(gr - b), k);
  } else if (hi == gr) {
    h = 0x20000 + Quotient(g, Times256(b - r), k);
  } else {
    h = 0x40000 + Quotient(g, Times256(r - gr), k);
  }
  if (h < 0) {
    h += kSixths;
  } else if (h >= kSixths) {
    h -= kSixths;
  }
  out.hue() = static_cast<f32>(P(g, h * f64{g[kColourHueScale]}));
  out.saturation() = static_cast<f32>(P(g, saturation * unit));
  out.value() = static_cast<f32>(P(g, hi * unit));
}

void HsvToRgb(Env& g, u32 colour, u32 hsv) {
  const WorkingColour w = g[Guest<WorkingColour>{colour}];
  const Hsv in = g[Guest<Hsv>{hsv}];
  const f64 one = g[kFloatOne];
  f64 hue = in.hue();
  // Also takes a grey's hue of -1 to 0.
  if (hue < g[kFloatZero]) hue = g[kFloatZero];
  if (hue > one) hue = one;
  const f64 h = P(g, hue * g[kPatchFactorSix]);
  const s32 i = Truncate(h);
  const f64 f = P(g, h - i);
  const f64 s = in.saturation();
  const f64 v = in.value();
  // Across a sector p is the lowest channel, q falls and t rises. Hue 0.25, saturation 0.5 and
  // value 1 give h = 1.5, so i = 1, f = 0.5, p = 0.5, q = 0.75 and the colour (0.75, 1, 0.5).
  const f32 p = static_cast<f32>(P(g, v * P(g, one - s)));
  const f32 q = static_cast<f32>(P(g, v * P(g, one - P(g, s * f))));
  const f32 t = static_cast<f32>(P(g, v * P(g, one - P(g, s * P(g, one - f)))));
  const f32 vv = static_cast<f32>(v);
  const auto set = [&](f32 red, f32 green, f32 blue) {
    w.red() = red;
    w.green() = green;
    w.blue() = blue;
  };
  switch (i) {
    case 0:
      set(vv, t, p);
      break;
    case 1:
      set(q, vv, p);
      break;
    case 2:
      set(p, vv, t);
      break;
    case 3:
      set(p, q, vv);
      break;
    case 4:
      set(t, p, vv);
      break;
    case 5:
      set(vv, p, q);
      break;
    // A hue of one gives i = 6 and lands here, leaving the colour as the caller had it.
    default:
      break;
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ColourBlend),
    QV_SYMBOL_ROW(Cdecl, game::RgbToHsv),
    QV_SYMBOL_ROW(Cdecl, game::HsvToRgb),
};

}  // namespace
}  // namespace qv::game
