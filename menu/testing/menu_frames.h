#pragma once
// Frames of the runtime's layer on a headless Dear ImGui context: the menu's set-up, every
// state of the menu and its layer back to the start, no controller, and helpers that press
// keys and click where the window puts its buttons.

#include <filesystem>

#include <imgui.h>
#include <imgui_internal.h>

#include "menu/look.h"
#include "menu/testing/headless_imgui.h"
#include "platform/testing/fake_window_system.h"

namespace qv::menu::testing {

class MenuFrames {
 public:
  MenuFrames();
  ~MenuFrames();

  // NewFrame, menu::Draw, Render; `delta` seconds of Dear ImGui time pass first.
  void Frame(float delta = 1.0f / 60.0f);
  // A frame with the key down, then one with it up.
  void PressKey(ImGuiKey key);
  // A frame with the navigation input at 1, then one at 0.
  void PressNav(ImGuiNavInput input);
  // A frame with the left button down at the point, then one with it up.
  void Click(ImVec2 point);

  // The measures the window is laid out by at the display size.
  Layout MenuLayout() const;
  // The centre of the window's "Quit the game" button, and of the quit question's buttons
  // (0 the first from the left, 1 the second; "Stay" is the last).
  ImVec2 QuitTheGameButton() const;
  ImVec2 QuestionButton(int index, bool launcher) const;
  // Null when the window was not drawn this frame.
  ImGuiWindow* DrawnWindow(const char* name) const;

  app::testing::FakeWindowSystem& windows() { return windows_; }
  platform::Window* main_window() const { return window_; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  HeadlessImGui imgui_;
  app::testing::FakeWindowSystem windows_;
  platform::Window* window_ = nullptr;
  std::filesystem::path folder_;
};

}  // namespace qv::menu::testing
