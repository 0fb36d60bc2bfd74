/*
 * Draws one widget: it resolves the texture, lets the widget's mode alter a working rectangle, and
 * sends the result to DrawTexturedQuad. The rectangle is a copy, so position and size in the
 * widget stay as set, while the restart flag and the pulses' alpha are written back. Clocks, pulse
 * values and the flip's progress are guest globals shared by all widgets of a mode, so each widget
 * drawn advances them again.
 */
#include "game/options/widget_draw.h"

#include <array>

#include "engine/utilities/device_pixels.h"
#include "game/common/frame_clock.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/options/draw_2d.h"
#include "game/options/image_data.h"
#include "game/options/widget.h"
#include "game/shell/shell.h"
#include "runtime/math/math.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

constexpr u32 kFrameObjectWord = 4;
constexpr u32 kPlacementBytes = 16;
constexpr u32 kPeriod = 1000;
constexpr u32 kShakePeriod = 500;
constexpr u32 kDriftPeriod = 5000;
constexpr u32 kZoomPulsePeriod = 800;
constexpr f64 kDriftZoom = 1.4;
constexpr f64 kWideZoomPulse = 1.1;
constexpr f64 kZoomPulseStep = 0.0001;
constexpr f64 kFixedZooms[kFixedZoomCount] = {1.1, 1.2, 1.3, 1.4, 1.5};
// A step needs more than 49 on the clock, so it comes at 50 at the earliest.
constexpr u32 kPulseStepAfter = 49;
constexpr f64 kBobPeriod = 200.0;
constexpr f64 kBobHeight = 100.0;

// Modes 10 to 20 and 31 to 35 are ranges handled after the switch. A value that is neither named
// nor in a range, such as 21, draws nothing.
enum Mode : u8 {
  kPlain = 0,
  kScrollLeft = 1,
  kScrollRight = 2,
  kScrollUp = 3,
  kScrollDown = 4,
  kBlink = 5,
  kShake = 6,
  kDrift = 7,
  kFlip = 8,
  kPulseA = 9,
  kZoomPulseFirst = 10,
  kZoomPulseMiddle = 15,
  kZoomPulseLast = 20,
  kWidePulse = 22,
  kSpeedZoom = 23,
  kPulseB = 25,
  kBob = 28,
  kDimmed = 29,
  kFixedZoomFirst = 31,
  kFixedZoomLast = 35,
  kHalfHeight = 40,
};

// Held in f64 through the whole effect and narrowed to f32 only when WidgetDraw stores it.
struct Rect {
  f64 x, y, w, h;
};

// The frame's locals: the rectangle, the flipped coordinates and the dimmed colour.
struct Locals {
  // These are guest addresses inside WidgetDraw's frame, valid until it returns.
  u32 rect;
  u32 coords;
  u32 colour;
};

// Lives for a single draw: the constructor takes the times, rate and rectangle, Run applies the
// mode, and Rectangle gives the outcome.
class Effect {
 public:
  Effect(Env& g, Guest<Drawable> self) : g_(g), d_(g[self]) {
    // The absolute time drives the shake and the zoom pulse, which therefore need no clock and
    // ignore the restart flag. The frame's length feeds the stored clocks.
    now_ = g[CurrentShell(g)].frame_time();
    dt_ = ScreenFrameTime(g);
    speed_ = f32{d_.rate()};
    r_ = {f32{d_.x()}, f32{d_.y()}, f32{d_.x_scale()}, f32{d_.y_scale()}};
  }

  // Whether anything is drawn; the rectangle, coordinates and colour to draw with.
  bool Run(const Locals& at, u32& coords, u32& colour);
  const Rect& Rectangle() const { return r_; }

 private:
  // Applied after nearly every operation, so regrouping an expression can change its last bits.
  f64 P(f64 v) const { return cpu::ApplyPrecision(g_.ctx, v); }
  f64 C() const { return g_[kZoomUnit]; }
  f64 G() const { return g_[kEffectDivisor]; }
  // A clock advanced by the frame, restarted when `restart` says so.
  u32 Advance(Guest<u32> clock, bool restart) {
    g_[clock] += dt_;
    // The restart comes after the addition, so the restarting frame gives exactly 0. The flag is
    // cleared to make it happen once.
    if (restart) {
      d_.restart() = 0;
      g_[clock] = 0;
    }
    return g_[clock];
  }
  void ZoomAboutCentre(f64 s) {
    const f64 w = d_.x_scale();
    const f64 h = d_.y_scale();
    // With a unit of 1 and a centring factor of one half, s = 1.4 on a width of 0.2 moves x by
    // -0.04 and widens to 0.28, which keeps the centre.
    const f64 d = g_[kZoomCentring];
    r_.x = P(r_.x + P(P(w * P(C() - s)) * d));
    r_.y = P(r_.y + P(P(h * P(C() - s)) * d));
    r_.w = P(r_.w * s);
    r_.h = P(r_.h * s);
  }
  // trunc(speed x factor) as a signed byte, kept within 5 to 50.
  s32 PulseStep(f32 factor) const {
    // The narrowing to a signed byte comes before the limits: 130 becomes -126 and ends up as 5,
    // not 50.
    const s32 u = static_cast<s8>(Ftol(P(f64{speed_} * factor)));
    if (u > 49) return 50;
    if (u <= 5) return 5;
    return u;
  }
  void Pulse(Guest<u32> clock, Guest<s32> value, Guest<s32> up, s32 step) {
    g_[clock] += dt_;
    if (g_[clock] > kPulseStepAfter) {
      // Zeroed, not reduced by the period, so a long frame still gives one step at most.
      g_[clock] = 0;
      // Unsigned addition keeps an overflow defined.
      g_[value] = static_cast<s32>(static_cast<u32>(s32{g_[value]}) +
                                   static_cast<u32>(g_[up] != 0 ? step : -step));
    }
  }
  void Scroll(u32 mode);
  bool Blink();
  void Shake();
  void Drift();
  void Flip(u32 coords);
  void PulseA();
  void PulseB();
  void ZoomPulse(f64 s, f64 y_sign);

  Env& g_;
  Drawable d_;
  u32 now_ = 0;
  u32 dt_ = 0;
  f32 speed_ = 0;
  Rect r_{};
};

void Effect::Scroll(u32 mode) {
  // Each direction has its own clock: mode 3 uses the one at offset 8.
  const Guest<u32> clock{kScrollClocks.address + 4 * (mode - kScrollLeft)};
  // Only the value 1 restarts a scroll, while blink and drift take any nonzero flag. The offset
  // grows through the period and jumps back to zero at 1000.
  const u32 t = Advance(clock, d_.restart() == 1) % kPeriod;
  const f64 o = P(P(2.0 * P(t / g_[kEffectTimeDivisor])) * speed_);
  if (mode == kScrollLeft) r_.x = P(r_.x - o);
  if (mode == kScrollRight) r_.x = P(r_.x + o);
  if (mode == kScrollUp) r_.y = P(r_.y - o);
  if (mode == kScrollDown) r_.y = P(r_.y + o);
}

bool Effect::Blink() {
  const u32 clock = Advance(kBlinkClock, d_.restart() != 0);
  const u32 n = static_cast<u32>(Ftol(P(f64{g_[kBlinkNumerator]} / speed_)));
  // A period below 2 would divide by zero: such a blink stays dark.
  if (n / 2 == 0) return false;
  // Dark first, then shown: with n = 1000 the widget is hidden for 0 to 250 and visible for 251 to
  // 499.
  return clock % (n / 2) > n / 4;
}

void Effect::Shake() {
  // The four quarters push right, down, left and up. The offset follows the time within the whole
  // 500, not within the quarter, so later pushes are larger.
  const u32 q = now_ % kShakePeriod;
  const f64 o = P(P(P(q / g_[kEffectTimeDivisor]) * speed_) * C());
  if (q < 125) {
    r_.x = P(r_.x + o);
  } else if (q < 250) {
    r_.y = P(r_.y + o);
  } else if (q < 375) {
    r_.x = P(r_.x - o);
  } else {
    r_.y = P(r_.y - o);
  }
}

void Effect::Drift() {
  const u32 t = Advance(kDriftClock, d_.restart() != 0) % kDriftPeriod;
  ZoomAboutCentre(kDriftZoom);
  const f64 k = P(P(P(f64{speed_} * g_[kDriftFactor]) / G()) / g_[kDriftTimeDivisor]);
  // The path is a closed diamond: x runs from 0 to 2500k and back, y to -1250k at 1250, through 0
  // at 2500, to 1250k at 3750 and back to 0, so the wrap at 5000 shows no jump.
  const auto by = [&](u32 ms) { return P(ms * k); };
  if (t < 1250) {
    r_.x = P(r_.x + by(t));
    r_.y = P(r_.y - by(t));
  } else if (t < 2500) {
    r_.x = P(r_.x + by(t));
    r_.y = P(r_.y - by(2500 - t));
  } else if (t < 3750) {
    r_.x = P(r_.x + by(5000 - t));
    r_.y = P(r_.y + by(t - 2500));
  } else {
    r_.x = P(r_.x + by(5000 - t));
    r_.y = P(r_.y + by(5000 - t));
  }
}

void Effect::Flip(u32 coords) {
  // Here the flag is an output: cleared on every draw and set to 1 on the one that ends a turn.
  d_.restart() = 0;
  const f64 y = d_.y();
  const f64 h = d_.y_scale();
  const f64 ph1 = g_[kFlipPhase1];
  const f64 ph2 = g_[kFlipPhase2];
  const f64 ph3 = g_[kFlipPhase3];
  // Height per unit of progress, used in all four phases, so the phases must each be as long as
  // the first for the heights to meet at their edges.
  const f64 f = P(h / ph1);
  const f64 p = g_[kFlipProgress];
  bool upside_down = true;
  // The height shrinks to nothing, grows upside down, shrinks again and grows upright. With a
  // divisor of 2, half way through the first phase gives y + h/4 and height h/2, still centred.
  if (p < ph1) {
    r_.y = P(y + P(P(p * f) / G()));
    r_.h = P(h - P(p * f));
    upside_down = false;
  } else if (p < ph2) {
    r_.y = P(P(y + P(h / G())) - P(P(P(p - ph1) * f) / G()));
    r_.h = P(P(p - ph1) * f);
  } else if (p < ph3) {
    r_.y = P(y + P(P(P(p - ph2) * f) / G()));
    r_.h = P(h - P(P(p - ph2) * f));
  } else {
    r_.y = P(P(y + P(h / G())) - P(P(P(p - ph3) * f) / G()));
    r_.h = P(P(p - ph3) * f);
    upside_down = false;
  }
  const TexCoordQuad from = d_.tex_coords();
  const TexCoordQuad to = g_[Guest<TexCoordQuad>{coords}];
  for (u32 corner = 0; corner < 4; ++corner) {
    // Reversing the corners (0 with 3, 1 with 2) turns the picture over; the result goes to the
    // frame's local, so the widget's own coordinates survive.
    const u32 source = upside_down ? 3 - corner : corner;
    to.words()[2 * corner] = u32{from.words()[2 * source]};
    to.words()[2 * corner + 1] = u32{from.words()[2 * source + 1]};
  }
  // The limit is the same constant that widget sizes are truncated to, so changing it affects
  // both. Progress grows by the rate per draw, not by elapsed time.
  if (p <= g_[kSizeQuantum]) {
    g_[kFlipProgress] = static_cast<f32>(P(p + speed_));
  } else {
    g_[kFlipProgress] = 0.0f;
    d_.restart() = 1;
  }
}

void Effect::PulseA() {
  const s32 u = PulseStep(g_[kPulseAStepFactor]);
  if (d_.restart() == 1) {
    d_.restart() = 0;
    g_[kPulseAValue] = 140;
    g_[kPulseAUp] = 0;
  }
  Pulse(kPulseAClock, kPulseAValue, kPulseAUp, u);
  // The direction turns after the step, so the value can pass a bound by part of a step before
  // coming back.
  if (g_[kPulseAValue] < -59) g_[kPulseAUp] = 1;
  if (g_[kPulseAValue] > 139) g_[kPulseAUp] = 0;
  // The byte wraps on purpose of the range: 140 gives 70 - 76 = -6, stored as 250, and -60 gives
  // -106, stored as 150.
  d_.colour()[3] = static_cast<u8>(static_cast<u32>(s32{g_[kPulseAValue]} / 2) - 76);
}

void Effect::PulseB() {
  Pulse(kPulseBClock, kPulseBValue, kPulseBUp, PulseStep(g_[kPulseBStepFactor]));
  if (g_[kPulseBValue] < -49) g_[kPulseBUp] = 1;
  if (g_[kPulseBValue] > 179) g_[kPulseBUp] = 0;
  // This pulse has no restart. A value of -50 gives alpha 10 and 180 gives 240.
  d_.colour()[3] = static_cast<u8>(static_cast<u32>(s32{g_[kPulseBValue]}) + 60);
}

void Effect::ZoomPulse(f64 s, f64 y_sign) {
  const u32 q = now_ % kZoomPulsePeriod;
  // A rise and a fall: with offsets of 0.25 and 0.75, f goes from -200 at 0 to 200 at 400 and back
  // towards -200 at 800.
  const f64 f = q < kZoomPulsePeriod / 2 ? P(q - P(kZoomPulsePeriod * g_[kPulseOffsetRise]))
                                         : P(P(kZoomPulsePeriod * g_[kPulseOffsetFall]) - q);
  const f64 e = P(P(kZoomPulseStep * f) * speed_);
  ZoomAboutCentre(s);
  r_.x = P(r_.x - e);
  r_.y = P(r_.y + y_sign * e);
  r_.w = P(r_.w + P(G() * e));
  // A sign of 1 makes the height shrink as the width grows; -1 makes both grow together.
  r_.h = P(r_.h - y_sign * P(G() * e));
}

// coords and colour come in pointing at the widget's own data; only the flip and the dimmed mode
// redirect them to locals. False means that nothing is to be drawn.
bool Effect::Run(const Locals& at, u32& coords, u32& colour) {
  const u32 mode = d_.mode();
  const f64 w = d_.x_scale();
  const f64 h = d_.y_scale();
  switch (mode) {
    case kPlain:
      return true;
    case kScrollLeft:
    case kScrollRight:
    case kScrollUp:
    case kScrollDown:
      Scroll(mode);
      return true;
    case kBlink:
      return Blink();
    case kShake:
      Shake();
      return true;
    case kDrift:
      Drift();
      return true;
    case kFlip:
      Flip(at.coords);
      coords = at.coords;
      return true;
    case kPulseA:
      PulseA();
      return true;
    case kWidePulse:
      ZoomPulse(kWideZoomPulse, -1.0);
      return true;
    case kSpeedZoom:
      // The rate itself is the zoom factor in this mode.
      ZoomAboutCentre(speed_);
      return true;
    case kPulseB:
      PulseB();
      return true;
    case kBob:
      // The swing is at most 0.01 either way: at a clock of 200 it is sin(1) / 100, about 0.0084.
      r_.y = P(r_.y + P(math::Sin(P(Advance(kBobClock, false) / kBobPeriod)) / kBobHeight));
      return true;
    case kDimmed: {
      // The darker colour goes to a local; dividing the widget's own would darken it further on
      // each draw. Alpha is kept.
      const Rgba dim = g_[Guest<Rgba>{at.colour}];
      const f64 divisor = g_[kDimDivisor];
      dim.red() = static_cast<u8>(Ftol(P(d_.colour()[0] / divisor)));
      dim.green() = static_cast<u8>(Ftol(P(d_.colour()[1] / divisor)));
      dim.blue() = static_cast<u8>(Ftol(P(d_.colour()[2] / divisor)));
      dim.alpha() = u8{d_.colour()[3]};
      colour = at.colour;
      return true;
    }
    case kHalfHeight:
      r_.h = P(h / G());
      // With a divisor of 2 this is half the height, moved down by a quarter of it to stay
      // centred.
      r_.y = P(r_.y + P(r_.h / G()));
      return true;
    default:
      break;
  }
  if (mode >= kZoomPulseFirst && mode <= kZoomPulseLast) {
    // Modes 10 to 20 give -5 to 5 steps around the zoom unit, with mode 15 at the unit itself.
    const s32 steps = static_cast<s32>(mode) - kZoomPulseMiddle;
    ZoomPulse(P(C() + P(f64{g_[kZoomStep]} * steps)), 1.0);
    return true;
  }
  if (mode >= kFixedZoomFirst && mode <= kFixedZoomLast) {
    std::array<u32, kFixedZoomCount> labels;
    for (u32 i = 0; i < kFixedZoomCount; ++i) labels[i] = g_.Load<u32>(kFixedZoomLabels + 4 * i);
    const u32 c = JumpTableCase(g_, kFixedZoomTable, mode - kFixedZoomFirst, labels);
    // This must be tested before c is used as an index into kFixedZooms.
    if (c == kJumpedAway) return false;
    const f64 s = kFixedZooms[c];
    // Only x is shifted, so the top edge stays where it is and the extra height goes downwards.
    r_.x = P(r_.x - P(P(w * P(s - C())) / G()));
    r_.w = P(w * s);
    r_.h = P(h * s);
    return true;
  }
  return false;
}

}  // namespace

u32 WidgetDraw(Env& g, Guest<Drawable> self) {
  // Resolving on each draw picks up a slot that was released or reloaded since the last one.
  if (WidgetResolveTexture(g, self) == 0) return 0;
  GuestFrame frame(g, 0, kPlacementBytes + TexCoordQuad::kSize + Rgba::kSize);
  // Each place is the running total with the local itself included: 4 + 16 = 20 for the rectangle,
  // then the coordinates and the colour after it.
  const Locals at = {
      frame.Local(kFrameObjectWord + kPlacementBytes, kPlacementBytes),
      frame.Local(kFrameObjectWord + kPlacementBytes + TexCoordQuad::kSize, TexCoordQuad::kSize),
      frame.Local(kFrameObjectWord + kPlacementBytes + TexCoordQuad::kSize + Rgba::kSize,
                  Rgba::kSize)};
  const Drawable d = g[self];
  u32 coords = d.tex_coords().Address();
  u32 colour = d.colour().Address();
  Effect effect(g, self);
  // A hidden widget still counts as a success, and its clocks have already moved on.
  if (!effect.Run(at, coords, colour)) return 1;
  const Rect& r = effect.Rectangle();
  // The local is only 16 bytes, viewed as a Drawable: no field beyond the position and the two
  // scales may be touched through it.
  const Drawable rect = g[Guest<Drawable>{at.rect}];
  rect.x() = static_cast<f32>(r.x);
  rect.y() = static_cast<f32>(r.y);
  rect.x_scale() = static_cast<f32>(r.w);
  rect.y_scale() = static_cast<f32>(r.h);
  DrawTexturedQuad(g, Guest<Drawable>{at.rect}, colour, Guest<TexCoordQuad>{coords}, d.texture(),
                   d.x_factor(), d.y_factor());
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{QV_SYMBOL_ROW(Thiscall, game::WidgetDraw)};

}  // namespace
}  // namespace qv::game
