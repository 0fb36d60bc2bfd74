/*
 * Animates 120 line streaks whose state lives in guest memory, and draws a separate overlay of
 * translucent strips. CreateOptionsObject allocates the vertex buffer and fills the parts that
 * stay fixed; UpdateStreaks then ages and moves the streaks and rewrites only x and y, and
 * DrawStreaks submits the buffer. The on flag gates both, and is set only while a buffer exists.
 * DrawBlueStrips shares none of that state: it builds its vertices anew on each call and needs
 * only the view camera.
 */
#include "game/options/streaks.h"

#include "engine/pipelines/vertex_records.h"
#include "engine/transforms/cameras.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/options/image_data.h"
#include "symbols/engine/core.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kStreakCount = 120;
constexpr u32 kVertexBytes = ScreenVertex::kSize;
constexpr u32 kBufferBytes = kStreakCount * 2 * kVertexBytes;
constexpr u32 kBandCount = 3;
// These three work together: an ended life is parked at -20, the next step of 2 takes it to -22,
// and that is below -18, so the streak is thrown in.
constexpr s8 kThrowInLife = -20;
constexpr s8 kLifeStep = 2;
constexpr s8 kThrowInBelow = -18;
constexpr u32 kStartRange = 100;
constexpr u32 kLifeRange = 80;
constexpr f32 kStartY = 1.0f;
// This replaces a length below the kStreakMinLength cell; it is not itself the limit that is
// tested.
constexpr f32 kShortestLength = 0.002f;
constexpr u32 kPrimitiveLineList = 1;
constexpr u32 kPrimitiveTriangleList = 3;
constexpr f32 kTexV = 1.0f;

constexpr u32 kStripCount = 10;
constexpr u32 kStripVertices = 6;
constexpr f32 kStripWidth = 32.0f;
constexpr f32 kStripHeight = 480.0f;
// In the vertex's 0xAARRGGBB order this is blue at alpha 0x80, about half opaque.
constexpr u32 kStripColour = 0x800000FF;
constexpr u32 kStripRenderState = 12;
constexpr u32 kStripRenderValue = 1;

f64 P(Env& g, f64 value) {
  return cpu::ApplyPrecision(g.ctx, value);
}
f32 F(Env& g, f64 value) {
  return static_cast<f32>(P(g, value));
}

// A streak's 16 bytes are two x, y pairs: coordinates 0 and 1 are the first end, 2 and 3 the
// second.
Guest<f32> Position(u32 streak, u32 coordinate) {
  return Guest<f32>{kStreakPositions + 16 * streak + 4 * coordinate};
}
Guest<s8> Life(u32 streak) {
  return Guest<s8>{kStreakLives + streak};
}
Guest<f32> Dx(u32 streak) {
  return Guest<f32>{kStreakDx + 4 * streak};
}
Guest<f32> Dy(u32 streak) {
  return Guest<f32>{kStreakDy + 4 * streak};
}
f32 PerBand(Env& g, u32 table, u32 band) {
  return g.Load<f32>(table + 4 * band);
}
ScreenVertex VertexAt(Env& g, u32 buffer, u32 index) {
  return g[Guest<ScreenVertex>{buffer + index * kVertexBytes}];
}

// Both limits are exclusive, so a quotient equal to one falls in the lower band. The band depends
// on the index alone, which is why colours can be written once. ThrowIn also uses the two limit
// cells for the start x and the slope, so changing them moves more than the bands.
u32 BandOf(Env& g, u32 streak) {
  const f64 t = P(g, static_cast<f64>(streak) / g[kStreakBandDivisor]);
  if (t > g[kStreakBandHigh]) return 2;
  if (t > g[kStreakBandLow]) return 1;
  return 0;
}

// Packed as the vertex's 0xAARRGGBB from the table's R, G, B, A bytes.
u32 BandColour(Env& g, u32 table, u32 band) {
  // Bytes 10 20 30 80 in the table become 0x80102030.
  const u32 at = table + 4 * band;
  return u32{g.Load<u8>(at + 3)} << 24 | u32{g.Load<u8>(at)} << 16 | u32{g.Load<u8>(at + 1)} << 8 |
         u32{g.Load<u8>(at + 2)};
}

void ResetStreaks(Env& g) {
  for (u32 i = 0; i < kStreakCount; ++i) {
    for (u32 c = 0; c < 4; ++c) g[Position(i, c)] = 0.0f;
    g[Life(i)] = 0;
    g[Dx(i)] = 0.0f;
    g[Dy(i)] = 0.0f;
  }
  g[kStreaksOn] = 0;
}

// A random number from 0 to range - 1, not a rendering call.
u32 Draw(Env& g, u32 range) {
  return g.Call(sym::game::Random) % range;
}

// The random draws keep their order: start, speed, life, length, slant.
void ThrowIn(Env& g, u32 i) {
  const u32 band = BandOf(g, i);
  g[kStreakBand] = static_cast<u8>(band);
  const f64 divisor = g[kStreakRandomDivisor];
  g[kStreakStartX] =
      F(g, P(g, f64{g[kStreakStartScale]} * Draw(g, kStartRange)) - g[kStreakBandLow]);
  g[kStreakStartY] = kStartY;
  const f64 speed_step = P(g, Draw(g, kStartRange) / divisor);
  const f32 speed = F(g, P(g, PerBand(g, kStreakSpeedBases, band) + speed_step) *
                             PerBand(g, kStreakSpeedFactors, band));
  const f32 min_speed = PerBand(g, kStreakMinSpeeds, band);
  g[kStreakSpeed] = speed < min_speed ? min_speed : speed;
  const s32 life = static_cast<s32>(Ftol(P(g, f64{g[kStreakLifeBase]} + Draw(g, kLifeRange))));
  const f64 length_step = P(g, Draw(g, kStartRange) / divisor);
  f32 length =
      F(g, P(g, PerBand(g, kStreakLengthBases, band) + length_step) / g[kStreakLengthDivisor]);
  if (length < g[kStreakMinLength]) length = kShortestLength;
  g[kStreakLength] = length;
  const f64 sx = g[kStreakStartX];
  const f64 sy = g[kStreakStartY];
  // The slant is that of the line from the fixed point (kStreakSlantX, kStreakSlantY) to the start
  // point, and the random spread then scales it.
  const f32 slant = F(g, P(g, sx - g[kStreakSlantX]) / P(g, sy - g[kStreakSlantY]));
  const f64 spread = P(g, Draw(g, kStartRange) / f64{g[kSizeQuantum]});
  g[kStreakSlope] = F(g, f64{slant} * P(g, f64{g[kStreakBandHigh]} + spread));
  const f64 slope = g[kStreakSlope];
  // The slant takes the streak's previous speed: the new one is stored after it.
  g[Dx(i)] = F(g, slope * g[Dy(i)]);
  const f64 l = P(g, f64{g[kStreakLengthUnit]} * g[kStreakLength]);
  g[Position(i, 0)] = static_cast<f32>(sx);
  g[Position(i, 1)] = static_cast<f32>(sy);
  // The second end lies l below the first and slope x l to the side.
  g[Position(i, 2)] = F(g, sx - P(g, slope * l));
  g[Position(i, 3)] = F(g, sy - l);
  g[Dy(i)] = g[kStreakSpeed];
  g[Life(i)] = static_cast<s8>(life);
}

void PlaceVertices(Env& g) {
  const u32 buffer = g[kStreakVertices];
  const f64 width = g[kRefWidth];
  const f64 height = g[kRefHeight];
  for (u32 i = 0; i < kStreakCount; ++i) {
    for (u32 end = 0; end < 2; ++end) {
      const ScreenVertex v = VertexAt(g, buffer, 2 * i + end);
      v.x() = F(g, f64{g[Position(i, 2 * end)]} * width);
      // Streak positions are fractions with y upward, while the vertices are in screen units with
      // y downward: a start at y 1 lands at 0, the top edge.
      v.y() = F(g, height - P(g, f64{g[Position(i, 2 * end + 1)]} * height));
    }
  }
}

}  // namespace

void CreateOptionsObject(Env& g) {
  // A second call without a release in between frees the earlier buffer here, so it is not leaked.
  if (g[kStreakVertices] != 0) g.Call(sym::game::CrtOperatorDelete, u32{g[kStreakVertices]});
  const u32 buffer = g.Call(sym::game::CrtOperatorNew, kBufferBytes);
  g[kStreakVertices] = buffer;
  ResetStreaks(g);
  // Without a buffer the vertices have nowhere to go: the effect stays off.
  if (buffer == 0) return;
  g[kStreaksOn] = 1;
  const u32 camera = g[kViewCamera];
  if (camera != 0) {
    // Without a camera the cell keeps its former value, and the vertices below take that.
    g[kStreakRhw] = F(g, f64{g[kFloatOne]} / g[Guest<Camera>{camera}].near_clip());
  }
  for (u32 i = 0; i < kStreakCount; ++i) {
    const u32 band = BandOf(g, i);
    for (u32 end = 0; end < 2; ++end) {
      const ScreenVertex v = VertexAt(g, buffer, 2 * i + end);
      // Depth, texture coordinates and colour are written only here; a camera that changes later
      // has no effect on them until the object is created again.
      v.z() = g.Call(sym::game::Screen2DNearZ);
      v.reciprocal_depth() = g[kStreakRhw];
      v.u() = 0.0f;
      v.v() = kTexV;
      v.colour() = BandColour(g, end == 0 ? kStreakFirstColours : kStreakSecondColours, band);
    }
  }
}

u32 ReleaseOptionsObject(Env& g) {
  // The reset turns the effect off before the buffer goes, so update and draw no longer reach it;
  // zeroing the pointer afterwards keeps a later create from freeing it twice.
  ResetStreaks(g);
  const u32 buffer = g[kStreakVertices];
  if (buffer != 0) g.Call(sym::game::CrtOperatorDelete, buffer);
  g[kStreakVertices] = 0;
  return 0;
}

void UpdateStreaks(Env& g) {
  if (g[kStreaksOn] != 1) return;
  for (u32 i = 0; i < kStreakCount; ++i) {
    const s8 life = static_cast<s8>(g[Life(i)] - kLifeStep);
    g[Life(i)] = life;
    if (life > 0) {
      for (u32 end = 0; end < 2; ++end) {
        // Speeds are subtracted, so a positive Dy carries the streak down the screen. Both ends
        // move alike, which keeps length and slant.
        g[Position(i, 2 * end)] = F(g, f64{g[Position(i, 2 * end)]} - g[Dx(i)]);
        g[Position(i, 2 * end + 1)] = F(g, f64{g[Position(i, 2 * end + 1)]} - g[Dy(i)]);
      }
    }
    if (life < kThrowInBelow) ThrowIn(g, i);
    // The sweep runs after each streak, not once per update. On the first update all lives are 0:
    // streak 0 goes to -2 and is parked, and with it all the others, so streaks 1 to 119 are
    // thrown in during the same pass and streak 0 on the next. Parking also keeps the signed byte
    // from counting down until it wraps.
    for (u32 j = 0; j < kStreakCount; ++j) {
      if (g[Life(j)] <= 0) g[Life(j)] = kThrowInLife;
    }
  }
  // Parked streaks are placed too, at their last position, since the draw submits all 240 vertices
  // whatever the lives are.
  PlaceVertices(g);
}

void DrawStreaks(Env& g) {
  if (g[kStreaksOn] != 1) return;
  g.Call(sym::game::Draw2DPrimitive, kPrimitiveLineList, u32{g[kStreakVertices]}, 2 * kStreakCount);
}

void DrawBlueStrips(Env& g) {
  const u32 camera = g[kViewCamera];
  // The strips' depth comes from the view camera: without one there is nothing to draw in.
  if (camera == 0) return;
  const u32 count = kStripCount * kStripVertices;
  GuestFrame frame(g, 0, count * kVertexBytes);
  // The vertices live in this call's guest frame, so they must be drawn before the function
  // returns.
  const u32 vertices = frame.Local(4 + count * kVertexBytes, count * kVertexBytes);
  const f64 one = g[kFloatOne];
  // The divisor is the near distance less kFloatOne, unlike the streaks' plain near distance: with
  // that cell at 1 and a near clip of 5, this is 0.25 against 0.2.
  const f32 rhw = F(g, one / P(g, f64{g[Guest<Camera>{camera}].near_clip()} - one));
  for (u32 k = 0; k < kStripCount; ++k) {
    const f32 left = kStripWidth * static_cast<f32>(k);
    const f32 right = left + kStripWidth;
    // Two triangles share the diagonal from top left to bottom right and wind the same way. Strip
    // 9 spans x 288 to 320, so the ten together cover 320 x 480.
    const f32 corners[kStripVertices][2] = {{left, 0.0f},         {right, kStripHeight},
                                            {right, 0.0f},        {left, 0.0f},
                                            {left, kStripHeight}, {right, kStripHeight}};
    for (u32 c = 0; c < kStripVertices; ++c) {
      const ScreenVertex v = VertexAt(g, vertices, k * kStripVertices + c);
      v.x() = corners[c][0];
      v.y() = corners[c][1];
      v.z() = g.Call(sym::game::Screen2DNearZ);
      v.reciprocal_depth() = rhw;
      v.colour() = kStripColour;
      v.u() = 0.0f;
      v.v() = kTexV;
    }
  }
  // The state is set before the draw and not put back here, so later draws inherit it unless they
  // set their own.
  g.Call(sym::game::EngineSetRenderState, kStripRenderState, kStripRenderValue);
  g.Call(sym::game::Draw2DPrimitive, kPrimitiveTriangleList, vertices, count);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::CreateOptionsObject),
    QV_SYMBOL_ROW(Cdecl, game::ReleaseOptionsObject),
    QV_SYMBOL_ROW(Cdecl, game::UpdateStreaks),
    QV_SYMBOL_ROW(Cdecl, game::DrawStreaks),
    QV_SYMBOL_ROW(Cdecl, game::DrawBlueStrips),
};

}  // namespace
}  // namespace qv::game
