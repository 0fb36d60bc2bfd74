/*
 * Advances a body by one frame and writes its elements into the streams of the part that draws
 * them. SimBodyUpdate runs the burst timer, leaves early for a finished body, turns the model's
 * frame, picks one of three element loops, moves the emission cursor and finally copies the
 * frame's matrix into the body. The loops share ElementLoop, which locks the streams, steps and
 * writes the elements and adds up their alpha; that sum decides in the next update whether the
 * body is finished. The spawn code fills a new element from random draws, whose number and order
 * are part of its behaviour.
 */
#include <array>

#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "engine/utilities/billboard_sets.h"
#include "game/bodies/sim_body.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/bodies.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

using VectorsFn = GuestFn<u32(u32, u32, u32, u32)>;
// The part's per-vertex streams: (part, out {first entry, stride}, kind, flags).

constexpr u32 kSpawnEntry = sym::game::SimBodySpawnElement.address;
// Guest addresses the direction table may hold. An address's place in this list is the variant
// number SimBodyPickDirection works with, so the order must stay.
constexpr std::array<u32, 4> kDirectionCases = {0x4A9DA, 0x4AA5B, 0x4AAE4, 0x4AB44};
constexpr u32 kLastPattern = 3;
constexpr u32 kMatrixStream = 8;
constexpr u32 kColourStream = 2;
constexpr u32 kLockFlags = 0x40000000;  // the float 2.0
constexpr u32 kInstancesDrawn = 0x800000;
// Starting alpha of an element whose body has no colour table to draw from.
constexpr s16 kDefaultAlpha = 254;
constexpr f32 kSpinStart = 0.1f;
// Byte offsets of the rows in a matrix: each row takes 16 bytes, of which a vector fills the first
// 12.
constexpr u32 kRightRow = 0;
constexpr u32 kUpRow = 16;
constexpr u32 kAtRow = 32;
constexpr u32 kPositionRow = 48;

// Draws from the guest's own rand, so each call moves a sequence that other guest code shares.
s32 Rand(Env& g) {
  return static_cast<s32>(g.Call(sym::game::CrtRand));
}

s32 Mod(Env& g, s32 a, s32 b) {
  return cpu::Divide<s32>(g.ctx, g.mem, s64{a}, b, kSpawnEntry).remainder;
}

// One draw, giving a whole number from 0 to modulus - 1; callers divide it by the percent scale
// themselves.
Real Percent(Env& g, s32 modulus) {
  return Real(g.ctx, Mod(g, Rand(g), modulus));
}

// At zero frame time elements are still written, but neither stepped nor spun.
bool Moves(const Env& g, const SimBody& b) {
  return b.frame_time() != g[kFloatZero];
}

// A stream of the part as its lock reports it.
struct StreamLock : GuestRecord<8> {
  auto entry() const { return Field<u32, 0>(); }
  auto stride() const { return Field<u32, 4>(); }
};

// The element loops' locals.
struct LoopLocals : GuestRecord<148> {
  // These sit in guest memory because the engine routines take their addresses. The offsets follow
  // on: two 8-byte locks, a 64-byte matrix from 16, three 12-byte axes from 80, then scale at 116
  // and point at 128.
  Guest<StreamLock> matrices() const { return {Address()}; }
  Guest<StreamLock> colours() const { return {Address() + 8}; }
  Guest<Matrix> facing() const { return {Address() + 16}; }
  Guest<Vec3> axis(u32 i) const { return {Address() + 80 + Vec3::kSize * i}; }
  Guest<Vec3> scale() const { return {Address() + 116}; }
  Guest<Vec3> point() const { return {Address() + 128}; }
};

void SetVec(const Env& g, Guest<Vec3> v, f32 x, f32 y, f32 z) {
  const Vec3 r = g[v];
  r.x() = x;
  r.y() = y;
  r.z() = z;
}

// The flat entry: the element in the body's horizontal plane, its face along the body's y.
void WriteFlat(Env& g, const SimBody& b, const LoopLocals& l, const SimBodyElement& e, u32 entry) {
  // Directions go through the vector transform, which ignores translation, and the position
  // through the point transform. With a world matrix that only moves x by 10, an element at (1, 2,
  // 3) gets position (11, 2, 3).
  const u32 world = b.world_matrix().address;
  g.Call(sym::game::Vec3TransformVectors, entry + kRightRow, l.axis(0).address, u32{1}, world);
  g.Call(sym::game::Vec3TransformVectors, entry + kUpRow, l.axis(1).address, u32{1}, world);
  g.Call(sym::game::Vec3TransformVectors, entry + kAtRow, l.axis(2).address, u32{1}, world);
  g.Call(sym::game::Vec3TransformPoints, entry + kPositionRow,
         e.Address() + SimBodyElement::kPosition, u32{1}, world);
  // The rows were stored without the matrix routines, so the entry is marked changed before
  // MatrixScale works on it.
  g.Call(sym::game::MatrixMarkChanged, entry);
  SetVec(g, l.scale(), e.scale_x(), e.scale_y(), 1.0f);
  // Combined before the rest, the scale stretches the quad along its own right and up rows and
  // leaves the position alone.
  g.Call(sym::game::MatrixScale, entry, l.scale().address, u32{kCombinePre});
}

// The result lives in one shared local, so the next call overwrites it; read it before calling
// again.
Guest<Vec3> WorldPoint(Env& g, const SimBody& b, const LoopLocals& l, const SimBodyElement& e) {
  g.Call(sym::game::Vec3TransformPoints, l.point().address, e.Address() + SimBodyElement::kPosition,
         u32{1}, b.world_matrix().address);
  return l.point();
}

// The facing matrix in the loop's locals: turned towards the camera, scaled by the
// element; `turn` runs before the translation.
template <class Turn>
void WriteFacing(Env& g, const SimBody& b, const LoopLocals& l, const SimBodyElement& e, u32 entry,
                 Turn turn) {
  // The word at offset 4 of the camera is its frame.
  const u32 camera_frame = g.Load<u32>(g[kBodyCamera] + 4);
  const u32 camera = g.Call(sym::game::FrameGetWorldMatrix, camera_frame);
  const Vec3Value c = LoadVec3(g, Guest<Vec3>{camera + kPositionRow});
  const Vec3Value p = LoadVec3(g, WorldPoint(g, b, l, e));
  // From element to camera. The right vector below is the world's y axis crossed with this one, so
  // it stays horizontal. For a camera at (0, 0, 10) and an element at the origin, a is (0, 0, 10),
  // r is (10, 0, 0) and u is (0, 100, 0).
  const Vec3Value a{c.x - p.x, c.y - p.y, c.z - p.z};
  const Vec3Value r{a.z, Real(g.ctx, 0.0), -a.x};
  const Vec3Value u = Cross(a, r);
  const Guest<Matrix> m = l.facing();
  // Clears the position row too, so the matrix sits at the origin until the translation at the
  // end.
  GuestMemset(g, m.address, 0, Matrix::kSize);
  StoreVec3(g, Guest<Vec3>{m.address + kRightRow}, r);
  StoreVec3(g, Guest<Vec3>{m.address + kUpRow}, u);
  StoreVec3(g, Guest<Vec3>{m.address + kAtRow}, a);
  g[m].flags() = kMatrixTypeBits;
  // The rows' lengths still depend on the camera's distance; they must be made unit length before
  // the scale gives them the element's size.
  for (const u32 row : {kAtRow, kRightRow, kUpRow}) {
    g.Call(sym::game::Vec3Normalize, m.address + row, m.address + row);
  }
  g.Call(sym::game::MatrixMarkChanged, m.address);
  SetVec(g, l.scale(), e.scale_x(), e.scale_y(), 1.0f);
  g.Call(sym::game::MatrixScale, m.address, l.scale().address, u32{kCombinePre});
  // Must run while the position is still zero: a rotation combined afterwards would swing the
  // element around the world's origin instead of its own centre.
  turn(m);
  g.Call(sym::game::MatrixTranslate, m.address, WorldPoint(g, b, l, e).address, u32{kCombinePost});
  g.Call(sym::game::MatrixTransform, entry, m.address, u32{kCombineReplace});
}

// Writes the new address back into the guest lock, so the loop's own views of that lock see it.
void Advance(const Env& g, Guest<StreamLock> lock) {
  const StreamLock s = g[lock];
  s.entry() = s.entry() + s.stride();
}

// Steps and writes every element between one lock and one unlock of the part's streams;
// `write` fills an element's matrix entry.
template <class Write>
void ElementLoop(Env& g, Guest<SimBody> body, Write write) {
  GuestFrame frame(g, 0, LoopLocals::kSize);
  const LoopLocals l = g[Guest<LoopLocals>{frame.Local(4 + LoopLocals::kSize, LoopLocals::kSize)}];
  const SimBody b = g[body];
  g.Call(sym::game::BillboardSetLockComponent, b.part(), l.matrices().address, kMatrixStream,
         kLockFlags);
  g.Call(sym::game::BillboardSetLockComponent, b.part(), l.colours().address, kColourStream,
         kLockFlags);
  const StreamLock matrices = g[l.matrices()];
  const StreamLock colours = g[l.colours()];
  for (u32 i = 0; i < b.element_count(); ++i) {
    // Stepping comes before the write, so the streams show this frame's state.
    if (Moves(g, b)) SimBodyStepElement(g, body, i);
    const SimBodyElement e = b.Element(g, i);
    // An entry of 0 means the part has no such stream; stepping and the alpha sum go on without
    // it.
    if (colours.entry() != 0) {
      // red, green, blue and the low byte of alpha, in that order
      const u32 colour = (g.Load<u32>(e.Address() + SimBodyElement::kColour) & 0xFFFFFF) |
                         static_cast<u32>(static_cast<u8>(e.alpha())) << 24;
      // Alpha is signed and wider than its byte here: 300 is stored as 44 and -2 as 254, while the
      // sum below takes the full value.
      g.Store<u32>(colours.entry(), colour);
      Advance(g, l.colours());
    }
    if (matrices.entry() != 0) {
      write(l, e, matrices.entry());
      Advance(g, l.matrices());
    }
    // Added as unsigned so that an overflow wraps. Only SimBodyUpdate resets the sum; a loop
    // called directly adds to what is there.
    b.alpha_sum() =
        static_cast<s32>(static_cast<u32>(s32{b.alpha_sum()}) + static_cast<u32>(s32{e.alpha()}));
  }
  g.Call(sym::game::BillboardSetUnlock, b.part());
  const BillboardSet set = g[Guest<BillboardSet>{BillboardSetOf(g, b.part())}];
  // Added to the bits already set: 0x5 becomes 0x800005.
  set.changed() = set.changed() | kInstancesDrawn;
  // Counts all elements, dead ones included, as each has taken a stream entry.
  set.live() = static_cast<s32>(u32{b.element_count()});
}

// (extent / H) x (rand mod 100) / P, with a random sign.
Real RandomOffset(Env& g, f32 extent) {
  // The size is drawn in its own statement, ahead of the sign. With H = 2 and P = 100, an extent
  // of 4 and draws of 50 and 3 give 4 / 2 x 50 / 100 = +1; an even second draw would give -1.
  const Real f = Load(g, extent) / Load(g, g[kGridPitchMargin]) * Percent(g, 100) /
                 Load(g, g[kPvsPercentScale]);
  return f * Real(g.ctx, (Rand(g) & 1) != 0 ? 1.0 : -1.0);
}

// K0 - (rand mod 5) / P: a speed loses up to four percent.
Real SpeedSpread(Env& g) {
  // With P = 100, a draw of 2 gives 0.98 and a draw of 4 gives 0.96.
  return Load(g, g[kFloatOne]) - Percent(g, 5) / Load(g, g[kPvsPercentScale]);
}

}  // namespace

// The timer runs before the finished test because it can restart a paused looping body by setting
// the cursor back to 0.
void SimBodyUpdate(Env& g, Guest<SimBody> body) {
  SimBodyTimer(g, body);
  const SimBody b = g[body];
  // The sum is still the one left by the previous update. Zero, with the cursor at the end, means
  // nothing is visible and nothing is due; the frame and streams are then left as they were.
  if (b.alpha_sum() == 0 && b.emit_cursor() >= b.element_count()) {
    b.emitting() = 0;
    GuestMemset(g, b.elements().Get().address, 0, b.element_count() * SimBodyElement::kSize);
    return;
  }
  b.alpha_sum() = 0;
  // The value is dropped, but the draw still advances the shared sequence; without it all later
  // draws would shift by one.
  Rand(g);
  b.emit_per_frame() = u32{b.emit_count()};
  b.part_cursor() = 0;
  SimBodyPlaceFrame(g, body);
  // Instance mode wins when both modes are set.
  if (b.instance_mode() != 0) {
    SimBodyUpdateFlat(g, body);
  } else if (b.billboard_mode() != 0) {
    SimBodyUpdateBillboards(g, body);
  } else {
    SimBodyUpdateVertices(g, body);
  }
  // Moved only after the loop. With 3 elements, a cursor of 2 and 2 per frame give 4, which
  // returns to 0 if one of the conditions below holds and otherwise stays at 4.
  b.emit_cursor() = b.emit_cursor() + b.emit_per_frame();
  if (b.emit_cursor() >= b.element_count() &&
      (b.looping() != 0 || b.burst_time() > g[kFloatZero] || b.wander() != 0)) {
    b.emit_cursor() = 0;
  }
  // Copied last, so the loops above worked with the matrix of the previous update.
  GuestMemcpy(g, b.world_matrix().address, g.Call(sym::game::SimBodyFrameMatrix, body.address),
              Matrix::kSize);
}

// A burst time of zero turns the timer off. Otherwise one counter serves both phases, burst and
// pause, and restarts from 0 at the end of each.
void SimBodyTimer(Env& g, Guest<SimBody> body) {
  const SimBody b = g[body];
  if (b.burst_time() == g[kFloatZero]) return;
  b.timer() = (Load(g, b.timer()) + Load(g, b.frame_time())).Single();
  if (b.emitting() == 1) {
    // Strictly greater: with a burst of 1.0 and steps of 0.5 the burst ends on the third step, at
    // 1.5.
    if (b.timer() > b.burst_time()) {
      b.timer() = 0.0f;
      b.emitting() = 0;
      b.emit_cursor() = u32{b.element_count()};
      // Six floats, the two corners of the box.
      GuestMemset(g, body.address + SimBody::kBounds, 0, 6 * 4);
    }
  } else if (b.timer() > b.pause_time()) {
    b.timer() = 0.0f;
    // A body that doesn't loop only has its timer reset and stays off.
    if (b.looping() != 0) {
      b.emitting() = 1;
      b.emit_cursor() = 0;
    }
  }
}

void SimBodyPlaceFrame(Env& g, Guest<SimBody> body) {
  GuestFrame locals(g, 0, 2 * Vec3::kSize);
  const Guest<Vec3> position{locals.Local(4 + 2 * Vec3::kSize, Vec3::kSize)};
  const Guest<Vec3> axis{locals.Local(4 + Vec3::kSize, Vec3::kSize)};
  const SimBody b = g[body];
  const u32 frame = g.Load<u32>(b.model() + 4);
  // The position is saved first because the first rotation replaces the frame's whole matrix; the
  // translation at the end puts it back. The angles apply in the order x, y, z.
  GuestMemcpy(g, position.address, SimBodyFramePosition(g, body), Vec3::kSize);
  SetVec(g, axis, 1.0f, 0.0f, 0.0f);
  g.Call(sym::game::FrameRotate, frame, axis.address, f32{b.angle_x()}, u32{kCombineReplace});
  SetVec(g, axis, 0.0f, 1.0f, 0.0f);
  g.Call(sym::game::FrameRotate, frame, axis.address, f32{b.angle_y()}, u32{kCombinePost});
  SetVec(g, axis, 0.0f, 0.0f, 1.0f);
  g.Call(sym::game::FrameRotate, frame, axis.address, f32{b.angle_z()}, u32{kCombinePost});
  g.Call(sym::game::FrameTranslate, frame, position.address, u32{kCombinePost});
}

// The frame's matrix starts 16 bytes in, so the position row is at frame + 64.
u32 SimBodyFramePosition(Env& g, Guest<SimBody> body) {
  return g.Load<u32>(g[body].model() + 4) + 16 + kPositionRow;
}

void SimBodyUpdateFlat(Env& g, Guest<SimBody> body) {
  const SimBody b = g[body];
  // The locals exist only inside ElementLoop, so the axes can't be laid before the first entry is
  // written.
  bool axes_set = false;
  ElementLoop(g, body, [&](const LoopLocals& l, const SimBodyElement& e, u32 entry) {
    // The three directions the body's matrix turns, laid once per frame.
    if (!axes_set) {
      SetVec(g, l.axis(0), -1.0f, 0.0f, 0.0f);
      SetVec(g, l.axis(1), 0.0f, 0.0f, 1.0f);
      SetVec(g, l.axis(2), 0.0f, 1.0f, 0.0f);
      axes_set = true;
    }
    WriteFlat(g, b, l, e, entry);
  });
}

void SimBodyUpdateBillboards(Env& g, Guest<SimBody> body) {
  const SimBody b = g[body];
  ElementLoop(g, body, [&](const LoopLocals& l, const SimBodyElement& e, u32 entry) {
    // Nothing to turn: the quad faces the camera and keeps no spin.
    WriteFacing(g, b, l, e, entry, [](Guest<Matrix>) {});
  });
}

void SimBodyUpdateVertices(Env& g, Guest<SimBody> body) {
  const SimBody b = g[body];
  // One turn per frame, in degrees, for all elements: 1000 x (0.02 x 0.05) = 1.
  const f32 rate =
      (Load(g, g[kClockDivisor]) * (Load(g, b.frame_time()) * Load(g, g[kOverlayWidthFraction])))
          .Single();
  ElementLoop(g, body, [&](const LoopLocals& l, const SimBodyElement& e, u32 entry) {
    WriteFacing(g, b, l, e, entry, [&](Guest<Matrix> m) {
      if (Moves(g, b)) {
        const Real spin = Load(g, e.spin());
        // The spin grows away from zero on its own side: 0.1 becomes 1.1 and -0.1 becomes -1.1.
        // Exactly zero counts as negative and becomes -1.
        const bool positive = e.spin() > g[kFloatZero];
        e.spin() = (positive ? spin + Load(g, rate) : spin - Load(g, rate)).Single();
      }
      // Runs at zero frame time as well, with the spin held. The axis is the matrix's own at row,
      // which the scale left at unit length.
      g.Call(sym::game::MatrixRotate, m.address, m.address + kAtRow, f32{e.spin()},
             u32{kCombinePost});
    });
  });
}

void SimBodySpawnElement(Env& g, Guest<SimBody> body, u32 index) {
  const SimBody b = g[body];
  const SimBodyElement e = b.Element(g, index);
  // Draws run x, z, then y, each a size and a sign; swapping these lines would hand the draws to
  // other axes.
  const f32 x = (Load(g, b.origin_x()) + RandomOffset(g, b.box_width())).Single();
  const f32 z = (Load(g, b.origin_z()) + RandomOffset(g, b.box_depth())).Single();
  // Without volume the height is the origin's and its two draws are not made.
  const f32 y = b.volume() != 0 ? (Load(g, b.origin_y()) + RandomOffset(g, b.box_height())).Single()
                                : f32{b.origin_y()};
  e.position_x() = x;
  e.position_y() = y;
  e.position_z() = z;
  e.alive() = 1;
  const u32 colour = e.Address() + SimBodyElement::kColour;
  // Testing the count also keeps zero out of the division.
  if (b.colour_table() != 0 && b.colour_count() != 0) {
    const u32 entry = b.colour_table() + 4 * static_cast<u32>(Mod(g, Rand(g), b.colour_count()));
    GuestMemcpy(g, colour, entry, 4);
    // The four bytes just copied include base_alpha, so this line must follow the copy.
    e.alpha() = s16{e.base_alpha()};
  } else {
    GuestMemcpy(g, colour, kBodyDefaultColour, 4);
    e.alpha() = kDefaultAlpha;
  }
  // Has to come before the speeds, which read the elevation it sets.
  SimBodyPickDirection(g, body, PointerTo(e), index);
  e.spin() = (Rand(g) & 1) == 0 ? kSpinStart : -kSpinStart;
  // From 90 to 189 percent of the fade rate. With a rate of 200 and a draw of 99, the step is 189
  // x 200 / 100 = 378, of which the low byte, 122, is kept.
  const s32 percent = Mod(g, Rand(g), 100) + 90;
  const s32 step =
      cpu::Divide<s32>(g.ctx, g.mem, s64{percent * s32{b.fade_rate()}}, 100, kSpawnEntry).quotient;
  e.fade_step() = static_cast<s8>(static_cast<u8>(step));
  const Real elevation = Load(g, e.elevation());
  const Real speed = Load(g, b.start_speed());
  // Elevation is measured from the vertical, so 0 sends all speed upwards. Both speeds draw their
  // own spread, horizontal first; the accelerations have none.
  e.speed_h() = (speed * Sin(elevation) * SpeedSpread(g)).Single();
  e.speed_v() = (speed * Cos(elevation) * SpeedSpread(g)).Single();
  e.accel_h() = (Load(g, b.acceleration()) * Sin(elevation)).Single();
  e.accel_v() = (Load(g, b.acceleration()) * Cos(elevation)).Single();
  e.scale_y() = f32{b.start_height()};
  e.scale_x() = f32{b.start_width()};
  g.Call(sym::game::MatrixTransform, b.ElementMatrix(index).address, b.spawn_matrix().address,
         u32{kCombineReplace});
}

// Sets azimuth and elevation by the body's pattern. Patterns above the last one return before any
// draw and leave the element's old direction.
void SimBodyPickDirection(Env& g, Guest<SimBody> body, Guest<SimBodyElement> element, u32 index) {
  const SimBody b = g[body];
  const u32 pattern = b.pattern();
  if (pattern > kLastPattern) return;
  const u32 variant = JumpTableCase(g, kBodyDirectionTable, pattern, kDirectionCases);
  // The table's target was none of the four known cases and has been called instead, so nothing is
  // left to do here.
  if (variant == kJumpedAway) return;
  const SimBodyElement e = g[element];
  const Real turn = Real(g.ctx, 2.0) * Load(g, g[kBodyHalfTurn]);
  const Real per_frame(g.ctx, static_cast<f64>(u32{b.emit_per_frame()}));
  const Real place(g.ctx, static_cast<f64>(index));
  const Real percent = Load(g, g[kPvsPercentScale]);
  // Variants 1 and 3 space elements evenly by index: with 4 per frame, index 3 gets three quarters
  // of a turn. Variants 0 and 2 draw a percentage of the turn.
  const bool spread_azimuth = variant == 1 || variant == 3;
  e.azimuth() =
      (spread_azimuth ? turn / per_frame * place : turn * Percent(g, 100) / percent).Single();
  if (variant < 2) {
    // The draw is made even when random_elevation is off and its value is replaced by 1, so the
    // number of draws stays the same. With a divisor of 2, a cone of 0.8 and a draw of 30 give
    // 0.12, or 0.4 with the option off.
    Real j = Percent(g, 100) / percent;
    if (b.random_elevation() == 0) j = Real(g.ctx, 1.0);
    e.elevation() = (Load(g, b.cone_angle()) * j / Load(g, g[kGridPitchMargin])).Single();
  } else {
    // Grows with the index and needs no draw: 0.8 / 4 x 3 = 0.6.
    e.elevation() = (Load(g, b.cone_angle()) / per_frame * place).Single();
  }
}

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SimBodyUpdate),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyTimer),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyPlaceFrame),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyFramePosition),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyUpdateFlat),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyUpdateBillboards),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyUpdateVertices),
    QV_SYMBOL_ROW(Cdecl, game::SimBodySpawnElement),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyPickDirection),
};

}  // namespace qv::game
