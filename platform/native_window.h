#pragma once
// The host window behind a platform window, for a swap chain (Windows build: the HWND).

#include "platform/window_system.h"

namespace qv::platform {

// Null for no window or one the Windows window system did not make.
void* NativeWindowHandle(Window* window);

}  // namespace qv::platform
