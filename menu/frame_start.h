#pragma once
// The one start of a Dear ImGui frame for the renderers' menu layers: the window system's
// back end prepares the frame with gamepad navigation masked, so that it neither clears
// the menu's navigation inputs nor opens a controller of its own, then the levels the pad
// step latched are written and the frame begins.

namespace qv::menu {

// With app::ImGuiMutex held, on the present path; in place of the back ends' own
// new-frame calls and ImGui::NewFrame.
void BeginImGuiFrame();

}  // namespace qv::menu
