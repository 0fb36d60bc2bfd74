#pragma once
// The runtime's own layer over the game picture, drawn by the renderers' presents every
// presented frame: the short screen notes, the captions and, while the menu is open, the
// menu window.

#include <cstdint>

namespace qv::menu {

// Between the present's frame start and ImGui::Render, with app::ImGuiMutex held. The
// renderers pass their frame rate, which the layer does not show.
void Draw(double fps = 0);

// Test hooks: the millisecond tick the snapshot note compares with (null: the snapshot's
// own), and the once-per-run fallback note as at start.
using TickFunction = int64_t (*)();
void SetNoteTickForTest(TickFunction tick);
void ResetDrawForTest();

}  // namespace qv::menu
