/*
 * Puts a handler into event sink 2 and works out the answer for each event that reaches it. The
 * debug menu sees an event first, and its answer of 1 is passed straight back. After any other
 * answer, codes 22 to 26 are sorted by a jump table and all other codes are answered 2.
 */
#include "game/shell/debug_menu_sink.h"

#include "game/common/guest_calls.h"
#include "game/common/image_data.h"
#include "game/shell/pads.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

constexpr u32 kSink = 2;
constexpr u32 kFirstCode = 22;
constexpr u32 kLastCode = 26;
constexpr u32 kHandled = 1;
constexpr u32 kNotHandled = 2;
constexpr u32 kMenuButtons = kPollAnyButton & ~(kPollStart | kPollBack);
constexpr u32 kButtonWord = 4;

// In the order of Case, because the position of the matching label is used as the case number.
constexpr u32 kLabels[] = {kDebugMenuSinkButtons, kDebugMenuSinkStick, kDebugMenuSinkOtherA,
                           kDebugMenuSinkOtherB};
enum Case : u32 { kButtons, kStick, kOtherA, kOtherB, kNone };

}  // namespace

u32 DebugMenuInstallSinkHandler(Env& g) {
  g.Call(sym::game::InstallEventHandler, kSink, sym::game::DebugMenuSinkHandler.address);
  return 1;
}

u32 DebugMenuSinkHandler(Env& g, u32 code, u32 data) {
  // Only an exact 1 ends here; a menu answer of 0 or 2 goes on to the table.
  if (g.Call(sym::game::DebugMenuPadEvent, code, data) == kHandled) return kHandled;
  // Must come before the subtraction below: code 21 less 22 would wrap to a huge unsigned table
  // index.
  if (code < kFirstCode || code > kLastCode) return kNotHandled;
  // A word that is none of the routine's labels is its case without an entry: 2.
  switch (JumpTableCase(g, kDebugMenuSinkCases, code - kFirstCode, kLabels, kNone)) {
    case kButtons:
      // Start and back are masked out, so a press of those two alone is answered 2.
      return (g.Load<u32>(data + kButtonWord) & kMenuButtons) != 0 ? kHandled : kNotHandled;
    case kStick:
      return kHandled;
    default:
      return kNotHandled;
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuInstallSinkHandler),
    QV_SYMBOL_ROW(Cdecl, game::DebugMenuSinkHandler),
};

}  // namespace
}  // namespace qv::game
