// The action the motion record chooses after integrating its velocity: falling, landing from
// a jump, standing, walking, turning or jumping, every change with its audio scripts; the
// jump start, the fall speed turned into ground speed at landing, and the snap of the
// actor's matrix copies with an action that other subsystems call.

#include <array>

#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/machines/actor_motion.h"
#include "game/machines/image_data.h"
#include "game/machines/quad_tests.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

constexpr u32 kLandAction = 3;
constexpr u32 kWalkAction = 4;
constexpr u32 kTurnLeftAction = 5;
constexpr u32 kTurnRightAction = 6;
constexpr u32 kFastJumpAction = 41;
constexpr u32 kSlowJumpAction = 42;
constexpr u32 kFallAction = 45;
constexpr u32 kSyncFirstAction = 19;
constexpr u32 kLastCode = 9;
constexpr u32 kPositionSet = 0x4;
constexpr u32 kPointSet = 0x1;
// The enumerators follow kCodeLabels one by one, so code and enumerator agree while the table
// holds the labels in that order. Labels with the same effect stay apart because each has its own
// place in the table.
enum CodeCase : u32 {
  kStandUnlessJumping,
  kStand,
  kWalk,
  kLeftUnlessJumping,
  kRightUnlessJumping,
  kLeft,
  kRight,
  kLeftAgain,
  kRightAgain,
  kJump,
};
constexpr std::array<u32, 10> kCodeLabels = {0xF791D, 0xF793D, 0xF7949, 0xF7955, 0xF7972,
                                             0xF798F, 0xF799B, 0xF79A7, 0xF79B3, 0xF79BF};

u32 Component(Guest<ActorMotion> self) {
  return self.address + ActorMotion::kComponent;
}

// Mode 0 leaves free motion out, so this is true only in actions 41 to 43, and each time it is
// true audio script 1 has been asked for.
bool Jumping(Env& g, Guest<ActorMotion> self) {
  return g.Call(sym::game::ActorMotionTestMode, self.address, 0u) == 1;
}

bool InJumpActions(s32 action) {
  return static_cast<u32>(action - 41) < 3;
}

// The code must not exceed kLastCode, since the table is read at that index. A target outside the
// labels falls to the default and applies nothing here.
void DirectionAction(Env& g, Guest<ActorMotion> self, u32 code) {
  switch (JumpTableCase(g, kPostStepCodeTable, code, kCodeLabels)) {
    case kStandUnlessJumping:
      if (!Jumping(g, self)) ActorMotionApplyAction(g, self, kLandAction);
      break;
    case kStand:
      ActorMotionApplyAction(g, self, kLandAction);
      break;
    case kWalk:
      ActorMotionApplyAction(g, self, kWalkAction);
      break;
    case kLeftUnlessJumping:
      if (!Jumping(g, self)) ActorMotionApplyAction(g, self, kTurnLeftAction);
      break;
    case kRightUnlessJumping:
      if (!Jumping(g, self)) ActorMotionApplyAction(g, self, kTurnRightAction);
      break;
    case kLeft:
    case kLeftAgain:
      ActorMotionApplyAction(g, self, kTurnLeftAction);
      break;
    case kRight:
    case kRightAgain:
      ActorMotionApplyAction(g, self, kTurnRightAction);
      break;
    case kJump:
      ActorMotionStartJump(g, self);
      break;
    default:
      break;
  }
}

}  // namespace

void ActorMotionPostStep(Env& g, Guest<ActorMotion> self) {
  const ActorMotion m = g[self];
  // Measured before any test, so the height is fresh even in actions 44 to 46, which do nothing
  // else here.
  m.height() = g.Call(sym::game::ActorHeightAboveQuad, self.address);
  if (g.Call(sym::game::ActionIs44To46) == 0) {
    const f64 vy = Load(g, m.velocity()[1]).value();
    // A slow fall needs both a height under the limit and a descending speed; a speed below the
    // fall limit is enough by itself at any height.
    const bool slow_fall =
        Load(g, m.height()).value() < g[kFallHeight] && vy < g[kPvsSignThreshold];
    if (slow_fall || vy < g[kFallSpeedLimit]) {
      ActorMotionApplyAction(g, self, kFallAction);
      g.Call(sym::game::ComponentRefRelease, Component(self));
    }
  }
  // Asked a second time because the fall above may just have set action 45; without it a direction
  // code could replace the fall in the same frame.
  if (g.Call(sym::game::ActionIs44To46) == 1) return;
  if (Jumping(g, self)) {
    // Both comparisons are strict: a jump still rising, or exactly at the height limit, goes on.
    if (f32{m.height()} < g[kPatchWeight5] && f32{m.velocity()[1]} < g[kFloatZero]) {
      // The action changes first, so the tests further down no longer see a jump. The direction
      // code still runs after the landing: code 0 finds action 3 already set, while a turn code
      // starts its turn in this same frame.
      ActorMotionApplyAction(g, self, kLandAction);
      g.Call(sym::game::ComponentRefSetPosition, Component(self),
             g[MotionActor(g)].position().Address(), 1u);
      ActorMotionConvertFallSpeed(g, self);
    }
  } else {
    g.Call(sym::game::AudioCommandScript, 0u);
  }
  const u32 code = m.code();
  if (code <= kLastCode) DirectionAction(g, self, code);
}

u32 ActorMotionApplyAction(Env& g, Guest<ActorMotion> self, u32 action) {
  const s32 current = g[MotionActor(g)].index();
  // A repeated action returns before any script or test, so a held direction does not restart its
  // sounds every frame.
  if (action == static_cast<u32>(current)) return 1;
  // Leaving a jump decides the scripts whatever the new action is: from 43 to 5 plays 6 and 3, not
  // the 6 and 4 of a turn.
  if (InJumpActions(current)) {
    g.Call(sym::game::AudioCommandScript, 6u);
    g.Call(sym::game::AudioCommandScript, 3u);
  } else if (action == kWalkAction) {
    g.Call(sym::game::AudioCommandScript, 5u);
  } else if (action == kTurnLeftAction || action == kTurnRightAction) {
    g.Call(sym::game::AudioCommandScript, 6u);
    g.Call(sym::game::AudioCommandScript, 4u);
  }
  g.Call(sym::game::ApplyObjectAction, g.Load<u32>(kMotionActor), action);
  // Has to follow the action change, because it asks about the new action: entering a jump
  // releases the component, leaving one does not.
  if (Jumping(g, self)) g.Call(sym::game::ComponentRefRelease, Component(self));
  return 1;
}

void ActorMotionStartJump(Env& g, Guest<ActorMotion> self) {
  const ActorMotion m = g[self];
  GuestFrame frame(g, self.address, Vec3::kSize);
  const Guest<Vec3> flat{frame.Local(Vec3::kSize + 4, Vec3::kSize)};
  // The vertical part is dropped because the jump impulse is already in the velocity and would
  // count as running speed.
  StoreVec3(g, flat, {Load(g, m.velocity()[0]), Load(g, 0.0f), Load(g, m.velocity()[2])});
  const f32 s = g.Call(sym::game::Vec3Length, flat.address);
  ActorMotionApplyAction(g, self, s > g[kJumpSpeedSplit] ? kFastJumpAction : kSlowJumpAction);
  g.Call(sym::game::AudioCommandScript, 2u);
}

// With velocity (3, -5, 4) the way is (0.6, 0, 0.8) and the fall speed 5, which gives (6, 0, 8) of
// length 10. A limit of 5 scales that to (3, 0, 4).
void ActorMotionConvertFallSpeed(Env& g, Guest<ActorMotion> self) {
  const ActorMotion m = g[self];
  GuestFrame frame(g, self.address, Vec3::kSize);
  const Guest<Vec3> u{frame.Local(Vec3::kSize + 4, Vec3::kSize)};
  const Real two = Load(g, 2.0f);
  StoreVec3(g, u, {two * Load(g, m.velocity()[0]), Load(g, 0.0f), two * Load(g, m.velocity()[2])});
  // A landing straight down has no way of motion to carry the fall speed along; a unit
  // vector of nothing would turn the whole velocity into NaN.
  const bool still = f32{m.velocity()[0]} == 0.0f && f32{m.velocity()[2]} == 0.0f;
  if (!still) g.Call(sym::game::Vec3Normalize, u.address, u.address);
  // When the actor lands straight down this is still the zero vector, so the additions below
  // change nothing.
  const Vec3Value way = LoadVec3(g, u);
  const Real a = Abs(Load(g, m.velocity()[1]));
  m.velocity()[0] = (Load(g, m.velocity()[0]) + a * way.x).Single();
  m.velocity()[1] = 0.0f;
  m.velocity()[2] = (Load(g, m.velocity()[2]) + a * way.z).Single();
  // The vertical part is already 0, so this length is the horizontal speed.
  const Real s = Load(g, g.Call(sym::game::Vec3Length, m.velocity().Address()));
  const Real limit = Load(g, g[kActionUndoRise]);
  if (!(s.value() > limit.value())) return;
  m.velocity()[0] = (Load(g, m.velocity()[0]) * limit / s).Single();
  m.velocity()[2] = (limit * Load(g, m.velocity()[2]) / s).Single();
}

void ActorSyncCopiesAndAct(Env& g, u32 n) {
  // Works on the current actor, not on the one the motion code's actor word names.
  const Guest<ActorRecord> actor = CurrentActor(g);
  const ActorRecord a = g[actor];
  for (u32 k = 0; k < 3; ++k) {
    a.position_b()[k] = f32{a.position()[k]};
    a.position_a()[k] = f32{a.position()[k]};
  }
  // Each matrix is marked after its position is written and before the action is applied.
  g.Call(sym::game::MatrixMarkChanged, a.matrix_b().Address());
  g.Call(sym::game::MatrixMarkChanged, a.matrix_a().Address());
  g.Call(sym::game::ApplyObjectAction, actor.address, kSyncFirstAction + n);
  // Done last, on the flags as the action change left them. Flags of 0x0C become 0x09: bit 4 goes,
  // bit 1 comes and bit 8 stays.
  a.flags() = (a.flags() & ~kPositionSet) | kPointSet;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ActorMotionPostStep),
    QV_SYMBOL_ROW(Thiscall, game::ActorMotionApplyAction),
    QV_SYMBOL_ROW(Thiscall, game::ActorMotionStartJump),
    QV_SYMBOL_ROW(Thiscall, game::ActorMotionConvertFallSpeed),
    QV_SYMBOL_ROW(Stdcall, game::ActorSyncCopiesAndAct),
};

}  // namespace
}  // namespace qv::game
