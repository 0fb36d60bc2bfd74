/*
 * Sends a level's create, start, update and draw events to the routine picked for the current
 * level number. The four entry points share one lookup: the level number selects a byte, the byte
 * selects a jump table word, and that word's place in a label array selects the handler in a
 * parallel array. Apart from an empty handler and one inline update handler, each handler makes a
 * single guest call. Tables and level number are read from guest memory on every dispatch, and the
 * state written here is the latch that keeps the inline handler from starting its fade again.
 */
#include "game/levels/level_dispatch.h"

#include <array>
#include <span>

#include "engine/transforms/engine_float.h"
#include "game/commands/child_records.h"
#include "game/common/guest_calls.h"
#include "game/levels/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

using LevelHandler = void (*)(Env&, u32);

// Counted from zero, so level 33 is the last one that reaches the tables.
constexpr u32 kLastLevelIndex = 32;
// The level whose update handler is inline keeps its latch from one update to the next.
constexpr u32 kLatchLevel = 11;
constexpr u32 kNotifyLevel = 9;
constexpr u32 kFadeNodeId = 0x4000258;

// Fills the place of each table's last label, which calls nothing. It keeps the handler array as
// long as its label array.
void Nothing(Env&, u32) {}

// Labels and handlers must have the same length and order, because the position found in one
// indexes the other unchecked. For level 11 the index is 10; if the update byte there is 6 and
// table word 6 is 0xAD3A9, the match is label 6 and FadeWhenPathRunOut runs.
void Dispatch(Env& g, u32 bytes, u32 table, std::span<const u32> labels,
              std::span<const LevelHandler> handlers, u32 argument) {
  // The subtraction is unsigned: level 0 wraps to 0xFFFFFFFF, so the single upper-bound test below
  // rejects it along with levels above 33.
  const u32 index = g.Load<u32>(kCurrentLevelNumber) - 1;
  if (index > kLastLevelIndex) return;
  const u32 c = JumpTableCase(g, table, g.Load<u8>(bytes + index), labels);
  // The table word matched no label and has already been called as a routine of its own, so there
  // is no handler left to run.
  if (c == kJumpedAway) return;
  handlers[c](g, argument);
}

constexpr std::array<u32, 14> kCreateLabels = {0xACFC5, 0xACFD6, 0xACFE7, 0xACFF8, 0xACFFF,
                                               0xAD00D, 0xAD01B, 0xAD029, 0xAD037, 0xAD045,
                                               0xAD053, 0xAD061, 0xAD06F, 0xAD07B};
// Entry n belongs to label n above, so a new or moved entry must change both arrays. Handlers that
// leave the argument unnamed call routines that take none.
constexpr std::array<LevelHandler, 14> kCreateHandlers = {
    [](Env& g, u32 a) { g.Call(sym::game::LevelCreateStepA, a); },
    [](Env& g, u32 a) { g.Call(sym::game::LevelCreateStepB, a); },
    [](Env& g, u32 a) { g.Call(sym::game::LevelCreateStepC, a); },
    [](Env& g, u32) { g.Call(sym::game::LevelCreateStepD); },
    [](Env& g, u32 a) { g.Call(sym::game::RaiseCreateFlag, a); },
    [](Env& g, u32 a) { g.Call(sym::game::EmptyLevelHookA, a); },
    [](Env& g, u32 a) { g.Call(sym::game::EmptyLevelHookB, a); },
    [](Env& g, u32 a) { g.Call(sym::game::EmptyLevelHookC, a); },
    [](Env& g, u32 a) { g.Call(sym::game::LevelCreateStepE, a); },
    [](Env& g, u32 a) { g.Call(sym::game::LevelCreateStepF, a); },
    [](Env& g, u32 a) { g.Call(sym::game::EmptyLevelHookD, a); },
    [](Env& g, u32 a) { g.Call(sym::game::EmptyLevelHookE, a); },
    [](Env& g, u32 a) { g.Call(sym::game::RecreateFrontEndObject, a); },
    Nothing,
};

constexpr std::array<u32, 17> kStartLabels = {0xAD165, 0xAD176, 0xAD187, 0xAD198, 0xAD1A2, 0xAD1AC,
                                              0xAD1B6, 0xAD1C4, 0xAD1D2, 0xAD1E0, 0xAD1EE, 0xAD1FC,
                                              0xAD20A, 0xAD218, 0xAD226, 0xAD234, 0xAD240};
// Same pairing as for create. The three routines after LevelStartStepA are called without the
// argument; passing one would not fit how they are declared.
constexpr std::array<LevelHandler, 17> kStartHandlers = {
    [](Env& g, u32 a) { g.Call(sym::game::StartCreateOptionsObject, a); },
    [](Env& g, u32 a) { g.Call(sym::game::EmptyLevelHookF, a); },
    [](Env& g, u32 a) { g.Call(sym::game::LevelStartStepA, a); },
    [](Env& g, u32) { g.Call(sym::game::LevelScriptStart); },
    [](Env& g, u32) { g.Call(sym::game::FindLevelSwitches); },
    [](Env& g, u32) { g.Call(sym::game::GlobalManagerCreate); },
    [](Env& g, u32 a) { g.Call(sym::game::LevelStartStepE, a); },
    [](Env& g, u32 a) { g.Call(sym::game::LevelOptionsObjectStart, a); },
    [](Env& g, u32 a) { g.Call(sym::game::LevelStartStepG, a); },
    [](Env& g, u32 a) { g.Call(sym::game::AngleSlotRecordCreate, a); },
    [](Env& g, u32 a) { g.Call(sym::game::EmptyLevelHookG, a); },
    [](Env& g, u32 a) { g.Call(sym::game::LevelStartStepI, a); },
    [](Env& g, u32 a) { g.Call(sym::game::RaiseStartFlag, a); },
    [](Env& g, u32 a) { g.Call(sym::game::CreateStageActor, a); },
    [](Env& g, u32 a) { g.Call(sym::game::LevelStartStepH, a); },
    [](Env& g, u32 a) { g.Call(sym::game::LevelStartStepJ, a); },
    Nothing,
};

// The inline update handler: once the latch is clear, the actor fades when the fade node's
// mover has run past its path's length scaled by the image's ratio; the box sound step runs
// in every case. A level without the node, or a node without a mover, skips the fade test.
void FadeWhenPathRunOut(Env& g, u32 argument) {
  // While the latch is set, the node lookup and the path query are skipped as well as the fade.
  if (g[kInlineUpdateLatch] == 0) {
    const WorldRoot w = g[CurrentWorldRoot(g)];
    const u32 node =
        g.Call(sym::game::ChildListFindById, w.child_list_owner().Get().address, kFadeNodeId);
    // A null node is never dereferenced: its mover counts as 0, which ends the test just as a node
    // without a mover does.
    const u32 mover = node == 0 ? 0 : u32{g[Guest<ChildListNode>{node}].mover()};
    if (mover != 0) {
      const ChildMover m = g[Guest<ChildMover>{mover}];
      const f64 length =
          g.Call(sym::game::EntryGetFloats, w.path_list().Get().address, u32{m.path_id()});
      // The length is narrowed to single precision before it is scaled, and that rounding is part
      // of the result. A length of 10 with a ratio of 0.5 gives 5.
      const Real scaled = Load(g, static_cast<f32>(length)) * g.Load<f64>(kPvsMergeRatioBelow);
      // Strict: with a scaled length of 5, a time of 6 starts the fade and a time of 5 does not.
      if (scaled.value() < static_cast<f64>(f32{m.time()})) {
        g.Call(sym::game::StartActorFade, CurrentActor(g).address);
        // Set only once the fade has been started, so a frame that finds no node, no mover or too
        // short a time tests again on the next update.
        g[kInlineUpdateLatch] = 1;
      }
    }
  }
  g.Call(sym::game::BoxSoundTrigger, argument);
}

constexpr std::array<u32, 18> kUpdateLabels = {
    0xAD358, 0xAD369, 0xAD37A, 0xAD38B, 0xAD395, 0xAD39F, 0xAD3A9, 0xAD42D, 0xAD43B,
    0xAD449, 0xAD457, 0xAD465, 0xAD473, 0xAD481, 0xAD48F, 0xAD49D, 0xAD4AB, 0xAD4B7};
// Entry 6 is the one handler with a body of its own; the rest pair with their labels as in the
// other tables.
constexpr std::array<LevelHandler, 18> kUpdateHandlers = {
    [](Env& g, u32 a) { g.Call(sym::game::PostRequestsFromBits, a); },
    [](Env& g, u32 a) { g.Call(sym::game::EmptyLevelHookH, a); },
    [](Env& g, u32 a) { g.Call(sym::game::LevelUpdateStepA, a); },
    [](Env& g, u32) { g.Call(sym::game::LevelPanelStep); },
    [](Env& g, u32) { g.Call(sym::game::UpdateTypeSwitches); },
    [](Env& g, u32) { g.Call(sym::game::LevelDepthStep); },
    FadeWhenPathRunOut,
    [](Env& g, u32 a) { g.Call(sym::game::LevelUpdateStepD, a); },
    [](Env& g, u32 a) { g.Call(sym::game::LevelUpdateStepE, a); },
    [](Env& g, u32 a) { g.Call(sym::game::LevelUpdateStepF, a); },
    [](Env& g, u32) { g.Call(sym::game::AngleSlotRecordRunCurrent); },
    [](Env& g, u32 a) { g.Call(sym::game::LevelUpdateStepH, a); },
    [](Env& g, u32 a) { g.Call(sym::game::LevelUpdateStepI, a); },
    [](Env& g, u32) { g.Call(sym::game::ActorFaceMoveDirection); },
    [](Env& g, u32 a) { g.Call(sym::game::StageActorFrameHook, a); },
    [](Env& g, u32 a) { g.Call(sym::game::LevelUpdateStepL, a); },
    [](Env& g, u32 a) { g.Call(sym::game::UpdateHubLevel, a); },
    Nothing,
};

constexpr std::array<u32, 15> kDrawLabels = {0xAD5E5, 0xAD5F6, 0xAD607, 0xAD618, 0xAD622,
                                             0xAD629, 0xAD637, 0xAD645, 0xAD653, 0xAD661,
                                             0xAD66F, 0xAD67D, 0xAD68B, 0xAD699, 0xAD6A5};
// LevelDrawNoEffect and the empty hooks are still called rather than replaced by Nothing, so each
// label keeps its own callee.
constexpr std::array<LevelHandler, 15> kDrawHandlers = {
    [](Env& g, u32 a) { g.Call(sym::game::LevelDrawStepA, a); },
    [](Env& g, u32 a) { g.Call(sym::game::EmptyLevelHookI, a); },
    [](Env& g, u32 a) { g.Call(sym::game::LevelDrawStepB, a); },
    [](Env& g, u32) { g.Call(sym::game::LevelPanelApplyOptions); },
    [](Env& g, u32) { g.Call(sym::game::EmptyLevelHookJ); },
    [](Env& g, u32 a) { g.Call(sym::game::LevelDrawStepD, a); },
    [](Env& g, u32 a) { g.Call(sym::game::EmptyLevelHookK, a); },
    [](Env& g, u32 a) { g.Call(sym::game::LevelDrawStepE, a); },
    [](Env& g, u32 a) { g.Call(sym::game::LevelDrawNoEffect, a); },
    [](Env& g, u32 a) { g.Call(sym::game::LevelDrawStepF, a); },
    [](Env& g, u32 a) { g.Call(sym::game::LevelDrawStepG, a); },
    [](Env& g, u32 a) { g.Call(sym::game::StageActorCellSoundHook, a); },
    [](Env& g, u32 a) { g.Call(sym::game::EmptyLevelHookL, a); },
    [](Env& g, u32) { g.Call(sym::game::DrawSelectedEntryPanel); },
    Nothing,
};

}  // namespace

void DispatchLevelCreate(Env& g, u32 argument) {
  Dispatch(g, kLevelCreateBytes, kLevelCreateTable, kCreateLabels, kCreateHandlers, argument);
}

void DispatchLevelStart(Env& g, u32 argument) {
  Dispatch(g, kLevelStartBytes, kLevelStartTable, kStartLabels, kStartHandlers, argument);
}

void DispatchLevelUpdate(Env& g, u32 argument) {
  // Must come before the dispatch, so that a handler run for another level sees a clear latch. It
  // also happens for numbers the dispatch then rejects, such as 0 or 34.
  if (g.Load<u32>(kCurrentLevelNumber) != kLatchLevel) g[kInlineUpdateLatch] = 0;
  Dispatch(g, kLevelUpdateBytes, kLevelUpdateTable, kUpdateLabels, kUpdateHandlers, argument);
}

void DispatchLevelDraw(Env& g, u32 argument) {
  Dispatch(g, kLevelDrawBytes, kLevelDrawTable, kDrawLabels, kDrawHandlers, argument);
}

void LevelDrawNotifyNine(Env& g) {
  // Compares the level number directly and uses none of the tables, so their contents cannot
  // change which level notifies.
  if (g.Load<u32>(kCurrentLevelNumber) == kNotifyLevel) g.Call(sym::game::NotifyGlobalManager);
}

namespace {

// Binds the five functions to their guest symbols as Cdecl, the convention their callers must use.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::DispatchLevelCreate), QV_SYMBOL_ROW(Cdecl, game::DispatchLevelStart),
    QV_SYMBOL_ROW(Cdecl, game::DispatchLevelUpdate), QV_SYMBOL_ROW(Cdecl, game::DispatchLevelDraw),
    QV_SYMBOL_ROW(Cdecl, game::LevelDrawNotifyNine),
};

}  // namespace
}  // namespace qv::game
