#pragma once
// A shown window of the Windows window system as the shell's main window, for the swap
// chain; kept apart from the Windows headers, whose names clash with the window system's.

namespace qv::gpu::testing {

// Makes a 320x240 window, shows it and makes it the main window.
void ShowMainWindow();
// Destroys it; no main window afterwards.
void CloseMainWindow();
// The main window with a client area of the size, as a window manager would make it.
void ResizeMainWindow(int width, int height);
// Minimised, or shown again.
void MinimizeMainWindow(bool minimized);

}  // namespace qv::gpu::testing
