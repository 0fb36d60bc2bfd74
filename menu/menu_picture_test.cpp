#include <filesystem>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <imgui.h>

#include "menu/look.h"
#include "menu/menu.h"
#include "menu/menu_window.h"
#include "menu/testing/headless_imgui.h"
#include "menu/testing/menu_frames.h"

namespace qv::menu::menu_picture_test {
namespace {

// Pictures to look at: the "Controls" page in look 1 at 1280x720, then the same with the
// quit question open, written into the build folder.
TEST(MenuPictureTest, TheControlsPageAndTheQuitQuestion) {
  testing::MenuFrames frames;
  ASSERT_TRUE(LookOne());
  OpenAtStart();
  frames.Frame();
  frames.PressKey(ImGuiKey_PageDown);
  ASSERT_EQ(CurrentPage(), 1);
  frames.Frame();
  constexpr uint32_t kGame = IM_COL32(40, 70, 40, 255);  // a stand-in for the game's picture
  const testing::Picture controls = testing::Rasterise(*ImGui::GetDrawData(), 1280, 720, kGame);
  // The values "100", "0", "0" and "Player 1" in the body font's digits.
  for (const auto& [digit, at_least] : {std::pair{'1', 2}, {'0', 4}}) {
    const ImFontGlyph* glyph = MenuFonts().body->FindGlyphNoFallback(digit);
    ASSERT_NE(glyph, nullptr);
    EXPECT_GE(testing::GlyphQuads(*ImGui::GetDrawData(), *glyph), at_least) << digit;
  }
  frames.Click(frames.QuitTheGameButton());
  for (int i = 0; i < 4; ++i) frames.Frame(0.1f);  // the dimming behind the question fades in
  ASSERT_NE(frames.DrawnWindow("##quit"), nullptr);
  const testing::Picture question = testing::Rasterise(*ImGui::GetDrawData(), 1280, 720, kGame);

  for (const auto& [picture, name] :
       {std::pair{&controls, "menu_controls_page.png"}, {&question, "menu_quit_question.png"}}) {
    const std::string path = std::filesystem::absolute(name).string();
    ASSERT_TRUE(testing::SavePng({picture}, path));
    std::printf("picture: %s\n", path.c_str());
  }
  // The question dims the page behind it.
  EXPECT_NE(controls.At(40, 700), question.At(40, 700));
}

}  // namespace
}  // namespace qv::menu::menu_picture_test
