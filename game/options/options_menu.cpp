/*
 * Runs the options screen as a small state machine whose step, ready flag, chosen row and chosen
 * value live in the screen's FrontEndScreen part. Entering places the pictures and starts a slide
 * in; once it ends, ready becomes 1 and input starts to act on the buttons. Confirming a page row
 * moves that row to its target and then constructs the page, while B slides the rows out and posts
 * a request to the front end. Slide progress is kept in guest globals that are reset as each slide
 * ends. Patch hooks can replace row movement and confirming, and read their values from a guest
 * frame.
 */
#include "game/options/options_menu.h"

#include "game/common/guest_frame.h"
#include "game/common/patch_hooks.h"
#include "game/options/image_data.h"
#include "game/records/pad_slot.h"
#include "game/shell/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr s32 kPictureSlot = 20;
constexpr u32 kAlpha = 3;
constexpr u8 kDimmed = 100;
constexpr u8 kShown = 255;
constexpr u8 kSelectedMode = 16;
// These two steps share the switch in OptionsMenuStep with those of MenuScreen, so their numbers
// must stay distinct from them.
constexpr u8 kSlidingOut = 11;
constexpr u8 kLeave = 12;
constexpr u32 kStepMs = 20;
// From kSlideStart the slide in takes about 22 steps of 20 ms, some 440 ms; the slide out covers 0
// to just past 1 at the same pace.
constexpr f32 kSlideStep = 0.05f;
constexpr f32 kSlideStart = -1.1f;
// Twelve steps reach 0.96 and the thirteenth 1.04, which is held at 1, so the chosen row arrives
// after 13 steps.
constexpr f32 kMoveStep = 0.08f;
constexpr s32 kLastRow = 4;
constexpr s32 kOwnLastRow = 3;  // the game's own menu: four rows
constexpr s32 kChoiceRow = 0;
constexpr s32 kAdjustmentRow = 3;
constexpr s32 kChoices = 3;
constexpr s32 kDefaultChoice = 1;  // as game::InitByteSettings writes it
constexpr u32 kChoiceSetting = 0;  // in the settings bytes (+168 of the saved game)

// The secret codes: white and black held, then the first or second code button.
constexpr u32 kSecretHold = kPadWhite | kPadBlack;
// The place in this list plus one is the code stored: X gives 1 and the left trigger 2.
constexpr u32 kSecretCodeButtons[] = {kPadX, kPadLeftTrigger};

// The input step's locals, as the hooks read them: this at [ebp - 4], the pressed word at
// [ebp - 12], the held word at [ebp - 8].
constexpr u32 kLocalBytes = 8;
// Both offsets count down from ebp and belong to the layout the hooks expect. The two words fill
// the eight bytes of kLocalBytes just below the screen's own word at 4, so the three constants
// must change together.
constexpr u32 kPressedLocal = 12;
constexpr u32 kHeldLocal = 8;

// The byte size to allocate for a page's screen and the constructor to run on it. The constructor
// is held by reference, so it must name an object that outlives the table.
struct Page {
  u32 size;
  const GuestFn<u32(u32, u32), Convention::kThiscall>& construct;
};

// The same address seen as the common front end record, where the step, ready flag, row and value
// are kept.
FrontEndScreen Base(const Env& g, Guest<OptionsMenuScreen> self) {
  return g[Guest<FrontEndScreen>{self.address}];
}

// Each row has two floats, x then y, in eight bytes: the y of row 2 is at 8 * 2 + 4 = 20.
f32 RowPosition(Env& g, u32 row, u32 coordinate) {
  return g.Load<f32>(kOptionsRowPositions + 8 * row + 4 * coordinate);
}
f32 RowTarget(Env& g, u32 row, u32 coordinate) {
  return g.Load<f32>(kOptionsRowTargets + 8 * row + 4 * coordinate);
}
f32 ValueX(Env& g, u32 value) {
  return g.Load<f32>(kOptionsValuePositions + 8 * value);
}

// Position and picture rectangle are chosen apart, so a row can show another row's picture in its
// own place. The x starts kFloatOne to the left of the table's value.
void PlaceRow(Env& g, Guest<OptionsMenuScreen> self, u32 row, u32 rect_row) {
  const u32 rect = kOptionsRowRects + 16 * rect_row;
  g.Call(sym::game::WidgetPlaceSprite, g[self].rows()[row].Address(),
         MenuFloat(g, f64{RowPosition(g, row, 0)} - g[kFloatOne]), RowPosition(g, row, 1),
         g.Load<f32>(rect), g.Load<f32>(rect + 4), g.Load<f32>(rect + 8), g.Load<f32>(rect + 12));
}

// Every row but `except` (none when out of range) at the resting x less the offset, and the
// value pictures at their x less it.
void SlideRows(Env& g, Guest<OptionsMenuScreen> self, f32 offset, s32 except = -1) {
  const OptionsMenuScreen m = g[self];
  for (u32 i = 0; i < OptionsMenuScreen::kRowCount; ++i) {
    // Compared as signed, so the default of -1 matches no row and all of them move.
    if (static_cast<s32>(i) != except)
      m.rows()[i].x() = MenuFloat(g, f64{g[kOptionsRowX]} - offset);
  }
  for (u32 i = 0; i < OptionsMenuScreen::kValues; ++i) {
    m.values()[i].x() = MenuFloat(g, f64{ValueX(g, i)} - offset);
  }
}

void Cue(Env& g, const GuestFn<void(u32), Convention::kThiscall>& cue) {
  g.Call(cue, 0u);
}

// Rebuilds the highlight from the chosen row and value on each input call, ready or not. All
// pictures are first dimmed or unselected, then one is marked if its number is in range; the row
// check allows the fifth row, which the game's own movement does not reach.
void DisplayUpdate(Env& g, Guest<OptionsMenuScreen> self) {
  const OptionsMenuScreen m = g[self];
  const FrontEndScreen s = Base(g, self);
  for (u32 i = 0; i < OptionsMenuScreen::kValues; ++i) m.values()[i].colour()[kAlpha] = kDimmed;
  const s32 value = s.second();
  if (value >= 0 && value < kChoices) m.values()[static_cast<u32>(value)].colour()[kAlpha] = kShown;
  for (u32 i = 0; i < OptionsMenuScreen::kRowCount; ++i) m.rows()[i].mode() = 0;
  const s32 row = s.first();
  if (row >= 0 && row <= kLastRow) m.rows()[static_cast<u32>(row)].mode() = kSelectedMode;
  // The choice is written to the settings on every call, so leaving the menu needs no separate
  // step to store it.
  MenuSettings(g)[kChoiceSetting] = static_cast<u8>(value);
}

// The game's own wrap over its four rows, where the move hook declines.
void OwnMoveRow(Env& g, FrontEndScreen s, u32 pressed) {
  // Up from row 0 goes to row 3, and down from row 3 goes to row 0. With both pressed the two
  // moves cancel out, and both cues play.
  if ((pressed & kPadUp) != 0) {
    s.first() = s.first() <= 0 ? kOwnLastRow : s.first() - 1;
    Cue(g, sym::game::PlaySoundCue0);
  }
  if ((pressed & kPadDown) != 0) {
    s.first() = s.first() >= kOwnLastRow ? 0 : s.first() + 1;
    Cue(g, sym::game::PlaySoundCue0);
  }
}

// The button words are passed as guest addresses and read afresh at each use, because the hooks
// read the same frame locals and this function clears them partway.
void Steps(Env& g, Guest<OptionsMenuScreen> self, Guest<u32> pressed, Guest<u32> held) {
  const FrontEndScreen s = Base(g, self);
  for (u32 code = 0; code < 2; ++code) {
    if (s.first() == kChoiceRow && (g[held] & kSecretHold) == kSecretHold &&
        (g[pressed] & kSecretCodeButtons[code]) != 0) {
      g[kSecretCode] = code + 1;
      // Clearing both words uses up the press: nothing below reacts to it, and the second code
      // fails its hold test. If both code buttons go down together, the first one wins.
      g[pressed] = 0;
      g[held] = 0;
      g.Call(sym::game::PlaySoundCueFlagged);
    }
  }
  if ((g[pressed] & kPadB) != 0) {
    // Closes input, so later calls skip this function while the rows slide out.
    s.ready() = 0;
    s.step() = kSlidingOut;
    g.Call(sym::game::PlaySoundCue2);
  }
  if ((g[pressed] & kPadBack) != 0) Cue(g, sym::game::PlaySoundCue1);
  if (!RunReplacingHook(g, PatchSite::kOptionsMenuMoveRow)) OwnMoveRow(g, s, g[pressed]);
  if (s.first() == kChoiceRow) {
    if ((g[pressed] & kPadLeft) != 0) {
      // The value wraps over its three choices: left from 0 gives 2, and right from 2 gives 0.
      s.second() = s.second() <= 0 ? kChoices - 1 : s.second() - 1;
      Cue(g, sym::game::PlaySoundCue0);
    }
    if ((g[pressed] & kPadRight) != 0) {
      s.second() = s.second() >= kChoices - 1 ? 0 : s.second() + 1;
      Cue(g, sym::game::PlaySoundCue0);
    }
  }
  // A hook that handles the confirm ends the function here, so the game's own step change and cue
  // are skipped.
  if (RunReplacingHook(g, PatchSite::kOptionsMenuConfirm)) return;
  if ((g[pressed] & kPadConfirm) == 0) return;
  const s32 row = s.first();
  // The choice row has no page to open: confirming there plays the cue and changes nothing else.
  if (row >= 1 && row <= kOwnLastRow) {
    s.step() = MenuScreen::kLeaving;
    s.ready() = 0;
  }
  Cue(g, sym::game::PlaySoundCue1);
}

void OpenPage(Env& g, Guest<OptionsMenuScreen> self) {
  static constexpr Page kPages[] = {{2588, sym::game::ConstructOptionsPage5},
                                    {2828, sym::game::ConstructOptionsPage6},
                                    {2512, sym::game::ConstructOptionsPage7}};
  const FrontEndScreen s = Base(g, self);
  const s32 row = s.first();
  if (row >= 1 && row <= kAdjustmentRow) {
    // Rows 1 to 3 map to entries 0 to 2, so the row range tested above must match the length of
    // the table.
    const Page& page = kPages[static_cast<u32>(row) - 1];
    CreateInFrame(g, page.size, sym::game::OptionsMenuNextUnwind.address,
                  Guest<u32>{s.successor().Address()},
                  [&](u32 block) { return g.Call(page.construct, block, 0u); });
  }
  // Without this the next call would come back here and construct the page again.
  s.step() = MenuScreen::kIdle;
}

void Leave(Env& g, Guest<OptionsMenuScreen> self) {
  const FrontEndScreen s = Base(g, self);
  g.Call(sym::game::SetTransitionState, 500, 0);
  // Choices 0, 1 and 2 give 3, 5 and 7 restarts.
  const u32 count = 2 * static_cast<u32>(s.second()) + 3;
  // The saved game's restart count is raised, never lowered.
  auto saved = g[CurrentShell(g)].state().restarts();
  if (saved < count) saved = count;
  g.Call(sym::game::PostFrontEndRequest, kFrontEndController.address, 4u, 2u, 1u, 4u);
  s.step() = MenuScreen::kIdle;
}

void MoveChosenRow(Env& g, Guest<OptionsMenuScreen> self) {
  const FrontEndScreen s = Base(g, self);
  const s32 row = s.first();
  if (row < 0 || row > kLastRow) return;
  const u32 r = static_cast<u32>(row);
  const Drawable chosen = g[self].rows()[r];
  // A fixed share of the whole way from resting place to target, taken from the tables rather than
  // from where the row now is, so the speed stays even. A row going from 0.1 to 0.6 moves 0.04 a
  // step.
  const f32 dx =
      MenuFloat(g, f64{MenuFloat(g, f64{RowTarget(g, r, 0)} - RowPosition(g, r, 0))} * kMoveStep);
  const f32 dy =
      MenuFloat(g, f64{MenuFloat(g, f64{RowTarget(g, r, 1)} - RowPosition(g, r, 1))} * kMoveStep);
  // DisplayUpdate marks the chosen row again on each input call, so the mark has to be taken off
  // on each step of the move.
  chosen.mode() = 0;
  if (MenuTimedStep(g, Guest<FrontEndScreen>{self.address}, kStepMs)) {
    g[kOptionsSelectMove] = MenuFloat(g, f64{g[kOptionsSelectMove]} + kMoveStep);
    chosen.x() = MenuFloat(g, f64{chosen.x()} + dx);
    chosen.y() = MenuFloat(g, f64{chosen.y()} + dy);
    // The last step overshoots, so progress is held at 1 and the row put exactly on its target
    // instead of keeping the summed rounding.
    if (g[kOptionsSelectMove] > g[kFloatOne]) {
      g[kOptionsSelectMove] = 1.0f;
      chosen.x() = RowTarget(g, r, 0);
      chosen.y() = RowTarget(g, r, 1);
    }
    // The other rows and the values slide left by the same progress, while the chosen row keeps
    // the place just set.
    SlideRows(g, self, g[kOptionsSelectMove], row);
  }
  if (g[kOptionsSelectMove] >= g[kFloatOne]) {
    // The progress is a global that outlives this screen, so it must be back at 0 before the next
    // row is chosen.
    g[kOptionsSelectMove] = 0.0f;
    s.step() = MenuScreen::kNext;
  }
}

}  // namespace

void OptionsMenuEnter(Env& g, Guest<OptionsMenuScreen> self) {
  // The hook of step 5 reads the screen at [ebp - 4].
  GuestFrame frame(g, self.address, 0);
  const FrontEndScreen s = Base(g, self);
  const OptionsMenuScreen m = g[self];
  // Read as a signed byte, so a stored 255 becomes -1 and falls to the default choice along with 3
  // and above.
  const s32 stored = static_cast<s8>(u8{MenuSettings(g)[kChoiceSetting]});
  // The choice picks a value picture: one from a save outside 0..2 is not trusted.
  s.second() = stored >= 0 && stored < kChoices ? stored : kDefaultChoice;
  g.Call(sym::game::WidgetSetDefaultFrame, self.address + MenuScreen::kBackground);
  const u32 panel = self.address + MenuScreen::kPanel;
  for (const u32 item : {0u, 1u}) g.Call(sym::game::FrontEndPlaceItems, panel, item, item);
  for (u32 i = 0; i < OptionsMenuScreen::kRowCount; ++i) {
    g.Call(sym::game::WidgetSetValue, m.rows()[i].Address(), kPictureSlot);
  }
  for (u32 i = 0; i < OptionsMenuScreen::kValues; ++i) {
    g.Call(sym::game::WidgetSetValue, m.values()[i].Address(), kPictureSlot);
  }
  // Gives each row its own picture first; the replacement for row 3 below has to come after this,
  // or it would be overwritten.
  for (u32 i = 0; i < OptionsMenuScreen::kRowCount; ++i) PlaceRow(g, self, i, i);
  // The game's own menu shows four rows: the last one's picture in the fourth place.
  if (!RunReplacingHook(g, PatchSite::kForceTrue)) PlaceRow(g, self, kAdjustmentRow, kLastRow);
  for (u32 i = 0; i < OptionsMenuScreen::kValues; ++i) {
    const Drawable value = m.values()[i];
    MenuPlaceSprite(g, value.Address(), MenuFloat(g, f64{ValueX(g, i)} - g[kFloatOne]),
                    g.Load<f32>(kOptionsValuePositions + 8 * i + 4), kOptionsValueRects + 4 * i);
    value.colour()[kAlpha] = kDimmed;
  }
  // The range test at the top keeps this index within the three values.
  m.values()[static_cast<u32>(s32{s.second()})].colour()[kAlpha] = kShown;
  // Input stays closed until the slide in sets ready to 1.
  s.ready() = 0;
  s.step() = MenuScreen::kEntering;
}

void OptionsMenuInput(Env& g, Guest<OptionsMenuScreen> self) {
  GuestFrame frame(g, self.address, kLocalBytes);
  const Guest<u32> pressed{frame.Local(kPressedLocal, 4)};
  const Guest<u32> held{frame.Local(kHeldLocal, 4)};
  const Shell shell = g[CurrentShell(g)];
  // The shell's words are copied into the frame, so clearing them after a secret code changes the
  // copies and leaves the shell's own words as they were.
  g[pressed] = u32{shell.buttons()};
  g[held] = u32{shell.held_buttons()};
  if (Base(g, self).ready() == 1) Steps(g, self, pressed, held);
  // Comes after the steps, so a move made in this call shows at once.
  DisplayUpdate(g, self);
}

void OptionsMenuStep(Env& g, Guest<OptionsMenuScreen> self) {
  const Guest<FrontEndScreen> screen{self.address};
  const FrontEndScreen s = g[screen];
  switch (u8{s.step()}) {
    case MenuScreen::kEntering:
      if (MenuTimedStep(g, screen, kStepMs)) {
        g[kOptionsSlideIn] = MenuFloat(g, f64{g[kOptionsSlideIn]} + kSlideStep);
        // Held at exactly 0, which is what the equality test below relies on to end the slide. A
        // sum that rounds to just under 0 takes one more step.
        if (g[kOptionsSlideIn] > g[kFloatZero]) g[kOptionsSlideIn] = 0.0f;
        SlideRows(g, self, g[kOptionsSlideIn]);
      }
      if (g[kOptionsSlideIn] == g[kFloatZero]) {
        // Set back to the start now, so the next time the menu opens it slides in from the same
        // offset.
        g[kOptionsSlideIn] = kSlideStart;
        s.ready() = 1;
        s.step() = MenuScreen::kIdle;
      }
      break;
    case MenuScreen::kLeaving:
      MoveChosenRow(g, self);
      break;
    case MenuScreen::kNext:
      OpenPage(g, self);
      break;
    case kSlidingOut:
      if (MenuTimedStep(g, screen, kStepMs)) {
        g[kOptionsSlideOut] = MenuFloat(g, f64{g[kOptionsSlideOut]} + kSlideStep);
        SlideRows(g, self, g[kOptionsSlideOut]);
      }
      // Tested outside the timed step, but the value moves only within it; the reset to 0 readies
      // the next slide out.
      if (g[kOptionsSlideOut] > g[kFloatOne]) {
        g[kOptionsSlideOut] = 0.0f;
        s.step() = kLeave;
      }
      break;
    case kLeave:
      Leave(g, self);
      break;
    default:
      break;
  }
}

void OptionsMenuDraw(Env& g, Guest<OptionsMenuScreen> self) {
  // Returns before the guest frame is set up, so a screen in state 0 draws nothing and runs no
  // hook.
  if (Base(g, self).state() == 0) return;
  // The draw hook reads the screen at [ebp - 4].
  GuestFrame frame(g, self.address, 0);
  const OptionsMenuScreen m = g[self];
  g.Call(sym::game::FrontEndDrawScreen, self.address + MenuScreen::kBackground);
  // Draws the four rows the game itself has, 0 to 3.
  for (u32 i = 0; i <= kAdjustmentRow; ++i) g.Call(sym::game::WidgetDraw, m.rows()[i].Address());
  // The hook draws the fifth row; the menu goes on whatever it gives.
  static_cast<void>(RunReplacingHook(g, PatchSite::kCallGuestMember));
  for (u32 i = 0; i < OptionsMenuScreen::kValues; ++i) {
    g.Call(sym::game::WidgetDraw, m.values()[i].Address());
  }
  g.Call(sym::game::FrontEndDrawPanels, self.address + MenuScreen::kPanel);
}

namespace {

// Ties each function to its symbol with its calling convention. The screen functions take the
// screen as this, hence Thiscall, so a changed signature has to be matched here.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::OptionsMenuEnter),
    QV_SYMBOL_ROW(Thiscall, game::OptionsMenuInput),
    QV_SYMBOL_ROW(Thiscall, game::OptionsMenuStep),
    QV_SYMBOL_ROW(Thiscall, game::OptionsMenuDraw),
    QV_SYMBOL_ROW(Forward, game::OptionsMenuGetState),
    QV_SYMBOL_ROW(Forward, game::OptionsMenuResetState),
    QV_SYMBOL_ROW(Cdecl, game::OptionsMenuNextUnwind),
};

}  // namespace
}  // namespace qv::game
