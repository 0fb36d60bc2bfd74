/*
 * Drives two rings of simulated bodies and a pool of bursts, one call per frame. A spawn fills a
 * table of node addresses, where 0 marks an empty slot; the matching update adds the frame time to
 * a stored clock, derives radius and angle from guest words, and rewrites the origin of each body
 * still in its slot. Ring A's spawn leaves its active word at 0, and its update returns at once
 * while that word is 0; ring B's start sets its own. All state lives in guest memory, so the
 * functions share it through those words and not through C++ objects.
 */
#include "game/bodies/body_rings.h"

#include <bit>

#include "engine/transforms/matrix.h"
#include "game/bodies/level_objects_calls.h"
#include "game/bodies/sim_body.h"
#include "game/bodies/sim_body_control.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/bodies.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kTemplateId = 0x7F00000;
constexpr u32 kBurstId = 0x7F00010;
constexpr f32 kClampedRadius = 5.0f;
constexpr f32 kSwellMaximum = 30.0f;
constexpr f32 kRingBStartRadius = 15.0f;
constexpr f32 kRingARestRate = 0.0001f;
constexpr f64 kRingAStep = 0.01;
constexpr f64 kRingBStep = 0.02;
constexpr f32 kTangentTurn = 90.0f;
// Compared with >=, so ring B ends on the first update whose clock is past 2000 ms. The two burst
// limits below are compared with > instead.
constexpr u32 kRingBEnd = 2001;
constexpr u32 kRingBLateFrom = 1601;
constexpr u32 kBurstRestartAfter = 2000;
constexpr u32 kBurstEndAfter = 2300;

// Wrapped around each intermediate result, so the context's precision applies step by step.
// Merging nested calls or reordering the arithmetic can change the low bits of a result.
f64 At(Env& g, f64 value) {
  return cpu::ApplyPrecision(g.ctx, value);
}

f32 Dt(const Env& g) {
  return static_cast<f32>(LevelFrameMilliseconds(g));
}

u32 Manager(const Env& g) {
  return g[CurrentWorldRoot(g)].level_objects().Get().address;
}

u32 Rand(Env& g) {
  return g.Call(sym::game::CrtRand);
}

u32 Slot(const Env& g, u32 table, u32 i) {
  return g.Load<u32>(table + 4 * i);
}

// A slot holds a node, and the node holds the body, so two loads are needed. The node must not be
// 0; callers test the slot first.
SimBody BodyOfSlot(Env& g, u32 node) {
  return g[g[Guest<SimBodyNode>{node}].body()];
}

// Skipping zero slots and zeroing each destroyed one lets this run on a partly filled table, and
// makes a second call do nothing.
void DestroySlots(Env& g, u32 world, u32 table, u32 count) {
  for (u32 i = 0; i < count; ++i) {
    const u32 node = Slot(g, table, i);
    if (node == 0) continue;
    g.Call(sym::game::SimBodyDestroyInstance, world, node);
    g.Store<u32>(table + 4 * i, 0);
  }
}

// A slot's place on the circle: (sin a x radius, 0, cos a x radius).
void PlaceOrigin(Env& g, const SimBody& b, u32 i, Guest<f32> slots, f32 radius) {
  // The angle is i x unit x 2 / slots. With a unit of pi and 20 slots, slot 5 gets pi / 2 and
  // lands at (radius, 0, 0). The divisor is a guest float, separate from the loop count, so the
  // two must agree for the bodies to spread over one full turn.
  const f32 a = static_cast<f32>(
      At(g, At(g, At(g, static_cast<f64>(i) * f64{g[kBodyRingAngleUnit]}) * 2) / f64{g[slots]}));
  const f32 s = g.Call(sym::game::SinF, a);
  b.origin_x() = static_cast<f32>(At(g, f64{s} * radius));
  // Putting y back to 0 drops the height that a tilt left on the previous frame, so callers start
  // again from the flat circle.
  b.origin_y() = 0.0f;
  const f32 c = g.Call(sym::game::CosF, a);
  b.origin_z() = static_cast<f32>(At(g, f64{c} * radius));
}

// Holds just the values in which the rings differ; BuildTemplate fixes the rest.
struct Template {
  f32 size;
  u32 elements;
  std::initializer_list<u32> colours;
  f32 speed;
  u32 billboard_mode;
};
// Serves both as the frame size the spawns reserve and as the colour table's offset. The table
// gets the 12 bytes beyond the body, which is room for three colours; ring A uses two and ring B
// one.
constexpr u32 kTemplateColoursOffset = SimBody::kSize + 16;

// The zeroed template on the guest stack, its colour table beside it.
SimBody BuildTemplate(Env& g, const GuestFrame& frame, const Template& t) {
  const u32 at = frame.Local(SimBody::kSize + 4, SimBody::kSize);
  const u32 colours =
      frame.Local(kTemplateColoursOffset, kTemplateColoursOffset - SimBody::kSize - 4);
  GuestMemset(g, at, 0, SimBody::kSize);
  const SimBody b = g[Guest<SimBody>{at}];
  b.start_width() = t.size;
  b.start_height() = t.size;
  b.width_growth() = 1.0f;
  b.setting24() = 1.0f;
  b.height_growth() = 1.0f;
  b.element_count() = t.elements;
  b.colour_count() = static_cast<u8>(t.colours.size());
  u32 n = 0;
  for (u32 c : t.colours) g.Store<u32>(colours + 4 * n++, c);
  // The template keeps an address inside the caller's frame, which is why the frame is passed in:
  // it has to stay alive until the last spawn from this template.
  b.colour_table() = colours;
  b.emit_count() = 1;
  b.start_speed() = t.speed;
  b.looping() = 1;
  b.fade_out() = 1;
  b.emitting() = 1;
  b.billboard_mode() = t.billboard_mode;
  b.src_blend() = 5;
  b.dest_blend() = 7;
  return b;
}

// The library body whose texture the ring bodies take; 0 when the level has none.
u32 TemplateBody(Env& g) {
  const u32 node = g.Call(sym::game::LevelObjectFindById, Manager(g), kTemplateId);
  return node == 0 ? 0 : g.Load<u32>(node);
}

// Spawns the ring's bodies from the template; false (and no bodies) when one fails.
bool SpawnRing(Env& g, u32 world, u32 position, const SimBody& t, u32 table, u32 count,
               Guest<f32> slots, f32 radius, u32 fade_base) {
  // Looked up once before the loop, since each body takes the same texture.
  const u32 texture_body = TemplateBody(g);
  for (u32 i = 0; i < count; ++i) {
    // The one template is changed in place before each spawn. A base of 12 gives rates from 12 to
    // 14, at one random draw per body.
    t.fade_rate() = static_cast<u8>(Rand(g) % 3 + fade_base);
    PlaceOrigin(g, t, i, slots, radius);
    const u32 node = g.Call(sym::game::SimBodySpawn, world, t.Address());
    g.Store<u32>(table + 4 * i, node);
    if (node == 0) {
      // This walks the whole table, including slots the loop has not reached, so callers must zero
      // the table first or stale words would be destroyed as nodes.
      DestroySlots(g, world, table, count);
      return false;
    }
    // Without the library body the ring bodies keep their own texture.
    if (texture_body != 0) g.Call(sym::game::SimBodyCopyTexture, texture_body, g.Load<u32>(node));
    g.Call(sym::game::TransformThunk, node, position);
  }
  return true;
}

// Leaves the radius and the active word alone: the next spawn stores the radius, and
// BodyRingARelease clears the active word.
void ResetRingA(Env& g) {
  g.Store<f32>(kRingARate, kRingARestRate);
  g.Store<u32>(kRingACleared, 0);
  g.Store<u32>(kRingAEnded, 1);
  g.Store<f32>(kRingAAngle, 0.0f);
  g.Store<u32>(kRingATilted, 0);
  g.Store<u32>(kRingAElapsed, 0);
}

// Returns the clock advanced by this frame, for example 984 + 16 = 1000, without storing it; the
// caller writes it back.
u32 Elapsed(Env& g, u32 word) {
  return static_cast<u32>(Ftol(At(g, f64{Dt(g)} + static_cast<f64>(g.Load<u32>(word)))));
}

// Turns the body's origin by 90 degrees about y into the tangent, tilts the slot's matrix
// about it by t and carries the origin through that matrix.
void TiltSlot(Env& g, const SimBody& b, u32 i, f32 t) {
  GuestFrame frame(g, 0, 64 + 12 + 12 + 12);
  const u32 turn = frame.Local(68, 64);
  const u32 axis = frame.Local(80, 12);
  const u32 tangent = frame.Local(92, 12);
  const u32 moved = frame.Local(104, 12);
  GuestMemset(g, turn, 0, 64);
  SetMatrixIdentity(g, Guest<Matrix>{turn});
  g.Store<f32>(axis, 0.0f);
  g.Store<f32>(axis + 4, 1.0f);
  g.Store<f32>(axis + 8, 0.0f);
  g.Call(sym::game::MatrixRotate, turn, axis, kTangentTurn, u32{kCombinePost});
  const u32 origin = b.Address() + 68;
  // The tangent comes from the flat origin PlaceOrigin has just written. Slot 10 of 20 lies at (0,
  // 0, -r), and its tangent points along -x.
  g.Call(sym::game::Vec3TransformVectors, tangent, origin, 1u, turn);
  const u32 tilt = kRingATilts + 64 * i;
  // The slot's matrix lasts between frames, so t is an increment: 30 degrees followed by 0.16
  // leaves the slot at 30.16.
  g.Call(sym::game::MatrixRotate, tilt, tangent, t, u32{kCombinePost});
  g.Call(sym::game::Vec3TransformVectors, moved, origin, 1u, tilt);
  GuestMemcpy(g, origin, moved, 12);
}

void SpinSlot(Env& g, u32 node, f32 angle) {
  GuestFrame frame(g, 0, 12);
  const u32 axis = frame.Local(16, 12);
  g.Store<f32>(axis, 0.0f);
  g.Store<f32>(axis + 4, 1.0f);
  g.Store<f32>(axis + 8, 0.0f);
  // The angle travels as its bit pattern in a 32-bit word; a numeric conversion would pass a
  // different value.
  g.Call(sym::game::SimBodyFloatUpdateThunk, node, axis, std::bit_cast<u32>(angle));
}

}  // namespace

void BodyRingASpawn(Env& g, u32 world, u32 position) {
  GuestFrame frame(g, 0, kTemplateColoursOffset);
  const SimBody t = BuildTemplate(g, frame, {5.0f, 15, {0x9AA0FAFFu, 0x9A64F2F9u}, 40.0f, 0});
  g.Store<u32>(kRingAActive, 0);
  g.Store<u32>(kRingAEnded, 0);
  g.Store<f32>(kRingARadius, 8.0f);
  // Zeroed slots are what SpawnRing's failure path relies on, and identity matrices give the
  // accumulated tilts their starting point.
  for (u32 i = 0; i < kRingACount; ++i) {
    g.Store<u32>(kRingASlots + 4 * i, 0);
    SetMatrixIdentity(g, Guest<Matrix>{kRingATilts + 64 * i});
  }
  SpawnRing(g, world, position, t, kRingASlots, kRingACount, kCameraTurnDivisor,
            g.Load<f32>(kRingARadius), 12);
}

void BodyRingAUpdate(Env& g, u32 world) {
  if (g.Load<u32>(kRingAActive) == 0) return;
  const f64 dt = Dt(g);
  const u32 elapsed = Elapsed(g, kRingAElapsed);
  g.Store<u32>(kRingAElapsed, elapsed);
  const f64 e = elapsed;
  f32 radius = g.Load<f32>(kRingARadius);
  // Keeps the local radius and the guest word equal, both rounded to f32, because the tests
  // further down read the local.
  const auto store_radius = [&](f64 v) {
    radius = static_cast<f32>(v);
    g.Store<f32>(kRingARadius, radius);
  };
  if (e < g[kBodyRingATurnUntil]) {
    const f32 angle = g.Load<f32>(kRingAAngle);
    g.Store<f32>(kRingAAngle, static_cast<f32>(At(g, angle + At(g, g.Load<f32>(kRingARate) * dt))));
    store_radius(At(g, radius - At(g, At(g, g[kBodyRingShrink] * kRingAStep) * dt)));
    if (radius < g[kPatchWeight5]) store_radius(kClampedRadius);
  }
  // The phases are separate tests, not alternatives: past kBodyRingAFinalFrom this growth still
  // runs, and the final shrink is taken off its result.
  if (e > g[kBodyRingASwellFrom]) {
    store_radius(At(g, radius + At(g, kRingAStep * dt)));
    if (radius > g[kCameraFrameDeltaCap]) store_radius(kSwellMaximum);
  }
  if (e > g[kBodyRingAFinalFrom]) {
    store_radius(At(g, radius - At(g, At(g, g[kPatchWeight10] * kRingAStep) * dt)));
    g.Store<u32>(kRingALow, radius <= g[kPatchWeight5] ? 1 : 0);
  }
  // The angle above used the old rate, so growth shows from the next update. The limit is tested
  // before adding, so the rate can pass it by one step.
  const f32 rate = g.Load<f32>(kRingARate);
  if (rate < g[kFloatHalf]) {
    g.Store<f32>(kRingARate, static_cast<f32>(At(g, rate + At(g, g[kBodyRingARateGrowth] * dt))));
  }
  if (radius < g[kBodyRingAEndRadius]) {
    BodyRingARelease(g, world);
    ResetRingA(g);
    return;
  }
  // Once the tilt flag is set and kBodyRingATiltUntil has passed, neither branch assigns t. It
  // stays 0, and the bodies hold their tilt while still following the radius.
  f32 t = 0.0f;
  for (u32 i = 0; i < kRingACount; ++i) {
    const u32 node = Slot(g, kRingASlots, i);
    if (node == 0) continue;
    const SimBody b = BodyOfSlot(g, node);
    PlaceOrigin(g, b, i, kCameraTurnDivisor, radius);
    if (e < g[kBodyRingASwellFrom]) {
      SpinSlot(g, node, g.Load<f32>(kRingAAngle));
      continue;
    }
    if (g.Load<u32>(kRingATilted) == 0) {
      // Two draws are summed, giving 0 to 718 degrees; the fade rate takes a third draw for the
      // same slot.
      const u32 first = Rand(g) % 360;
      const u32 second = Rand(g) % 360;
      t = static_cast<f32>(first + second);
      b.start_width() = 8.0f;
      b.start_height() = 8.0f;
      b.fade_rate() = static_cast<u8>(Rand(g) % 3 + 32);
    } else if (e < g[kBodyRingATiltUntil]) {
      t = static_cast<f32>(At(g, g[kFloatHalf] * dt));
    }
    b.start_speed() = 0.0f;
    TiltSlot(g, b, i, t);
  }
  // Set after the loop so that each slot sees the same flag within one update; setting it inside
  // would deny later slots their random tilt.
  if (e > g[kBodyRingASwellFrom]) g.Store<u32>(kRingATilted, 1);
}

void BodyRingARelease(Env& g, u32 world) {
  g.Store<u32>(kRingAActive, 0);
  DestroySlots(g, world, kRingASlots, kRingACount);
}

void BodyRingAReleaseReset(Env& g, u32 world) {
  BodyRingARelease(g, world);
  ResetRingA(g);
}

void BodyRingBStart(Env& g, u32 world, u32 position) {
  GuestFrame frame(g, 0, kTemplateColoursOffset);
  const SimBody t = BuildTemplate(g, frame, {8.0f, 20, {0xFEFAD478u}, 20.0f, 1});
  for (u32 i = 0; i < kRingBCount; ++i) g.Store<u32>(kRingBSlots + 4 * i, 0);
  // A failure returns before the active word is written. The radius is whatever the guest word
  // holds, which the end of a run puts back to 15.
  if (!SpawnRing(g, world, position, t, kRingBSlots, kRingBCount, kCameraOffsetDivisor,
                 g.Load<f32>(kRingBRadius), 8)) {
    return;
  }
  g.Store<u32>(kRingBActive, 1);
  g.Store<u32>(kRingBLate, 0);
}

void BodyRingBUpdate(Env& g, u32 world) {
  if (g.Load<u32>(kRingBActive) == 0) return;
  const f64 dt = Dt(g);
  const u32 elapsed = Elapsed(g, kRingBElapsed);
  g.Store<u32>(kRingBElapsed, elapsed);
  if (elapsed >= kRingBEnd) {
    g.Store<u32>(kRingBElapsed, 0);
    g.Store<u32>(kRingBActive, 0);
    g.Store<u32>(kRingBEnded, 1);
    g.Store<f32>(kRingBRadius, kRingBStartRadius);
    DestroySlots(g, world, kRingBSlots, kRingBCount);
    return;
  }
  if (elapsed >= kRingBLateFrom && g.Load<u32>(kRingBLate) == 0) g.Store<u32>(kRingBLate, 1);
  const f32 angle = static_cast<f32>(At(g, g.Load<f32>(kRingBAngle) + At(g, dt * g[kFloatHalf])));
  g.Store<f32>(kRingBAngle, angle);
  f32 radius = static_cast<f32>(
      At(g, g.Load<f32>(kRingBRadius) - At(g, At(g, dt * kRingBStep) * g[kBodyRingShrink])));
  if (radius < g[kPatchWeight5]) radius = kClampedRadius;
  g.Store<f32>(kRingBRadius, radius);
  for (u32 i = 0; i < kRingBCount; ++i) {
    const u32 node = Slot(g, kRingBSlots, i);
    if (node == 0) continue;
    const SimBody b = BodyOfSlot(g, node);
    PlaceOrigin(g, b, i, kCameraOffsetDivisor, radius);
    // The looping field doubles as a once-only latch: it is cleared below, so a body restarts on
    // its first late update and not again.
    if (elapsed >= kRingBLateFrom && b.looping() != 0) {
      b.height_growth() = 1.1f;
      b.fade_rate() = 20;
      b.looping() = 0;
      g.Call(sym::game::SimBodyRestartThunk, node);
    }
    SpinSlot(g, node, g.Load<f32>(kRingBAngle));
  }
}

void BodyBurstSpawn(Env& g, u32 /*ignored*/, u32 position) {
  for (u32 i = 0; i < kBurstCount; ++i) {
    // Takes the first empty slot and returns after one attempt, so a call adds at most one burst
    // and does nothing when all ten are in use.
    if (Slot(g, kBurstSlots, i) != 0) continue;
    const u32 node = g.Call(sym::game::LevelObjectCloneById, Manager(g), kBurstId);
    // A level without the burst body leaves the slot empty.
    g.Store<u32>(kBurstSlots + 4 * i, node);
    if (node == 0) return;
    g.Call(sym::game::TransformThunk, node, position);
    g.Call(sym::game::SimBodyClearThunk, node);
    BodyOfSlot(g, node).one_shot() = 0;
    g.Store<u32>(kBurstAges + 4 * i, 0);
    return;
  }
}

void BodyBurstsUpdate(Env& g, u32 world) {
  for (u32 i = 0; i < kBurstCount; ++i) {
    const u32 node = Slot(g, kBurstSlots, i);
    if (node == 0) continue;
    const u32 age_word = kBurstAges + 4 * i;
    // Both limits test the age before this frame's time is added. A burst past 2300 with a nonzero
    // volume is restarted and then destroyed in the same update.
    const u32 age = g.Load<u32>(age_word);
    if (age > kBurstRestartAfter && BodyOfSlot(g, node).volume() != 0) {
      g.Call(sym::game::SimBodyRestartThunk, node);
    }
    if (age > kBurstEndAfter) {
      g.Call(sym::game::SimBodyDestroyInstance, world, node);
      g.Store<u32>(kBurstSlots + 4 * i, 0);
      g.Store<u32>(age_word, 0);
    } else {
      g.Store<u32>(age_word, age + LevelFrameMilliseconds(g));
    }
  }
}

// Ends every burst at once, whatever its age.
void ForEachSlotOfTen(Env& g, u32 world) {
  for (u32 i = 0; i < kBurstCount; ++i) {
    const u32 node = Slot(g, kBurstSlots, i);
    if (node == 0) continue;
    g.Call(sym::game::SimBodyDestroyInstance, world, node);
    g.Store<u32>(kBurstAges + 4 * i, 0);
    g.Store<u32>(kBurstSlots + 4 * i, 0);
  }
}

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::BodyRingASpawn),   QV_SYMBOL_ROW(Cdecl, game::BodyRingAUpdate),
    QV_SYMBOL_ROW(Cdecl, game::BodyRingARelease), QV_SYMBOL_ROW(Cdecl, game::BodyRingAReleaseReset),
    QV_SYMBOL_ROW(Cdecl, game::BodyRingBStart),   QV_SYMBOL_ROW(Cdecl, game::BodyRingBUpdate),
    QV_SYMBOL_ROW(Cdecl, game::BodyBurstSpawn),   QV_SYMBOL_ROW(Cdecl, game::BodyBurstsUpdate),
    QV_SYMBOL_ROW(Cdecl, game::ForEachSlotOfTen),
};

}  // namespace qv::game
