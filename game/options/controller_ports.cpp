/*
 * Keeps one slot per controller port in guest memory and turns raw pad reports into the game's
 * button words. OpenPads fills the slots at start, ReadPads then applies plug and unplug reports
 * before it reads each pad, and the queries only return what the last poll stored. A pressed bit
 * therefore lasts until the next ReadPads, so a second poll in the same frame would lose it. The
 * open flag decides whether the queries answer at all, while a non-zero handle decides whether a
 * port is read.
 */
#include "game/options/controller_ports.h"

#include <array>

#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/machines/image_data.h"
#include "game/options/image_data.h"
#include "game/records/pad_slot.h"
#include "game/shell/pads.h"
#include "input/xapi.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u16 kDigitalDpad = 0x000F;
constexpr u16 kDigitalStart = 0x0010;
constexpr u16 kDigitalBack = 0x0020;
// The comparison in HeldWord is strict: an analog byte of 60 is not a press, 61 is.
constexpr u8 kAnalogThreshold = 60;
constexpr u32 kCapabilitiesSize = 24;
// The game bit of each analog byte, in the console's order A, B, X, Y, black, white, left
// trigger, right trigger.
constexpr std::array<u32, PadInputState::kAnalogButtons> kAnalogBits{
    kPadA, kPadB, kPadX, kPadY, kPadBlack, kPadWhite, kPadLeftTrigger, kPadRightTrigger};

// Does no range check, so a port from outside must be compared with PadSlot::kPorts before it gets
// here.
PadSlot Slot(const Env& g, u32 port) {
  return g[Guest<PadSlot>{kPadTable + PadSlot::kSize * port}];
}

// Only zeroes the words and closes nothing. ClosePads therefore has to use the handles before it
// calls this.
void ClearSlots(const Env& g) {
  for (u32 port = 0; port < PadSlot::kPorts; ++port) {
    const PadSlot s = Slot(g, port);
    s.open() = 0;
    s.pressed() = 0;
    s.held() = 0;
    s.handle() = 0;
  }
}

// A result of 0 means the open was refused; the callers test for it before they mark a port open.
u32 OpenPort(Env& g, u32 port) {
  return g.Call(sym::game::SdkXInputOpen, kGamepadDeviceType, port, 0u, 0u);
}

// n = (c + axis) / s, in the x87's precision.
f64 StickStep(Env& g, s16 axis) {
  // The sum and the quotient are each rounded to the guest's current precision. Rounding only once
  // at the end could move a value across a threshold.
  const f64 sum = cpu::ApplyPrecision(g.ctx, f64{g[kNavStickOffset]} + static_cast<f64>(axis));
  return cpu::ApplyPrecision(g.ctx, sum / f64{g[kNavStickDivisor]});
}

u32 HeldWord(Env& g, PadInputState state) {
  const u16 digital = state.buttons();
  // The four d-pad bits have the same places in the game's word, so they are copied as they are.
  // START, BACK and the analog buttons need mapping: 0x0010 becomes kPadStart, for example.
  u32 word = digital & kDigitalDpad;
  if (g[kStickNavigation] != 0) {
    // The upper threshold is the same global that StickStep adds to the axis, so changing it moves
    // both the scaled value and the limit. Stick bits are added to the d-pad bits and never
    // replace them.
    const f64 high = g[kNavStickOffset];
    const f64 low = g[kNavStickLow];
    const f64 y = StickStep(g, state.axes()[1]);
    if (y > high) word |= kPadUp;
    if (y < low) word |= kPadDown;
    const f64 x = StickStep(g, state.axes()[0]);
    if (x < low) word |= kPadLeft;
    if (x > high) word |= kPadRight;
  }
  if ((digital & kDigitalStart) != 0) word |= kPadStart;
  if ((digital & kDigitalBack) != 0) word |= kPadBack;
  for (u32 i = 0; i < PadInputState::kAnalogButtons; ++i) {
    if (state.analog()[i] > kAnalogThreshold) word |= kAnalogBits[i];
  }
  return word;
}

}  // namespace

u32 OpenPads(Env& g) {
  g.Call(sym::game::SdkXInitDevices, 0u, 0u);
  const u32 mask = g.Call(sym::game::SdkXGetDevices, kGamepadDeviceType);
  // Old button words go as well, so the first poll reports a button already held as pressed.
  ClearSlots(g);
  GuestFrame frame(g, 0, kCapabilitiesSize);
  const u32 capabilities = frame.Local(4 + kCapabilitiesSize, kCapabilitiesSize);
  for (u32 port = 0; port < PadSlot::kPorts; ++port) {
    // Bit n of the mask stands for port n: a mask of 0b1010 opens ports 1 and 3 and leaves the
    // others cleared.
    if ((mask & (1u << port)) == 0) continue;
    const PadSlot s = Slot(g, port);
    s.handle() = OpenPort(g, port);
    if (s.handle() != 0) {
      g.Call(sym::game::SdkXInputGetCapabilities, u32{s.handle()}, capabilities);
      s.open() = 1;
    } else {
      s.open() = 0;
    }
  }
  // The result is 1 even if no pad is present or an open was refused; PadConnected tells the ports
  // apart.
  return 1;
}

u32 FrontEndAfterInit(Env& g) {
  return OpenPads(g);
}

u32 ClosePads(Env& g) {
  for (u32 port = 0; port < PadSlot::kPorts; ++port) {
    const u32 handle = Slot(g, port).handle();
    if (handle != 0) xapi::hle_XInputClose(g, handle);
  }
  ClearSlots(g);
  return 1;
}

void ReadPads(Env& g) {
  constexpr u32 kStateBytes = PadInputState::kSize + 2;
  GuestFrame frame(g, 0, 8 + kStateBytes);
  const u32 insertions = frame.Local(8, 4);
  const u32 removals = frame.Local(12, 4);
  const PadInputState state = g[Guest<PadInputState>{frame.Local(12 + kStateBytes, kStateBytes)}];
  // A report that fails leaves no change to act on.
  g.Store<u32>(insertions, 0);
  g.Store<u32>(removals, 0);
  g.Call(sym::game::SdkXGetDeviceChanges, kGamepadDeviceType, insertions, removals);
  const u32 inserted = g.Load<u32>(insertions);
  const u32 removed = g.Load<u32>(removals);
  for (u32 port = 0; port < PadSlot::kPorts; ++port) {
    const PadSlot s = Slot(g, port);
    const u32 bit = 1u << port;
    // Removal comes before insertion. If a pad was pulled and plugged in between two polls, both
    // bits are set, and the other order would close the handle just opened.
    if ((removed & bit) != 0) {
      xapi::hle_XInputClose(g, s.handle());
      s.handle() = 0;
      s.open() = 0;
    }
    if ((inserted & bit) != 0) {
      s.handle() = OpenPort(g, port);
      if (s.handle() != 0) s.open() = 1;
      // A button held while the pad was away is a new press once it is back.
      s.held() = 0;
      s.pressed() = 0;
    }
  }
  for (u32 port = 0; port < PadSlot::kPorts; ++port) {
    const PadSlot s = Slot(g, port);
    // A pulled pad keeps its last button words here. They stay out of sight because its open flag
    // is 0, and a later insertion clears them.
    if (s.handle() == 0) continue;
    // A failed read counts as no buttons held.
    const u32 held = g.Call(sym::game::SdkXInputGetState, u32{s.handle()}, state.Address()) == 0
                         ? HeldWord(g, state)
                         : 0;
    // Must run before held is overwritten, since it needs the previous poll's word. With 0x1000
    // held before and 0x1001 now, pressed is 0x0001.
    s.pressed() = held & ~u32{s.held()};
    s.held() = held;
  }
}

u32 PadHeld(Env& g, u8 port) {
  // The range test comes first so that Slot is not evaluated for a port outside the table. The
  // open test hides words left over from a pulled pad.
  if (port >= PadSlot::kPorts || Slot(g, port).open() == 0) return 0;
  return Slot(g, port).held();
}

u32 PadPressed(Env& g, u8 port) {
  if (port >= PadSlot::kPorts || Slot(g, port).open() == 0) return 0;
  return Slot(g, port).pressed();
}

u32 PadConnected(Env& g, u8 port) {
  if (port >= PadSlot::kPorts) return 0;
  return Slot(g, port).open();
}

void SetStickNavigation(Env& g, u32 value) {
  // Takes effect at the next ReadPads; the words already stored keep their stick bits.
  g[kStickNavigation] = static_cast<s32>(value);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::OpenPads),     QV_SYMBOL_ROW(Cdecl, game::FrontEndAfterInit),
    QV_SYMBOL_ROW(Cdecl, game::ClosePads),    QV_SYMBOL_ROW(Cdecl, game::ReadPads),
    QV_SYMBOL_ROW(Cdecl, game::PadHeld),      QV_SYMBOL_ROW(Cdecl, game::PadPressed),
    QV_SYMBOL_ROW(Cdecl, game::PadConnected), QV_SYMBOL_ROW(Cdecl, game::SetStickNavigation),
};

}  // namespace
}  // namespace qv::game
