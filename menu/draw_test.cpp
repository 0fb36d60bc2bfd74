/*
 * Checks the layer by reading back what Dear ImGui drew, not which calls were made. Each test runs
 * frames through MenuFrames, then measures the note-coloured vertices or looks up the caption's
 * window by name. Positions are judged in units of NoteSize, the text height Draw itself uses.
 * Time moves by the length given to Frame or by a replaced tick.
 */
#include "menu/draw.h"

#include <algorithm>
#include <cfloat>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "base/hooks/menu_shell.h"
#include "base/hooks/snapshot.h"
#include "menu/captions.h"
#include "menu/look.h"
#include "menu/menu.h"
#include "menu/testing/menu_frames.h"
#include "runtime/kernel/clock.h"

namespace qv::menu::draw_test {
namespace {

// Has to equal the colour in draw.cpp, since Notes picks out the notes by colour alone.
constexpr ImU32 kNoteColour = IM_COL32(255, 220, 90, 230);

struct Extent {
  int vertices = 0;
  // Starts inside out, so the first vertex sets all four sides. With no vertex found the box stays
  // inverted and only the count means anything.
  float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
};

// The notes: the note-coloured vertices of the foreground list.
Extent Notes() {
  Extent e;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; i < data->CmdListsCount; ++i) {
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
      if (v.col != kNoteColour) continue;
      ++e.vertices;
      e.x0 = std::min(e.x0, v.pos.x);
      e.y0 = std::min(e.y0, v.pos.y);
      e.x1 = std::max(e.x1, v.pos.x);
      e.y1 = std::max(e.y1, v.pos.y);
    }
  }
  return e;
}

float NoteSize() {
  return OverlayScale() * ImGui::GetFontSize();
}

class DrawTest : public ::testing::Test {
 protected:
  testing::MenuFrames frames_;
};

TEST_F(DrawTest, TheFastForwardBadgeShowsFromSpeedTwoWhileTheMenuIsClosed) {
  frames_.Frame();
  EXPECT_EQ(Notes().vertices, 0);
  clock::SetSpeed(8);
  frames_.Frame();
  const Extent badge = Notes();
  const float m = NoteSize();
  ASSERT_GT(badge.vertices, 0);
  const ImVec2 size = ImGui::GetFont()->CalcTextSizeA(m, FLT_MAX, 0, ">> 8x");
  const float right = ImGui::GetIO().DisplaySize.x - m;
  // Glyph outlines do not end exactly at their advance widths, so each side gets slack in
  // proportion to the text height.
  EXPECT_NEAR(badge.x1, right, 0.1f * m);
  EXPECT_NEAR(badge.x0, right - size.x, 0.2f * m);
  EXPECT_LT(badge.y1, 0.8f * m + size.y);
  Open();
  frames_.Frame();
  EXPECT_EQ(Notes().vertices, 0);
  clock::SetSpeed(1);
}

// At file scope because TickFunction is a plain function pointer, so the lambda below can capture
// nothing.
int64_t g_tick = 0;

TEST_F(DrawTest, TheSnapshotNoteLastsThreeSecondsAlsoWhilePaused) {
  SetNoteTickForTest([] { return g_tick; });
  clock::SetPaused(true);
  app::LastSnapshotTick.store(10'000);
  for (const auto& [tick, shown] : {std::pair{10'000, true}, {12'999, true}, {13'000, false}}) {
    g_tick = tick;
    frames_.Frame();
    EXPECT_EQ(Notes().vertices > 0, shown) << tick;
  }
  clock::SetPaused(false);
}

bool g_fallback = false;

TEST_F(DrawTest, TheFallbackNoteShowsForTwelveSecondsOncePerRun) {
  // Names one hook only; the other members of the shell take their defaults.
  hooks::SetMenuShell({.renderer_fallback = [] { return g_fallback; }});
  frames_.Frame();
  EXPECT_EQ(Notes().vertices, 0);
  g_fallback = true;
  frames_.Frame(1);
  const Extent note = Notes();
  ASSERT_GT(note.vertices, 0);
  EXPECT_GT(note.y0, ImGui::GetIO().DisplaySize.y - 2.5f * NoteSize());
  // Ten one-second frames bring the note to an age of 10 s, inside its 12; the 2.5 s frame then
  // takes it to 12.5.
  for (int second = 0; second < 10; ++second) frames_.Frame(1);
  EXPECT_GT(Notes().vertices, 0);
  frames_.Frame(2.5f);
  EXPECT_EQ(Notes().vertices, 0);
  // Dropping and raising the fallback again does not restart the 12 seconds.
  g_fallback = false;
  frames_.Frame();
  g_fallback = true;
  frames_.Frame();
  EXPECT_EQ(Notes().vertices, 0);
}

TEST_F(DrawTest, TheMouseCursorChangesOnlyWhileTheMenuIsOpen) {
  ImGuiIO& io = ImGui::GetIO();
  frames_.Frame();
  EXPECT_NE(io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange, 0);
  Open();
  frames_.Frame();
  EXPECT_EQ(io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange, 0);
  Close();
  frames_.Frame();
  EXPECT_NE(io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange, 0);
}

TEST_F(DrawTest, TheTexturePacksNoteFollowsTheSwitch) {
  hooks::GetMenuShell().texture_packs_off->store(true);
  frames_.Frame();
  const Extent note = Notes();
  EXPECT_GT(note.vertices, 0);
  // The note begins one note size from the left edge, so a bound of two tells it from one centred
  // or on the right.
  EXPECT_LT(note.x0, 2 * NoteSize());
  hooks::GetMenuShell().texture_packs_off->store(false);
  frames_.Frame();
  EXPECT_EQ(Notes().vertices, 0);
}

// The caption's opacity this frame from its text's vertices; -1 when it was not drawn.
float CaptionAlpha(testing::MenuFrames& frames) {
  ImGuiWindow* window = frames.DrawnWindow("##subtitle");
  if (window == nullptr) return -1;
  // Text vertices are the pure white ones whatever their alpha, so the highest alpha among them is
  // the caption's opacity and other colours are ignored.
  int alpha = 0;
  for (const ImDrawVert& v : window->DrawList->VtxBuffer)
    if ((v.col & 0x00FFFFFF) == 0x00FFFFFF) alpha = std::max<int>(alpha, v.col >> 24);
  return alpha / 255.0f;
}

TEST_F(DrawTest, ACaptionFadesInHoldsAndFadesOut) {
  SetSubtitleMovie("Waiting for player 2...", 5);
  frames_.Frame(0.1f);  // the first draw: t = 0
  EXPECT_NEAR(CaptionAlpha(frames_), 0, 0.01f);
  frames_.Frame(0.1f);
  EXPECT_NEAR(CaptionAlpha(frames_), 0.5f, 0.02f);
  // Frame 2 is t = 0.2, when the fade-in is over. The check stops at 4.6 to stay clear of the
  // fade-out of a five-second caption.
  for (int frame = 2; frame <= 50; ++frame) {
    const float t = frame * 0.1f;
    frames_.Frame(0.1f);
    if (t >= 0.2f && t <= 4.6f) {
      EXPECT_NEAR(CaptionAlpha(frames_), 1, 0.01f) << t;
    }
  }
  // t = 5.1, past the caption's end, so its window is not drawn at all.
  frames_.Frame(0.1f);
  EXPECT_EQ(CaptionAlpha(frames_), -1);
}

TEST_F(DrawTest, ACaptionSetEveryFrameStaysWithoutASecondFadeIn) {
  float lowest_after_fade_in = 1;
  for (int frame = 0; frame < 200; ++frame) {
    SetSubtitleMovie("Waiting for player 1...", 1);
    frames_.Frame(0.05f);
    // Frame 5 is t = 0.25, after the fade-in. If each call restarted the caption, the lowest alpha
    // seen would stay well under 1.
    if (frame >= 5) lowest_after_fade_in = std::min(lowest_after_fade_in, CaptionAlpha(frames_));
  }
  EXPECT_GT(lowest_after_fade_in, 0.99f);
}

TEST_F(DrawTest, ALongCaptionWrapsWithinItsLimits) {
  std::string text;
  // Enough text to need many lines, which brings both the wrap width and the height limit into
  // play.
  for (int i = 0; i < 400; ++i) text += "The two games no longer match. ";
  SetSubtitleMovie(text, 5);
  for (int i = 0; i < 4; ++i) frames_.Frame(0.1f);
  ImGuiWindow* window = frames_.DrawnWindow("##subtitle");
  ASSERT_NE(window, nullptr);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  EXPECT_LE(window->Size.x, 0.8f * display.x + 0.5f);
  EXPECT_GT(window->Size.x, 0.7f * display.x);
  EXPECT_LE(window->Size.y, display.y / 3 + 0.5f);
  EXPECT_NEAR(window->Pos.x + window->Size.x / 2, display.x / 2, 1);
}

TEST_F(DrawTest, AnEmptyCaptionDrawsNothing) {
  SetSubtitleMovie("", 5);
  frames_.Frame();
  EXPECT_EQ(frames_.DrawnWindow("##subtitle"), nullptr);
}

}  // namespace
}  // namespace qv::menu::draw_test
