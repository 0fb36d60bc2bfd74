// Aligned screen text: each anchor flag step, the signed halving, an empty text and one
// wider than the screen. The image search path: a file with and without a dot, a lone
// leading separator, no separator, and a path too long for the work texts.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pictures.h"
#include "symbols/game/shell.h"

namespace qv::game::aligned_text_test {
namespace {

using testing::Fake;
using testing::GameFixture;

// Must be the address the code reads its folder pattern from, since the test plants its own
// pattern there.
constexpr u32 kFolderPattern = 0x37B000 + 4 * 3900;

// Plants the chain that the printing code walks to find the screen size: a global word leads to a
// camera, the camera's word at +96 to a raster, and the raster's words at +12 and +16 hold width
// and height.
class AlignedText : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    raster = Allocate(40);
    SetScreen(640, 480);
    const u32 camera = Allocate(140);
    E().Store<u32>(camera + 96, raster);
    E().Store<u32>(0x352A40, camera);
  }
  Env E() { return Env{ctx, mem}; }
  // Rewrites only the raster's two words, so a case can change the screen without planting a new
  // camera.
  void SetScreen(s32 w, s32 h) {
    E().Store<s32>(raster + 12, w);
    E().Store<s32>(raster + 16, h);
  }
  u32 raster = 0;
};

TEST_F(AlignedText, TextPrintAlignedAnchors) {
  std::vector<std::pair<s32, s32>> printed;
  // Fills just the first two words of the metrics record, the cell width 8 and height 14 that
  // every expected position below is computed from.
  Fake<u32(u32, u32)> metrics{sym::game::DebugFontGetInfoChecked.address,
                              [](Env& g, u32 font, u32 out) {
                                EXPECT_EQ(font, 0xF0u);
                                g.Store<s32>(out, 8);
                                g.Store<s32>(out + 4, 14);
                                return 1u;
                              }};
  Fake<u32(u32, u32, s32, s32)> print{sym::game::DebugTextDraw.address,
                                      [&](u32, u32, s32 x, s32 y) {
                                        printed.emplace_back(x, y);
                                        // An arbitrary value that the test expects back, proving
                                        // that the print call's result is passed through.
                                        return 77u;
                                      }};
  struct Case {
    const char* what;
    std::string text;
    s32 column, row;
    u32 flags;
    s32 screen_h;
    s32 x, y;
  };
  const std::string ten = "0123456789";
  // Each expectation is the cell offset plus the anchor's share, with column 2 giving 16 and row 3
  // giving 42. A hundred characters are 800 pixels wide, so centring gives (640 - 800) / 2 = -80.
  // A screen 11 high gives 11 - 14 = -3, halved to -1.
  const Case cases[] = {
      {"centred", ten, 2, 3, 0, 480, 16 + 280, 42 + 233},
      {"left and top", ten, 2, 3, 5, 480, 16 + 40, 42 + 28},
      {"left", ten, 2, 3, 1, 480, 16 + 40, 42 + 233},
      {"right", ten, 2, 3, 2, 480, 16 + 640 - 8 * 15, 42 + 233},
      {"top", ten, 2, 3, 4, 480, 16 + 280, 42 + 28},
      {"bottom", ten, 2, 3, 8, 480, 16 + 280, 42 + 480 - 70},
      {"right and bottom", ten, 2, 3, 10, 480, 16 + 520, 42 + 410},
      {"left and right", ten, 2, 3, 3, 480, 16 + 40, 42},
      {"empty", "", 2, 3, 0, 480, 16 + 320, 42 + 233},
      {"wider than the screen", std::string(100, 'w'), 0, 0, 0, 480, -80, 233},
      {"odd negative halves toward zero", ten, 0, 0, 0, 11, 280, -1},
  };
  for (const Case& c : cases) {
    SetScreen(640, c.screen_h);
    printed.clear();
    EXPECT_EQ(CallCdecl(sym::game::TextPrintAligned.address, 0xF0u, PlantText(c.text), c.column,
                        c.row, c.flags),
              77u);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], std::make_pair(c.x, c.y)) << c.what;
  }
}

TEST_F(AlignedText, SetImagePathForFileSearchesBesideTheFile) {
  PlantTextAt(kFolderPattern, "tex%c");
  std::vector<std::string> paths;
  // The bytes above the low 0x2F ('/') check that only the low byte is used as the separator.
  Fake<u32()> separator{sym::game::GetPathSeparator.address, [] { return 0x1234562Fu; }};
  Fake<u32(u32)> set{sym::game::ImageSetSearchPath.address, [&](Env& g, u32 text) {
                       std::string s;
                       for (u32 at = text; g.Load<u8>(at) != 0; ++at) s += g.Load<char>(at);
                       paths.push_back(s);
                       return 1u;
                     }};
  struct Case {
    std::string path;
    std::vector<std::string> set;
  };
  // An empty list means that the search path was not set. The 1100-character name fails on its
  // length alone; the 1016-character path would fit once, but its folder part is added a second
  // time and overruns the 1024 bytes.
  const Case cases[] = {
      {"lvl/area.dat", {"lvl/area/;lvl/tex/"}},
      {"lvl/area", {"lvl/arealvl/tex/"}},
      {"/area.dat", {"/area/;tex/"}},
      {"area.dat", {"area/;tex/"}},
      {"a.b/c", {"a/;a.b/tex/"}},
      {std::string(1100, 'x') + ".dat", {}},
      {std::string(1010, 'x') + "/f.dat", {}},
  };
  for (const Case& c : cases) {
    paths.clear();
    EXPECT_EQ(CallCdecl(sym::game::SetImagePathForFile.address, PlantText(c.path)), 1u);
    EXPECT_EQ(paths, c.set) << c.path.substr(0, 20);
  }
}

}  // namespace
}  // namespace qv::game::aligned_text_test
