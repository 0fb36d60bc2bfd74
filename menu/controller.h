#pragma once
// The menu's controller input: the pad step that drives the open menu from every connected
// pad, the per-port filter every guest pad read passes through (the Back + Start and
// Back + right stick chords, held-back Back and Start taps, buttons held across an open or
// a close), and the pads' half of the input reset. FilterPad and ResetInput are declared
// in menu.h.

#include <cstdint>

#include "base/pad_state.h"

namespace qv::menu {

// Page flags the tab bar reads: White and Black pressed since the menu opened.
inline constexpr uint8_t kPageNext = 0x01;      // White
inline constexpr uint8_t kPagePrevious = 0x02;  // Black
uint8_t PageFlags();

// Whether any of ports 0 to 3 has a controller, through the pad step's reader.
bool AnyControllerPresent();

// One pass of the pause loop with the menu open: reads the pads, latches the navigation
// keys under Dear ImGui's lock and closes the menu on Start, Back + Start or B.
void PadStep();

// Test hooks: the steady clock (nanoseconds) the filter reads and the pad reader of the
// pad step and the reset (null: the host's), and every filter and pad-step field cleared.
using SteadyClock = int64_t (*)();
void SetSteadyClockForTest(SteadyClock clock);
using PadReader = void (*)(input::PadState* out, uint32_t port);
void SetPadReaderForTest(PadReader reader);
void ResetControllerForTest();

}  // namespace qv::menu
