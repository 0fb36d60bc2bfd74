#pragma once
// The in-game menu as the window and the frame pacer see it. For now it answers
// only that: the menu never opens and swallows no message; the window's focus is
// recorded, and the game waits while it is in the background with
// window.pause_unfocused on.

#include <cstdint>

#include "base/hooks/swap.h"
#include "base/pad_state.h"
#include "platform/window_system.h"

namespace qv::menu {

// Prepares the menu once the menu library has started.
void Setup();

// The menu's step of each presented frame, with the swap's redraw for the pause loop;
// nothing to draw while it never opens.
void OnFrame(hooks::Redraw redraw);

// The menu's part of the window procedure: true when it consumed the message,
// with the procedure's result in `result`.
bool HandleWindowMessage(platform::Window* window, uint32_t message, uint64_t wparam,
                         int64_t lparam, int64_t* result);

// Records whether the main window is in front.
void OnFocusChange(bool focused);

// The menu's share of a guest pad read; every state passes through for now.
void FilterPad(uint32_t port, input::PadState* pad);

// True while the game has to wait (the menu is open, or the window is in the
// background with window.pause_unfocused on; never during an online game).
bool GameShouldPause();

// Test hook: back to the start (not in front).
void ResetForTest();

}  // namespace qv::menu

namespace qv::app {

// True while the main window is in front, as the menu last recorded it.
bool WindowFocused();

}  // namespace qv::app
