/*
 * Runs one control frame for an actor, choosing between two ways through by whether the shell
 * reports a button. A command frame cancels the idle state, decides whether the current action
 * lets control through, strips locked bits and hands the rest on by the type and style word of the
 * record underfoot. An idle frame ages the timer, moves the companion, may start a random idle
 * action and then picks a routine from the same record. Both share the actor's timer and the
 * single companion address in kActorCompanion: idle frames fill it, command frames release it.
 */
#include "game/machines/actor_control.h"

#include <array>

#include "engine/transforms/engine_float.h"
#include "game/bodies/sim_body.h"
#include "game/bodies/sim_body_control.h"
#include "game/commands/child_records.h"
#include "game/common/guest_frame.h"
#include "game/machines/image_data.h"
#include "game/records/world_root.h"
#include "game/shell/shell.h"
#include "runtime/cpu.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kAllLocked = 0xFFFFFFFF;
constexpr u32 kClassBits = 0x7;
constexpr u32 kHeldClass = 4;
// Control is blocked only when all three bits are set, so a class word with 0xA0 still lets the
// command through.
constexpr u32 kControlBlocked = 0xE0;
constexpr s32 kStandAction = 0;
constexpr s32 kIdleAction = 10;
constexpr s32 kFirstIdleAction = 11;
constexpr s32 kStretchAction = 11;
constexpr s32 kSitAction = 13;
constexpr s32 kHangAction = 38;
constexpr u32 kIdleActions = 5;
constexpr u32 kIdleDelay = 20000;
// Written to the timer after an idle action has fired. It is tested by equality, so it holds off
// another firing only while the timer stands still, that is outside action 10 or with no time
// elapsed.
constexpr u32 kIdleFired = 600001;
constexpr u32 kStretchCompanion = 0x7F0000D;
constexpr u32 kSitCompanion = 0x7F0000C;
constexpr u32 kPointTable = 1;
constexpr u32 kPadStyleA = 0;
constexpr u32 kMotionStyle = 1;
constexpr u32 kPadStyleB = 2;
constexpr u32 kButtonsStyle = 3;
constexpr u32 kSkipIdleRoutine = 0x1;

// The masks each bit of the actor's control-lock word clears from the pad word, bit 0
// first; bit 8 clears the pad word's own bit 0x80.
constexpr std::array<std::array<u32, 4>, 8> kLockMasks = {{
    {kStepDownMask, kStepUpMask, kStepRightMask, kStepLeftMask},
    {kAction16Mask},
    {kAction2Mask},
    {kStepDownMask},
    {kStepUpMask},
    {kStepRightMask},
    {kStepLeftMask},
    {kLaunchMask},
}};
constexpr u32 kLockOwnBit = 0x100;
constexpr u32 kOwnBitCleared = 0x80;

// The mask constants are guest addresses, not bit values; the bits are loaded from guest memory at
// each use.
u32 Mask(const Env& g, u32 mask) {
  return g.Load<u32>(mask);
}

u32 ClassOf(const Env& g, u32 action) {
  return g.Load<u32>(kActionClassTable + 4 * action);
}

// The attribute record of the child the actor stands on; 0 when the level has no such
// child or it has none.
u32 PathUnderfoot(Env& g, const ActorRecord& a) {
  const u32 node = g.Call(sym::game::ChildListFindById,
                          g[CurrentWorldRoot(g)].child_list_owner().Get().address, u32{a.id()});
  return node == 0 ? 0 : u32{g[Guest<ChildListNode>{node}].motion()};
}

// Whether the ratio of the current action's extent to its float value passes the threshold.
bool RatioAbove(Env& g, Guest<ActorRecord> self, f32 threshold) {
  // Divides with the guest's own arithmetic through Real and compares strictly: 0.75 over 1.5 is
  // 0.5 and does not pass a threshold of 0.5, while 0.8 over 1.5 does.
  const u32 table = g[CurrentWorldRoot(g)].object_table().Get().address;
  const f64 e = g.Call(sym::game::HandleGetAnimationTime, table,
                       g.Call(sym::game::GetTableEntryWithFallback, self.address));
  const f64 v = g.Call(sym::game::HandleGetFloatValue, table,
                       g.Call(sym::game::GetTableEntryWithFallback, self.address), 0u);
  return (Real(g.ctx, e) / Real(g.ctx, v)).value() > threshold;
}

void ReleaseCompanion(Env& g) {
  if (g[kActorCompanion] == 0) return;
  g.Call(sym::game::SimBodyClearElementsThunk, u32{g[kActorCompanion]});
  g[kActorCompanion] = 0;
}

void CommandFrame(Env& g, Guest<ActorRecord> self, u32 a) {
  const ActorRecord actor = g[self];
  // The timer reset and the release come before every early return, so even a command that is then
  // blocked or fully locked ends the idle state.
  actor.timer() = 0;
  ReleaseCompanion(g);
  bool force = false;
  const s32 action = actor.index();
  const u32 directions = Mask(g, kStepLeftMask) | Mask(g, kStepRightMask) | Mask(g, kStepDownMask) |
                         Mask(g, kStepUpMask);
  bool test_follow_up = false;
  // Action 38 is tested for any button, action 0 only for a direction; other actions skip the
  // ratio query and are never forced.
  if (action == kHangAction) {
    test_follow_up = RatioAbove(g, self, g[kCameraWindowFactor]);
  } else if (action == kStandAction && (a & directions) != 0) {
    test_follow_up = RatioAbove(g, self, g[kRenderStatesColourScale]);
  }
  if (test_follow_up && (ClassOf(g, actor.pending_action()) & kClassBits) != kHeldClass) {
    force = true;
  }
  const u32 now = static_cast<u32>(s32{actor.index()});
  // Forcing overrides the class block alone. A tumbling actor is refused either way.
  if (((ClassOf(g, now) & kControlBlocked) == kControlBlocked && !force) || actor.tumble() != 0) {
    return;
  }
  const u32 locks = static_cast<u32>(s32{actor.marker()});
  if (locks == kAllLocked) return;
  // Each set lock bit clears its row from the command: locks 0x82 with masks 0x10 and 0x40 turn
  // 0x1FF into 0x1AF. The command may end up 0 and is still handed on.
  for (u32 bit = 0; bit < kLockMasks.size(); ++bit) {
    if ((locks >> bit & 1) == 0) continue;
    for (const u32 mask : kLockMasks[bit]) {
      // Rows shorter than four are padded with 0, which is no mask address and must not be loaded.
      if (mask != 0) a &= ~Mask(g, mask);
    }
  }
  if ((locks & kLockOwnBit) != 0) a &= ~kOwnBitCleared;
  const u32 path = PathUnderfoot(g, actor);
  if (path == 0) return;
  const ChildMotion p = g[Guest<ChildMotion>{path}];
  if (p.type() != kPointTable) {
    g.Call(sym::game::ActorOffPathStep, self.address, a);
    return;
  }
  const u32 style = p.word();
  if (style == kPadStyleA || style == kPadStyleB) {
    g.Call(sym::game::ActorPadCommandStep, self.address, a);
  } else if (style == kMotionStyle) {
    g.Call(sym::game::ActorMotionStep, g[self].motion().address);
  }
}

// The companion kept on the actor: the actor's position less the body's vector and its
// position.
void FollowActor(Env& g, Guest<ActorRecord> self, u32 companion) {
  GuestFrame frame(g, self.address, 2 * Vec3::kSize);
  const u32 c = frame.Local(2 * Vec3::kSize + 4, Vec3::kSize);
  const u32 d = frame.Local(Vec3::kSize + 4, Vec3::kSize);
  // The body's vector goes through guest frame memory because the thunk writes to a guest address;
  // d must also stay in the frame until the motion call below has read it.
  const Vec3Value vector = LoadVec3(g, Guest<Vec3>{SimBodyGetVectorThunk(g, c, companion)});
  const Vec3Value at = LoadVec3(g, Guest<Vec3>{g.Call(sym::game::SimBodyPositionThunk, companion)});
  const Vec3Value p = LoadVec3(g, Guest<Vec3>{g[self].position().Address()});
  StoreVec3(g, Guest<Vec3>{d},
            {p.x - (vector.x + at.x), p.y - (vector.y + at.y), p.z - (vector.z + at.z)});
  g.Call(sym::game::SimBodyApplyMotionThunk, companion, d);
}

void FireIdleAction(Env& g, Guest<ActorRecord> self) {
  const ActorRecord actor = g[self];
  const s32 r = static_cast<s32>(g.Call(sym::game::CrtRand));
  // With a non-negative draw the remainder is 0 to 4, giving actions 11 to 15; a draw of 7 leaves
  // 2 and so action 13.
  const s32 pick =
      cpu::Divide<s32>(g.ctx, g.mem, s64{r}, kIdleActions, sym::game::ActorControlStep.address)
          .remainder;
  g.Call(sym::game::ApplyObjectAction, self.address, static_cast<u32>(kFirstIdleAction + pick));
  // Read back after the switch, so the companion matches the action now in force rather than the
  // one picked.
  const s32 now = actor.index();
  if (now == kStretchAction || now == kSitAction) {
    // The global holds one address, so the old companion is released before the new one overwrites
    // it.
    ReleaseCompanion(g);
    const u32 manager = g[CurrentWorldRoot(g)].level_objects().Get().address;
    const u32 companion = g.Call(sym::game::LevelObjectCloneById, manager,
                                 now == kStretchAction ? kStretchCompanion : kSitCompanion);
    g[kActorCompanion] = companion;
    GuestFrame frame(g, self.address, Vec3::kSize);
    const u32 q = frame.Local(Vec3::kSize + 4, Vec3::kSize);
    const Vec3Value p = LoadVec3(g, Guest<Vec3>{actor.position().Address()});
    StoreVec3(g, Guest<Vec3>{q}, {p.x, p.y + Load(g, g[kSpotEaseDivisor]), p.z});
    g.Call(sym::game::LevelObjectSetTransform, manager, companion, q);
    g.Call(sym::game::SimBodySetEmittingThunk, companion, 1u);
  }
  actor.completions() = 0;
  actor.timer() = kIdleFired;
}

void IdleFrame(Env& g, Guest<ActorRecord> self, u32 b) {
  const ActorRecord actor = g[self];
  if (actor.index() == kIdleAction) {
    const WorldRoot w = g[CurrentWorldRoot(g)];
    actor.timer() = actor.timer() + (w.time() - w.previous_time());
  }
  // Read before any firing, so a companion made in this frame is first moved in the next one.
  const u32 companion = g[kActorCompanion];
  if (companion != 0 && (actor.index() == kSitAction || actor.index() == kStretchAction)) {
    FollowActor(g, self, companion);
  }
  const u32 timer = actor.timer();
  // The test is strict and ignores the action: 19990 plus 11 fires, 19990 plus 10 does not, and a
  // timer already past the delay fires outside action 10 too.
  if (timer > kIdleDelay && timer != kIdleFired) FireIdleAction(g, self);
  if ((actor.flags() & kSkipIdleRoutine) != 0) return;
  const u32 path = PathUnderfoot(g, actor);
  if (path == 0) return;
  const ChildMotion p = g[Guest<ChildMotion>{path}];
  if (p.type() != kPointTable) return;
  if (p.word() == kButtonsStyle) {
    g.Call(sym::game::StepChildPointByButtons, self.address, b, 0u);
  } else if (p.word() == kMotionStyle) {
    g.Call(sym::game::ActorMotionStep, g[self].motion().address);
  }
}

}  // namespace

u32 ActorControlStep(Env& g, Guest<ActorRecord> self) {
  const Shell shell = g[CurrentShell(g)];
  const u32 a = shell.buttons();
  const u32 b = shell.held_buttons();
  if (a != 0) {
    CommandFrame(g, self, a);
  } else {
    IdleFrame(g, self, b);
  }
  return 1;
}

u32 SimBodyGetVectorThunk(Env& g, u32 out, u32 object) {
  const SimBody body = g[g[Guest<SimBodyNode>{object}].body()];
  // Copied as raw words rather than floats, so NaN bit patterns arrive unchanged.
  for (u32 k = 0; k < 3; ++k)
    g.Store<u32>(out + 4 * k, g.Load<u32>(body.origin_x().Address() + 4 * k));
  return out;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ActorControlStep),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyGetVectorThunk),
};

}  // namespace
}  // namespace qv::game
