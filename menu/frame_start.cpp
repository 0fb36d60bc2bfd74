#include "menu/frame_start.h"

#include <mutex>

#include <imgui.h>

#include "base/hooks/imgui_mutex.h"
#include "base/main_window.h"
#include "menu/imgui_compat.h"
#include "platform/window_system.h"

namespace qv::menu {

void BeginImGuiFrame() {
  // The callers hold it already; taken again (it is recursive) so that no caller can miss it.
  std::lock_guard<std::recursive_mutex> lock(app::ImGuiMutex());
  ImGuiIO& io = ImGui::GetIO();
  const ImGuiConfigFlags gamepad = io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad;
  io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
  platform::Windows().ImGuiNewFrame(app::MainWindow());
  io.ConfigFlags |= gamepad;
  WriteLatchedKeys(io);
  // The pads are the input layer's, not the back end's: navigation always has a gamepad.
  io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
  ImGui::NewFrame();
}

}  // namespace qv::menu
