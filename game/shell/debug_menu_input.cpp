// The debug menu's controller, key and mouse input, and the auto-repeat of held input.

#include <algorithm>
#include <cmath>

#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/shell/debug_menu.h"
#include "game/shell/pads.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

// Turns pad, key and mouse events into steps through the debug menu, changes to the current entry
// and scrolling of the text page. The mode word chooses the behaviour: 1 is the entries page, 2
// the text page. An event is a code and the guest address of a record; for pad buttons and keys
// its second word holds the value. In these two modes the pad and key handlers act and then pass
// the event to DebugMenuRecordInput, which starts, refreshes or ends a hold. DebugMenuRepeat, run
// from DebugMenuFrame, replays the held word as a pad press once its delays have passed.
constexpr u32 kHandled = 1;
// Both answers are non-zero, so a result has to be compared with kHandled; as a truth value,
// either one would read as handled.
constexpr u32 kNotHandled = 2;
// Event codes.
constexpr u32 kPressDown = 5;
constexpr u32 kPressUp = 6;
constexpr u32 kMotion = 7;
constexpr u32 kWheel = 8;
constexpr u32 kKeyDown = 19;
constexpr u32 kKeyUp = 20;
constexpr u32 kQuit = 21;
constexpr u32 kPadPressed = 22;
constexpr u32 kPadReleased = 23;
constexpr u32 kPadStick = 24;
// Pad buttons, of the shell's pad layer that posts the events.
constexpr u32 kButtonLeft = kPollLeft;
constexpr u32 kButtonRight = kPollRight;
constexpr u32 kButtonUp = kPollUp;
constexpr u32 kButtonDown = kPollDown;
constexpr u32 kButtonMode = kPollBack;
constexpr u32 kButtonsNoRepeat = kPollX | kPollY;
constexpr u32 kButtonPageUp = kPollLeftTrigger;
constexpr u32 kButtonPageDown = kPollRightTrigger;
// Keys.
constexpr u32 kKeySpace = 32;
constexpr u32 kKeyQuit = 128;
constexpr u32 kKeyPageUp = 145;
constexpr u32 kKeyPageDown = 146;
constexpr u32 kKeyUpArrow = 147;
constexpr u32 kKeyDownArrow = 148;
constexpr u32 kKeyLeftArrow = 149;
constexpr u32 kKeyRightArrow = 150;
constexpr u32 kKeyRelease = 171;
constexpr u32 kKeyNoRepeatFirst = 172;
constexpr u32 kKeyNoRepeatLast = 175;
// The repeat's delays in ms: the first, between repeats, and the longest pause.
constexpr u32 kRepeatDelay = 700;
constexpr u32 kRepeatEvery = 50;
// Has to exceed kRepeatDelay: a press sets the hold start and the last input together, so 700 ms
// have already passed since the last input when the first repeat is due.
constexpr u32 kRepeatTimeout = 1000;
constexpr s32 kWheelLines = 2;

s32 Mode(const Env& g) {
  return g.Load<s32>(kDebugMenuMode);
}
u32 Word(const Env& g, u32 data) {
  return g.Load<u32>(data + 4);
}
DebugMenuEntry Current(const Env& g) {
  return g[Guest<DebugMenuEntry>{g.Load<u32>(kDebugMenuCurrent)}];
}
// The -1 for no current entry lets callers compare kinds without reading through a null address.
s32 CurrentKind(const Env& g) {
  return g.Load<u32>(kDebugMenuCurrent) != 0 ? static_cast<s32>(Current(g).kind()) : -1;
}
void ScrollText(const Env& g, s32 by) {
  const s32 first = g.Load<s32>(kDebugMenuFirstLine) + by;
  g.Store<s32>(kDebugMenuFirstLine, by < 0 ? std::max(first, 0) : first);
}
s32 PageRows(const Env& g) {
  return g.Load<s32>(kDebugMenuPageRows);
}
// The first word of a hold is kept: another press before the hold ends refreshes the last-input
// time, but neither the start nor the word to replay.
void Hold(Env& g, u32 word) {
  const u32 now = g.Call(sym::game::GetTimeMs);
  if (g.Load<u32>(kDebugMenuHeld) == 0) {
    g.Store<u32>(kDebugMenuHoldStart, now);
    g.Store<u32>(kDebugMenuHeld, word);
  }
  g.Store<u32>(kDebugMenuLastInput, now);
}
// The larger in magnitude of two motions, the first on a tie.
f32 Larger(f32 a, f32 b) {
  return std::fabs(b) > std::fabs(a) ? b : a;
}

}  // namespace

u32 DebugMenuPadEvent(Env& g, u32 code, u32 data) {
  // Tested ahead of the mode switch so that the button also works in mode 0, where the other pad
  // events are declined.
  if (code == kPadReleased && (Word(g, data) & kButtonMode) != 0) {
    DebugMenuCycleMode(g);
    return kHandled;
  }
  switch (Mode(g)) {
    case 2:
      if (code == kPadPressed) {
        const u32 buttons = Word(g, data);
        // The four tests are independent, so buttons pressed together add up, each starting from
        // the line the one before stored.
        if ((buttons & kButtonDown) != 0) ScrollText(g, 1);
        if ((buttons & kButtonUp) != 0) ScrollText(g, -1);
        if ((buttons & kButtonPageDown) != 0) ScrollText(g, PageRows(g));
        if ((buttons & kButtonPageUp) != 0) ScrollText(g, -PageRows(g));
      }
      DebugMenuRecordInput(g, code, data);
      return kHandled;
    case 1: {
      u32 answer = kNotHandled;
      if (code == kPadStick) {
        answer = DebugMenuStick(g, data);
      } else if (code == kPadReleased) {
        answer = DebugMenuPadRelease(g, code, data);
      } else if (code == kPadPressed) {
        answer = DebugMenuPadButtons(g, code, data);
      }
      // Runs whatever the answer was, so an unhandled release or a stick event still ends the
      // hold.
      DebugMenuRecordInput(g, code, data);
      return answer;
    }
    default:
      return kNotHandled;
  }
}

// Acts on one direction per event: up or down goes before left or right, up before down and left
// before right. Left and right together therefore adjust by -1.
u32 DebugMenuPadButtons(Env& g, u32, u32 data) {
  const u32 buttons = Word(g, data);
  if ((buttons & (kButtonUp | kButtonDown)) != 0) {
    g.Store<u32>(kDebugMenuStepStart, g.Load<u32>(kDebugMenuCurrent));
    if ((buttons & kButtonUp) != 0) {
      DebugMenuPrevious(g);
    } else {
      DebugMenuNext(g);
    }
  } else if ((buttons & kButtonLeft) != 0) {
    DebugMenuAdjust(g, -1);
  } else if ((buttons & kButtonRight) != 0) {
    DebugMenuAdjust(g, 1);
  } else {
    return kNotHandled;
  }
  return kHandled;
}

u32 DebugMenuPadRelease(Env& g, u32, u32 data) {
  return (Word(g, data) & kButtonMode) != 0 ? kHandled : kNotHandled;
}

u32 DebugMenuStick(Env& g, u32 record) {
  if (CurrentKind(g) != kDebugMenuFloat) return kNotHandled;
  // The record holds x, then y. Squaring with the sign kept makes small deflections fine and large
  // ones quick: x = -0.5 and y = 0.2 give m = 0.5 and, with a factor of 0.5, v = 0.125, which
  // moves a range of 10 by 1.25.
  const f32 m = Larger(-g.Load<f32>(record), g.Load<f32>(record + 4));
  const f64 v = cpu::ApplyPrecision(
      g.ctx, cpu::ApplyPrecision(g.ctx, f64{m} * std::fabs(m)) * g[kFrameReadTolerance]);
  if (std::fabs(v) > g[kFloatZero]) DebugMenuAdjustByRange(g, static_cast<f32>(v));
  return kHandled;
}

u32 DebugMenuKeyEvent(Env& g, u32 code, u32 data) {
  // Hotkeys come first, so they work in mode 0 too and win over space and the arrows. A match
  // returns before DebugMenuRecordInput, so it neither starts nor ends a hold.
  if (DebugMenuHotkey(g, code, data) == kHandled) return kHandled;
  if (code == kKeyDown && Word(g, data) == kKeySpace) {
    DebugMenuCycleMode(g);
    return kHandled;
  }
  switch (Mode(g)) {
    case 2:
      if (code == kKeyDown) {
        switch (Word(g, data)) {
          case kKeyQuit:
            g.Call(sym::game::DispatchEvent, kQuit, 0u);
            break;
          case kKeyPageUp:
            ScrollText(g, 2 - PageRows(g));
            break;
          case kKeyPageDown:
            g.Store<s32>(kDebugMenuFirstLine, g.Load<s32>(kDebugMenuFirstLine) + PageRows(g) - 2);
            break;
          case kKeyUpArrow:
            ScrollText(g, -1);
            break;
          case kKeyDownArrow:
            ScrollText(g, 1);
            break;
          default:
            break;
        }
      }
      DebugMenuRecordInput(g, code, data);
      return kHandled;
    case 1: {
      u32 answer = kNotHandled;
      if (code == kKeyUp) {
        answer = DebugMenuKeyUp(g, code, data);
      } else if (code == kKeyDown) {
        answer = DebugMenuKeyDown(g, code, data);
      }
      DebugMenuRecordInput(g, code, data);
      return answer;
    }
    default:
      return kNotHandled;
  }
}

u32 DebugMenuKeyDown(Env& g, u32, u32 data) {
  switch (Word(g, data)) {
    case kKeyUpArrow:
      DebugMenuPrevious(g);
      return kHandled;
    case kKeyDownArrow:
      DebugMenuNext(g);
      return kHandled;
    case kKeyLeftArrow:
      DebugMenuAdjust(g, -1);
      return kHandled;
    case kKeyRightArrow:
      DebugMenuAdjust(g, 1);
      return kHandled;
    default:
      return kNotHandled;
  }
}

u32 DebugMenuKeyUp(Env& g, u32, u32 data) {
  const u32 key = Word(g, data);
  if (CurrentKind(g) != kDebugMenuMomentary ||
      (key != kKeyLeftArrow && key != kKeyRightArrow && key != kKeyRelease)) {
    return kNotHandled;
  }
  const u32 current = g.Load<u32>(kDebugMenuCurrent);
  // The callback runs while the variable still holds its old value; clearing the variable first
  // would hide that from it. The callback's result is not used.
  if (Current(g).callback() != 0) DebugMenuCallback(g, current, 0);
  g.Store<s32>(Current(g).variable(), 0);
  return kHandled;
}

// Walks from the head towards older entries and takes the first one with this key whose callback
// accepts the argument 1. An entry that refuses is passed over and the search goes on.
u32 DebugMenuHotkey(Env& g, u32 code, u32 data) {
  s32 key = static_cast<s32>(Word(g, data));
  // Letters fold to capitals, 'x' (120) to 'X' (88), so an entry's letter hotkey is found only if
  // it is stored as a capital.
  if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
  u32 match = 0;
  for (u32 at = g.Load<u32>(kDebugMenuHead); at != 0;) {
    const DebugMenuEntry e = g[Guest<DebugMenuEntry>{at}];
    // A hotkey of 0 is an entry without one.
    if (e.hotkey() != 0 && e.hotkey() == key && DebugMenuCallback(g, at, 1) != 0) {
      match = at;
      break;
    }
    at = e.older();
  }
  if (match == 0) return kNotHandled;
  const u32 previous = g.Load<u32>(kDebugMenuCurrent);
  // DebugMenuAdjust works on the current entry, so the match takes that place for the call. The
  // previous entry is put back below; a return added in between would leave the selection moved.
  g.Store<u32>(kDebugMenuCurrent, match);
  const DebugMenuEntry e = g[Guest<DebugMenuEntry>{match}];
  if (static_cast<s32>(e.kind()) == kDebugMenuMomentary) {
    // A release clears the variable whatever the callback answers, while a press sets it to 1 only
    // if the callback returns non-zero.
    if (code == kKeyUp) {
      DebugMenuCallback(g, match, 0);
      g.Store<s32>(e.variable(), 0);
    } else if (code == kKeyDown && DebugMenuCallback(g, match, 0) != 0) {
      g.Store<s32>(e.variable(), 1);
    }
  } else if (code == kKeyDown) {
    DebugMenuAdjust(g, 1);
  }
  g.Store<u32>(kDebugMenuCurrent, previous);
  return kHandled;
}

u32 DebugMenuMouse(Env& g, u32 code, u32 data) {
  switch (Mode(g)) {
    case 2:
      if (code == kWheel) ScrollText(g, g.Load<u32>(data) == 0 ? kWheelLines : -kWheelLines);
      return kHandled;
    case 1: {
      if (code == kWheel) {
        if (g.Load<u32>(data) != 0) {
          DebugMenuPrevious(g);
        } else {
          DebugMenuNext(g);
        }
        return kHandled;
      }
      // Without a current entry CurrentKind is -1, which as an unsigned number exceeds
      // kDebugMenuAction, so the null test has to come first.
      const bool draggable = g.Load<u32>(kDebugMenuCurrent) != 0 &&
                             (CurrentKind(g) == kDebugMenuFloat ||
                              static_cast<u32>(CurrentKind(g)) > kDebugMenuAction);
      if (!draggable) {
        // Ends a drag left over from another entry, for instance after the wheel moved the
        // selection from a float to a switch.
        g.Store<u32>(kDebugMenuDragging, 0);
        return kNotHandled;
      }
      if (code == kPressDown || code == kPressUp) {
        g.Store<u32>(kDebugMenuDragging, code == kPressDown ? 1 : 0);
        return kHandled;
      }
      if (code != kMotion || g.Load<u32>(kDebugMenuDragging) == 0) return kNotHandled;
      // The larger motion wins, with the vertical one negated: 0.5 across and 2 down the second
      // axis give -2, which a scale of 0.1 on a range of 10 turns into a change of -2.
      const f32 m = Larger(g.Load<f32>(data + 8), -g.Load<f32>(data + 12));
      if (m != g[kFloatZero]) {
        DebugMenuAdjustByRange(
            g, static_cast<f32>(cpu::ApplyPrecision(g.ctx, f64{m} * g[kDebugMenuDragScale])));
      }
      return kHandled;
    }
    default:
      return kNotHandled;
  }
}

// Returns 0 for a button or key that must not repeat, leaving an earlier hold as it was, and 1
// otherwise. Codes other than a pad press or a key down end the hold.
u32 DebugMenuRecordInput(Env& g, u32 code, u32 data) {
  if (code == kPadPressed) {
    const u32 buttons = Word(g, data);
    if ((buttons & kButtonsNoRepeat) != 0) return 0;
    Hold(g, buttons);
  } else if (code == kKeyDown) {
    const u32 key = Word(g, data);
    if (key >= kKeyNoRepeatFirst && key <= kKeyNoRepeatLast) return 0;
    Hold(g, key);
  } else {
    g.Store<u32>(kDebugMenuHeld, 0);
  }
  return 1;
}

u32 DebugMenuRepeat(Env& g) {
  const u32 held = g.Load<u32>(kDebugMenuHeld);
  if (held == 0) return 0;
  const u32 now = g.Call(sym::game::GetTimeMs);
  // Unsigned differences survive a wrap of the clock: a last input at 0xFFFFFF00 and a time of
  // 0x2E8 give 1000.
  const u32 since_input = now - g.Load<u32>(kDebugMenuLastInput);
  if (now - g.Load<u32>(kDebugMenuHoldStart) < kRepeatDelay || since_input < kRepeatEvery ||
      since_input > kRepeatTimeout) {
    return 0;
  }
  GuestFrame frame(g, 0, 8);
  // The handlers take a record by guest address, so it is built on the guest stack, with the held
  // word at offset 4, where Word reads it.
  const u32 record = frame.Local(12, 8);
  g.Store<u32>(record, 0);
  g.Store<u32>(record + 4, held);
  // In modes 1 and 2 this call ends in DebugMenuRecordInput, which renews the last-input time and
  // so spaces the repeats: polled every 10 ms, a press at 0 repeats at 700, 750 and 800.
  DebugMenuPadEvent(g, kPadPressed, record);
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuPadEvent),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuPadButtons),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuPadRelease),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuStick),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuKeyEvent),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuKeyDown),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuKeyUp),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuHotkey),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuMouse),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuRecordInput),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuRepeat),
};

}  // namespace
}  // namespace qv::game
