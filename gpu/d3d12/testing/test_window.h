#pragma once
// A shown window of the Windows window system as the shell's main window, for the swap
// chain; kept apart from the Windows headers, whose names clash with the window system's.

namespace qv::gpu::testing {

// Makes a 320x240 window, shows it and makes it the main window.
void ShowMainWindow();
// Destroys it; no main window afterwards.
void CloseMainWindow();

}  // namespace qv::gpu::testing
