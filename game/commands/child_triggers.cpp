/*
 * Runs a three-stage timed sequence on the children that have a keyed motion and an armed trigger.
 * Each update adds the frame's step to the stage's time; once that passes the stage's duration,
 * the trigger moves on, resets its time and acts on the child's target through the handle calls.
 * Stage and time live in the trigger record, so the sequence carries on from one update to the
 * next. The first two stages end with an action looked up in a jump table, and a table word that
 * matches no case ends the whole update.
 */
#include "game/commands/child_list_owner.h"
#include "game/commands/child_motion.h"
#include "game/commands/child_motion_calls.h"
#include "game/common/guest_calls.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "symbols/game/audio.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

using namespace motion;

constexpr u32 kRumbleHigh = 70;
constexpr u32 kRumbleLow = 50;
constexpr u32 kFirstModes[] = {0, 1, 4, 16};
constexpr u32 kOutOfWorldCase = 4;

void ModesAndPause(Env& g, u32 table, u32 target, u32 modes) {
  g.Call(sym::game::HandleSetAnimationModes, table, target, modes);
  g.Call(sym::game::HandlePauseAnimation, table, target);
}

// False when the table's word named no case and the routine jumped away.
bool FirstAction(Env& g, u32 table, u32 target, u32 value) {
  if (value >= std::size(kTriggerFirstCases)) return true;
  const u32 chosen = JumpTableCase(g, kTriggerFirstActions, value, kTriggerFirstCases);
  if (chosen == kJumpedAway) return false;
  ModesAndPause(g, table, target, kFirstModes[chosen]);
  return true;
}

// Cases 0 to 3 set modes as the first table does; case 3 also takes the object out of the world,
// and case 4 does only that. A value past the table does nothing and still counts as handled.
bool SecondAction(Env& g, u32 table, u32 target, u32 value) {
  if (value >= std::size(kTriggerSecondCases)) return true;
  const u32 chosen = JumpTableCase(g, kTriggerSecondActions, value, kTriggerSecondCases);
  if (chosen == kJumpedAway) return false;
  // The last modes case runs on into the one that takes the object out of the world.
  if (chosen < kOutOfWorldCase) ModesAndPause(g, table, target, kFirstModes[chosen]);
  if (chosen >= std::size(kFirstModes) - 1)
    g.Call(sym::game::HandleSetInWorld, table, target, 0u, 0u);
  return true;
}

// True once the stage's time, counted on by the frame's step, is past its duration.
bool StageOver(const ChildTrigger& r, u32 step, u32 duration) {
  // The sum is stored before the test, and the test is signed: with duration 5 and steps of 3,
  // time 3 stays and time 6 ends the stage. Duration 0xFFFFFFFF counts as -1, so even a step of 0
  // ends it.
  r.stage_time() = r.stage_time() + step;
  return static_cast<s32>(u32{r.stage_time()}) > static_cast<s32>(duration);
}

}  // namespace

void UpdateChildTriggers(Env& g, Guest<ChildListOwner> self) {
  const WorldRoot root = g[CurrentWorldRoot(g)];
  const u32 table = root.object_table().Get().address;
  for (u32 child = g.Call(sym::game::ChildListFirst, self.address); child != 0;
       child = g.Call(sym::game::ChildListNext, self.address, child)) {
    const ChildListNode c = g[Guest<ChildListNode>{child}];
    // This has to come before the next read, which takes the motion's data as a trigger record.
    if (c.motion_flag() == 0 || c.motion_kind() != kMotionKeyed) continue;
    const ChildTrigger r = g[Guest<ChildTrigger>{g[Guest<ChildMotion>{c.motion()}].data()}];
    if (r.armed() != 1) continue;
    const u32 step = ClockStep(root.time(), root.previous_time());
    const u32 target = c.target();
    switch (r.stage()) {
      case 1:
        g.Call(sym::game::StartRumble, kRumbleHigh, kRumbleLow, 0u);
        if (!StageOver(r, step, r.first_duration())) break;
        // Stage and time are stored before the action, since a jump away returns at once and the
        // next update must not end this stage again.
        r.stage() = 2;
        r.stage_time() = 0;
        g.Call(sym::game::PlayLevelSoundAt, child + 128, 0u);
        if (!FirstAction(g, table, target, r.first_action())) return;
        break;
      case 2:
        if (!StageOver(r, step, r.second_duration())) break;
        g.Call(sym::game::StopAllRumble);
        r.stage() = 3;
        r.stage_time() = 0;
        if (!SecondAction(g, table, target, r.second_action())) return;
        break;
      case 3: {
        if (!StageOver(r, step, r.third_duration())) break;
        g.Call(sym::game::StopAllRumble);
        const u32 modes = r.restore_modes();
        g.Call(sym::game::HandleSetAnimationModes, table, target, modes);
        // Nonzero saved modes are put back as they were; with zero, clip 0 is chosen and resumed
        // with the restart flag.
        if (modes != 0) {
          g.Call(sym::game::HandlePauseAnimation, table, target);
        } else {
          g.Call(sym::game::HandleSetAnimation, table, target, 0u);
          g.Call(sym::game::HandlePauseAnimation, table, target);
          g.Call(sym::game::HandleResumeAnimation, table, target, 1u);
        }
        g.Call(sym::game::HandleSetInWorld, table, target, 1u, 0u);
        // Stage 0 matches no case, so the trigger idles, still armed, until its stage is set
        // again.
        r.stage() = 0;
        r.stage_time() = 0;
        r.restore_modes() = 0;
        break;
      }
      default:
        break;
    }
  }
}

namespace {

const dispatch::RegisterRows kRows{QV_SYMBOL_ROW(Thiscall, game::UpdateChildTriggers)};

}  // namespace
}  // namespace qv::game
