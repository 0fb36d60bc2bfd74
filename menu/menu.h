#pragma once
// The in-game menu's state as the rest of the program sees it: whether it is open, whether
// the game thread waits in the pause loop, whether the sound must be silent and whether
// the main window is in front; opening and closing it from the keyboard, and the menu's
// part of the main window procedure. Every state is a single atomic byte, read without a
// lock by the window thread, the game thread, the present path, the sound thread and the
// guest threads that read pads.

#include <cstdint>

#include "base/hooks/swap.h"
#include "base/pad_state.h"
#include "platform/window_system.h"

namespace qv::menu {

// Prepares the menu once the menu library has started (look.cpp).
void Setup();

bool IsOpen();
// The start switch's open: the open byte alone, with no line and no input reset.
void OpenAtStart();
// Does nothing when the menu is already open; from any thread.
void Open();
// Does nothing when the menu is closed; saves the settings when a row changed one.
void Close();

// A menu row changed a setting: the next close saves.
void MarkSettingsChanged();
// Whether a row changed a setting since the last save, clearing the byte.
bool TakeSettingsChanged();
// The descriptor's save hook, else settings::Save; no line and no level re-applied.
void WriteSettings();
// True once after each open: the pad step takes the pads' state as its baseline.
bool TakeJustOpened();

// The input the menu has seen so far is dropped, so that keys and pad buttons held across
// an open or a close do nothing (controller.cpp).
void ResetInput();

// True while the game has to wait: the menu is open, or the window is in the background
// with window.pause_unfocused on and no online game plays.
bool GameShouldPause();
// True while the game thread is inside the pause loop.
bool GameWaiting();
// True while the game's sound must be silent.
bool SoundMuted();

// Records whether the main window is in front (WM_ACTIVATE).
void OnFocusChange(bool in_front);

// The pause loop, on the game thread after a present: holds the game while it must wait,
// calling `redraw` to show the last picture again.
void OnFrame(hooks::Redraw redraw);

// The menu's part of the window procedure: true when it consumed the message,
// with the procedure's result in `result`.
bool HandleWindowMessage(platform::Window* window, uint32_t message, uint64_t wparam,
                         int64_t lparam, int64_t* result);

// The menu's share of a guest pad read (controller.cpp): an idle pad while the menu is
// open, the pad chords, and Back and Start held back while they may start one.
void FilterPad(uint32_t port, input::PadState* pad);

// Test hooks: every state back to its start (closed, in front, just opened, both pause
// line budgets full, the controller input's fields clear), and the sleep of the pause loop (null:
// the host's).
void ResetForTest();
using SleepFunction = void (*)(uint32_t milliseconds);
void SetSleepForTest(SleepFunction sleep);

}  // namespace qv::menu

namespace qv::app {

// True while the main window is in front, as the menu last recorded it.
bool WindowFocused();

}  // namespace qv::app
