/*
 * Drives the menu frame by frame as a user would. The constructor resets the state shared across
 * the process, sets the menu up and gives it a fake main window and an empty folder. Input helpers
 * write to Dear ImGui's IO and run frames through Frame(), while the button helpers compute points
 * to pass to Click().
 */
#include "menu/testing/menu_frames.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/hooks/snapshot.h"
#include "base/main_window.h"
#include "base/paths.h"
#include "base/settings/settings.h"
#include "menu/captions.h"
#include "menu/controller.h"
#include "menu/draw.h"
#include "menu/menu.h"
#include "menu/menu_window.h"
#include "netplay/netplay.h"
#include "platform/process.h"
#include "runtime/kernel/clock.h"

namespace qv::menu::testing {
namespace {

void NoPad(input::PadState* out, uint32_t) {
  *out = input::PadState();
}

}  // namespace

MenuFrames::MenuFrames() {
  ::unsetenv("WINDIR");
  settings::ResetForTest();
  ResetForTest();
  ResetMenuWindowForTest();
  ResetDrawForTest();
  ResetCaptionsForTest();
  app::ResetSnapshotLoggingForTest();
  netplay::SetPlayingForTest(false);
  clock::SetSpeed(1);
  clock::SetPaused(false);
  // Replaces the real pad reader, so a controller plugged into the test machine cannot steer the
  // menu.
  SetPadReaderForTest(&NoPad);
  Setup();
  // Follows Setup() because the atlas has to be built after the fonts are added.
  imgui_.BuildFonts();
  window_ = windows_.CreateWindow({.title = "main"});
  app::SetMainWindow(window_);
  // The process id keeps test processes running side by side apart; the removal clears what an
  // earlier run left under the same id.
  folder_ = std::filesystem::temp_directory_path() /
            ("qv_menu_" + std::to_string(platform::CurrentProcessId()));
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
  app::SetExeFolderForTest(folder_);
}

MenuFrames::~MenuFrames() {
  // The pointer is dropped before the member windows_, which made the window, is destroyed.
  app::SetMainWindow(nullptr);
  app::SetExeFolderForTest({});
  std::filesystem::remove_all(folder_);
  ResetForTest();
  ResetLookForTest();
}

void MenuFrames::Frame(float delta) {
  ImGui::GetIO().DeltaTime = delta;
  ImGui::NewFrame();
  Draw(60);
  ImGui::Render();
}

void MenuFrames::PressKey(ImGuiKey key) {
  ImGuiIO& io = ImGui::GetIO();
  // KeysDown is indexed by the mapped key, not by ImGuiKey itself. The frame with the key up lets
  // the next press count as new.
  io.KeysDown[io.KeyMap[key]] = true;
  Frame();
  io.KeysDown[io.KeyMap[key]] = false;
  Frame();
}

void MenuFrames::PressNav(ImGuiNavInput input) {
  ImGuiIO& io = ImGui::GetIO();
  io.NavInputs[input] = 1;
  Frame();
  io.NavInputs[input] = 0;
  Frame();
}

void MenuFrames::Click(ImVec2 point) {
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = point;
  // This extra frame moves the mouse alone, so the button is already hovered when the press
  // arrives.
  Frame();
  io.MouseDown[0] = true;
  Frame();
  io.MouseDown[0] = false;
  Frame();
}

Layout MenuFrames::MenuLayout() const {
  return MakeLayout(ImGui::GetIO().DisplaySize, MenuFonts(), false);
}

ImVec2 MenuFrames::QuitTheGameButton() const {
  const Layout l = MenuLayout();
  const float s = l.scale;
  // With a span of 1280 at scale 1, the width is 0.32 * 1152 = 368.64, within 340 to 520, and the
  // centre lies 248.32 left of l.right.
  const float d = std::clamp(0.32f * (l.right - l.left - 128 * s), 340 * s, 520 * s);
  const float left = l.right - 64 * s - d;
  const float bottom = l.height - 96 * s;
  return ImVec2(left + d / 2, bottom - 34 * s);
}

ImVec2 MenuFrames::QuestionButton(int index, bool launcher) const {
  const Layout l = MenuLayout();
  const float s = l.scale;
  const ImVec2 w(l.width / 2 - 310 * s, l.height / 2 - 125 * s);
  const float width = (launcher ? 180 : 250) * s;
  const float y = w.y + 250 * s - 88 * s + 27 * s;
  const int last = launcher ? 2 : 1;
  // The last button is placed from the right edge, the others from the left. At scale 1 the
  // launcher's centres are 130, 320 and 490 from the question's left edge; otherwise 165 and 455.
  if (index == last) return ImVec2(w.x + 620 * s - 40 * s - width / 2, y);
  return ImVec2(w.x + 40 * s + index * (width + 10 * s) + width / 2, y);
}

ImGuiWindow* MenuFrames::DrawnWindow(const char* name) const {
  ImGuiWindow* window = ImGui::FindWindowByName(name);
  // Dear ImGui still finds a window by name after it stops being drawn, so Active decides.
  return window != nullptr && window->Active ? window : nullptr;
}

}  // namespace qv::menu::testing
