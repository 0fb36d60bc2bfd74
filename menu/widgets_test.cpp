/*
 * Runs the widgets in ImGui frames without a display and checks what they leave behind: returned
 * sizes, item rectangles and the vertices in the draw list. The fixture sets up the fonts and
 * wraps each frame, so a test picks a theme, calls Frame and does its drawing inside the callback.
 * Most tests go through both themes, because the two looks take separate paths. The last one draws
 * all widgets together, turns the draw data into pictures and saves them side by side for a person
 * to look at.
 */
#include "menu/widgets.h"

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "menu/look.h"
#include "menu/menu.h"
#include "menu/testing/headless_imgui.h"

namespace qv::menu::widgets_test {
namespace {

// Starts inside out, so the first vertex sets all four sides. An empty range leaves x0 greater
// than x1.
struct Box {
  float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
};

// Covers the vertices from `from` up to but not including `to`; tests take both from the buffer's
// size before and after a widget draws.
Box VerticesBox(const ImDrawList* dl, int from, int to) {
  Box b;
  for (int i = from; i < to; ++i) {
    const ImVec2 p = dl->VtxBuffer[i].pos;
    b.x0 = std::min(b.x0, p.x);
    b.y0 = std::min(b.y0, p.y);
    b.x1 = std::max(b.x1, p.x);
    b.y1 = std::max(b.y1, p.y);
  }
  return b;
}

class WidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("WINDIR");
    menu::Setup();  // the default font and the fallback fonts of both looks
    // The atlas is built after Setup, which supplies the fonts that go into it.
    imgui_.BuildFonts();
  }
  // The theme a test sets lives outside the fixture, so it is reset here to keep it from the next
  // test.
  void TearDown() override { ResetLookForTest(); }

  // A frame with one full-screen window in the menu's style; `draw` runs inside it.
  template <typename F>
  void Frame(F&& draw) {
    ImGui::NewFrame();
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    // Made anew in each frame, so a callback should read layout_ while it runs and not keep values
    // from an earlier frame.
    layout_ = MakeLayout(size, MenuFonts(), true);
    // Pushed before Begin, which reads the window's padding and border from the style, and popped
    // after End. Render then completes the draw data that the sheet test reads after the frame.
    PushMenuStyle(layout_);
    ImGui::Begin("sheet", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    draw(ImGui::GetWindowDrawList());
    ImGui::End();
    PopMenuStyle();
    ImGui::Render();
  }

  testing::HeadlessImGui imgui_;
  Layout layout_;
};

TEST_F(WidgetsTest, AHeadingTooWideShrinksToNoLessThanSixtyPercent) {
  for (uint32_t theme : {1u, 0u}) {
    SCOPED_TRACE(theme);
    SetThemeForTest(theme);
    Frame([&](ImDrawList* dl) {
      const char* text = "Controller settings";
      const float full = DrawHeading(dl, layout_, ImVec2(100, 100), text);
      // At scale 1 the text size is 24 * 1.35 = 32.4, so the line height is 43.74 in look 1 and
      // 40.5 in look 0.
      EXPECT_NEAR(full, (theme == 1 ? 1.35f : 1.25f) * 24 * 1.35f * layout_.scale, 1e-3f);
      // A room of 10 is far too small for this text, so the size stops at the floor of 60%.
      EXPECT_NEAR(DrawHeading(dl, layout_, ImVec2(100, 200), text, 24, 10), 0.6f * full, 1e-3f);
      // Some room short: the text shrinks until it fits.
      const float s = layout_.scale;
      const float width = layout_.fonts.heading->CalcTextSizeA(24 * 1.35f * s, FLT_MAX, 0, text).x;
      // Leaves exactly 80% of the text's full width after the 18 units for the diamond, so the
      // heading should shrink to 0.8 of its size.
      const float room = 18 * s + 0.8f * width;
      const int from = dl->VtxBuffer.Size;
      const float shrunk = DrawHeading(dl, layout_, ImVec2(100, 300), text, 24, room);
      EXPECT_NEAR(shrunk, 0.8f * full, 0.01f * full);
      const Box box = VerticesBox(dl, from, dl->VtxBuffer.Size);
      // The limit applies to the plain text; the slack of 4 units leaves room for the outline or
      // shadow that sticks out on the right.
      EXPECT_LE(box.x1 - 100, room + 4 * s);
    });
  }
}

TEST_F(WidgetsTest, AButtonDrawsItsLabelUpToTheHashes) {
  for (uint32_t theme : {1u, 0u}) {
    SCOPED_TRACE(theme);
    SetThemeForTest(theme);
    std::vector<std::vector<ImDrawVert>> drawn;
    // The first two labels should look the same although their IDs differ. The third is the
    // counter-check: its single hash must be drawn, which shows that the comparison can tell
    // labels apart.
    for (const char* label : {"Stay##x", "Stay", "Stay#"}) {
      Frame([&](ImDrawList* dl) {
        ImGui::SetCursorScreenPos(ImVec2(200, 200));
        const int from = dl->VtxBuffer.Size;
        MenuButton(layout_, label, ImVec2(300, 60), theme == 1);
        // Copied out, because the draw list is cleared and filled again in the next frame.
        drawn.emplace_back(dl->VtxBuffer.Data + from, dl->VtxBuffer.Data + dl->VtxBuffer.Size);
      });
    }
    auto same = [](const std::vector<ImDrawVert>& a, const std::vector<ImDrawVert>& b) {
      return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                                [](const ImDrawVert& p, const ImDrawVert& q) {
                                                  return p.pos.x == q.pos.x && p.pos.y == q.pos.y &&
                                                         p.uv.x == q.uv.x && p.uv.y == q.uv.y &&
                                                         p.col == q.col;
                                                });
    };
    EXPECT_TRUE(same(drawn[0], drawn[1]));
    EXPECT_FALSE(same(drawn[0], drawn[2]));
  }
}

TEST_F(WidgetsTest, OneTabIsAtMost300sWideAndCentredBetweenTheGlyphs) {
  for (uint32_t theme : {1u, 0u}) {
    SCOPED_TRACE(theme);
    SetThemeForTest(theme);
    Frame([&](ImDrawList* dl) {
      const float s = layout_.scale;
      const ImVec2 min(100, 120), max(1180, 180);
      const float g = 0.58f * (max.y - min.y);
      // Nothing is clicked in this frame, so no index comes back.
      EXPECT_EQ(DrawPageTabs(layout_, min, max, {"Only"}, 0, "LB", "RB"), -1);
      // The tab is the last item submitted, so ImGui's item rectangle is the tab's. Key glyphs are
      // only drawn and do not count as items.
      const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      // The tab's edges are rounded to whole pixels, so its width may be off by up to one.
      EXPECT_NEAR(b.x - a.x, 300 * s, 1.0f);
      const float start = min.x + DrawKeyGlyph(dl, layout_, min, g, "LB", false) + 16 * s;
      const float end = max.x - DrawKeyGlyph(dl, layout_, min, g, "RB", false) - 16 * s;
      EXPECT_NEAR((a.x + b.x) / 2, (start + end) / 2, 1.0f);
      EXPECT_EQ(a.y, min.y);
      EXPECT_NEAR(b.y, max.y - 8 * s, 1e-3f);
      // A narrow strip: the tab takes the space there is.
      EXPECT_EQ(DrawPageTabs(layout_, ImVec2(100, 300), ImVec2(400, 360), {"Only"}, 0, "LB", "RB"),
                -1);
      // The strip is 300 pixels wide, and the glyphs and gaps take their part of it first.
      EXPECT_LT(ImGui::GetItemRectSize().x, 300 * s);
      // No tabs: nothing to press.
      EXPECT_EQ(DrawPageTabs(layout_, ImVec2(100, 400), ImVec2(1180, 460), {}, 0, "LB", "RB"), -1);
    });
  }
}

TEST_F(WidgetsTest, KeyCapsFitTheirTextAndBIsARoundRedButtonInLookOne) {
  SetThemeForTest(1);
  Frame([&](ImDrawList* dl) {
    const float s = layout_.scale;
    const float g = 38 * s;
    const float text = layout_.fonts.heading->CalcTextSizeA(g / 2, FLT_MAX, 0, "Back + Start").x;
    const float cap = DrawKeyGlyph(dl, layout_, ImVec2(0, 0), g, "Back + Start", false);
    EXPECT_GT(cap, text);
    EXPECT_NEAR(cap, std::max(0.7f * g + text, 1.1f * g), 1e-3f);
    // An empty text is not a face letter, so it gets a cap, and its 0.7g of padding is raised to
    // the minimum width.
    EXPECT_NEAR(DrawKeyGlyph(dl, layout_, ImVec2(0, 0), g, "", false), 1.1f * g, 1e-3f);

    const ImVec2 at(300, 300);
    const int from = dl->VtxBuffer.Size;
    // Compared exactly, as the function hands back the size it was given for a face letter.
    EXPECT_EQ(DrawKeyGlyph(dl, layout_, at, g, "B"), g);
    const Box box = VerticesBox(dl, from, dl->VtxBuffer.Size);
    const float r = g / 2;
    // The disc, its ring and its shadow: round around the centre, no wider than a cap.
    EXPECT_GE(box.x0, at.x - 2);
    // The shadow lies one unit to the right and three units down, so these two limits are wider
    // than those on the left and top.
    EXPECT_LE(box.x1, at.x + g + s + 3);
    EXPECT_GE(box.y0, at.y - r - 2);
    EXPECT_LE(box.y1, at.y + r + 3 * s + 2);
    bool red = false;
    for (int i = from; i < dl->VtxBuffer.Size; ++i) {
      const ImU32 c = dl->VtxBuffer[i].col;
      const int cr = (c >> IM_COL32_R_SHIFT) & 0xFF, cg = (c >> IM_COL32_G_SHIFT) & 0xFF;
      const int cb = (c >> IM_COL32_B_SHIFT) & 0xFF, ca = (c >> IM_COL32_A_SHIFT) & 0xFF;
      // The lower colour of B's disc, 214, 30, 36, passes, while the upper one, 255, 140, 130, has
      // too much green. A match therefore shows that the gradient was applied down to the lower
      // part of the disc.
      if (ca == 255 && cr >= 200 && cg <= 80 && cb <= 80) red = true;
    }
    EXPECT_TRUE(red);
  });
}

// Every widget in both looks, rendered from the draw data into one picture for the eye.
void DrawSheet(const Layout& l, float* quit_x, float* quit_y) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float s = l.scale;
  DrawBackdrop(dl, l);
  // One look gets an empty status and the other a text, so both branches of the header run.
  const float rule = DrawHeader(dl, l, "Quillby Vantage", LookOne() ? "" : "The game waits");
  const float tabs_top = rule + 18 * s;
  DrawPageTabs(l, ImVec2(l.left + 64 * s, tabs_top), ImVec2(l.right - 64 * s, tabs_top + 70 * s),
               {"Game", "Video", "Sound", "Keys"}, 1, "LB", "RB");
  const float top = tabs_top + 100 * s;
  const float panel_bottom = l.height - 130 * s;
  const float split = l.left + 1040 * s;
  DrawPanel(dl, ImVec2(l.left + 64 * s, top), ImVec2(split, panel_bottom), l);
  DrawPanel(dl, ImVec2(split + 32 * s, top), ImVec2(l.right - 64 * s, panel_bottom), l);
  float y = top + 28 * s;
  const float x = l.left + 100 * s;
  y += DrawHeading(dl, l, ImVec2(x, y), "Picture");
  // One switch of each state, so the sheet shows both. They are static and keep their values from
  // frame to frame.
  static bool on = true, off = false;
  for (bool* value : {&on, &off}) {
    DrawShadowText(dl, l.fonts.body, 30 * s, ImVec2(x, y + 8 * s), TextColour(1),
                   value == &on ? "Widescreen" : "Motion blur");
    ImGui::SetCursorScreenPos(ImVec2(x + 400 * s, y));
    ToggleSwitch(l, value == &on ? "wide" : "blur", value, ImVec2(480 * s, 52 * s));
    y += 64 * s;
  }
  DrawShadowText(dl, l.fonts.body, 30 * s, ImVec2(x, y), DimTextColour(1),
                 "Brightness 100% - 0.85");
  y += 50 * s;
  // The limit of 500 units makes the heading shrink.
  y += DrawHeading(dl, l, ImVec2(x, y), "A heading far too wide for the room it has", 24, 500 * s);
  float gx = x;
  for (const char* glyph : {"A", "B", "X", "Y", "Back + Start", "F10"})
    gx += DrawKeyGlyph(dl, l, ImVec2(gx, y + 30 * s), 48 * s, glyph) + 16 * s;
  y += 80 * s;
  DrawChip(dl, ImVec2(x, y), ImVec2(x + 300 * s, y + 50 * s), 25 * s, IM_COL32(255, 236, 96, 255),
           IM_COL32(255, 140, 24, 255), s, true);
  DrawOutlinedText(dl, l.fonts.heading, 30 * s, ImVec2(x + 40 * s, y + 8 * s),
                   IM_COL32(255, 255, 255, 255), IM_COL32(206, 232, 255, 255), "Chip 123");
  DrawHeaderRule(dl, l, x + 340 * s, x + 900 * s, y + 25 * s);
  const float bx = split + 72 * s;
  float by = top + 40 * s;
  by += DrawHeading(dl, l, ImVec2(bx, by), "Leave");
  ImGui::SetCursorScreenPos(ImVec2(bx, by));
  MenuButton(l, "Back to the game##back", ImVec2(520 * s, 68 * s), true);
  by += 90 * s;
  ImGui::SetCursorScreenPos(ImVec2(bx, by));
  MenuButton(l, "Quit##quit", ImVec2(520 * s, 68 * s), false);
  *quit_x = bx + 260 * s;
  *quit_y = by + 34 * s;
  by += 90 * s;
  ImGui::SetCursorScreenPos(ImVec2(bx, by));
  MenuButton(l, "Restart", ImVec2(520 * s, 68 * s), false);
  DrawHintBar(dl, l, {{"A", "Choose"}, {"B", "Back"}, {"Back + Start", "Close"}});
}

TEST_F(WidgetsTest, SheetOfEveryWidgetInBothLooks) {
  std::vector<testing::Picture> pictures;
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  for (uint32_t theme : {1u, 0u}) {
    SetThemeForTest(theme);
    float quit_x = 0, quit_y = 0;
    // The second frame hovers the quit button, so that a hot state shows too.
    for (int frame = 0; frame < 2; ++frame) {
      // Set before the frame begins, because ImGui works out what is hovered from the mouse
      // position at NewFrame. The far negative position stands for no mouse; the button's centre
      // is known only after the first frame has laid it out.
      ImGui::GetIO().MousePos = frame == 0 ? ImVec2(-FLT_MAX, -FLT_MAX) : ImVec2(quit_x, quit_y);
      Frame([&](ImDrawList* dl) {
        // Both stacks must be as deep after the sheet as before it, so a widget that forgets to
        // pop a clip rectangle or an ID fails here.
        const int clips = dl->_ClipRectStack.Size;
        const int ids = ImGui::GetCurrentWindow()->IDStack.Size;
        DrawSheet(layout_, &quit_x, &quit_y);
        EXPECT_EQ(dl->_ClipRectStack.Size, clips);
        EXPECT_EQ(ImGui::GetCurrentWindow()->IDStack.Size, ids);
      });
      EXPECT_EQ(g.StyleVarStack.Size, 0);
      EXPECT_EQ(g.ColorStack.Size, 0);
    }
    // Taken after the loop, so it shows the second frame, with the hovered button.
    pictures.push_back(
        testing::Rasterise(*ImGui::GetDrawData(), 1280, 720, IM_COL32(40, 90, 60, 255)));
    // "100% - 0.85" in the body font's digits and percent sign.
    for (char c : std::string("10%85")) {
      // This lookup returns null for a missing character instead of the replacement glyph, which
      // would otherwise let the test pass with the wrong shape.
      const ImFontGlyph* glyph = layout_.fonts.body->FindGlyphNoFallback(c);
      ASSERT_NE(glyph, nullptr);
      EXPECT_GE(testing::GlyphQuads(*ImGui::GetDrawData(), *glyph), 1) << theme << " " << c;
    }
  }
  // Look 1's backdrop is light blue, look 0's dark.
  const ImU32 light = pictures[0].At(10, 400), dark = pictures[1].At(10, 400);
  // The sampled point is left of the widgets, so it shows the backdrop over the picture's
  // background. In look 0 a blue of 4 at alpha 184 over the background's 60 comes to about 20,
  // well under 40.
  EXPECT_GT((light >> IM_COL32_B_SHIFT) & 0xFF, 200u);
  EXPECT_LT((dark >> IM_COL32_B_SHIFT) & 0xFF, 40u);
  const std::string path = std::filesystem::absolute("menu_widgets_sheet.png").string();
  ASSERT_TRUE(testing::SavePng({&pictures[0], &pictures[1]}, path));
  std::printf("sheet: %s\n", path.c_str());
}

}  // namespace
}  // namespace qv::menu::widgets_test
