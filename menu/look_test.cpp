#include "menu/look.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "base/game/game_info.h"
#include "menu/embedded_fonts.h"
#include "menu/fonts.h"
#include "menu/imgui_compat.h"
#include "menu/menu.h"
#include "menu/testing/headless_imgui.h"

namespace qv::menu::look_test {
namespace {

namespace fs = std::filesystem;

TEST(MenuLook, LayoutByWindowSize) {
  struct Row {
    float width, height;
    float scale, notes_pixels, left, right;
  };
  const Row rows[] = {
      {1280, 720, 0.6667f, 20, 0, 1280},
      {1920, 1080, 1, 30, 0, 1920},
      {640, 360, 0.5f, 16, 0, 640},
      {2560, 1080, 1, 30, 320, 2240},
      {1280, 1024, 1024 / 1080.0f, 1024 / 720.0f * 20, 0, 1280},  // narrower than 16:9
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(static_cast<int>(row.width)) + "x" +
                 std::to_string(static_cast<int>(row.height)));
    testing::HeadlessImGui imgui(ImVec2(row.width, row.height));
    imgui.BuildFonts();
    ImGui::NewFrame();  // the main viewport takes the display size
    const Layout l = MakeLayout(ImVec2(row.width, row.height), Fonts(), true);
    EXPECT_NEAR(l.scale, row.scale, 1e-3f);
    EXPECT_NEAR(OverlayScale() * 48, row.notes_pixels, 1e-3f);
    EXPECT_EQ(l.left, row.left);
    EXPECT_EQ(l.right, row.right);
    EXPECT_EQ(l.top, 0);
    EXPECT_EQ(l.bottom, row.height);
    EXPECT_TRUE(l.pad_connected);
    ImGui::EndFrame();
  }
}

TEST(MenuLook, ColourFunctionsInBothLooks) {
  struct Row {
    ImU32 (*colour)(float);
    ImU32 look1, look0;  // at full opacity
  };
  const Row rows[] = {
      {&AccentColour, IM_COL32(255, 206, 48, 255), IM_COL32(206, 166, 78, 255)},
      {&AccentHotColour, IM_COL32(255, 150, 24, 255), IM_COL32(236, 204, 128, 255)},
      {&TextColour, IM_COL32(255, 255, 255, 255), IM_COL32(236, 226, 204, 255)},
      {&DimTextColour, IM_COL32(196, 226, 255, 255), IM_COL32(170, 154, 126, 255)},
  };
  const struct {
    float a;
    ImU32 alpha;
  } opacities[] = {{1, 255}, {0.5f, 128}, {0.1f, 26}, {0, 0}, {-3, 0}, {7, 255}};
  for (uint32_t theme : {1u, 0u, 2u}) {
    SetThemeForTest(theme);
    for (const Row& row : rows) {
      for (const auto& o : opacities) {
        const ImU32 rgb = (theme == 1 ? row.look1 : row.look0) & ~IM_COL32_A_MASK;
        EXPECT_EQ(row.colour(o.a), rgb | (o.alpha << IM_COL32_A_SHIFT))
            << "theme " << theme << " a " << o.a;
      }
    }
  }
  ResetLookForTest();
}

TEST(MenuLook, MenuStyleBalancesAndDiffersByLook) {
  testing::HeadlessImGui imgui;
  imgui.BuildFonts();
  ImGui::NewFrame();
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  for (uint32_t theme : {1u, 0u}) {
    SetThemeForTest(theme);
    const Layout l = MakeLayout(ImVec2(1920, 1080), Fonts(), false);
    PushMenuStyle(l);
    EXPECT_EQ(g.StyleVarStack.Size, 13);
    EXPECT_EQ(g.ColorStack.Size, 25);
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_EQ(style.FrameRounding, theme == 1 ? 14 : 4);
    EXPECT_EQ(style.FrameBorderSize, theme == 1 ? 2.5f : 1.0f);
    EXPECT_EQ(style.Colors[ImGuiCol_NavCursor].w, 0);
    EXPECT_EQ(ImGui::GetColorU32(ImGuiCol_ButtonActive),
              theme == 1 ? IM_COL32(255, 150, 24, 255) : IM_COL32(110, 80, 36, 255));
    PopMenuStyle();
    EXPECT_EQ(g.StyleVarStack.Size, 0);
    EXPECT_EQ(g.ColorStack.Size, 0);
  }
  ImGui::EndFrame();
  ResetLookForTest();
}

// The font alone in an atlas of its own, built.
ImFont* BuiltAlone(ImFontAtlas& atlas, EmbeddedFont font, float size) {
  ImFontConfig config;
  config.FontDataOwnedByAtlas = false;
  config.OversampleH = 2;
  static const ImWchar kRanges[] = {0x0020, 0x024F, 0x0400, 0x052F, 0x2000, 0x206F, 0};
  ImFont* f = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(font.data), font.size, size,
                                         &config, kRanges);
  atlas.Build();
  return f;
}

// The glyph's advance in a font of its own, to tell which font a merged glyph came from.
float AdvanceIn(EmbeddedFont font, float size, ImWchar c) {
  ImFontAtlas atlas;
  const ImFontGlyph* glyph = BuiltAlone(atlas, font, size)->FindGlyphNoFallback(c);
  return glyph != nullptr ? glyph->AdvanceX : -1;
}

// The whole EB Garamond of Debian's package, which the tests plant as Comic Sans MS.
constexpr char kWholeGaramond[] = "/usr/share/fonts/truetype/ebgaramond/EBGaramond12-Regular.ttf";

EmbeddedFont WholeGaramond() {
  static const std::vector<unsigned char> bytes = [] {
    std::ifstream file(kWholeGaramond, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
  }();
  return {bytes.data(), static_cast<int>(bytes.size())};
}

float AdvanceOf(const ImFont* font, ImWchar c) {
  const ImFontGlyph* glyph = font->FindGlyphNoFallback(c);
  return glyph != nullptr ? glyph->AdvanceX : -1;
}

class MenuFontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder_ = fs::temp_directory_path() / ("menu_fonts_" + test);
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "Fonts");
    ::setenv("WINDIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("WINDIR");
    fs::remove_all(folder_);
    ResetLookForTest();
  }

  fs::path folder_;
};

constexpr ImWchar kPerMille = 0x2030;  // in Liberation Sans, not in EB Garamond
constexpr ImWchar kZhe = 0x0416;       // Cyrillic

TEST_F(MenuFontsTest, ComicSansBoldAloneServesTitleHeadingAndBody) {
  // EB Garamond stands in for the bold Comic Sans: it lacks the per-mille sign.
  fs::copy_file(kWholeGaramond, folder_ / "Fonts" / "comicbd.ttf");
  SetThemeForTest(1);
  testing::HeadlessImGui imgui;
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  ImFont* default_font = AddDefaultFont(atlas);
  const Fonts fonts = LoadFonts(atlas, default_font);
  imgui.BuildFonts();
  ASSERT_NE(fonts.title, nullptr);
  EXPECT_EQ(fonts.title->FontSize, 64);
  EXPECT_EQ(fonts.heading->FontSize, 32);
  EXPECT_EQ(fonts.body->FontSize, 32);
  EXPECT_NE(fonts.title, default_font);
  EXPECT_NE(fonts.heading, fonts.body);
  for (const ImFont* font : {fonts.title, fonts.heading, fonts.body})
    EXPECT_EQ(AdvanceOf(font, 'W'), AdvanceIn(WholeGaramond(), font->FontSize, 'W'));
  // What the face lacks the default font gives the heading and the body, not the title.
  const float merged = AdvanceIn(LiberationSansRegular(), 32, kPerMille);
  EXPECT_EQ(AdvanceOf(fonts.heading, kPerMille), merged);
  EXPECT_EQ(AdvanceOf(fonts.body, kPerMille), merged);
  EXPECT_EQ(AdvanceOf(fonts.title, kPerMille), -1);
}

TEST_F(MenuFontsTest, RegularComicSansServesTheBody) {
  fs::copy_file(kWholeGaramond, folder_ / "Fonts" / "comicbd.ttf");
  fs::copy_file("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
                folder_ / "Fonts" / "comic.ttf");
  SetThemeForTest(1);
  testing::HeadlessImGui imgui;
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  const Fonts fonts = LoadFonts(atlas, AddDefaultFont(atlas));
  imgui.BuildFonts();
  EXPECT_EQ(AdvanceOf(fonts.body, 'W'), AdvanceIn(LiberationSansRegular(), 32, 'W'));
  EXPECT_EQ(AdvanceOf(fonts.heading, 'W'), AdvanceIn(WholeGaramond(), 32, 'W'));
}

// How far the font's digits stray from lining figures, as a fraction of the zero's height:
// the largest distance of a digit's foot from the baseline (the atlas puts it at the ascent
// rounded to a pixel) or of its height from the zero's. Lining figures keep within a tenth
// (3, 5, 7 and 9 dip about 6%); old-style ones stray by a third to a half (a one as short
// as a dotless i, a three hanging below the line).
float DigitStray(const ImFont* font) {
  const ImFontGlyph* zero = font->FindGlyphNoFallback('0');
  if (zero == nullptr) return INFINITY;
  const float zero_height = zero->Y1 - zero->Y0;
  float stray = 0;
  for (ImWchar c = '0'; c <= '9'; ++c) {
    const ImFontGlyph* glyph = font->FindGlyphNoFallback(c);
    if (glyph == nullptr) return INFINITY;
    stray = std::max({stray, std::fabs(glyph->Y1 - std::round(font->Ascent)) / zero_height,
                      std::fabs(glyph->Y1 - glyph->Y0 - zero_height) / zero_height});
  }
  return stray;
}

TEST_F(MenuFontsTest, WithoutComicSansBothLooksFallBack) {
  for (uint32_t theme : {1u, 0u}) {
    SCOPED_TRACE(theme);
    SetThemeForTest(theme);
    testing::HeadlessImGui imgui;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ImFont* default_font = AddDefaultFont(atlas);
    const Fonts fonts = LoadFonts(atlas, default_font);
    imgui.BuildFonts();
    EXPECT_TRUE(atlas->IsBuilt());
    // Title from the heading font, the heading from the default font.
    EXPECT_EQ(fonts.heading, default_font);
    EXPECT_EQ(fonts.title, default_font);
    EXPECT_EQ(AdvanceOf(fonts.heading, kZhe), AdvanceIn(LiberationSansRegular(), 48, kZhe));
    // The body: EB Garamond's digits and percent sign, the default font for the rest.
    ASSERT_NE(fonts.body, default_font);
    for (ImWchar c : {ImWchar('5'), ImWchar('%')}) {
      EXPECT_EQ(AdvanceOf(fonts.body, c), AdvanceIn(EbGaramondDigits(), 32, c));
      EXPECT_NE(AdvanceOf(fonts.body, c), AdvanceIn(LiberationSansRegular(), 32, c));
    }
    EXPECT_EQ(AdvanceOf(fonts.body, 'a'), AdvanceIn(LiberationSansRegular(), 32, 'a'));
    EXPECT_EQ(AdvanceOf(fonts.body, kZhe), AdvanceIn(LiberationSansRegular(), 32, kZhe));
    // Its digits are lining figures, which read as digits at a glance.
    EXPECT_LE(DigitStray(fonts.body), 0.1f);
  }
}

TEST(MenuDigits, TheStrayTellsOldStyleFigures) {
  // The whole font's default figures are old-style; its lining ones, cut out by the build,
  // are what the body carries.
  ImFontAtlas whole, cut;
  EXPECT_GT(DigitStray(BuiltAlone(whole, WholeGaramond(), 32)), 0.3f);
  EXPECT_LE(DigitStray(BuiltAlone(cut, EbGaramondDigits(), 32)), 0.1f);
}

TEST(MenuSetup, DefaultFontThemeTitleFontsAndBaseStyle) {
  ::unsetenv("WINDIR");
  testing::HeadlessImGui imgui;
  menu::Setup();
  imgui.BuildFonts();
  const ImGuiIO& io = ImGui::GetIO();
  ASSERT_NE(io.FontDefault, nullptr);
  EXPECT_EQ(io.FontDefault->FontSize, 48);
  EXPECT_EQ(io.FontDefault->ConfigData->OversampleH, 2);
  EXPECT_NE(io.FontDefault->FindGlyphNoFallback(0x20AC), nullptr);  // euro
  EXPECT_NE(io.FontDefault->FindGlyphNoFallback(0x2122), nullptr);  // trade mark
  EXPECT_EQ(io.FontDefault->FindGlyphNoFallback(0x2190), nullptr);  // outside its ranges
  EXPECT_EQ(Theme(), 1u);                                           // this game's look
  EXPECT_EQ(MenuTitle(), "Recomp Settings");
  EXPECT_EQ(MenuFonts().heading, io.FontDefault);
  EXPECT_NE(io.BackendFlags & ImGuiBackendFlags_HasGamepad, 0);
  const ImGuiStyle& style = ImGui::GetStyle();
  EXPECT_EQ(style.WindowRounding, 6);
  EXPECT_EQ(style.GrabRounding, 4);
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_TabSelected]),
            ImGui::ColorConvertFloat4ToU32(ImVec4(0.52f, 0.4f, 0.2f, 1)));
  EXPECT_EQ(style.Colors[ImGuiCol_NavCursor].x, 0.95f);
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(StartPage(), 0);
  ResetLookForTest();
}

TEST(MenuSetup, AnEmptyTitleBecomesVeskaraAndATheme0LooksDark) {
  GameInfo& game = GameInfoForStartUp();
  game.menu_title.clear();
  game.menu_look = 0;
  menu::Setup();  // no context: the switches, the theme and the title alone
  EXPECT_EQ(MenuTitle(), "Veskara");
  EXPECT_EQ(Theme(), 0u);
  EXPECT_FALSE(LookOne());
  EXPECT_EQ(MenuFonts().body, nullptr);
  ResetLookForTest();
}

}  // namespace
}  // namespace qv::menu::look_test
