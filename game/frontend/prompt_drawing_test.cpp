// The prompt's drawing: the box's width by the longest label and its height by the title
// (both sides of the width threshold), the additions to the height, the colour choices,
// an empty prompt, the box's two records, and the bar and items by count and cursor.

#include "game/frontend/prompt_drawing.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/frontend/image_data.h"
#include "game/frontend/testing/front_end_fixture.h"
#include "game/levels/image_data.h"
#include "runtime/guest_strings.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game::prompt_drawing_test {
namespace {

using testing::Fake;

constexpr Convention kThis = Convention::kThiscall;

// Numbers in the log are rounded text: 0.4921875 is written 0.492188, so expected strings must use
// the short form.
std::string F(f64 v) {
  return testing::DrawnNumber(v);
}

// Puts fakes at the drawing entries beneath the prompt; each adds a line to `lines`, so a test can
// compare the order of the calls and their arguments as one string.
class PromptDrawingTest : public testing::FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    // Apart from the width threshold, the nonzero constants planted here are powers of two, which
    // keeps the expected sums easy to work out by hand.
    PlantF32At(kFloatOne.address, 1.0f);
    PlantF32At(kGridPitchMargin.address, 2.0f);
    // Lies between the widths 0.6 and 0.7, so by default a box with short labels counts as narrow
    // and one with a label of 17 letters does not.
    PlantF32At(kBodyRingShrink.address, 0.65f);
    PlantF32At(kPanelRowTextY.address, 0.25f);
    PlantF32At(kWaveRiseEnd.address, 0.0625f);
    PlantF32At(kPvsVisibleArea.address, 0.125f);
    // Zero for the line and the margin, so by default DrawPrompt hands on the height HeightByTitle
    // gave; tests of the additions plant their own.
    PlantF32At(kPromptLineHeight.address, 0.0f);
    PlantF32At(kPromptHeightMargin.address, 0.0f);
    PlantF32At(kPromptTextInset.address, 0.03125f);
    PlantF32At(kPromptBarExtra.address, 0.015625f);
    PlantF32At(kPromptBarInset.address, 0.5f);
    PlantF32At(kPromptShadowLift.address, 0.0078125f);
    // Turns up as the last byte of each corner in the bar's logged colours.
    env()[kPromptPulse] = 200;
    screen = MakeScreen(13);
    S().prompt_count() = 1;
    S().prompt_cursor() = 0;
    S().prompt_colour() = 0;
    Text(S().prompt_second().Address(), "");
    Text(S().prompt_title().Address(), "");
    Text(S().prompt_label0().Address(), "YES");

    auto& length = Own<u32(u32)>([](Env& e, u32 text) {
      return static_cast<u32>(ReadGuestCString(e.mem, text, 300).size());
    });
    // IsEmpty finds its length function through this table slot, so the fake needs no fixed entry
    // of its own, just its address stored here.
    env().Store<u32>(kStringFunctions + 0x2C, length.address());
    Own<void(u32, u32, f32)>(
        sym::game::DrawWidgetGraphics.address, [this](Env& e, u32 rect, u32 colours, f32 factor) {
          Add("fill " + Rect(e, rect) + " " + Colours(e, colours) + " " + F(factor));
        });
    Own<void(u32, f32, u32, f32)>(
        sym::game::DrawTextBlock.address, [this](Env& e, u32 rect, f32 a, u32 colours, f32 b) {
          Add("frame " + Rect(e, rect) + " " + F(a) + " " + Colours(e, colours) + " " + F(b));
        });
    Own<void(u32, f32, f32, f32, f32, u8)>(
        sym::game::TextPrintBox.address,
        [this](Env& e, u32 text, f32 x, f32 y, f32 w, f32 h, u8 slot) {
          Add("box " + ReadGuestCString(e.mem, text, 300) + " " + F(x) + "," + F(y) + "," + F(w) +
              "," + F(h) + " " + std::to_string(slot));
        });
    Own<void(u32)>(sym::game::TextPrint.address, [this](Env& e, u32 text) {
      Add("print " + ReadGuestCString(e.mem, text, 300));
    });
    Own<void(u32, u32, u32, u32)>(sym::game::SetDrawColour.address,
                                  [this](u32 r, u32 gr, u32 b, u32 a) {
                                    Add("colour " + std::to_string(r) + "," + std::to_string(gr) +
                                        "," + std::to_string(b) + "," + std::to_string(a));
                                  });
    Own<u32(u8)>(sym::game::SelectSlotIfPresent.address, [this](u8 slot) {
      Add("slot " + std::to_string(slot));
      return 1u;
    });
    Own<f64(s32)>(sym::game::SetSharedInt.address, [this](s32 v) {
      Add("shared " + std::to_string(v));
      return 0.0;
    });
    Own<void(f32, f32, f32, f32)>(sym::game::SetSharedFloatQuad.address,
                                  [this](f32 x, f32 y, f32 w, f32 h) {
                                    Add("at " + F(x) + "," + F(y) + "," + F(w) + "," + F(h));
                                  });
  }

  // `owned` holds the fake for as long as the fixture lives, so the returned reference stays good
  // when the vector grows.
  template <class Sig, Convention C = Convention::kCdecl, class Body>
  Fake<Sig, C>& Own(u32 entry, Body body) {
    auto fake = std::make_shared<Fake<Sig, C>>(entry, std::move(body));
    owned.push_back(fake);
    return *fake;
  }
  // The same without a fixed entry: the caller asks the fake for its address.
  template <class Sig, Convention C = Convention::kCdecl, class Body>
  Fake<Sig, C>& Own(Body body) {
    auto fake = std::make_shared<Fake<Sig, C>>(std::move(body));
    owned.push_back(fake);
    return *fake;
  }
  // The box's size as DrawPrompt hands it on, the real box not drawn.
  std::vector<std::pair<f32, f32>> BoxSizes() {
    std::vector<std::pair<f32, f32>> sizes;
    // This fake lives for one call of BoxSizes and hides the real box, so no fill or frame lines
    // are logged. The texts and items still are, and stay in `lines` until Lines() takes them.
    Fake<void(u32, f32, f32), kThis> box(sym::game::DrawPromptBox.address, [&](u32, f32 w, f32 h) {
      sizes.push_back({w, h});
    });
    Draw();
    return sizes;
  }
  void Draw() { CallThiscall<void>(sym::game::DrawPrompt.address, screen); }
  void Add(std::string line) { lines.push_back(std::move(line)); }
  // Empties the log as it reads it, so the next check sees just what was drawn since.
  std::string Lines() {
    std::string all;
    for (const std::string& l : lines) all += (all.empty() ? "" : " | ") + l;
    lines.clear();
    return all;
  }
  // Four floats in a row: x, y, width, height.
  static std::string Rect(Env& e, u32 rect) {
    return F(e.Load<f32>(rect)) + "," + F(e.Load<f32>(rect + 4)) + "," + F(e.Load<f32>(rect + 8)) +
           "," + F(e.Load<f32>(rect + 12));
  }
  static std::string Colours(Env& e, u32 colours) {
    std::string text;
    for (u32 i = 0; i < 16; ++i) {
      text += std::to_string(e.Load<u8>(colours + i)) + (i % 4 == 3 ? (i < 15 ? "/" : "") : ".");
    }
    return text;
  }
  void Text(u32 at, std::string_view text) { PlantTextAt(at, text); }
  FrontEndScreen S() { return Screen(screen); }

  u32 screen = 0;
  std::vector<std::string> lines;
  // A shared_ptr<void> made from a typed one still destroys the object as its own type, so fakes
  // of different signatures can share the vector.
  std::vector<std::shared_ptr<void>> owned;
};

// Lengths on both sides of each step: 16 and 17, 22 and 23, 26 and 27. The longest label moves
// between the three places, so a loop that skipped one would fail.
TEST_F(PromptDrawingTest, DrawPromptWidthFollowsTheLongestLabel) {
  for (const auto& [labels, width] : std::vector<std::pair<std::vector<std::string>, f32>>{
           {{std::string(16, 'a')}, 0.6f},
           {{"ab", std::string(17, 'b')}, 0.7f},
           {{std::string(22, 'c'), "d"}, 0.7f},
           {{"a", std::string(23, 'e'), "b"}, 0.74f},
           {{std::string(26, 'f')}, 0.74f},
           {{"a", "b", std::string(27, 'g')}, 0.8f},
       }) {
    SCOPED_TRACE(labels.back());
    // Labels past this count keep text from earlier rows and must not be measured.
    S().prompt_count() = static_cast<u8>(labels.size());
    const u32 at[] = {S().prompt_label0().Address(), S().prompt_label1().Address(),
                      S().prompt_label2().Address()};
    for (size_t i = 0; i < labels.size(); ++i) Text(at[i], labels[i]);
    const auto sizes = BoxSizes();
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].first, width);
  }
}

TEST_F(PromptDrawingTest, DrawPromptHeightFollowsTheTitleOnBothSidesOfTheWidthThreshold) {
  // n = title length / width, truncated; the width comes from the label.
  struct Case {
    // 0 picks the label of 17 letters, for a width of 0.7; other values pick the single letter,
    // for 0.6.
    u32 label;
    u32 title;
    // Worked out by hand and used just to name a failing row: 32 characters over 0.7 is 45.7, so
    // 45.
    s32 n;
    // Planted as the width threshold: 0.9 or 0.65 makes the row's box narrow, 0.5 makes it wide.
    f32 threshold;
    f32 height;
    f32 width;
  };
  const std::string w06 = "a", w07(17, 'b');
  // Rows come in pairs with the same n, narrow then wide, at the edges of the bands. At 81 the
  // narrow box goes from 0.7 to 0.6 and the wide one keeps 0.7; at 300 the width is left alone,
  // and at 301 both become 0.8.
  for (const Case c : {
           Case{0, 32, 45, 0.9f, 0.2f, 0.7f},
           Case{0, 32, 45, 0.5f, 0.2f, 0.7f},
           Case{6, 28, 46, 0.65f, 0.23f, 0.6f},
           Case{7, 28, 46, 0.5f, 0.26f, 0.6f},
           Case{0, 42, 60, 0.9f, 0.23f, 0.7f},
           Case{0, 42, 60, 0.5f, 0.26f, 0.7f},
           Case{6, 37, 61, 0.65f, 0.0f, 0.6f},
           Case{6, 37, 61, 0.5f, 0.26f, 0.6f},
           Case{0, 56, 80, 0.9f, 0.0f, 0.7f},
           Case{0, 56, 80, 0.5f, 0.26f, 0.7f},
           Case{0, 57, 81, 0.9f, 0.3f, 0.6f},
           Case{0, 57, 81, 0.5f, 0.3f, 0.7f},
           Case{0, 210, 300, 0.9f, 0.55f, 0.7f},
           Case{0, 210, 300, 0.5f, 0.55f, 0.7f},
           Case{6, 181, 301, 0.65f, 0.55f, 0.8f},
           Case{6, 181, 301, 0.5f, 0.55f, 0.8f},
       }) {
    SCOPED_TRACE(std::to_string(c.n) + " " + F(c.threshold));
    PlantF32At(kBodyRingShrink.address, c.threshold);
    Text(S().prompt_label0().Address(), c.label == 0 ? w07 : w06);
    Text(S().prompt_title().Address(), std::string(c.title, 't'));
    const auto sizes = BoxSizes();
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].first, c.width);
    EXPECT_EQ(sizes[0].second, c.height);
  }
}

TEST_F(PromptDrawingTest, DrawPromptAddsMarginSecondTextItemsAndLineFeeds) {
  PlantF32At(kPromptHeightMargin.address, 0.25f);
  PlantF32At(kPromptLineHeight.address, 0.125f);
  // Two line feeds count in all four rows. Five characters over 0.6 give n = 8, so the base height
  // is 0.2.
  Text(S().prompt_title().Address(), "A\nB\nC");
  // After the base and the margin, the last number is lines of 0.125: two for the line feeds,
  // three with the second text, six with three items as well, and four for two items without it.
  for (const auto& [second, count, height] : {std::tuple{"", 0, 0.2f + 0.25f + 0.25f},
                                              {"S", 0, 0.2f + 0.25f + 0.375f},
                                              {"S", 3, 0.2f + 0.25f + 0.75f},
                                              {"", 2, 0.2f + 0.25f + 0.5f}}) {
    SCOPED_TRACE(std::string(second) + std::to_string(count));
    Text(S().prompt_second().Address(), second);
    S().prompt_count() = static_cast<u8>(count);
    const auto sizes = BoxSizes();
    ASSERT_EQ(sizes.size(), 1u);
    // DrawPrompt rounds to a float after each addition, so the sum may differ from the expected
    // one in its last bits.
    EXPECT_FLOAT_EQ(sizes[0].second, height);
  }
}

TEST_F(PromptDrawingTest, DrawPromptDrawsNothingWhileClosed) {
  // 4 is the first count past the limit, 0x80 would pass as negative if the count were compared
  // signed, and 0xFF is what closing stores.
  for (const u8 count : {u8{4}, u8{0x80}, u8{0xFF}}) {
    S().prompt_count() = count;
    EXPECT_TRUE(BoxSizes().empty());
    EXPECT_EQ(Lines(), "");
  }
}

TEST_F(PromptDrawingTest, DrawPromptWithNoItemsDrawsTheBoxAndTextsAndLeavesTheSharedWordSet) {
  S().prompt_count() = 0;
  Text(S().prompt_second().Address(), "SECOND");
  Text(S().prompt_title().Address(), "TITLE");
  // The texts' area is 0.6 - 0.0625 = 0.5375 wide and 0.2 - 0.03125 = 0.16875 high; the title gets
  // the same height because a line is 0 here. No "shared 0" follows, as the items return early.
  Draw();
  // w 0.6, h 0.2: the box at (0.2, 0.4), the texts from (0.45, 0.65).
  EXPECT_EQ(Lines(),
            "fill 0.2,0.4,0.6,0.2 116.116.166.220/116.116.166.220/116.116.166.220/"
            "116.116.166.220 0 | frame 0.2,0.4,0.6,0.2 0.02 212.221.246.255/212.221.246.255/"
            "127.148.233.255/127.148.233.255 0.02 | shared 1 | slot 4 | colour 255,255,0,255 | "
            "box SECOND 0.45,0.65,0.5375,0.16875 6 | colour 255,255,255,255 | "
            "colour 255,255,55,255 | box TITLE 0.45,0.65,0.5375,0.16875 4 | "
            "colour 200,255,200,255 | colour 255,255,255,255 | slot 0");
}

TEST_F(PromptDrawingTest, DrawPromptColoursTheSecondTextByChoice) {
  Text(S().prompt_second().Address(), "S");
  S().prompt_count() = 0;
  for (const auto& [choice, colour] : {std::pair{0, "colour 255,255,0,255 | "},
                                       {1, "colour 200,50,50,255 | "},
                                       {2, "colour 50,200,50,255 | "},
                                       {3, ""}}) {
    SCOPED_TRACE(choice);
    S().prompt_colour() = static_cast<u8>(choice);
    // Called for its log alone; with the box hidden, the lines begin at the shared integer.
    BoxSizes();
    const std::string all = Lines();
    // Keeps what came before the second text was printed. Choice 3 must show no colour line there.
    EXPECT_EQ(all.substr(0, all.find("box S")), std::string("shared 1 | slot 4 | ") + colour);
  }
}

TEST_F(PromptDrawingTest, DrawPromptItemsPlacesBarAndLabelsByCountAndCursor) {
  PlantF32At(kPromptLineHeight.address, 0.125f);
  PlantF32At(kPromptHeightMargin.address, 0.0625f);
  Text(S().prompt_label0().Address(), "A");
  Text(S().prompt_label1().Address(), "B");
  Text(S().prompt_label2().Address(), "C");
  // top = 0.25 + (1 - 0.5) / 2 = 0.5; the bar's x 0.5 + (0.125 + 1 - 0.6) / 2.
  const std::string bar = " 0.7625,";
  // The first row spells out the whole log; the others stop after the bar's y, which is 0.5 +
  // 0.125 * (count - 1 - cursor), so two items with the cursor at 0 give 0.625.
  for (const auto& [count, cursor, expected] : std::vector<std::tuple<u8, s8, std::string>>{
           {1, 0,
            "fill" + bar + "0.5,0.5375,0.140625 " +
                "147.168.255.200/147.168.255.200/147.168.255.200/147.168.255.200 0 | shared 1 | "
                "slot 6 | at 0.005,0.492188,1,0.125 | colour 55,55,55,128 | print A | slot 6 | "
                "at 0,0.5,1,0.125 | colour 255,255,255,255 | print A | shared 0"},
           {2, 0, "fill" + bar + "0.625,"},
           {2, 1, "fill" + bar + "0.5,"},
           {3, 0, "fill" + bar + "0.75,"},
           {3, 2, "fill" + bar + "0.5,"},
       }) {
    SCOPED_TRACE(std::to_string(count) + " " + std::to_string(cursor));
    S().prompt_count() = count;
    S().prompt_cursor() = cursor;
    // Called at its own entry with a size of the test's choosing, so the label and title rules
    // play no part.
    CallThiscall<void>(sym::game::DrawPromptItems.address, screen, 0.6f, 0.5f);
    const std::string all = Lines();
    // Compares as many characters as the row gives, which lets short rows check the bar alone.
    EXPECT_EQ(all.substr(0, expected.size()), expected);
    if (count == 3) {
      // Item 0 farthest from the top line, item 2 on it.
      EXPECT_NE(all.find("at 0,0.75,1,0.125 | colour 255,255,255,255 | print A"),
                std::string::npos);
      EXPECT_NE(all.find("at 0,0.625,1,0.125 | colour 255,255,255,255 | print B"),
                std::string::npos);
      EXPECT_NE(all.find("at 0,0.5,1,0.125 | colour 255,255,255,255 | print C | shared 0"),
                std::string::npos);
    }
  }
  // An empty prompt must log nothing at all, not even the shared integer going back to 0.
  S().prompt_count() = 0;
  CallThiscall<void>(sym::game::DrawPromptItems.address, screen, 0.6f, 0.5f);
  EXPECT_EQ(Lines(), "");
}

TEST_F(PromptDrawingTest, ScreenDrawPromptGoesOnAtDrawPrompt) {
  std::vector<std::pair<f32, f32>> sizes;
  // Draw() and BoxSizes() start at DrawPrompt's own entry, so this test sets up its own box fake
  // and enters at ScreenDrawPrompt. One size seen means the call went through to DrawPrompt once.
  Fake<void(u32, f32, f32), kThis> box(sym::game::DrawPromptBox.address, [&](u32, f32 w, f32 h) {
    sizes.push_back({w, h});
  });
  CallThiscall<void>(sym::game::ScreenDrawPrompt.address, screen);
  EXPECT_EQ(sizes.size(), 1u);
}

}  // namespace
}  // namespace qv::game::prompt_drawing_test
