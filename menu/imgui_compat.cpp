/*
 * Latches pad levels in atomics as events arrive and copies them into Dear ImGui's navigation
 * inputs when a frame starts, so a level lasts until another event or a clear replaces it. Font
 * sizes are imitated with the current window's font scale, and a stack shared by the font routines
 * remembers each requested size and the scale to restore. A push and its pop must therefore happen
 * in the same window.
 */
#include "menu/imgui_compat.h"

#include <array>
#include <atomic>
#include <vector>

#include <imgui_internal.h>

namespace qv::menu {
namespace {

// Indexed by GamepadKey, so the entries must keep the enum's order: FaceRight is 5, and entry 5 is
// Cancel.
constexpr std::array<ImGuiNavInput, kGamepadKeyCount> kNavInputOf{
    ImGuiNavInput_DpadUp,      ImGuiNavInput_DpadDown, ImGuiNavInput_DpadLeft,
    ImGuiNavInput_DpadRight,   ImGuiNavInput_Activate, ImGuiNavInput_Cancel,
    ImGuiNavInput_Menu,        ImGuiNavInput_Input,    ImGuiNavInput_LStickLeft,
    ImGuiNavInput_LStickRight, ImGuiNavInput_LStickUp, ImGuiNavInput_LStickDown,
};

std::array<std::atomic<float>, kGamepadKeyCount> g_levels{};

// The sizes PushFont was given and the window font scales it replaced, innermost last.
struct PushedFont {
  float size;
  float replaced_scale;
};
std::vector<PushedFont>& PushedFonts() {
  static std::vector<PushedFont> pushed;
  return pushed;
}

}  // namespace

void AddKeyEvent(ImGuiIO& io, GamepadKey key, bool down) {
  AddKeyAnalogEvent(io, key, down, down ? 1.0f : 0.0f);
}

void AddKeyAnalogEvent(ImGuiIO&, GamepadKey key, bool down, float value) {
  if (key < 0 || key >= kGamepadKeyCount) return;
  g_levels[key].store(down ? value : 0.0f);
}

void ClearLatchedKeys() {
  for (std::atomic<float>& level : g_levels) level.store(0.0f);
}

void WriteLatchedKeys(ImGuiIO& io) {
  for (int key = 0; key < kGamepadKeyCount; ++key) {
    const float level = g_levels[key].load();
    float& input = io.NavInputs[kNavInputOf[key]];
    // The larger level wins, so an idle pad does not lower an input that is already raised.
    if (level > input) input = level;
  }
}

bool IsGamepadFaceRightPressed() {
  return ImGui::IsNavInputTest(ImGuiNavInput_Cancel, ImGuiInputReadMode_Pressed);
}

bool IsNamedKeyPressed(ImGuiKey key) {
  const int index = ImGui::GetKeyIndex(key);
  // A key the map leaves out has a negative index and counts as not pressed; false turns key
  // repeat off.
  return index >= 0 && ImGui::IsKeyPressed(index, false);
}

void SetNavCursorVisible(bool visible) {
  ImGui::GetCurrentContext()->NavDisableHighlight = !visible;
}

bool NavCursorVisible() {
  return !ImGui::GetCurrentContext()->NavDisableHighlight;
}

bool BeginChildNavFlattened(const char* id, const ImVec2& size, bool border,
                            ImGuiWindowFlags flags) {
  return ImGui::BeginChild(id, size, border, flags | ImGuiWindowFlags_NavFlattened);
}

void SeparatorText(const char* text) {
  ImGui::TextUnformatted(text);
  ImGui::Separator();
}

void PushFont(ImFont* font, float size) {
  ImGui::PushFont(font);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  PushedFonts().push_back({size, window->FontWindowScale});
  const ImFont* used = font != nullptr ? font : ImGui::GetFont();
  // Size 24 in a 48 pixel font gives a scale of 0.5.
  ImGui::SetWindowFontScale(size / used->FontSize);
}

void PopFont() {
  std::vector<PushedFont>& pushed = PushedFonts();
  if (!pushed.empty()) {
    // The scale goes back first, because ImGui::PopFont recomputes the text size from the window's
    // scale.
    ImGui::SetWindowFontScale(pushed.back().replaced_scale);
    pushed.pop_back();
  }
  ImGui::PopFont();
}

void KeepPushedFontSize() {
  const std::vector<PushedFont>& pushed = PushedFonts();
  if (pushed.empty()) return;
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  // The window's size is the font's times its scale times its parent's.
  const float parent = window->ParentWindow != nullptr ? window->ParentWindow->FontWindowScale : 1;
  // Dividing by the parent's scale cancels it: size 32 in a 64 pixel font under a parent at 0.5
  // gives a scale of 1.
  ImGui::SetWindowFontScale(pushed.back().size / (ImGui::GetFont()->FontSize * parent));
}

}  // namespace qv::menu
