#pragma once
// The newer Dear ImGui calls the menu is written against, each mapped once onto the 1.86
// the program links. Gamepad keys have no place in 1.86's key table: their levels are
// latched here by the pad step and written to the navigation inputs at each frame start,
// because the SDL back end and EndFrame clear those inputs between frames.

#include <imgui.h>

namespace qv::menu {

// Named as the newer library names its gamepad keys.
enum GamepadKey : int {
  ImGuiKey_GamepadDpadUp,
  ImGuiKey_GamepadDpadDown,
  ImGuiKey_GamepadDpadLeft,
  ImGuiKey_GamepadDpadRight,
  ImGuiKey_GamepadFaceDown,
  ImGuiKey_GamepadFaceRight,
  ImGuiKey_GamepadFaceLeft,
  ImGuiKey_GamepadFaceUp,
  ImGuiKey_GamepadLStickLeft,
  ImGuiKey_GamepadLStickRight,
  ImGuiKey_GamepadLStickUp,
  ImGuiKey_GamepadLStickDown,
  kGamepadKeyCount
};

// ImGuiIO::AddKeyEvent and AddKeyAnalogEvent: latch the key's level (1 or the analog
// value while down, else 0). Safe from any thread; the lock of Dear ImGui is not needed.
void AddKeyEvent(ImGuiIO& io, GamepadKey key, bool down);
void AddKeyAnalogEvent(ImGuiIO& io, GamepadKey key, bool down, float value);
// Every latched level back to 0.
void ClearLatchedKeys();
// The latched levels into io.NavInputs; the frame start calls it before NewFrame.
void WriteLatchedKeys(ImGuiIO& io);

// A press of FaceRight, read as 1.86 reads it: a press of the Cancel input.
bool IsGamepadFaceRightPressed();
// IsKeyPressed(ImGuiKey_PageUp / PageDown, false) through the user key map.
bool IsNamedKeyPressed(ImGuiKey key);

void SetNavCursorVisible(bool visible);
// Whether the navigation cursor shows (1.86: no NavDisableHighlight).
bool NavCursorVisible();

// BeginChild with ImGuiChildFlags_NavFlattened.
bool BeginChildNavFlattened(const char* id, const ImVec2& size, bool border,
                            ImGuiWindowFlags flags);

// 1.86's invisible buttons take part in navigation already.
inline constexpr ImGuiButtonFlags ImGuiButtonFlags_EnableNav = 0;

// The colours NavCursor and TabSelected.
inline constexpr ImGuiCol ImGuiCol_NavCursor = ImGuiCol_NavHighlight;
inline constexpr ImGuiCol ImGuiCol_TabSelected = ImGuiCol_TabActive;

// A text and a separator line under it.
void SeparatorText(const char* text);

// PushFont(font, size): 1.86 has no font sizes, so the window's font scale carries it;
// PopFont puts the scale back.
void PushFont(ImFont* font, float size);
void PopFont();
// 1.86 carries a window's font scale into its direct children only: a window begun further
// in (a combo's list inside a child window) takes the size of the innermost PushFont here.
void KeepPushedFontSize();

}  // namespace qv::menu
