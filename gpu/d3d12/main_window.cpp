/*
 * Asks the shell for its main window and the window system for its state, and treats a missing
 * window as an ordinary case. The client size is set on every path, to 0 x 0 when it cannot be
 * read.
 */
#include "gpu/d3d12/main_window.h"

#include "base/main_window.h"
#include "platform/native_window.h"
#include "platform/window_system.h"

namespace qv::gpu {

void* MainWindowHandle(int32_t* client_width, int32_t* client_height) {
  *client_width = 0;
  *client_height = 0;
  platform::Window* window = app::MainWindow();
  if (window == nullptr) return nullptr;
  if (!platform::Windows().ClientSize(window, client_width, client_height)) {
    *client_width = 0;
    *client_height = 0;
  }
  return platform::NativeWindowHandle(window);
}

bool MainWindowMinimized() {
  platform::Window* window = app::MainWindow();
  return window == nullptr || platform::Windows().IsWindowMinimized(window);
}

}  // namespace qv::gpu
