// The velocity of the motion record integrated from the frame's direction code: walk,
// push-along, gravity or slope and jump, scaled by the frame time, the horizontal speed kept
// between two limits and the turn for the turning codes.

#include <array>

#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/machines/actor_motion.h"
#include "game/machines/image_data.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

// Must equal the code that ActorMotionReadInput stores for a jump.
constexpr u32 kJumpCode = 9;
constexpr u32 kFrameBytes = Matrix::kSize + Vec3::kSize;
// The enumerators are positions in kWalkLabels, as those of TurnCase are in kTurnLabels;
// reordering one without the other swaps the cases.
enum WalkCase : u32 { kForward, kBackward, kNoWalk };
constexpr std::array<u32, 3> kWalkLabels = {0xF5961, 0xF59BA, 0xF5A17};
enum TurnCase : u32 { kTurnLeft, kTurnRight };
constexpr std::array<u32, 2> kTurnLabels = {0xF5D30, 0xF5D82};

// The frame M (the actor's facing matrix) and D, its at vector's horizontal part made unit.
struct Facing {
  // Both fields are guest addresses inside the caller's frame, so a Facing must not outlive the
  // GuestFrame it was filled from.
  u32 m;
  u32 d;
};

// The frame passed in must hold kFrameBytes, room for the matrix and the vector together.
Facing FillFacing(Env& g, const GuestFrame& frame, Guest<ActorMotion> self) {
  const Facing f{frame.Local(kFrameBytes + 4, Matrix::kSize),
                 frame.Local(Vec3::kSize + 4, Vec3::kSize)};
  g.Call(sym::game::GetActorFacingMatrix, self.address, f.m, 0u);
  const Vec3 a = g[Guest<Vec3>{f.m + Matrix::kAt}];
  const Vec3 d = g[Guest<Vec3>{f.d}];
  d.x() = f32{a.x()};
  d.y() = 0.0f;
  d.z() = f32{a.z()};
  g.Call(sym::game::Vec3Normalize, f.d, f.d);
  return f;
}

// Also true in actions 41 to 43, where each call asks for audio script 1 once more, so the number
// of calls can be seen from outside.
bool FreeMotion(Env& g, Guest<ActorMotion> self) {
  return g.Call(sym::game::ActorMotionTestMode, self.address, 1u) == 1;
}

Real FrameFactor(const Env& g, Guest<ActorMotion> self) {
  return Real(g.ctx, static_cast<f64>(u32{g[self].frame_time()})) / Real(g.ctx, g[kRoamTimeScale]);
}

}  // namespace

// Builds this frame's change of velocity in v, scales it by the frame time and adds it to the
// record's velocity. Limits, jump and turn then work on the sum.
void ActorMotionIntegrate(Env& g, Guest<ActorMotion> self) {
  if (g.Call(sym::game::ActionIs44To46) == 1) return;
  GuestFrame frame(g, self.address, kFrameBytes);
  const Facing f = FillFacing(g, frame, self);
  const ActorMotion m = g[self];
  const u32 code = m.code();
  const Vec3Value d = LoadVec3(g, Guest<Vec3>{f.d});
  const Real zero = Load(g, 0.0f);
  Vec3Value v{zero, zero, zero};
  const auto store = [&](const Vec3Value& value) {
    // Each step is rounded to single precision before the next one uses it, so merging two steps
    // could change the last digits.
    v = {Load(g, value.x.Single()), Load(g, value.y.Single()), Load(g, value.z.Single())};
  };
  // Codes 0 and 9 have no entry in the walk bytes, and code - 1 would index outside them.
  if (code >= 1 && code <= 8) {
    const u8 entry = g.Load<u8>(kWalkBytes + (code - 1));
    const u32 walk = JumpTableCase(g, kWalkTable, entry, kWalkLabels);
    // Leaves before anything is written to the record, so the velocity stays as it was.
    if (walk == kJumpedAway) return;
    const Real s = Load(g, m.walk_speed());
    if (walk == kForward) store(d * s);
    if (walk == kBackward) store(d * -s);
  }
  // The facing comes back as an unsigned word; the cast turns 0xFFFFFFFF into -1.
  const s32 r = static_cast<s32>(g.Call(sym::game::ActorMotionFacing, self.address));
  const Real push = Load(g, m.push_along());
  // The push strengthens the motion the actor already has: added along D when it moves forward,
  // taken away when it moves backward. Motion across the facing gets none.
  if (r == -1 && !FreeMotion(g, self)) store(v + d * push);
  if (r == 1 && !FreeMotion(g, self)) store({v.x - d.x * push, v.y - d.y * push, v.z - d.z * push});
  const Real step = Load(g, m.gravity());
  if (FreeMotion(g, self)) {
    store({v.x, v.y + step, v.z});
  } else {
    // On the ground gravity acts only through the slope. With gravity -3, an at vector falling by
    // 0.5 gives q = 1.5 and speeds the actor up along its facing; one rising by 0.5 gives -1.5 and
    // slows it. The vertical part stays untouched.
    const Vec3Value a = LoadVec3(g, Guest<Vec3>{f.m + Matrix::kAt});
    const Real u = Real(g.ctx, g[kCameraShakeAtFraction]);
    const Real q = Load(g, (a.y * step).Single());
    store({v.x + a.x * q * u, v.y, v.z + a.z * q * u});
  }
  const Real k = FrameFactor(g, self);
  store({v.x * k, v.y * k, v.z * k});
  for (u32 i = 0; i < 3; ++i) {
    const Real part = i == 0 ? v.x : i == 1 ? v.y : v.z;
    m.velocity()[i] = (Load(g, m.velocity()[i]) + part).Single();
  }
  // The impulse is added after the frame scaling, so a jump starts with the same push whatever the
  // frame time.
  if (code == kJumpCode) {
    const Real u = Real(g.ctx, g[kCameraShakeAtFraction]);
    m.velocity()[0] = (Load(g, m.velocity()[0]) * u).Single();
    m.velocity()[2] = (Load(g, m.velocity()[2]) * u).Single();
    m.velocity()[1] = (Load(g, m.velocity()[1]) + Load(g, m.jump_impulse())).Single();
  }
  // In jumps and free motion the horizontal speed is left outside the limits.
  if (g.Call(sym::game::ActorMotionTestMode, self.address, 1u) == 0) {
    g.Call(sym::game::ActorMotionClampSpeed, self.address);
  }
  // Codes 1 and 2 go straight on; 3 to 8 index the turn table from 0 to 5.
  if (code < 3 || code > 8) return;
  const u32 turn = JumpTableCase(g, kTurnTable, code - 3, kTurnLabels);
  if (turn == kJumpedAway) return;
  const Real rate = Load(g, m.turn_rate());
  const Real t =
      turn == kTurnLeft
          ? (-rate * static_cast<f64>(u32{m.frame_time()})) / Real(g.ctx, g[kRoamTimeScale])
          : (rate * static_cast<f64>(u32{m.frame_time()})) / Real(g.ctx, g[kRoamTimeScale]);
  const u32 velocity = m.velocity().Address();
  // The turn is a blend along M's right vector, by a negative amount for left and a positive one
  // for right, and it replaces the velocity in place.
  g.Call(sym::game::BlendDirectionFlat, velocity, f.m + Matrix::kRight, velocity, t.Single());
}

u32 ActorMotionFacing(Env& g, Guest<ActorMotion> self) {
  GuestFrame frame(g, self.address, kFrameBytes);
  const Facing f = FillFacing(g, frame, self);
  const f64 x =
      g.Call(sym::game::HypotMinusSumLength, g[self].velocity().Address(), f.m + Matrix::kAt);
  // Values between the two thresholds, the thresholds included, count as moving across the facing.
  if (x > g[Guest<f32>{kSplitSpreadFactor}]) return 1;
  if (x < g[kFacingLowThreshold]) return 0xFFFFFFFF;
  return 0;
}

// Compares the two vectors with a right angle. For lengths 3 and 4 the first term is 5: the same
// way gives 5 - 7 = -2, a right angle 5 - 5 = 0 and opposite ways 5 - 1 = 4.
f64 HypotMinusSumLength(Env& g, u32 a, u32 b) {
  GuestFrame frame(g, 0, Vec3::kSize);
  const Guest<Vec3> w{frame.Local(Vec3::kSize + 4, Vec3::kSize)};
  const Real la = Load(g, g.Call(sym::game::Vec3Length, a));
  const Real lb = Load(g, g.Call(sym::game::Vec3Length, b));
  StoreVec3(g, w, {la, lb, Load(g, 0.0f)});
  const Real h = Load(g, g.Call(sym::game::Vec3Length, w.address));
  // The scratch vector is used again for the sum, so h must have been taken before this.
  StoreVec3(g, w, LoadVec3(g, Guest<Vec3>{a}) + LoadVec3(g, Guest<Vec3>{b}));
  const Real s = Load(g, g.Call(sym::game::Vec3Length, w.address));
  return (h - s).value();
}

void ActorMotionClampSpeed(Env& g, Guest<ActorMotion> self) {
  const ActorMotion m = g[self];
  const f32 zero = g[kFloatZero];
  const Real kmin = Load(g, g[kGroupDropA]);
  // A still velocity has no direction to scale, and the division by its length below would be by
  // zero.
  if (m.velocity()[0] == zero && m.velocity()[2] == zero) {
    GuestFrame frame(g, self.address, kFrameBytes);
    const Facing f = FillFacing(g, frame, self);
    const Vec3Value d = LoadVec3(g, Guest<Vec3>{f.d});
    m.velocity()[0] = (d.x * kmin).Single();
    m.velocity()[1] = 0.0f;
    m.velocity()[2] = (kmin * d.z).Single();
  }
  const Real vx = Load(g, m.velocity()[0]);
  const Real vz = Load(g, m.velocity()[2]);
  const Real l = Load(g, Sqrt(vx * vx + vz * vz).Single());
  const Real kmax = Load(g, g[kActionUndoRise]);
  Real target = kmin;
  // Speeds at or between the limits return unchanged. Otherwise both parts are scaled by target /
  // l, which keeps the direction: with an upper limit of 2.5, (3, 4) has length 5 and becomes
  // (1.5, 2). The vertical speed is not counted.
  if (l.value() < kmin.value()) {
    target = kmin;
  } else if (l.value() > kmax.value()) {
    target = kmax;
  } else {
    return;
  }
  m.velocity()[0] = (vx * target / l).Single();
  m.velocity()[2] = (target * vz / l).Single();
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ActorMotionIntegrate),
    QV_SYMBOL_ROW(Thiscall, game::ActorMotionFacing),
    QV_SYMBOL_ROW(Stdcall, game::HypotMinusSumLength),
    QV_SYMBOL_ROW(Thiscall, game::ActorMotionClampSpeed),
};

}  // namespace
}  // namespace qv::game
