/*
 * Runs the closing step that belongs to the current level number, and opens and closes the
 * in-level screen. RunLevelHandler goes from the number to a byte, from the byte to a jump table
 * case and from the case to a handler. The open screen is shared through the word at
 * kRequestRecord, where 0 means none: opening replaces a screen already there, and closing zeroes
 * the word. Both also set the three goods counts, to 0 on opening and 3 on closing.
 */
#include "game/levels/level_end.h"

#include <array>

#include "game/common/guest_calls.h"
#include "game/common/image_data.h"
#include "game/levels/image_data.h"
#include "game/levels/level_hooks.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "game/shell/shell.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/camera.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kLastLevelIndex = 32;
constexpr u32 kLevelScreenSize = 2588;
constexpr u32 kPlayerAction = 17;
constexpr u8 kShopGoodsAfterPlay = 3;

using Handler = void (*)(Env&, u32);

void Nothing(Env&, u32) {}

// The labels of the jump table in the routine's order, with their handlers; the record is
// pushed for every one but the buffer's and the second object's, whose rows take nothing.
constexpr std::array<u32, 15> kEndLabels = {0xAD7C5, 0xAD7D6, 0xAD7E7, 0xAD7F8, 0xAD802,
                                            0xAD809, 0xAD817, 0xAD825, 0xAD833, 0xAD841,
                                            0xAD84F, 0xAD85D, 0xAD86B, 0xAD879, 0xAD885};
// Matched to kEndLabels by position, so an entry added, removed or moved in one array needs the
// same change in the other.
constexpr std::array<Handler, 15> kEndHandlers = {
    [](Env& g, u32) { CloseLevelScreen(g); },
    Nothing,
    [](Env& g, u32) { g.Call(sym::game::GroupControllerDestroy); },
    [](Env& g, u32) { g.Call(sym::game::LevelPanelDestroy); },
    [](Env& g, u32) { g.Call(sym::game::GlobalManagerDestroy); },
    [](Env& g, u32) { g.Call(sym::game::StageControllerDestroy); },
    [](Env& g, u32) { g.Call(sym::game::ReleaseOptionsObjectThunk); },
    [](Env& g, u32 record) { g.Call(sym::game::LevelMachineBStop, record); },
    [](Env& g, u32) { DeleteLevelExtra(g); },
    Nothing,
    [](Env& g, u32) { g.Call(sym::game::AssemblyControllerDestroy); },
    [](Env& g, u32) { g.Call(sym::game::LevelDeleteCurrent); },
    Nothing,
    [](Env& g, u32) { ReleaseHubPanel(g); },
    Nothing,
};

// The three shop goods' counts (the progress record's bytes +24 to +26).
void SetShopGoods(Env& g, u8 count) {
  const auto goods = g[CurrentShell(g)].state().good_counts();
  for (u32 i = 0; i < 3; ++i) goods[i] = count;
}

void DeleteLevelScreen(Env& g) {
  // The argument 1 asks the deleting destructor to free the block as well. The word is not reset
  // here; that is left to the caller.
  if (const u32 screen = g.Load<u32>(kRequestRecord); screen != 0) {
    g.Call(sym::game::RequestTakerDeletingDtor, screen, 1u);
  }
}

}  // namespace

void RunLevelHandler(Env& g, u32 record) {
  // Unsigned, so one comparison covers both ends: level 0 becomes 0xFFFFFFFF and returns, 33
  // becomes 32 and passes, 34 becomes 33 and returns.
  const u32 index = g.Load<u32>(kCurrentLevelNumber) - 1;
  if (index > kLastLevelIndex) return;
  const u32 c = JumpTableCase(g, kLevelEndTable, g.Load<u8>(kLevelEndBytes + index), kEndLabels);
  // A table word that matches no label has already been called by now, and kJumpedAway must not be
  // used as an index.
  if (c == kJumpedAway) return;
  kEndHandlers[c](g, record);
}

void LevelCreateStepA(Env& g, u32 /*record*/) {
  // The old screen has to go first, because the new address is stored in the same word and the old
  // one would be lost.
  if (g.Load<u32>(kRequestRecord) != 0) {
    g.Call(sym::game::TexGroup1Release);
    DeleteLevelScreen(g);
  }
  const u32 screen = CreateInFrame(
      g, kLevelScreenSize, sym::game::OpenLevelScreenUnwind.address, Guest<u32>{kRequestRecord},
      [&](u32 block) { return u32{g.Call(sym::game::MessagePanelInit, block)}; });
  if (screen != 0) g.Call(sym::game::LevelScreenInit, screen, 0u);
  // Reached without a screen too, so a refused block still zeroes the counts.
  SetShopGoods(g, 0);
}

void CloseLevelScreen(Env& g) {
  g.Call(sym::game::TexGroup1Release);
  DeleteLevelScreen(g);
  // Without this the next opening would delete the same screen a second time.
  g.Store<u32>(kRequestRecord, 0);
  SetShopGoods(g, kShopGoodsAfterPlay);
  g.Call(sym::game::ReleaseOptionsObject);
}

void ReleaseHubPanel(Env& g) {
  if (g[kFrontEndObjectPointer] == 0) return;
  g.Call(sym::game::CrtFree, u32{g[kFrontEndObjectPointer]});
  // Zeroed so that a second call returns at the test above instead of freeing the block twice.
  g[kFrontEndObjectPointer] = 0;
}

void ApplyPlayerAction17(Env& g) {
  const Guest<ActorRecord> player = CurrentActor(g);
  g.Call(sym::game::ApplyObjectAction, player.address, kPlayerAction);
  // Sets bit 0 and keeps the other flags: 0x100 becomes 0x101.
  g[player].flags() |= 1;
}

void LevelStartStepJ(Env& g, u32 /*record*/) {
  g.Call(sym::game::ApplyFlagGroupB, CurrentCameraControllerUnchecked(g).address, 0u, s32{1});
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::RunLevelHandler),
    QV_SYMBOL_ROW(Cdecl, game::LevelCreateStepA),
    QV_SYMBOL_ROW(Cdecl, game::OpenLevelScreenUnwind),
    QV_SYMBOL_ROW(Cdecl, game::CloseLevelScreen),
    QV_SYMBOL_ROW(Cdecl, game::ReleaseHubPanel),
    QV_SYMBOL_ROW(Cdecl, game::ApplyPlayerAction17),
    QV_SYMBOL_ROW(Cdecl, game::LevelStartStepJ),
};

}  // namespace
}  // namespace qv::game
