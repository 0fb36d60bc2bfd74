/*
 * Runs one frame of an actor. GameRecordStep chooses between the full update, a re-applied action
 * and no work, from the level number and the follower record's pending flag and state.
 * TakeMember1Flag clears the flag as it reads it, so the step asks for it once, before it looks at
 * the state. The result is 1 after the full update and 0 on the other paths.
 */
#include "game/bodies/level_objects_manager.h"
#include "game/commands/child_records.h"
#include "game/machines/actor.h"
#include "game/machines/image_data.h"
#include "game/records/game_state.h"
#include "game/records/level_object_manager.h"
#include "game/records/world_root.h"
#include "game/shell/shell.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

constexpr u32 kFullUpdateLevel = 33;
constexpr u32 kPointLevel = 8;
constexpr u32 kReapplyState = 4;
constexpr u32 kStartPointAction = 3;
constexpr u32 kStandAction = 10;
constexpr u32 kPlaybackScreenState = 506;

}  // namespace

u32 GameRecordStep(Env& g, Guest<ActorRecord> self) {
  if (CurrentWorldRoot(g).address == 0) return 0;
  const WorldRoot w = g[CurrentWorldRoot(g)];
  const ActorRecord a = g[self];
  const u32 level = g.Load<u32>(kCurrentLevelNumber);
  // Level 33 skips the follower, so a pending flag stays set there and the state has no effect.
  if (level != kFullUpdateLevel) {
    const Guest<LevelRingEffect> follower{g[w.level_objects().Get()].ring_effect()};
    // The request is used up here, even when level 8 then finds no child or attribute record and
    // returns without an action.
    if (TakeMember1Flag(g, follower) == 1) {
      if (level == kPointLevel) {
        const u32 node =
            g.Call(sym::game::ChildListFindById, w.child_list_owner().Get().address, u32{a.id()});
        if (node == 0) return 0;
        const u32 attribute = g[Guest<ChildListNode>{node}].motion();
        if (attribute == 0) return 0;
        const u32 action =
            g[Guest<ChildMotion>{attribute}].word() == 1 ? kStartPointAction : kStandAction;
        ApplyObjectAction(g, self, action);
      } else {
        ApplyObjectAction(g, self, static_cast<u32>(s32{a.index()}));
      }
      g.Call(sym::game::ActorMainStateMachine, self.address);
      return 0;
    }
    // State 0 falls through to the full update, 4 re-applies the action without the state machine,
    // and other values end the frame.
    if (GetMember0(g, follower) != 0) {
      if (static_cast<u32>(s32{g[follower].state()}) == kReapplyState) {
        ApplyObjectAction(g, self, static_cast<u32>(s32{a.index()}));
      }
      return 0;
    }
  }
  NoOpMethodA(g, g[self].motion().address);
  g.Call(sym::game::ActorControlStep, self.address);
  g.Call(sym::game::ProcessActorContacts, self.address);
  g.Call(sym::game::ActorMainStateMachine, self.address);
  // Read after the three calls, so the state is passed on at the end of a full update and not on
  // the early returns.
  if (a.no_shadow() != 0) {
    if (const Guest<GameStateRecord> record = CurrentGameState(g)) {
      const GameStateRecord r = g[record];
      if (r.state_code() == kPlaybackScreenState) {
        g.Call(sym::game::InputStartPlayback, g[CurrentShell(g)].pad_manager().Get().address);
      }
      g[kFrontEndScreenState] = u32{r.state_code()};
    }
    // Cleared even without a game state record, so a record that appears later does not receive
    // this placement's state.
    a.no_shadow() = 0;
  }
  return 1;
}

u32 TakeMember1Flag(Env& g, Guest<LevelRingEffect> self) {
  const LevelRingEffect r = g[self];
  // Any nonzero value counts as one request: 5 gives 1 and leaves 0, so the next call gives 0.
  if (r.narrow() == 0) return 0;
  r.narrow() = 0;
  return 1;
}

u32 GetMember0(Env& g, Guest<LevelRingEffect> self) {
  return static_cast<u32>(s32{g[self].state()});
}

void NoOpMethodA(Env&, u32) {}
void NoOpMethodB(Env&, u32) {}

u32 ActorCallSubRecordB(Env& g, Guest<ActorRecord> self) {
  NoOpMethodB(g, g[self].motion().address);
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::GameRecordStep),
    QV_SYMBOL_ROW(Thiscall, game::TakeMember1Flag),
    QV_SYMBOL_ROW(Thiscall, game::GetMember0),
    QV_SYMBOL_ROW(Thiscall, game::NoOpMethodA),
    QV_SYMBOL_ROW(Thiscall, game::NoOpMethodB),
    QV_SYMBOL_ROW(Thiscall, game::ActorCallSubRecordB),
};

}  // namespace
}  // namespace qv::game
