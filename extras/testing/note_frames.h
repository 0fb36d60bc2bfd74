#pragma once
// A Dear ImGui context of a test's own with no renderer, whose frames hold the
// achievement note, and what a frame drew of it.

#include <imgui.h>
#include <imgui_internal.h>

namespace qv::achievements::testing {

class NoteFrames {
 public:
  explicit NoteFrames(ImVec2 display_size = ImVec2(1280, 720));
  ~NoteFrames();
  NoteFrames(const NoteFrames&) = delete;
  NoteFrames& operator=(const NoteFrames&) = delete;

  // One frame `seconds` after the one before, with the note drawn at the scale.
  void Frame(float seconds, float scale = 1.0f);
  // The note's window when the last frame drew it, else null.
  ImGuiWindow* Note() const;
  // The vertices of the note's window in the last frame with exactly this colour.
  int CountVertices(ImU32 colour) const;
  // The vertices of the note's window in the last frame that are not fully transparent.
  int VisibleVertices() const;
  // The alpha of the heading's colour (0 to 255) in the last frame; -1 when not drawn.
  int HeadingAlpha() const;

 private:
  ImGuiContext* context_ = nullptr;
};

}  // namespace qv::achievements::testing
