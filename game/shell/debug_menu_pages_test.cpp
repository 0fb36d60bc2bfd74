// The debug menu's frame with its entries and text pages, the text file's lines, and the
// whole path from the sink's handler to the next frame.

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/shell/testing/debug_menu_fixture.h"
#include "game/testing/draw_fakes.h"
#include "symbols/engine/core.h"

namespace qv::game::debug_menu_testing::debug_menu_pages_test {
namespace {

// The pages.

class DebugMenuPages : public DebugMenu {
 protected:
  void SetUp() override {
    DebugMenu::SetUp();
    On<u32(u32, u32)>("game::CameraSetOverlayEnabled", [this](u32 c, u32 v) {
      EXPECT_EQ(c, camera);
      plugin.push_back(v);
      const u32 was = plugin_word;
      plugin_word = v;
      return was;
    });
    On<u32()>("game::OverlayImageGetRect", [this] { return block; });
    On<u32(u32, u32)>("game::DebugFontGetInfoChecked", [this](Env& g, u32 font, u32 m) {
      EXPECT_NE(font, 0u);
      const u32 values[] = {8, 14, 9, 15, 91, 16, 6};
      for (u32 i = 0; i < 7; ++i) g.Store<u32>(m + 4 * i, values[i]);
      return 1u;
    });
    On<u32(u32, u32, u32)>("game::CameraClear", [this](Env& g, u32 c, u32 colour, u32 mode) {
      cleared.push_back({c, g.Load<u32>(colour), mode});
      return c;
    });
    camera = Allocate(140);
    raster = Allocate(32);
    E().Store<u32>(camera + 96, raster);
    SetHeight(14 * 20);
    E().Store<u32>(kNormal, 0x1001);
    E().Store<u32>(kHighlight, 0x1002);
    E().Store<u32>(kDim, 0x1003);
    E().Store<u32>(kLine, 0x1004);
    E().Store<u32>(kBackground, 0x11223344u);
  }
  void TearDown() override {
    for (const u32 word : {kNormal, kHighlight, kDim, kLine}) E().Store<u32>(word, 0);
    DebugMenu::TearDown();
  }
  void SetHeight(u32 h) { E().Store<u32>(raster + 16, h); }
  u32 Frame(u32 font = 0) {
    return CallCdecl(testing::SymbolNamed("game::DebugMenuFrame"), camera, font);
  }
  std::vector<std::string> Texts(u32 font) {
    std::vector<std::string> out;
    for (const Printed& p : printed) {
      if (p.font == font) out.push_back(p.text);
    }
    return out;
  }

  u32 camera = 0, raster = 0, block = 0, plugin_word = 0;
  std::vector<u32> plugin;
  struct Clear {
    u32 camera, colour, mode;
    bool operator==(const Clear&) const = default;
  };
  std::vector<Clear> cleared;
};

TEST_F(DebugMenuPages, DebugMenuFrameDrawsNoPage) {
  AddSwitch(0, "s");
  struct Case {
    const char* what;
    s32 mode;
    u32 normal, font, height, block_line;
  };
  // 20 rows of 14 pixels: 14 rows after the six reserved.
  const Case cases[] = {
      {"mode 0", 0, 0x1001, 0x1001, 280, 0},
      {"no font", 1, 0, 0, 280, 0},
      {"a raster too low", 1, 0x1001, 0, 14 * 8, 0},
      {"too low beside the engine's line", 1, 0x1001, 0, 280, 280 - 12 * 14},
  };
  for (const Case& c : cases) {
    plugin.clear();
    E().Store<s32>(kMode, c.mode);
    E().Store<u32>(kNormal, c.normal);
    SetHeight(c.height);
    block = 0;
    if (c.block_line != 0) {
      block = Allocate(8);
      E().Store<u32>(block + 4, c.block_line);
    }
    EXPECT_EQ(Frame(c.font), 0u) << c.what;
    EXPECT_EQ(plugin, std::vector<u32>{1}) << c.what;
  }
  EXPECT_TRUE(printed.empty());
  // Just enough: rows 14 less the engine's 11 leaves 3, one row of entries.
  E().Store<u32>(kNormal, 0x1001);
  SetHeight(280);
  E().Store<u32>(block + 4, 280 - 11 * 14);
  EXPECT_EQ(Frame(), 1u);
  EXPECT_EQ(E().Load<s32>(kRowCount), 1);
  EXPECT_EQ(E().Load<s32>(kPageRows), 14);
}

TEST_F(DebugMenuPages, DebugMenuFrameEntriesPage) {
  // Twelve entries (rows 0 to 11), the fourth a separator and the sixth refusing.
  for (u32 i = 0; i < 12; ++i) {
    if (i == 3) {
      CallCdecl(testing::SymbolNamed("game::DebugMenuAddSeparator"));
    } else if (i == 5) {
      AddInt(i, "refuses", 0, 3, 1, Cb());
    } else {
      AddSwitch(i, "e" + std::to_string(i));
    }
  }
  selectable = 0;
  E().Store<s32>(kMode, 1);
  SetHeight(14 * 14);  // 8 rows, 6 for entries, a window of 5
  EXPECT_EQ(Frame(), 1u);
  EXPECT_EQ(E().Load<s32>(kRowCount), 6);
  EXPECT_EQ(E().Load<s32>(kFirstRow), 0);
  EXPECT_EQ(E().Load<s32>(kLastRow), 5);
  EXPECT_EQ(flushes, 1u);
  // Given font first, then the highlight, then the dim; rows from the oldest down.
  const s32 widest = E().Load<s32>(kWidest);
  const auto line = [&](const std::string& l, const std::string& v) {
    return l + std::string(static_cast<size_t>(widest) - v.size() - l.size(), ' ') + v;
  };
  EXPECT_EQ(Texts(0x1002), std::vector<std::string>{line("e0", "off")});
  EXPECT_EQ(Texts(0x1001),
            (std::vector<std::string>{line("e1", "off"), line("e2", "off"), line("e4", "off")}));
  EXPECT_EQ(Texts(0x1003), std::vector<std::string>{line("refuses", "0")});
  ASSERT_EQ(Texts(0x1004).size(), 2u);  // the separator's dashes and the lower marker
  // The pass of the given font: e1, e2, the separator's dashes, e4; then e0 highlighted.
  const Printed dash = printed[2];
  EXPECT_EQ(dash.font, 0x1004u);
  EXPECT_EQ(dash.text, std::string(line("e0", "off").size() - 2, '-'));
  EXPECT_EQ(dash.x, 6 * 8);
  EXPECT_EQ(dash.y, (4 + 2) * 14);
  EXPECT_EQ(printed[0].x, 40);
  EXPECT_EQ(printed[0].y, 4 * 14);
  EXPECT_EQ(printed[0].flag, 1u);
  EXPECT_EQ(printed[4].y, 3 * 14);
  EXPECT_EQ(printed[4].flag, 0u);
  const Printed more = printed.back();
  EXPECT_EQ(more.text, "...");
  EXPECT_EQ(more.y, (6 + 3) * 14);
  EXPECT_EQ(more.x, 40 + (static_cast<s32>(line("e0", "off").size()) * 8 - 3 * 8) / 2);

  // Selecting below the last row scrolls so that it is the last row shown; both markers.
  CallCdecl(testing::SymbolNamed("game::DebugMenuSelect"), Var(8));
  E().Store<s32>(kCurrentRow, 8);
  printed.clear();
  EXPECT_EQ(Frame(), 1u);
  EXPECT_EQ(E().Load<s32>(kLastRow), 8);
  EXPECT_EQ(E().Load<s32>(kFirstRow), 3);
  EXPECT_EQ(Texts(0x1002), std::vector<std::string>{line("e8", "off")});
  std::vector<s32> marker_rows;
  for (const Printed& p : printed) {
    if (p.text == "...") marker_rows.push_back(p.y / 14);
  }
  EXPECT_EQ(marker_rows, (std::vector<s32>{2, 9}));
  // The last rows: no marker below.
  CallCdecl(testing::SymbolNamed("game::DebugMenuSelect"), Var(11));
  E().Store<s32>(kCurrentRow, 11);
  printed.clear();
  Frame();
  marker_rows.clear();
  for (const Printed& p : printed) {
    if (p.text == "...") marker_rows.push_back(p.y / 14);
  }
  EXPECT_EQ(marker_rows, std::vector<s32>{2});
  // A current entry that refuses moves the selection on as it is drawn, and is dimmed.
  CallCdecl(testing::SymbolNamed("game::DebugMenuSelect"), Cb());
  E().Store<s32>(kCurrentRow, 5);
  E().Store<u32>(0x2CF95C, 0);
  printed.clear();
  Frame();
  EXPECT_EQ(E().Load<u32>(kCurrent), EntryOfVar(6));
  EXPECT_EQ(Texts(0x1003), std::vector<std::string>{line("refuses", "0")});
}

TEST_F(DebugMenuPages, DebugMenuLoadTextAndTheTextPage) {
  std::string file = std::string(200, 'a') + "\n" + "tab\there\r\n" + "\x80high\n";
  files.Put("menu2.txt", file);
  E().Store<u32>(kLineCount, 0);
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuLoadText")), 1u);
  EXPECT_EQ(normalised, (std::vector<std::string>{"menu.txt", "menu2.txt"}));
  EXPECT_EQ(released, 2u);
  std::vector<std::string> lines;
  for (u32 i = 0; i < E().Load<u32>(kLineCount); ++i)
    lines.push_back(TextAt(E().Load<u32>(kLines + 4 * i)));
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(77, 'a'), std::string(77, 'a'),
                                             std::string(46, 'a') + " ", "tab here  ", " high "}));
  // Drawn on the background from the top, however far down the first line was.
  E().Store<s32>(kMode, 2);
  E().Store<s32>(kFirstLine, 4);
  SetHeight(14 * 16);  // 10 page rows
  plugin_word = 0;
  EXPECT_EQ(Frame(0x1009), 1u);
  EXPECT_EQ(cleared, (std::vector<Clear>{{camera, 0x11223344u, 3}}));
  EXPECT_EQ(E().Load<s32>(kFirstLine), 0);
  ASSERT_EQ(printed.size(), 5u);
  for (u32 i = 0; i < 5; ++i) {
    EXPECT_EQ(printed[i].text, lines[i]);
    EXPECT_EQ(printed[i].font, 0x1009u);
    EXPECT_EQ(printed[i].x, 40);
    EXPECT_EQ(printed[i].y, static_cast<s32>((i + 2) * 14));
  }
  EXPECT_EQ(flushes, 1u);
  EXPECT_EQ(plugin, (std::vector<u32>{1, 0}));
  // Two lines fewer on the page than in the file: scrolled as far as the last line.
  SetHeight(14 * 9);  // 3 page rows
  printed.clear();
  E().Store<s32>(kFirstLine, 4);
  Frame(0x1009);
  EXPECT_EQ(E().Load<s32>(kFirstLine), 2);
  EXPECT_EQ(printed.size(), 3u);
  CallCdecl(testing::SymbolNamed("game::DebugMenuEmptyText"));
  EXPECT_EQ(E().Load<u32>(kLineCount), 0u);
  EXPECT_EQ(E().Load<u32>(kLines), 0u);
}

TEST_F(DebugMenuPages, DebugMenuLoadTextWithoutAFileAndPastTheTable) {
  E().Store<u32>(kLineCount, 0);
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuLoadText")), 0u);
  EXPECT_EQ(E().Load<u32>(kLineCount), 1u);
  EXPECT_EQ(TextAt(E().Load<u32>(kLines)), "no text");
  EXPECT_EQ(released, 2u);
  // The first name is taken when it opens; lines past the table's 1024 are dropped.
  std::string file;
  for (int i = 0; i < 1030; ++i) file += std::to_string(i) + "\n";
  files.Put("menu.txt", file);
  const u32 next_global = 0x350E30;
  E().Store<u32>(next_global, 0x5A5A5A5Au);
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuLoadText")), 1u);
  EXPECT_EQ(E().Load<u32>(kLineCount), 1024u);
  EXPECT_EQ(TextAt(E().Load<u32>(kLines + 4 * 1023)), "1023 ");
  EXPECT_EQ(E().Load<u32>(next_global), 0x5A5A5A5Au);
  // A line that cannot be copied is a fatal message.
  CallCdecl(testing::SymbolNamed("game::DebugMenuEmptyText"));
  FailAllocation(1);
  CallCdecl(testing::SymbolNamed("game::DebugMenuLoadText"));
  EXPECT_EQ(fatal, kSlots + 4 * 4110);
}

// The whole path: the handler in sink 2, pad events posted there, and the next frame.
TEST_F(DebugMenuPages, DebugMenuSinkHandlerDrivesTheMenuAndTheNextFrame) {
  PlantJumpTableAt(0x1A418, {0x1A460, 0x1A600, 0x1A5E0, 0x1A6B0, 0x1A6B0});
  ASSERT_EQ(CallCdecl(testing::SymbolNamed("game::AppStateInit")), 1u);
  ASSERT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuInstallSinkHandler")), 1u);
  AddSwitch(0, "first");
  AddInt(1, "level", 0, 3);
  E().Store<s32>(kMode, 1);
  const auto post = [&](u32 code, u32 buttons) {
    return CallCdecl(testing::SymbolNamed("game::PostToSink2"), code, Data(0, buttons));
  };
  EXPECT_EQ(post(22, 8), 1u);  // down
  EXPECT_EQ(post(23, 8), 1u);  // released: the menu lets it go on to the table
  EXPECT_EQ(post(22, 2), 1u);  // right
  EXPECT_EQ(post(23, 2), 1u);
  EXPECT_EQ(CurrentIndex(), 1);
  EXPECT_EQ(Value(1), 1);
  printed.clear();
  EXPECT_EQ(Frame(), 1u);
  const s32 widest = E().Load<s32>(kWidest);
  EXPECT_EQ(Texts(0x1002), std::vector<std::string>{
                               "level" + std::string(static_cast<size_t>(widest) - 6, ' ') + "1"});
}

}  // namespace
}  // namespace qv::game::debug_menu_testing::debug_menu_pages_test
