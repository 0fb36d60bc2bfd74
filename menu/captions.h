#pragma once
// On-screen captions: one short text centred near the bottom of the screen for a number of
// seconds, fading in and out. Online co-op sets its status lines with it from the game
// thread; the present draws it once a frame. Setting the same text again while it shows
// holds it up without a second fade-in.

#include <string>

namespace qv::menu {

// From any thread.
void SetSubtitleMovie(const std::string& text, double seconds);
// Inside the Dear ImGui frame, on the present path.
void DrawSubtitles(float font_scale);

// Test hook: no caption.
void ResetCaptionsForTest();

}  // namespace qv::menu
