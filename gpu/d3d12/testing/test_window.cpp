/*
 * Puts a real window on screen for the swap chain tests and shares it only as the shell's main
 * window, with no variable of its own. ShowMainWindow has to come first: resizing and minimising
 * do nothing while the main window is null, which is also the state after a failed creation. The
 * size given to a resize is the client area's, and the outer rectangle is worked out from it.
 */
#include "gpu/d3d12/testing/test_window.h"

#include "base/main_window.h"
#include "platform/window_system.h"

namespace qv::gpu::testing {
namespace {

int64_t Procedure(platform::Window* window, uint32_t message, uint64_t wparam, int64_t lparam) {
  return platform::Windows().DefWindowProc(window, message, wparam, lparam);
}

}  // namespace

void ShowMainWindow() {
  platform::WindowSpec spec;
  spec.title = "Quillby Direct3D 12 test";
  spec.procedure = &Procedure;
  spec.width = 320;
  spec.height = 240;
  platform::Window* window = platform::Windows().CreateWindow(spec);
  if (window != nullptr) platform::Windows().ShowWindow(window, platform::ShowCommand::kShow);
  app::SetMainWindow(window);
}

void CloseMainWindow() {
  platform::Window* window = app::MainWindow();
  // Cleared before the window is destroyed, so code that runs during DestroyWindow does not find a
  // main window that is going away.
  app::SetMainWindow(nullptr);
  if (window != nullptr) platform::Windows().DestroyWindow(window);
}

void ResizeMainWindow(int width, int height) {
  platform::Window* window = app::MainWindow();
  if (window == nullptr) return;
  platform::WindowSystem& windows = platform::Windows();
  const platform::Rect outer = windows.WindowRectForClient(
      window, platform::Rect{0, 0, width, height}, platform::WindowStyle::kPopup);
  windows.PlaceWindow(window, platform::WindowStyle::kPopup, true, outer);
}

void MinimizeMainWindow(bool minimized) {
  platform::Window* window = app::MainWindow();
  if (window == nullptr) return;
  platform::Windows().ShowWindow(
      window, minimized ? platform::ShowCommand::kMinimize : platform::ShowCommand::kRestore);
}

}  // namespace qv::gpu::testing
