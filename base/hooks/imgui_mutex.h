#pragma once
// The one lock around Dear ImGui, which the window thread (message handling), the present
// path (the menu's drawing) and the game thread's pause loop (the menu's pad step) share.
// It sits this low so that the menu and the renderers below the shell can take it.

#include <mutex>

namespace qv::app {

// Recursive: the window procedure holds it while the menu's handler takes it again.
std::recursive_mutex& ImGuiMutex();

}  // namespace qv::app
