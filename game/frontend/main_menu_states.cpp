/*
 * Runs the main menu as a state machine held in the screen's step byte. MainMenuEnter picks the
 * first state from the item to start on, MainMenuInput turns buttons into cursor moves and new
 * states, and MainMenuScreen runs one state per call, sliding widgets and in the end posting
 * requests to the front-end controller. The ready flag joins them: a choice drops it, and the
 * states raise it again once an animation has ended. Slide positions and timers live in guest
 * memory outside the screen record, so each animation has to put its own words back when it ends.
 */
#include <bit>
#include <initializer_list>

#include "engine/core/image_data.h"
#include "engine/core/string_functions.h"
#include "engine/transforms/engine_float.h"
#include "game/common/frame_clock.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/common/patch_hooks.h"
#include "game/frontend/front_end_controller.h"
#include "game/frontend/image_data.h"
#include "game/frontend/main_menu.h"
#include "game/records/pad_slot.h"
#include "game/shell/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// The menu's states.
enum MenuState : u8 {
  // No case handles this value, so the menu rests here until input or an entry writes another
  // state.
  kIdle = 0,
  // The way in from the press-START line is 79 and 0, then on START 80, 1, 3, 4 and back to 0.
  kTitleWait = 1,
  kTitleSlide = 3,
  kTitleReady = 4,
  kCarryOutItem = 11,
  kListSlide = 20,
  kExitPrompt = 21,
  // A main-list item runs 22, 23, 11 and 0; the exit item passes through 21 first.
  kListOut = 22,
  kListGone = 23,
  // A title choice runs 46, 47 and 48, which posts its request.
  kChoiceOut = 46,
  kBeforeChoice = 47,
  kCarryOutChoice = 48,
  kTitleDelay = 78,
  kPressStart = 79,
  kStartPressed = 80,
  // Going back from the title choices runs 82, 84 and 79.
  kBackOut = 82,
  kBackGone = 84,
  // The secondary list opens with 86 and 88 and closes with 92, which leads to 3; a chosen entry
  // is stored in 90 first.
  kSecondaryOut = 86,
  kSecondarySlide = 88,
  kSecondaryChosen = 90,
  kCollapse = 92,
};

// The widgets by role.
constexpr u32 kBackdrop = 0;
constexpr u32 kPressLine = 1;
// Adding a cursor of 0 to 5 gives that item's widget: item 4 is w7.
constexpr u32 kFirstChoice = 3;
constexpr u32 kFirstItem = 5;
constexpr u32 kItems = 4;
constexpr u32 kTitlePiece = 9;
constexpr u32 kFirstSecondary = 10;
constexpr u32 kSecondaryItems = 5;
// One more than the items: w15 changes its look with them but is not placed by the slides.
constexpr u32 kSecondaryLooks = 6;
constexpr u32 kBar = 29;
constexpr u8 kShown = 0;
constexpr u8 kHighlit = 16;
constexpr u8 kHidden = 200;
constexpr u8 kPulsing = 5;

// Each list has its own cursor range (-1, 0 to 1, 2 to 5, 10, 100 to 104), so the cursor alone
// tells which one is up.
constexpr s32 kTitle = -1;
constexpr s32 kExit = 5;
constexpr s32 kFurtherTitle = 10;
constexpr s32 kFirstSecondaryCursor = 100;
constexpr s32 kLastSecondaryCursor = 104;
constexpr u8 kStoryUnlocked = 2;  // item 3 is offered from this stage code on
constexpr u8 kDimmed = 64;
constexpr u8 kOpaque = 255;
constexpr u8 kTaken = 255;
constexpr u32 kNoPort = 255;
constexpr u32 kPorts = 4;
constexpr u32 kIdleCode = 501;

// A tick needs the timer above this value and then zeroes it, so 16 ms frames tick on every second
// frame (16, 32) and the excess is dropped.
constexpr u32 kSlideTick = 20;
constexpr u32 kOutTick = 15;
constexpr u32 kCollapseTick = 16;
constexpr u32 kTitleWaitTime = 650;
constexpr u32 kTitleDelayTime = 5000;
constexpr f64 kSlideReachedVelocity = 0.049;
constexpr f32 kSlideVelocity = 0.07f;
// Neighbours start 0.28 apart, which is four ticks at 0.07, so the items arrive one after another.
constexpr f32 kSlideStarts[] = {-0.55f, -0.83f, -1.11f, -1.39f, -1.67f, -1.95f};
constexpr f64 kOutStep = 0.1;
constexpr f64 kListOutStep = 0.15;
constexpr f32 kTitlePieceX = 0.4125f;
// The index of the last main-list item, where the slide-out begins.
constexpr u8 kListOutRest = 5;
constexpr s32 kFade = 500;

// The requests, from the main menu (1).
constexpr u32 kMainMenu = 1;
constexpr u32 kLevelLaunch = 22;
constexpr u32 kOptions = 4;
constexpr u32 kStorageCheck = 17;
constexpr u32 kDeviceScreen = 14;
constexpr u32 kStoryLevel = 1;
constexpr u32 kHubLevel = 33;
constexpr u32 kStages = ShellState::kStages;
constexpr u32 kLastLevel = 30;

// The console's audio-settings answers in their low 16 bits, and the sound mode each sets.
constexpr u32 kAudioAnswers[3][2] = {{1, 0}, {0, 1}, {2, 2}};

MenuSlides Slides(Env& g) {
  return g[Guest<MenuSlides>{kMenuSlideWords}];
}
MenuTimers Timers(Env& g) {
  return g[Guest<MenuTimers>{kMenuTimerWords}];
}
// Returned as a Ref, so assigning to the result writes straight into the screen record.
Ref<s32> Cursor(const MainMenu& m) {
  return m.base().first();
}
Ref<u8> State(const MainMenu& m) {
  return m.base().step();
}
Drawable W(const MainMenu& m, u32 k) {
  return m.widgets()[k];
}
Real Image(Env& g, Guest<f32> value) {
  return Load(g, g[value]);
}
Real Float(Env& g, u32 at) {
  return Load(g, g.Load<f32>(at));
}
Real ItemX(Env& g, u32 i) {
  return Float(g, kMenuItemPositions + 8 * i);
}
// Entries are 8 bytes, x and then y, so item 3's y is at offset 28.
Real ItemY(Env& g, u32 i) {
  return Float(g, kMenuItemPositions + 8 * i + 4);
}
Real SecondaryX(Env& g, u32 n) {
  return Float(g, kMenuSecondaryPositions + 8 * n);
}
Real SecondaryY(Env& g, u32 n) {
  return Float(g, kMenuSecondaryPositions + 8 * n + 4);
}
// The base y of the further title piece w9.
Real TitlePieceY(Env& g) {
  return ItemY(g, 1) - Image(g, kRenderStatesMode8First);
}
// Widgets sliding up count as gone once their y is less than this.
Real OutLine(Env& g) {
  return Float(g, k2DFarCorner);
}

// The floats travel as their bit patterns in integer arguments: 1.0 goes as 0x3F800000.
void Place(Env& g, const Drawable& d, Real x, Real y) {
  g.Call(sym::game::ForwardSetValues, d.Address(), std::bit_cast<u32>(x.Single()),
         std::bit_cast<u32>(y.Single()));
}
void Request(Env& g, u32 action, u32 to, u32 parameter) {
  g.Call(sym::game::PostFrontEndRequest, kFrontEndController.address, kMainMenu, action, to,
         parameter);
}
GameStateRecord GameState(Env& g) {
  return g[CurrentGameState(g)];
}
// The compare gives 0 on a match, so this is true when the text in the shell state equals the
// special name.
bool NameOpensEveryStage(Env& g) {
  return g.Call(EngineStrings(g).compare(), g[CurrentShell(g)].state().text().Address(),
                kAllStagesName) == 0;
}
// A stage flag; an index outside the flags (a code above 30 maps to 127) is not written.
void SetStageFlag(Env& g, u32 index, u32 value) {
  if (index >= kStages) return;
  g[CurrentShell(g)].state().stage_flags()[index] = value;
}

// One item of a staggered slide: its widget and base position.
struct SlideItem {
  u32 widget;
  Real x;
  Real y;
};

// A tick moves every position by its velocity and places the items; the slide ends once the
// last position is no longer below U. Gives whether it ended.
bool StaggeredSlide(Env& g, const MainMenu& m, Ref<u32> timer, u32 velocities, u32 positions,
                    u32 count, std::initializer_list<SlideItem> items) {
  // count may be at most 6, the length of kSlideStarts, and must not be less than the number of
  // items. It may be more: the secondary list passes six positions for five widgets, and the sixth
  // then only times the end.
  const auto velocity = [&](u32 i) { return Ref<f32>(g.mem, velocities + 4 * i); };
  const auto position = [&](u32 i) { return Ref<f32>(g.mem, positions + 4 * i); };
  const Real lower = Image(g, kWaveRiseEnd);
  const Real upper = Image(g, kOverlayWidthFraction);
  timer = timer + ScreenFrameTime(g);
  // At most one tick runs per call, however long the frame was.
  if (timer > kSlideTick) {
    timer = 0;
    // All positions move before the first item is placed, so a velocity changed below counts from
    // the next tick.
    for (u32 i = 0; i < count; ++i) {
      position(i) = (Load(g, f32{position(i)}) + Load(g, f32{velocity(i)})).Single();
    }
    u32 i = 0;
    for (const SlideItem& item : items) {
      const Real p = Load(g, f32{position(i)});
      // Below the lower bound the item moves down as p grows; a negative p holds it above its
      // base.
      if (p.value() < lower.value()) {
        Place(g, W(m, item.widget), item.x, item.y + p);
      } else if (p.value() < upper.value()) {
        // Between the bounds p is subtracted, so the item turns back up and nears its base as p
        // nears the upper bound. From here it moves 0.049 a tick.
        Place(g, W(m, item.widget), item.x, item.y + upper - p);
        velocity(i) = static_cast<f32>(kSlideReachedVelocity);
      } else {
        Place(g, W(m, item.widget), item.x, item.y);
      }
      ++i;
    }
  }
  // Tested on every call, not just on ticks. The last position starts furthest back, so its
  // arrival is taken as the end for the whole group.
  if (Load(g, f32{position(count - 1)}).value() < upper.value()) return false;
  // Rewinds the words for the next run, which starts from whatever they hold.
  for (u32 i = 0; i < count; ++i) {
    velocity(i) = kSlideVelocity;
    position(i) = kSlideStarts[i];
  }
  return true;
}

// w3, w4 and w9 moved up together; gives whether they have passed the line.
bool SlideOut(Env& g, const MainMenu& m, Ref<u32> timer, u32 offsets) {
  // The three offsets grow together by 0.1 a tick, so the test on the first choice alone can end
  // the slide for all three.
  const auto offset = [&](u32 i) { return Ref<f32>(g.mem, offsets + 4 * i); };
  timer = timer + ScreenFrameTime(g);
  if (timer > kOutTick) {
    timer = 0;
    for (u32 i = 0; i < 3; ++i) offset(i) = (Load(g, f32{offset(i)}) + kOutStep).Single();
    Place(g, W(m, kFirstChoice), ItemX(g, 0), ItemY(g, 0) - Load(g, f32{offset(0)}));
    Place(g, W(m, kFirstChoice + 1), ItemX(g, 1), ItemY(g, 1) - Load(g, f32{offset(1)}));
    Place(g, W(m, kTitlePiece), Real(g.ctx, kTitlePieceX),
          TitlePieceY(g) - Load(g, f32{offset(2)}));
  }
  if (!((ItemY(g, 0) - Load(g, f32{offset(0)})).value() < OutLine(g).value())) return false;
  // The widgets keep the place they reached. Only the timer and the offsets are cleared, so that
  // the next run starts from the base positions.
  timer = 0;
  for (u32 i = 0; i < 3; ++i) offset(i) = 0.0f;
  return true;
}

// Clearing ready is what stops a second choice while the first is being animated, since
// MainMenuInput takes choices only when it is set.
void StartChoice(Env& g, const MainMenu& m, MenuState next) {
  State(m) = next;
  m.choice_taken() = kTaken;
  m.base().ready() = 0;
  g.Call(sym::game::PlaySoundCue1, 0u);
}

// Leaves the lowest connected port that reports a press in the pad manager, or 255 when START is
// not among the edges or no port qualifies.
void SearchPort(Env& g, u32 edges) {
  const PadManager pads = g[g[CurrentShell(g)].pad_manager().Get()];
  // Cleared first, so that a port from an earlier search cannot outlast a failed one.
  pads.port() = kNoPort;
  if ((edges & kPadStart) == 0) return;
  for (u32 port = 0; port < kPorts; ++port) {
    if (g.Call(sym::game::InputPortConnected, pads.Address(), port) != 0 &&
        g.Call(sym::game::InputPressedOf, pads.Address(), port) != 0) {
      pads.port() = static_cast<u8>(port);
      break;
    }
  }
}

// Item 3 is skipped while the stage code is below 2.
s32 MoveUp(Env& g, s32 c) {
  // The tests see the value after the step: up from 2 arrives as 1 and wraps to 5, up from 0
  // arrives as -1 and wraps to 1, and up from 100 arrives as 99 and wraps to 104. The title's own
  // -1 becomes -2 and is put back.
  --c;
  if (c == 1) {
    c = 5;
  } else if (c == 99) {
    c = kLastSecondaryCursor;
  } else if (c == -2) {
    c = kTitle;
  } else if (c == kTitle) {
    c = 1;
  }
  // Comes after the wrapping, so it judges the final value: up from 4 gives 3, which is moved on
  // to 2.
  if (g[CurrentShell(g)].state().last_stage_code() < kStoryUnlocked && c == 3) c = 2;
  return c;
}
// The mirror of MoveUp: 1 wraps to 0, 5 to 2 and 104 to 100, and the title stays at -1. A locked
// item 3 is passed in the direction of travel, so down from 2 gives 4.
s32 MoveDown(Env& g, s32 c) {
  ++c;
  if (c == 0) {
    c = kTitle;
  } else if (c == 2) {
    c = 0;
  } else if (c == 6) {
    c = 2;
  } else if (c == 105) {
    c = kFirstSecondaryCursor;
  }
  if (g[CurrentShell(g)].state().last_stage_code() < kStoryUnlocked && c == 3) c = 4;
  return c;
}

// MainMenuInput calls this whether ready is set or not, so it keeps rewriting the looks of the
// current list's widgets. Hiding them therefore needs the cursor moved away as well. Cursors -1,
// 10 and 100 to 104 change nothing.
void Highlight(const MainMenu& m) {
  const s32 c = Cursor(m);
  if (c >= 2 && c <= 5) {
    for (u32 k = kFirstItem; k < kFirstItem + kItems; ++k) W(m, k).mode() = kShown;
    W(m, kFirstChoice + static_cast<u32>(c)).mode() = kHighlit;
  } else if (c == 0 || c == 1) {
    W(m, kFirstChoice + static_cast<u32>(c)).mode() = kHighlit;
    // 1 - c picks the other choice: with c at 0, w3 is lit and w4 is plain.
    W(m, kFirstChoice + 1 - static_cast<u32>(c)).mode() = kShown;
    W(m, kTitlePiece).mode() = kShown;
  }
}

void CarryOutItem(Env& g, const MainMenu& m) {
  // Going idle at once makes the item run a single time.
  State(m) = kIdle;
  m.item_done() = 1;
  const ShellState progress = g[CurrentShell(g)].state();
  const u8 code = g[CurrentShell(g)].state().last_stage_code();
  switch (Cursor(m)) {
    case 2: {
      g.Call(sym::game::SetControllerLayout, u8{progress.settings()[1]});
      g[kHubEntryMode] = 1;
      g.Call(sym::game::ScreenStartFadeMode1, m.Address(), kFade);
      g.Call(sym::game::PlaySoundCueFlaggedB);
      // A stage code of 0 starts level 1 directly; any other code goes to level 33, the hub.
      Request(g, 1, kLevelLaunch, code != 0 ? kHubLevel : kStoryLevel);
      // Leaves open only the stage after the last one: if the code maps to 4, flags 1 to 30 are
      // cleared and the flag that 5 maps back to is set.
      for (u32 k = 1; k <= kLastLevel; ++k) SetStageFlag(g, k, 0);
      const u8 next = static_cast<u8>(g.Call(sym::game::MapCodeToValueAlt, code) + 1);
      SetStageFlag(g, g.Call(sym::game::MapCodeToValue, next), 1);
      // Comes last, because the clearing above would undo it. It sets flag 0 as well, which the
      // loop under item 3 does not.
      if (NameOpensEveryStage(g)) {
        for (u32 k = 0; k < kStages; ++k) SetStageFlag(g, k, 1);
      }
      break;
    }
    case 3:
      g.Call(sym::game::SetControllerLayout, u8{progress.settings()[1]});
      g.Call(sym::game::PlaySoundCueFlaggedB);
      g.Call(sym::game::ScreenStartFadeMode1, m.Address(), kFade);
      g[kHubEntryMode] = 2;
      Request(g, 1, kLevelLaunch, kHubLevel);
      // Here the stages up to and including the last one open: with the code mapping to 4, the
      // flags that 1, 2, 3 and 4 map back to are set.
      if (!NameOpensEveryStage(g)) {
        for (u32 k = 1; k <= kLastLevel; ++k) SetStageFlag(g, k, 0);
        const u8 last = g.Call(sym::game::MapCodeToValueAlt, code);
        for (u32 c = 1; c <= last; ++c) {
          SetStageFlag(g, g.Call(sym::game::MapCodeToValue, static_cast<u8>(c)), 1);
        }
      } else {
        for (u32 k = 1; k <= kLastLevel; ++k) SetStageFlag(g, k, 1);
      }
      break;
    case 4:
      g.Call(sym::game::SetTransitionState, kFade, s32{0});
      Request(g, 1, kOptions, 0);
      break;
    case 5:
      g.Call(sym::game::SetTransitionState, kFade, s32{0});
      Request(g, 2, kMainMenu, 0xFF);
      g.Call(sym::game::PlaySoundCueFlaggedB);
      break;
    default:
      break;
  }
  m.base().ready() = 0;
  m.choice_taken() = kTaken;
}

void ExitPrompt(Env& g, Guest<MainMenu> self, const MainMenu& m) {
  const u8 result = m.base().prompt_result();
  // Any value other than 0 and 1 counts as no answer yet, so the state stays at 21 and looks again
  // on the next call.
  if (result != 0 && result != 1) return;
  if (result == 0) {
    GuestFrame frame(g, self.address, 0);
    RunInsertingHook(g, PatchSite::kQuitFromMainMenu);
  }
  g.Call(sym::game::BuildQuitMenuLabels, self.address, 0xFFu, 0u, 0u, 0u);
  g.Call(sym::game::ClearFlagBit, m.panels().Address(), 0u);
  // 0 leaves the menu by way of the list's slide-out and CarryOutItem; 1 closes the prompt and
  // turns input back on.
  if (result == 0) {
    State(m) = kListOut;
  } else {
    m.base().ready() = 1;
    State(m) = kIdle;
  }
}

// Sends the main list away one item at a time, from the bottom up: index 5 moves w8, and index 2,
// the last to go, moves w5.
void ListOut(Env& g, const MainMenu& m) {
  const MenuSlides slides = Slides(g);
  const MenuTimers t = Timers(g);
  t.list_out() = t.list_out() + ScreenFrameTime(g);
  if (t.list_out() > kOutTick) {
    t.list_out() = 0;
    t.list_out_offset() = (Load(g, f32{t.list_out_offset()}) + kListOutStep).Single();
  }
  const u8 index = slides.out_index();
  const Real offset = Load(g, f32{t.list_out_offset()});
  if (offset.value() < Image(g, kMenuSlideOutDistance).value()) {
    Place(g, W(m, kFirstChoice + index), ItemX(g, index), ItemY(g, index) - offset);
  } else {
    // An item that has gone the distance hands over to the one above it, whose offset starts from
    // 0 again.
    t.list_out_offset() = 0.0f;
    slides.out_index() = static_cast<u8>(index - 1);
  }
  // Index 1 belongs to the title choices, so reaching it means that items 5 to 2 have gone. The
  // words are then put back for the next run.
  if (slides.out_index() > 1) return;
  State(m) = kListGone;
  t.list_out() = 0;
  t.list_out_offset() = 0.0f;
  slides.out_index() = kListOutRest;
}

void BeforeChoice(Env& g, const MainMenu& m) {
  m.base().ready() = 0;
  State(m) = kCarryOutChoice;
  // The sound mode is written after this reset, so nothing the reset does to the record can
  // overwrite it.
  g.Call(sym::game::ResetProgressRecord, g[CurrentShell(g)].state().Address());
  const ShellState progress = g[CurrentShell(g)].state();
  for (const auto& [answer, mode] : kAudioAnswers) {
    // Only the low half is compared, so 0x10001 matches 1 and gives mode 0. An answer found in no
    // row leaves the setting as the reset left it.
    if ((g.Call(sym::game::SdkXGetAudioFlags) & 0xFFFF) == answer) {
      progress.settings()[3] = static_cast<u8>(mode);
    }
  }
}

void CarryOutChoice(Env& g, const MainMenu& m) {
  const s32 c = Cursor(m);
  if (c != 0 && c != 1) return;
  g.Call(sym::game::SetTransitionState, kFade, s32{0});
  g[CurrentShell(g)].mode() = 0;
  if (c == 0) {
    Request(g, 1, kStorageCheck, 0);
  } else {
    Request(g, 1, kDeviceScreen, 1);
  }
}

void Collapse(Env& g, const MainMenu& m) {
  const MenuTimers t = Timers(g);
  t.collapse() = t.collapse() + ScreenFrameTime(g);
  // Unlike in SlideOut, a call without a tick leaves at once, so the end is tested only when the
  // items have moved. This timer ticks at exactly 16 ms too.
  if (t.collapse() < kCollapseTick) return;
  t.collapse() = 0;
  t.collapse_offset() = (Load(g, f32{t.collapse_offset()}) + kOutStep).Single();
  const Real y = SecondaryY(g, 0) - Load(g, f32{t.collapse_offset()});
  // All five take the x of entry 0 and one shared y, so the list closes up onto its first entry at
  // the first tick and then rises as one.
  for (u32 n = 0; n < kSecondaryItems; ++n)
    Place(g, W(m, kFirstSecondary + n), SecondaryX(g, 0), y);
  if (!(y.value() < OutLine(g).value())) return;
  t.collapse_offset() = 0.0f;
  // The title pieces slide back in with the cursor at 10, where Highlight changes no looks and
  // MainMenuInput has separate branches for B and confirm.
  Cursor(m) = kFurtherTitle;
  State(m) = kTitleSlide;
}

}  // namespace

void MainMenuEnter(Env& g, Guest<MainMenu> self, u8 item) {
  // Runs before the cursor, state and ready flag are written, so what the open slot does cannot
  // replace them.
  CallScreenSlot(g, self.address, ScreenSlot::kOpen);
  const MainMenu m = g[self];
  // The byte is read as signed, so 0xFF becomes -1, the press-START title.
  const s32 cursor = static_cast<s8>(item);
  Cursor(m) = cursor;
  if (cursor == kTitle) {
    // The flag is cleared as it is used, so the next entry skips the 5000 ms wait unless something
    // sets it again.
    if (g[kMenuTitleDelay] != 0) {
      g[kMenuTitleDelay] = 0;
      W(m, kBar).mode() = kShown;
      State(m) = kTitleDelay;
    } else {
      State(m) = kPressStart;
    }
    W(m, kBackdrop).mode() = kShown;
    GameState(g).menu_return() = 0;
  } else if (cursor == 0 || cursor == 1) {
    State(m) = kTitleWait;
    for (const u32 k : {kBackdrop, kFirstChoice, kFirstChoice + 1, kTitlePiece}) {
      W(m, k).mode() = kShown;
    }
    GameState(g).menu_return() = 0;
    // Holds until MainMenuAnimateBackground next runs, which writes 502 while the cursor is not
    // -1.
    GameState(g).state_code() = kIdleCode;
  } else if (cursor >= 2 && cursor <= 5) {
    State(m) = kListSlide;
    for (u32 k = kFirstItem; k < kFirstItem + kItems; ++k) W(m, k).mode() = kShown;
    // The fourth colour byte, 64 or 255, shows whether item 3 is offered. MoveUp and MoveDown make
    // the same test to pass over it.
    W(m, kFirstItem + 1).colour()[3] =
        g[CurrentShell(g)].state().last_stage_code() < kStoryUnlocked ? kDimmed : kOpaque;
  }
  // Input stays off until the state chosen above, or one it leads to, raises the flag.
  m.base().ready() = 0;
}

void MainMenuInput(Env& g, Guest<MainMenu> self) {
  if (g.Call(sym::game::GetMember2, self.address) == 0) return;
  const MainMenu m = g[self];
  const u32 e = g[CurrentShell(g)].buttons();
  // Stepped even while ready is 0, because the exit prompt opens with ready cleared and still
  // needs its answer.
  g.Call(sym::game::StepPrompt, self.address);
  if (m.base().ready() != 0) {
    // Read once, so the B and confirm tests all judge the cursor as it stood before this call
    // moved it.
    const s32 c = Cursor(m);
    const bool title_choice = c == 0 || c == 1;
    const bool secondary = c >= kFirstSecondaryCursor && c <= kLastSecondaryCursor;
    const bool back = (e & kPadB) != 0;
    const bool confirm = (e & kPadConfirm) != 0;
    if (back && (title_choice || c == kFurtherTitle)) {
      State(m) = kBackOut;
      m.base().ready() = 0;
      g.Call(sym::game::PlaySoundCue2);
    }
    // With B and confirm in the same frame the later test wins: at cursor 10 the state ends at 86
    // and not 82, and on a title choice at 46.
    if (confirm && c == kFurtherTitle) {
      State(m) = kSecondaryOut;
      m.base().ready() = 0;
      g.Call(sym::game::PlaySoundCue1, 0u);
    }
    if (confirm && secondary) {
      State(m) = kSecondaryChosen;
      m.base().ready() = 0;
    }
    if (back && secondary) {
      State(m) = kCollapse;
      m.base().ready() = 0;
    }
    if (confirm && title_choice) StartChoice(g, m, kChoiceOut);
    if (confirm && c >= 2 && c <= 4) StartChoice(g, m, kListOut);
    // The exit item asks first: the labels and the panel are set up, and state 21 then waits for
    // the answer.
    if (confirm && c == kExit) {
      g.Call(sym::game::BuildQuitMenuLabels, self.address, 2u, kExitPromptTitle, 0u, 0u);
      g.Call(sym::game::FrontEndPlaceItems, m.panels().Address(), 0u, 0u);
      StartChoice(g, m, kExitPrompt);
    }
    if (c == kTitle) {
      // Runs on each ready frame at the title, so the port is held at 255 until START is pressed.
      SearchPort(g, e);
      if ((e & kPadStart) != 0) {
        State(m) = kStartPressed;
        m.base().ready() = 0;
      }
    }
    // Up and down act on the stored cursor in turn, so both in one frame cancel out: 4 goes to 3
    // and back to 4.
    if ((e & kPadUp) != 0) {
      Cursor(m) = MoveUp(g, Cursor(m));
      // At the title the move was undone, so no cue is played.
      if (Cursor(m) != kTitle) g.Call(sym::game::PlaySoundCue0, 0u);
    }
    if ((e & kPadDown) != 0) {
      Cursor(m) = MoveDown(g, Cursor(m));
      if (Cursor(m) != kTitle) g.Call(sym::game::PlaySoundCue0, 0u);
    }
  }
  Highlight(m);
}

void MainMenuScreen(Env& g, Guest<MainMenu> self) {
  const MainMenu m = g[self];
  const MenuSlides slides = Slides(g);
  const MenuTimers t = Timers(g);
  // One state runs per call; a state written here is acted on in the next call.
  switch (State(m)) {
    case kTitleWait:
      W(m, kBackdrop).mode() = kShown;
      t.title_wait() = t.title_wait() + ScreenFrameTime(g);
      // At 16 ms a frame this takes 41 frames: 40 give 640 ms and 41 give 656.
      if (t.title_wait() >= kTitleWaitTime) {
        t.title_wait() = 0;
        State(m) = kTitleSlide;
      }
      break;
    case kTitleSlide:
      if (StaggeredSlide(g, m, t.title_slide(), slides.title_velocities().Address(),
                         slides.title_positions().Address(), 3,
                         {{kFirstChoice, ItemX(g, 0), ItemY(g, 0)},
                          {kFirstChoice + 1, ItemX(g, 1), ItemY(g, 1)},
                          {kTitlePiece, Real(g.ctx, kTitlePieceX), TitlePieceY(g)}})) {
        State(m) = kTitleReady;
      }
      break;
    case kTitleReady:
      g.Call(sym::game::ScreenSetEntered, self.address);
      m.base().ready() = 1;
      State(m) = kIdle;
      break;
    case kCarryOutItem:
      CarryOutItem(g, m);
      break;
    case kListSlide:
      if (StaggeredSlide(g, m, t.list_slide(), slides.list_velocities().Address(),
                         slides.list_positions().Address(), kItems,
                         {{kFirstItem, ItemX(g, 2), ItemY(g, 2)},
                          {kFirstItem + 1, ItemX(g, 3), ItemY(g, 3)},
                          {kFirstItem + 2, ItemX(g, 4), ItemY(g, 4)},
                          {kFirstItem + 3, ItemX(g, 5), ItemY(g, 5)}})) {
        State(m) = kIdle;
        m.base().ready() = 1;
      }
      break;
    case kExitPrompt:
      ExitPrompt(g, self, m);
      break;
    case kListOut:
      ListOut(g, m);
      break;
    case kListGone:
      // Does nothing but hand on, so the item is carried out in a call after the one that finished
      // the slide.
      State(m) = kCarryOutItem;
      break;
    case kChoiceOut:
      if (SlideOut(g, m, t.choice_out(), t.choice_out_offsets().Address())) {
        State(m) = kBeforeChoice;
      }
      break;
    case kBeforeChoice:
      BeforeChoice(g, m);
      break;
    case kCarryOutChoice:
      CarryOutChoice(g, m);
      break;
    case kTitleDelay:
      t.title_delay() = t.title_delay() + ScreenFrameTime(g);
      if (t.title_delay() > kTitleDelayTime) {
        t.title_delay() = 0;
        State(m) = kPressStart;
      }
      break;
    case kPressStart: {
      const Drawable line = W(m, kPressLine);
      line.mode() = kPulsing;
      line.restart() = 1;
      line.rate() = 0.5f;
      // Input comes on with the cursor at -1, where START is the only button that changes the
      // state.
      m.base().ready() = 1;
      State(m) = kIdle;
      break;
    }
    case kStartPressed:
      W(m, kBar).mode() = kHidden;
      W(m, kPressLine).mode() = kHidden;
      // With the cursor at 0, Highlight gives w3, w4 and w9 their looks; none of the states on
      // this path does so.
      Cursor(m) = 0;
      State(m) = kTitleWait;
      break;
    case kBackOut:
      if (SlideOut(g, m, t.back_out(), t.back_out_offsets().Address())) State(m) = kBackGone;
      break;
    case kBackGone:
      // The cursor goes to -1 in the same step, because Highlight would show these widgets again
      // if it stayed at 0 or 1.
      for (const u32 k : {kFirstChoice, kFirstChoice + 1, kTitlePiece}) W(m, k).mode() = kHidden;
      Cursor(m) = kTitle;
      State(m) = kPressStart;
      break;
    case kSecondaryOut:
      if (SlideOut(g, m, t.secondary_out(), t.secondary_out_offsets().Address())) {
        State(m) = kSecondarySlide;
        // Set while ready is still 0, so the list already has a current entry when it comes to
        // rest and input returns.
        Cursor(m) = kFirstSecondaryCursor;
        for (u32 k = kFirstSecondary; k < kFirstSecondary + kSecondaryLooks; ++k) {
          W(m, k).mode() = kShown;
        }
      }
      break;
    case kSecondarySlide:
      if (StaggeredSlide(g, m, t.secondary_slide(), slides.secondary_velocities().Address(),
                         slides.secondary_positions().Address(), 6,
                         {{kFirstSecondary, SecondaryX(g, 0), SecondaryY(g, 0)},
                          {kFirstSecondary + 1, SecondaryX(g, 1), SecondaryY(g, 1)},
                          {kFirstSecondary + 2, SecondaryX(g, 2), SecondaryY(g, 2)},
                          {kFirstSecondary + 3, SecondaryX(g, 3), SecondaryY(g, 3)},
                          {kFirstSecondary + 4, SecondaryX(g, 4), SecondaryY(g, 4)}})) {
        State(m) = kIdle;
        m.base().ready() = 1;
      }
      break;
    case kSecondaryChosen:
      // Stored before the collapse, which ends by setting the cursor to 10. Cursor 102 is stored
      // as 2.
      g[kChosenSecondary] = static_cast<u8>(Cursor(m) - kFirstSecondaryCursor);
      State(m) = kCollapse;
      break;
    case kCollapse:
      Collapse(g, m);
      break;
    default:
      break;
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::MainMenuEnter),
    QV_SYMBOL_ROW(Thiscall, game::MainMenuInput),
    QV_SYMBOL_ROW(Thiscall, game::MainMenuScreen),
};

}  // namespace
}  // namespace qv::game
