#pragma once
// The main window: its procedure (the menu library, the menu, the game's hook,
// then focus, hot keys and the two private messages), the hot-key switches the
// renderers read, and the recursive mutex that guards the menu library.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/hooks/imgui_mutex.h"
#include "base/main_window.h"
#include "platform/window_system.h"

namespace qv::app {

// Posted on activation to put the fullscreen mode back.
constexpr uint32_t kReapplyDisplayMessage = 0x8001;
// Sent to show the main window; wParam 1 applies the display mode first.
constexpr uint32_t kShowWindowMessage = 0x8002;

// The hidden 1280 x 720 popup with the game's title and WindowProc.
platform::Window* CreateMainWindow();

// Starts the menu library: its context, no settings file, keyboard and gamepad
// navigation, its back end on the main window.
void StartImGui();

// From any thread: sends the show message and waits until the window thread has
// handled it, or until the message loop has ended.
void RequestShowWindow(bool reapply);

int64_t WindowProc(platform::Window* window, uint32_t message, uint64_t wparam, int64_t lparam);

// The hot-key switches.
std::atomic<bool>& SnapshotPictureRequest();
std::atomic<bool>& ScreenshotRequest();
// The texture-pack comparison pair; no key raises it.
std::atomic<bool>& ComparisonRequest();
std::atomic<bool>& TexturePacksOff();
std::atomic<int32_t>& ColourLook();
std::atomic<bool>& SharpeningOff();

// Test hook: no main window, no pending re-apply, switches at their start values.
void ResetWindowForTest();

}  // namespace qv::app
