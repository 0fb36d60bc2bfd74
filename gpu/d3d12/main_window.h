#pragma once
// The shell's main window as the swap chain needs it, read without the window system's
// names meeting the Windows headers'.

#include <cstdint>

namespace qv::gpu {

// The window's HWND (null without one) and its client size (0 x 0 without one).
void* MainWindowHandle(int32_t* client_width, int32_t* client_height);
// Whether the main window is minimised; true without one.
bool MainWindowMinimized();

}  // namespace qv::gpu
