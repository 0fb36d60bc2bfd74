/*
 * Moves the front end from screen to screen by serving posted requests, each made of from, action,
 * to and parameter. A request is matched against a table of handlers whose steps create, open,
 * make current and release the screens held in the controller's slots. FrontEndPreUpdate runs a
 * screen's hand-over to its successor and can post the pause request; FrontEndUpdate serves a
 * pending request and then steps the current screen. The current word is kept apart from the
 * slots, so a step that frees a screen has to be paired with one that clears or replaces that
 * word.
 */
#include "game/frontend/front_end_controller.h"

#include <array>
#include <optional>

#include "game/common/library_entries.h"
#include "game/common/screen_fade.h"
#include "game/frontend/device_icons.h"
#include "game/frontend/four_item_menu.h"
#include "game/frontend/front_end_screen.h"
#include "game/frontend/image_data.h"
#include "game/frontend/main_menu.h"
#include "game/frontend/name_entry.h"
#include "game/frontend/pause_screen.h"
#include "game/frontend/screen_constructors.h"
#include "game/frontend/shop_screen.h"
#include "game/frontend/splash_screen.h"
#include "game/frontend/storage_devices.h"
#include "game/frontend/widgets.h"
#include "game/machines/image_data.h"
#include "game/options/controller_settings.h"
#include "game/options/options_menu.h"
#include "game/options/screen_offset.h"
#include "game/options/sound_settings.h"
#include "game/records/actor_record.h"
#include "game/records/pad_slot.h"
#include "game/shell/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

using C = FrontEndController;
using OpenWithFn = GuestFn<void(u32, u32), Convention::kThiscall>;

// Used for both fades here: the transition of kFade and the one a screen gets when it is made
// current with a fade.
constexpr u32 kFrontEndFadeTime = 500;
// Levels 1 to 30 can be paused and show the actor's own points; other indexes are handled apart.
constexpr u32 kLastLevel = 30;
// The `from` of requests that come out of play and not from a screen.
constexpr s8 kPlay = 100;
// A level's group is released under the level's own number, so 31 lies just past those of levels 1
// to 30.
constexpr u8 kFrontEndTextureGroup = 31;

// What one step of a handler does.
enum class Op : u8 {
  kEnsure,        // allocate the slot's screen kind when the slot is 0
  kOpen,          // slot 1 of the slot's screen
  kOpenWith,      // slot 0 with the value (or the parameter byte)
  kCurrent,       // make the slot's screen current, with a fade when the value is 1
  kRelease,       // release the slot's screen
  kCloseCurrent,  // +76 = 0 when it holds the slot's screen
  kStoreCurrent,  // the current screen into the slot
  kFade,          // the 500 ms rising transition
  kWorld,         // the world-active word = value
  kPlayServed,    // the play request's pending word = 0
  kStartResults,  // the level results' start with the parameter byte sign-extended
  kStartLaunch,   // the level launch's start with the parameter byte sign-extended
  kEndOfStory,    // the end-of-story movie and the main menu's return
  kReturnToMenu,  // the return from play to the main menu
  kLevelMovie,    // the level movie, while play came from Story Mode
};
// A sign-extended byte lies between -128 and 127 and the table's own values are 0 and 1, so this
// number cannot be mistaken for either.
constexpr s32 kParameter = 0x7FFFFFFF;  // the value of kOpenWith that means the parameter byte

// One instruction of a handler. Ops that need no slot or value leave them at 0, and RunStep does
// not look at them.
struct Step {
  Op op;
  u32 slot = 0;
  s32 value = 0;
};
constexpr Step Ensure(u32 slot) {
  return {Op::kEnsure, slot};
}
constexpr Step Open(u32 slot) {
  return {Op::kOpen, slot};
}
constexpr Step OpenWith(u32 slot, s32 value = kParameter) {
  return {Op::kOpenWith, slot, value};
}
constexpr Step Current(u32 slot, s32 fade) {
  return {Op::kCurrent, slot, fade};
}
constexpr Step Release(u32 slot) {
  return {Op::kRelease, slot};
}
// Has to stand before Release of the same slot. Release sets the slot to 0, after which the
// comparison with the current word would fail and that word would keep the freed screen's address.
constexpr Step Close(u32 slot) {
  return {Op::kCloseCurrent, slot};
}
constexpr Step World(s32 v) {
  return {Op::kWorld, 0, v};
}
constexpr Step kFade{Op::kFade};
constexpr Step kPlayServed{Op::kPlayServed};

// The longest rows, such as 4,2,1 with its store, release, ensure, open, current and fade, use all
// six. A row with seven would not compile.
constexpr u32 kMostSteps = 6;
// A handler: the request it serves (to and parameter only where given) and its steps.
struct Handler {
  s8 from;
  s8 action;
  std::optional<s8> to;
  std::optional<s8> parameter;
  std::array<Step, kMostSteps> steps;
  // Entries past the count are zeroed Steps, and a zeroed op is kEnsure, so the loop over the
  // steps must stop at this number.
  u32 count;
};

template <class... S>
constexpr Handler Row(s8 from, s8 action, std::optional<s8> to, S... steps) {
  // Leaves the parameter free, so a Row matches whatever byte the request carries. The one handler
  // that tests the parameter is written out in full.
  return {from, action, to, std::nullopt, {steps...}, sizeof...(S)};
}

// The handlers in the order the pass tests them. Rows 39 to 41 ensure the options screen
// first: the hand-over that replaced it cleared its slot.
constexpr Handler kHandlers[] = {
    Row(1, 1, 17, Ensure(C::kStorageCheck), Open(C::kStorageCheck), Current(C::kStorageCheck, 0)),
    Row(17, 1, 3, Release(C::kStorageCheck), Ensure(C::kNameEntry), Open(C::kNameEntry),
        Current(C::kNameEntry, 0), kFade),
    Row(17, 1, 9, Release(C::kStorageCheck), Ensure(C::kSplash), Current(C::kSplash, 1),
        OpenWith(C::kSplash, 1)),
    Row(9, 1, 9, Ensure(C::kSplash), Current(C::kSplash, 1), OpenWith(C::kSplash)),
    Row(kPlay, 1, 9, Ensure(C::kSplash), OpenWith(C::kSplash), Current(C::kSplash, 1)),
    Row(20, 107, std::nullopt, Step{Op::kEndOfStory}),
    Row(kPlay, 1, 1, Step{Op::kReturnToMenu}),
    Row(9, 1, 1, Release(C::kSplash), Ensure(C::kMainMenu), OpenWith(C::kMainMenu),
        Current(C::kMainMenu, 1)),
    Row(14, 2, 1, Release(C::kDevice), Ensure(C::kMainMenu), OpenWith(C::kMainMenu),
        Current(C::kMainMenu, 0), kFade),
    Row(14, 2, 15, Release(C::kDevice), Ensure(C::kWorldSelect), OpenWith(C::kWorldSelect),
        Current(C::kWorldSelect, 0)),
    Row(14, 2, 18, Release(C::kDevice), Ensure(C::kFourItemMenu), OpenWith(C::kFourItemMenu),
        Current(C::kFourItemMenu, 0)),
    Row(14, 1, 15, Release(C::kDevice), Ensure(C::kWorldSelect), OpenWith(C::kWorldSelect),
        Current(C::kWorldSelect, 0)),
    Row(14, 1, 18, Release(C::kDevice), Ensure(C::kFourItemMenu), OpenWith(C::kFourItemMenu),
        Current(C::kFourItemMenu, 0)),
    Row(1, 2, 1, Ensure(C::kMainMenu), OpenWith(C::kMainMenu), Current(C::kMainMenu, 0), kFade),
    Row(16, 2, 15, Release(C::kShop), Ensure(C::kWorldSelect), OpenWith(C::kWorldSelect),
        Current(C::kWorldSelect, 0)),
    Row(16, 2, 18, Release(C::kShop), Ensure(C::kFourItemMenu), OpenWith(C::kFourItemMenu),
        Current(C::kFourItemMenu, 0)),
    Row(14, 1, 1, Release(C::kDevice), Ensure(C::kMainMenu), OpenWith(C::kMainMenu),
        Current(C::kMainMenu, 0), kFade),
    Row(1, 1, 14, Ensure(C::kDevice), OpenWith(C::kDevice), Current(C::kDevice, 0), kFade),
    Row(15, 1, 14, Ensure(C::kDevice), OpenWith(C::kDevice), Current(C::kDevice, 0)),
    Row(18, 1, 14, Ensure(C::kDevice), OpenWith(C::kDevice), Current(C::kDevice, 0)),
    Row(15, 1, 16, Ensure(C::kShop), Open(C::kShop), Current(C::kShop, 0)),
    Row(18, 1, 16, Ensure(C::kShop), Open(C::kShop), Current(C::kShop, 0)),
    Row(15, 102, std::nullopt, Close(C::kWorldSelect), Release(C::kWorldSelect)),
    Row(18, 102, std::nullopt, Close(C::kFourItemMenu), Release(C::kFourItemMenu)),
    Row(1, 102, std::nullopt, Close(C::kMainMenu), Release(C::kMainMenu)),
    Row(13, 102, std::nullopt, Close(C::kPause), Release(C::kPause), World(1)),
    Row(14, 102, std::nullopt, Close(C::kDevice), Release(C::kDevice)),
    Row(3, 102, std::nullopt, Close(C::kNameEntry), Release(C::kNameEntry)),
    Row(1, 1, 4, Ensure(C::kOptions), OpenWith(C::kOptions), Current(C::kOptions, 1), kFade),
    Row(kPlay, 1, 13, Ensure(C::kPause), OpenWith(C::kPause, 0), Current(C::kPause, 0), World(0)),
    Row(kPlay, 1, 15, Ensure(C::kWorldSelect), OpenWith(C::kWorldSelect),
        Current(C::kWorldSelect, 0)),
    Row(kPlay, 1, 18, Ensure(C::kFourItemMenu), OpenWith(C::kFourItemMenu),
        Current(C::kFourItemMenu, 0)),
    Row(10, 1, 1, Ensure(C::kMainMenu), OpenWith(C::kMainMenu), Current(C::kMainMenu, 0)),
    Row(1, 1, 3, Ensure(C::kNameEntry), Open(C::kNameEntry), Current(C::kNameEntry, 0), kFade),
    Row(4, 1, 5, Ensure(C::kOptionsPage5), OpenWith(C::kOptionsPage5),
        Current(C::kOptionsPage5, 0)),
    Row(4, 1, 6, Ensure(C::kOptionsPage6), OpenWith(C::kOptionsPage6),
        Current(C::kOptionsPage6, 0)),
    Row(4, 1, 7, Ensure(C::kOptionsPage7), OpenWith(C::kOptionsPage7),
        Current(C::kOptionsPage7, 0)),
    Row(4, 2, 1, Step{Op::kStoreCurrent, C::kOptions}, Release(C::kOptions), Ensure(C::kMainMenu),
        OpenWith(C::kMainMenu), Current(C::kMainMenu, 1), kFade),
    Row(5, 2, 4, Release(C::kOptionsPage5), Ensure(C::kOptions), OpenWith(C::kOptions),
        Current(C::kOptions, 0)),
    Row(6, 2, 4, Release(C::kOptionsPage6), Ensure(C::kOptions), OpenWith(C::kOptions),
        Current(C::kOptions, 0)),
    Row(7, 2, 4, Release(C::kOptionsPage7), Ensure(C::kOptions), OpenWith(C::kOptions),
        Current(C::kOptions, 0)),
    Row(3, 2, 1, Release(C::kNameEntry), Ensure(C::kMainMenu), OpenWith(C::kMainMenu),
        Current(C::kMainMenu, 0), kFade),
    Row(3, 1, 1, Release(C::kNameEntry), Ensure(C::kMainMenu), OpenWith(C::kMainMenu),
        Current(C::kMainMenu, 0), kFade),
    Row(kPlay, 1, 21, Ensure(C::kTimedPrompt), Current(C::kTimedPrompt, 1), Open(C::kTimedPrompt),
        World(1), kPlayServed),
    Row(kPlay, 1, 20, Ensure(C::kLevelResults), Current(C::kLevelResults, 1),
        Step{Op::kStartResults, C::kLevelResults}, World(1), kPlayServed),
    Row(kPlay, 1, 22, Release(C::kMainMenu), Ensure(C::kLevelLaunch), Current(C::kLevelLaunch, 1),
        Step{Op::kStartLaunch, C::kLevelLaunch}, World(1)),
    Row(13, 1, 22, Release(C::kPause), Ensure(C::kLevelLaunch), Current(C::kLevelLaunch, 1),
        Step{Op::kStartLaunch, C::kLevelLaunch}, World(1)),
    Row(20, 1, 22, Release(C::kLevelResults), Ensure(C::kLevelLaunch), Current(C::kLevelLaunch, 1),
        Step{Op::kStartLaunch, C::kLevelLaunch}, World(1)),
    Row(21, 1, 22, Release(C::kTimedPrompt), Ensure(C::kLevelLaunch), Current(C::kLevelLaunch, 1),
        Step{Op::kStartLaunch, C::kLevelLaunch}, World(1)),
    Row(1, 1, 22, Release(C::kMainMenu), Ensure(C::kLevelLaunch), Current(C::kLevelLaunch, 1),
        Step{Op::kStartLaunch, C::kLevelLaunch}, World(1)),
    Row(22, 1, 1, Release(C::kLevelLaunch), Ensure(C::kMainMenu), OpenWith(C::kMainMenu),
        Current(C::kMainMenu, 1)),
    Row(22, 103, 1, Close(C::kLevelLaunch), Release(C::kLevelLaunch)),
    {20,
     105,
     22,
     33,
     {Step{Op::kLevelMovie}, Release(C::kLevelResults), Ensure(C::kLevelLaunch),
      Current(C::kLevelLaunch, 1), Step{Op::kStartLaunch, C::kLevelLaunch}, World(1)},
     6},
};
// Within a row, Ensure comes before the steps that call the screen, since those read its address
// from the slot. Rows that release the old screen without Close go on to make another one current.
// The number here changes with each row added or removed.
static_assert(std::size(kHandlers) == 53);

// Each screen kind by slot: the size of its block and its constructor, which for the four
// options screens takes a second word, 0 here. The main menu's comes last: the routines
// take it for any other slot.
using ConstructFn = GuestFn<u32(u32), Convention::kThiscall>;
using ConstructWithWordFn = GuestFn<u32(u32, u32), Convention::kThiscall>;
// One of the two constructors is set and the other left empty; ConstructScreen picks by testing
// the second.
struct ScreenKind {
  u32 slot;
  u32 size;
  ConstructFn construct;
  ConstructWithWordFn construct_with_word;
};
constexpr ScreenKind kScreenKinds[] = {
    {C::kNameEntry, NameEntryScreen::kSize, sym::game::ConstructNameEntryScreen.fn(), {}},
    {C::kOptions, OptionsMenuScreen::kSize, {}, sym::game::ConstructOptionsScreen.fn()},
    {C::kOptionsPage5, ControllerSettingsScreen::kSize, {}, sym::game::ConstructOptionsPage5.fn()},
    {C::kOptionsPage6, SoundSettingsScreen::kSize, {}, sym::game::ConstructOptionsPage6.fn()},
    {C::kOptionsPage7, ScreenOffsetScreen::kSize, {}, sym::game::ConstructOptionsPage7.fn()},
    {C::kSplash, SplashScreen::kSize, sym::game::ConstructSplashScreen.fn(), {}},
    {C::kShop, ShopScreen::kSize, sym::game::ConstructShopScreen.fn(), {}},
    {C::kStorageCheck, StorageCheckScreen::kSize, sym::game::ConstructStorageCheckScreen.fn(), {}},
    {C::kWorldSelect, WorldSelectScreen::kSize, sym::game::ConstructWorldSelect.fn(), {}},
    {C::kFourItemMenu, FourItemMenu::kSize, sym::game::ConstructFourItemMenu.fn(), {}},
    {C::kLevelResults, LevelResultsScreen::kSize, sym::game::ConstructLevelResults.fn(), {}},
    {C::kTimedPrompt, TimedPromptScreen::kSize, sym::game::ConstructTimedPrompt.fn(), {}},
    {C::kLevelLaunch, FrontEndScreen::kSize, sym::game::ConstructLevelLaunchScreen.fn(), {}},
    {C::kPause, PauseScreen::kSize, sym::game::ConstructPauseScreen.fn(), {}},
    {C::kDevice, DeviceScreen::kSize, sym::game::ConstructDeviceScreen.fn(), {}},
    {C::kMainMenu, MainMenu::kSize, sym::game::ConstructMainMenu.fn(), {}},
};

// Finds the row by slot, so the order of the rows matters only for the last one, which also
// answers for a slot that is not listed.
const ScreenKind& KindOf(u32 slot) {
  for (const ScreenKind& kind : kScreenKinds) {
    if (kind.slot == slot) return kind;
  }
  return kScreenKinds[std::size(kScreenKinds) - 1];
}

u32 ConstructScreen(Env& g, u32 slot, u32 block) {
  const ScreenKind& kind = KindOf(slot);
  // An empty function tests false, so screens without the extra word fall through to the plain
  // call.
  if (kind.construct_with_word) return g.Call(kind.construct_with_word, block, 0u);
  return g.Call(kind.construct, block);
}

void EnsureScreen(Env& g, Guest<C> self, u32 slot) {
  // A screen that is already there is kept with its state. After 18,1,14 the four-item menu stays
  // in its slot under the device screen; 14,1,18 then finds it here, and the OpenWith step starts
  // it again in the same block.
  if (ControllerSlot(g, self, slot) != 0) return;
  CreateInFrame(g, KindOf(slot).size, sym::game::FrontEndEnsureUnwind.address,
                Guest<u32>{self.address + slot},
                [&](u32 block) { return ConstructScreen(g, slot, block); });
}

// An empty slot is fine: the delete returns at once when it finds 0.
void ReleaseSlot(Env& g, Guest<C> self, u32 slot) {
  FrontEndDeleteScreen(g, self.address + slot);
}
// With an empty slot the current screen stays as it was, since FrontEndSetCurrentScreen turns 0
// away.
void MakeCurrent(Env& g, Guest<C> self, u32 slot, s32 fade) {
  FrontEndSetCurrentScreen(g, self, ControllerSlot(g, self, slot), static_cast<u32>(fade));
}
// Widens the byte with its sign: 0xFF becomes -1, passed on as 0xFFFFFFFF, while 2 stays 2.
u32 SignedParameter(Env& g, Guest<C> self) {
  return static_cast<u32>(s32{g[self].request_parameter()});
}
void Loading(Env& g, u32 percent) {
  g.Call(sym::game::UpdatePlayerPanel, percent);
}

// Takes play down and brings the main menu up, reporting progress from 10 to 100 on the way. The
// releases leave the current word alone, so it may hold a freed screen's address until MakeCurrent
// near the end replaces it; nothing between may step the current screen.
void ReturnToMainMenu(Env& g, Guest<C> self) {
  g.Call(sym::game::PlaySoundCueFlaggedB);
  // Runs before the level is unloaded, while the level index still tells which points to show.
  FrontEndSyncMode(g);
  ReleaseSlot(g, self, C::kTimedPrompt);
  ReleaseSlot(g, self, C::kPause);
  ReleaseSlot(g, self, C::kLevelResults);
  Loading(g, 10);
  const u32 level = g[CurrentShell(g)].level_index();
  // Level 0 skips the whole teardown, unlike the return to the four-item menu, which releases
  // group 0 too.
  if (level != 0) {
    // The group has the level's number, passed as a byte: level 12 releases group 12.
    g.Call(sym::game::TexGroupRelease, level & 0xFF);
    g.Call(sym::game::UnloadLevel, CurrentShell(g).address);
    g.Call(sym::game::SelectViewCamera, 0u);
  }
  Loading(g, 40);
  Loading(g, 60);
  Loading(g, 70);
  g.Call(sym::game::TexGroupLoad, u32{kFrontEndTextureGroup}, 1u);
  Loading(g, 90);
  ReleaseSlot(g, self, C::kFourItemMenu);
  ReleaseSlot(g, self, C::kWorldSelect);
  EnsureScreen(g, self, C::kMainMenu);
  // Read after EnsureScreen, which may have just filled the slot.
  const u32 menu = ControllerSlot(g, self, C::kMainMenu);
  g.Call(OpenWithFn{ScreenVirtual(g, menu, ScreenSlot::kOpenWith)}, menu, SignedParameter(g, self));
  MakeCurrent(g, self, C::kMainMenu, 1);
  Loading(g, 100);
  g[CurrentGameState(g)].menu_return() = 0;
}

// Gives false when the level movie's case jumped out of the routine.
bool RunStep(Env& g, Guest<C> self, const Step& step) {
  const FrontEndController c = g[self];
  switch (step.op) {
    case Op::kEnsure:
      EnsureScreen(g, self, step.slot);
      break;
    case Op::kOpen:
      CallScreenSlot(g, ControllerSlot(g, self, step.slot), ScreenSlot::kOpen);
      break;
    case Op::kOpenWith: {
      const u32 screen = ControllerSlot(g, self, step.slot);
      // The pause row passes a fixed 0 and one splash row a fixed 1; the other OpenWith steps hand
      // over the request's parameter.
      const u32 value =
          step.value == kParameter ? SignedParameter(g, self) : static_cast<u32>(step.value);
      g.Call(OpenWithFn{ScreenVirtual(g, screen, ScreenSlot::kOpenWith)}, screen, value);
      break;
    }
    case Op::kCurrent:
      MakeCurrent(g, self, step.slot, step.value);
      break;
    case Op::kRelease:
      ReleaseSlot(g, self, step.slot);
      break;
    case Op::kCloseCurrent:
      // Another screen may have become current in the meantime; then the word is left alone and
      // the Release that follows frees just the slot's screen.
      if (c.current().Get().address == ControllerSlot(g, self, step.slot)) {
        c.current() = Guest<FrontEndScreen>{};
      }
      break;
    case Op::kStoreCurrent:
      // A hand-over makes the successor current without putting it in a slot. Storing it here lets
      // the following Release find it and free it.
      ControllerSlot(g, self, step.slot) = c.current().Get().address;
      break;
    case Op::kFade:
      ScreenFadeStartMode10(g, kFrontEndFadeTime, 0);
      break;
    case Op::kWorld:
      // FrontEndUpdate returns this word. Opening the pause screen sets it to 0, and closing that
      // screen sets it back to 1.
      g[kFrontEndWorldActive] = static_cast<u32>(step.value);
      break;
    case Op::kPlayServed:
      g[kPlayRequestPending] = 0;
      break;
    case Op::kStartResults:
      g.Call(sym::game::StartLevelResults, ControllerSlot(g, self, step.slot),
             static_cast<s32>(SignedParameter(g, self)));
      break;
    case Op::kStartLaunch:
      g.Call(sym::game::StartLevelLaunch, ControllerSlot(g, self, step.slot),
             static_cast<s32>(SignedParameter(g, self)));
      break;
    case Op::kEndOfStory:
      PlayEndOfStory(g, self);
      break;
    case Op::kReturnToMenu:
      ReturnToMainMenu(g, self);
      break;
    case Op::kLevelMovie:
      // False ends the pass at once, so the release and launch steps after the movie do not run.
      return PlayLevelMovie(g);
  }
  return true;
}

// From and action must be equal, while an empty `to` or parameter accepts anything. The last
// handler takes 20,105,22 with parameter 33; the same request with 32 matches no row.
bool Matches(const FrontEndController& c, const Handler& h) {
  if (c.request_from() != h.from || c.request_action() != h.action) return false;
  if (h.to && c.request_to() != *h.to) return false;
  return !h.parameter || c.request_parameter() == *h.parameter;
}

// Gives false when a step's jump left the routine.
bool RequestPass(Env& g, Guest<C> self) {
  const FrontEndController c = g[self];
  // The walk does not stop at a match, and the request is read from the record again for every
  // row. Should a step change the request, later rows are tested against the new one.
  for (const Handler& h : kHandlers) {
    if (!Matches(c, h)) continue;
    for (u32 i = 0; i < h.count; ++i) {
      // Leaves the pending word as it is, since the line that clears it is skipped.
      if (!RunStep(g, self, h.steps[i])) return false;
    }
  }
  // Cleared after the whole walk, so a request that matched no row is dropped as well and not
  // tried again next frame.
  c.request_pending() = 0;
  return true;
}

// Pausing needs the Start edge, no current screen, a level from 1 to 30, no play request waiting,
// a zero from the audio call, no suspension, and state code 501 or 502. The audio routine is
// called only after the plain tests before it have passed.
bool PauseRequested(Env& g, Guest<C> self, u32 edges) {
  if ((edges & kPadStart) == 0 || g[self].current().Get()) return false;
  // Compared as signed, so an index with its top bit set counts as negative and is refused.
  const s32 level = static_cast<s32>(u32{g[CurrentShell(g)].level_index()});
  if (level <= 0 || level > static_cast<s32>(kLastLevel)) return false;
  if (g[kPlayRequestPending] != 0) return false;
  if (g.Call(sym::game::AudioFrameAndClock) != 0) return false;
  if (g[kFrontEndSuspended] != 0) return false;
  const u32 code = g[CurrentGameState(g)].state_code();
  return code == 501 || code == 502;
}

// Every slot that still holds the freed screen forgets it.
void ForgetScreen(Env& g, Guest<C> self, u32 screen) {
  for (const ScreenKind& kind : kScreenKinds) {
    // Compares addresses without reading the screen, which matters because its block has been
    // deleted by the time this runs.
    if (ControllerSlot(g, self, kind.slot) == screen) ControllerSlot(g, self, kind.slot) = 0;
  }
}

}  // namespace

// `slot` is a byte offset into the controller, not an index. The result refers to guest memory, so
// assigning to it changes the slot itself.
Ref<u32> ControllerSlot(Env& g, Guest<FrontEndController> self, u32 slot) {
  return Ref<u32>(g.mem, self.address + slot);
}

// Takes the address of the slot, not of the screen, so that it can clear the slot. Gives 1 when a
// screen was freed and 0 when the slot was empty; the controller's current word is not touched.
u32 FrontEndDeleteScreen(Env& g, u32 slot_address) {
  const u32 screen = g.Load<u32>(slot_address);
  if (screen == 0) return 0;
  // The screen's own release is called through its block, so it has to come before the delete.
  CallScreenSlot(g, screen, ScreenSlot::kRelease);
  g.Call(sym::game::CrtOperatorDelete, screen);
  g.Store<u32>(slot_address, 0);
  return 1;
}

u32 FrontEndSetCurrentScreen(Env& g, Guest<FrontEndController> self, u32 screen, u32 with_fade) {
  // The previous screen stays current when there is nothing to switch to.
  if (screen == 0) return 0;
  const Guest<FrontEndScreen> s{screen};
  g[self].current() = s;
  ScreenSetActive(g, s);
  if (with_fade != 0) {
    g.Call(sym::game::ScreenStartFadeMode2, screen, static_cast<s32>(kFrontEndFadeTime));
  }
  // Comes after the current word, the active mark and the fade are set, so the screen's own
  // activation finds them in place.
  CallScreenSlot(g, screen, ScreenSlot::kActivate);
  ScreenSetEntered(g, s);
  return 1;
}

void FrontEndCallCurrentScreen(Env& g, Guest<FrontEndController> self) {
  const Guest<FrontEndScreen> screen = g[self].current();
  if (screen) CallScreenSlot(g, screen.address, ScreenSlot::kCurrentCall);
}

void FrontEndCallMainMenu(Env& g, Guest<FrontEndController> self) {
  const Guest<MainMenu> menu = g[self].main_menu();
  // Calls the menu's release alone: the block is not deleted and the controller keeps its address,
  // unlike in FrontEndDeleteScreen.
  if (menu) CallScreenSlot(g, menu.address, ScreenSlot::kRelease);
}

void FrontEndSyncMode(Env& g) {
  g[kDisplayShownA] = 0;
  g[kDisplayShownB] = 0;
  g[kDisplayShownC] = 0;
  const s32 level = static_cast<s32>(u32{g[CurrentShell(g)].level_index()});
  // Levels 1 to 30 show what the actor has collected, and 0, 32 and 33 the points in the shell's
  // state. Another index, 31 for example, leaves the shown points unchanged.
  if (level >= 1 && level <= static_cast<s32>(kLastLevel)) {
    g[kDisplayPoints] = g[CurrentActor(g)].collected();
  } else if (level == 0 || level == 32 || level == 33) {
    g[kDisplayPoints] = g[CurrentShell(g)].state().points_low();
  }
}

u32 FrontEndPreUpdate(Env& g, Guest<FrontEndController> self) {
  const Shell shell = g[CurrentShell(g)];
  // Taken before the screen's pre-step, so the pause test below uses the buttons as the frame
  // began.
  const u32 edges = shell.buttons();
  const FrontEndController c = g[self];
  if (const Guest<FrontEndScreen> old = c.current(); old) {
    // Read before the delete, because the word lies in the old screen's block.
    const Guest<FrontEndScreen> successor{g[old].successor()};
    if (successor) {
      g.Call(sym::game::CrtOperatorDelete, old.address);
      // Slots that named the old screen become 0, not the successor, which from here on is known
      // by the current word alone. The options rows of the table rely on this.
      ForgetScreen(g, self, old.address);
      c.current() = successor;
      ScreenSetActive(g, successor);
      ScreenSetEntered(g, successor);
    }
    // Reads the current word again, so after a hand-over the successor gets its pre-step in the
    // same frame.
    CallScreenSlot(g, c.current().Get().address, ScreenSlot::kPreStep);
  }
  if (PauseRequested(g, self, edges)) {
    g.Call(sym::game::SetAudioPaused, 1u);
    g.Call(sym::game::PlaySoundCue1, 0u);
    // Served by the row for play, 1, 13, which opens the pause screen with 0 and sets the world
    // word to 0.
    PostFrontEndRequest(g, self, static_cast<u32>(kPlay), 1, 13, 0);
    // The Start edge has been used; clearing the buttons keeps the pause screen from seeing it
    // when it is stepped.
    shell.buttons() = 0;
  }
  return 1;
}

u32 FrontEndUpdate(Env& g, Guest<FrontEndController> self) {
  // While this call gives nonzero, a pending request waits and the current screen is not stepped.
  if (g.Call(sym::game::AudioFrameAndClock) != 0) return 1;
  const FrontEndController c = g[self];
  // When a step left the routine early, the result is whatever that jump left in eax. Otherwise
  // the screen read next is the one the request made current, so it is stepped in the same frame.
  if (c.request_pending() == 1 && !RequestPass(g, self)) return g.ctx.eax;
  if (const Guest<FrontEndScreen> screen = c.current(); screen) {
    ScreenStep(g, screen);
    // The screen has had its turn with the buttons; code that reads them later finds none.
    g[CurrentShell(g)].buttons() = 0;
    // The word is read again after the step, as the routine reads it.
    g.Call(sym::game::ScreenCallSlot4, c.current().Get().address);
  }
  return g[kFrontEndWorldActive];
}

// Opens the splash with 1 without a request. It writes the current word and the state itself, so
// the fade and the activation call of FrontEndSetCurrentScreen are left out.
void FrontEndShowSplash(Env& g, Guest<FrontEndController> self) {
  EnsureScreen(g, self, C::kSplash);
  const Guest<FrontEndScreen> splash{ControllerSlot(g, self, C::kSplash)};
  g.Call(OpenWithFn{ScreenVirtual(g, splash.address, ScreenSlot::kOpenWith)}, splash.address, 1u);
  g[self].current() = splash;
  g[splash].state() = 1;
  ScreenSetEntered(g, splash);
}

s32 ScreenFadeStartMode10(Env& g, s32 duration, s32 level) {
  ScreenFadeStart(g, 10, duration, level);
  // Written after the start, so 0 stands whatever the start put there.
  g[kScreenFade].second_level() = 0;
  return level;
}

namespace {

// Ties each routine to its symbol with its calling convention. Those that take the controller are
// thiscall; the delete, the mode sync and the fade start take no controller and are cdecl.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::FrontEndDeleteScreen),
    QV_SYMBOL_ROW(Thiscall, game::FrontEndSetCurrentScreen),
    QV_SYMBOL_ROW(Thiscall, game::FrontEndCallCurrentScreen),
    QV_SYMBOL_ROW(Thiscall, game::FrontEndCallMainMenu),
    QV_SYMBOL_ROW(Cdecl, game::FrontEndSyncMode),
    QV_SYMBOL_ROW(Thiscall, game::FrontEndPreUpdate),
    QV_SYMBOL_ROW(Thiscall, game::FrontEndUpdate),
    QV_SYMBOL_ROW(Thiscall, game::FrontEndShowSplash),
    QV_SYMBOL_ROW(Cdecl, game::ScreenFadeStartMode10),
    QV_SYMBOL_ROW(Cdecl, game::FrontEndEnsureUnwind),
};

}  // namespace
}  // namespace qv::game
