#include "menu/frame_start.h"

#include <imgui.h>

#include "base/main_window.h"
#include "menu/imgui_compat.h"
#include "platform/window_system.h"

namespace qv::menu {

void BeginImGuiFrame() {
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
