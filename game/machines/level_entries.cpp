/*
 * Runs a level's panel and the global manager from entry points that keep their state in global
 * words. The level start finds two switches and creates the panel; the panel step then drives the
 * switches from the current actor's id and runs the panel. The manager has its own create and
 * destroy functions, and its update runs from the depth step. A pointer of 0 means no object, and
 * the step, drawing and destroy functions test for it before using one.
 */
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/machines/manager.h"
#include "game/machines/manager_calls.h"
#include "game/machines/shuttle_controller.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

using namespace manager;

constexpr u32 kPanelSize = 1464;
constexpr u32 kManagerSize = 3280;
constexpr u32 kPanelStepSlot = 2;
constexpr u32 kPanelOptionsSlot = 5;
constexpr u32 kOpenFocus = 0x40002C4;

u32 FindChild(Env& g, u32 id) {
  return g.Call(sym::game::ChildListFindById,
                g[CurrentWorldRoot(g)].child_list_owner().Get().address, id);
}
// Calls a method through the object's vtable, passing the object as this. Slots are four bytes
// wide, so slot 2 is read at byte 8 and slot 5 at byte 20.
void CallSlot(Env& g, u32 object, u32 slot) {
  const u32 fn = g.Load<u32>(g.Load<u32>(object) + 4 * slot);
  g.Call(GuestFn<void(u32), Convention::kThiscall>{fn}, object);
}

}  // namespace

// Fills the same two words as LevelScriptStart but from other ids, so whichever ran last decides
// which children LevelPanelStep drives.
void FindLevelSwitches(Env& g) {
  g[kLevelSwitchA] = FindChild(g, 0x40000C1);
  g[kLevelSwitchB] = FindChild(g, 0x40000F6);
}

void LevelScriptStart(Env& g) {
  g[kLevelSwitchA] = FindChild(g, 0x4000196);
  g[kLevelSwitchB] = FindChild(g, 0x40002DE);
  // A panel left from an earlier start is freed first, and its pointer cleared so that nothing can
  // reach the freed block while the new one is made.
  if (g[kLevelPanelPointer] != 0) {
    g.Call(sym::game::CrtOperatorDelete, u32{g[kLevelPanelPointer]});
    g[kLevelPanelPointer] = 0;
  }
  CreateInFrame(g, kPanelSize, sym::game::LevelScriptStartUnwind.address, kLevelPanelPointer,
                [&](u32 block) { return LevelPanelCtor(g, block); });
  g[kLevelPanelOpened] = 0;
}

u32 LevelPanelCtor(Env& g, u32 panel) {
  g.Call(sym::game::OpenQuitMenu, panel, 0u, 0u);
  InitSpritePair(g, panel + LevelPanel::kSprites);
  // Stored last, so that the finished panel's slots, which CallSlot reads, come from this table.
  g[Guest<LevelPanel>{panel}].vtable() = kLevelPanelVtable;
  return panel;
}

void LevelPanelStep(Env& g) {
  const u32 id = g[CurrentActor(g)].id();
  // A switch the level lacks is left alone.
  if (g[kLevelSwitchA] != 0) g.Store<u32>(g[kLevelSwitchA] + 224, id != 0x4000193 ? 1u : 0u);
  // Each switch's word is 0 only while the current actor has that switch's id: with 0x40002DD this
  // one gets 0 and switch A gets 1.
  if (g[kLevelSwitchB] != 0) g.Store<u32>(g[kLevelSwitchB] + 224, id != 0x40002DD ? 1u : 0u);
  const u32 panel = g[kLevelPanelPointer];
  if (panel == 0) return;
  const u32 sprites = panel + LevelPanel::kSprites;
  // The flag makes this happen once per panel, however long the actor keeps the id;
  // LevelScriptStart resets it.
  if (g[kLevelPanelOpened] == 0 && id == kOpenFocus) {
    g.Call(sym::game::BuildQuitMenuLabels, panel, 1u, kLevelPanelLabels, 0u, 0u);
    g.Call(sym::game::FrontEndPlaceItems, sprites, 0u, 0u);
    g[kLevelPanelOpened] = 1;
  }
  if (g[Guest<LevelPanel>{panel}].open() == 0) {
    g.Call(sym::game::BuildQuitMenuLabels, panel, 0xFFFFFFFFu, 0u, 0u, 0u);
    g.Call(sym::game::ClearFlagBit, sprites, 0u);
  }
  CallSlot(g, panel, kPanelStepSlot);
}

void LevelPanelApplyOptions(Env& g) {
  const u32 panel = g[kLevelPanelPointer];
  if (panel == 0) return;
  // The panel's slot and the sprite drawing run between applying the options and setting the
  // defaults. Keep that order, since either options call may change what they work with.
  g.Call(sym::game::OptionsApplyValues);
  CallSlot(g, panel, kPanelOptionsSlot);
  g.Call(sym::game::FrontEndDrawPanels, panel + LevelPanel::kSprites);
  g.Call(sym::game::OptionsSetDefaults);
}

void LevelPanelDestroy(Env& g) {
  const u32 panel = g[kLevelPanelPointer];
  if (panel == 0) return;
  g.Call(sym::game::CrtOperatorDelete, panel);
  // Clearing the pointer turns later steps and draws into early returns and keeps LevelScriptStart
  // from freeing the block again.
  g[kLevelPanelPointer] = 0;
}

void GlobalManagerCreate(Env& g) {
  const u32 manager = CreateInFrame(
      g, kManagerSize, sym::game::GlobalManagerCreateUnwind.address, Guest<u32>{kTrackFreeObject},
      [&](u32 block) { return GlobalManagerCtor(g, Guest<GlobalManager>{block}); });
  // Setup is a separate pass after construction and is skipped when no manager was created.
  if (manager != 0) GlobalManagerSetup(g, Guest<GlobalManager>{manager});
}

void NotifyGlobalManager(Env& g) {
  // The pointer is passed on without a test for 0, which holds only as long as the callee leaves
  // self untouched.
  GlobalManagerNoop(g, Guest<GlobalManager>{g[Guest<u32>{kTrackFreeObject}]});
}
void GlobalManagerNoop(Env& /*g*/, Guest<GlobalManager> /*self*/) {}
void GlobalManagerNoop2(Env& /*g*/, Guest<GlobalManager> /*self*/) {}

void GlobalManagerDestroy(Env& g) {
  const u32 manager = g[Guest<u32>{kTrackFreeObject}];
  if (manager == 0) return;
  GlobalManagerNoop2(g, Guest<GlobalManager>{manager});
  const u32 deleting = g.Load<u32>(g.Load<u32>(manager));
  // The first vtable slot is the deleting destructor, and the argument 1 asks it to free the
  // memory too. The global pointer is cleared afterwards, so code run by the destructor still
  // finds the manager.
  g.Call(GuestFn<u32(u32, u32), Convention::kThiscall>{deleting}, manager, 1u);
  g[Guest<u32>{kTrackFreeObject}] = 0;
}

void LevelDepthStep(Env& g) {
  if (g[CurrentActor(g)].position()[2] < g.Load<f32>(kLevelDepthLimit.address) &&
      g[kLevelDepthFlag] != 0) {
    // Clearing the flag makes the audio change happen once per setting of it, although the actor
    // may stay below the limit for many steps.
    g[kLevelDepthFlag] = 0;
    g.Call(sym::game::UpdateAudioState, 15u);
  }
  const u32 manager = g[Guest<u32>{kTrackFreeObject}];
  if (manager != 0) GlobalManagerUpdate(g, Guest<GlobalManager>{manager});
}

u32 ReleaseOptionsObjectThunk(Env& g) {
  return g.Call(sym::game::ReleaseOptionsObject);
}
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::FindLevelSwitches),
    QV_SYMBOL_ROW(Cdecl, game::LevelScriptStart),
    QV_SYMBOL_ROW(Thiscall, game::LevelPanelCtor),
    QV_SYMBOL_ROW(Cdecl, game::LevelPanelStep),
    QV_SYMBOL_ROW(Cdecl, game::LevelPanelApplyOptions),
    QV_SYMBOL_ROW(Cdecl, game::LevelPanelDestroy),
    QV_SYMBOL_ROW(Cdecl, game::GlobalManagerCreate),
    QV_SYMBOL_ROW(Cdecl, game::NotifyGlobalManager),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerNoop),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerNoop2),
    QV_SYMBOL_ROW(Cdecl, game::GlobalManagerDestroy),
    QV_SYMBOL_ROW(Cdecl, game::LevelDepthStep),
    QV_SYMBOL_ROW(Cdecl, game::ReleaseOptionsObjectThunk),
    QV_SYMBOL_ROW(Cdecl, game::LevelScriptStartUnwind),
    QV_SYMBOL_ROW(Cdecl, game::GlobalManagerCreateUnwind),
};

}  // namespace qv::game
