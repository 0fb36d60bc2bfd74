#pragma once
// What the Direct3D swap calls above it on each presented frame. The swap lives below
// the shell, the menu and online co-op, so it reaches them through this table, which the
// shell fills at start-up with its own functions and those of the layers above the swap.
// Every slot has a default that does nothing or answers as idle, so the renderer's tests
// need none of them. Widescreen and the game's aspect are the
// display hooks (base/hooks/display.h).

#include <cstdint>

namespace qv::hooks {

// Shows the last presented picture again, while the menu or the online session holds the
// game.
using Redraw = void (*)();

struct SwapHooks {
  // The first presented frames close the splash and show the main window.
  void (*close_splash)();
  // In a relaunched process until the predecessor was told: this one has the screen.
  bool (*handover_pending)();
  void (*relaunch_handover)();
  // Holds the frame to the frame-rate cap and the fast-forward state.
  void (*pace_frame)();
  // The game must wait (menu open, or paused in the background).
  bool (*game_should_pause)();
  // The in-game menu's and the online session's steps of the frame; either may keep the
  // game thread while it redraws.
  void (*menu_frame)(Redraw redraw);
  void (*online_frame)(Redraw redraw);
  // Keeps the front buffer's picture for a relaunch (display.bin).
  void (*save_display)(uint32_t common, uint32_t format, uint32_t size, const uint8_t* pixels,
                       uint32_t byte_count);
};

// Set once at start-up, before the game's threads start; read on the presenting thread.
void SetSwapHooks(const SwapHooks& hooks);
const SwapHooks& GetSwapHooks();

}  // namespace qv::hooks
