/*
 * Checks the layout of the message text, the carried digits' font and the painted window, by
 * widths, heights and single pixels. The faces are made once per process, and the two fixtures
 * need different ones: WrappedText puts in files that register, while CoopWindowPicture relies on
 * the carried files. Tests of the two therefore can't share a process.
 */
#include "netplay/coop_window_text.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "netplay/coop_window.h"
#include "platform/testing/eventually.h"
#include "platform/testing/fake_window_system.h"

namespace qv::netplay::coop_window_text_test {
namespace {

// Fonts that register, with digits unlike the body's: Liberation Serif in the body's place,
// EB Garamond for the title and the digits.
class WrappedText : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCoopWindowFontsForTest({EbGaramondDigits(), LiberationSerifRegular(), EbGaramondDigits()});
    // The hook has to come before this first use of the faces. The family is the one asked for,
    // whatever the file holds, so this name shows that the body's file registered.
    ASSERT_EQ(fonts().body.family, "IM FELL English") << "the faces were made before";
  }
  static const CoopFonts& fonts() { return CoopWindowFaces(); }
  // Has to match the line height in DrawWrappedText, two extra pixels included, or the heights
  // expected below are off.
  static int32_t LineHeight() {
    return fonts().body.ascent + fonts().body.descent + fonts().body.line_gap + 2;
  }
  // No picture and draw false: measured only. The width of 552 is the window's 600 less 24 on
  // either side.
  static int32_t Height(std::u16string_view text) {
    return DrawWrappedText(fonts(), nullptr, text, 0, 0, 552, false, 0);
  }
  static CoopPicture Drawn(std::u16string_view text) {
    CoopPicture picture = MakePicture(600, 200, kCoopBackground);
    DrawWrappedText(fonts(), &picture, text, 24, 78, 552, true, kCoopText);
    return picture;
  }
};

// The carried digits' file: the percent sign and the digits alone, each digit standing on
// the baseline and as tall as the zero within a tenth of it (old-style figures stray by a
// third or more, lining ones by 6% at most).
TEST(CoopWindowDigits, TheCarriedFileHoldsLiningDigitsAlone) {
  const EmbeddedFont file = EbGaramondDigits();
  stbtt_fontinfo info{};
  ASSERT_NE(stbtt_InitFont(&info, file.data, stbtt_GetFontOffsetForIndex(file.data, 0)), 0);
  EXPECT_NE(stbtt_FindGlyphIndex(&info, '%'), 0);
  // Glyph index 0 is the font's sign for a missing character, so these must not be in the file.
  for (int c : {'a', 'o', 'l', ' '}) EXPECT_EQ(stbtt_FindGlyphIndex(&info, c), 0) << c;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ASSERT_NE(stbtt_GetCodepointBox(&info, '0', &x0, &y0, &x1, &y1), 0);
  const int zero = y1 - y0;
  for (char c = '0'; c <= '9'; ++c) {
    ASSERT_NE(stbtt_GetCodepointBox(&info, c, &x0, &y0, &x1, &y1), 0) << c;
    // Both sides are kept whole by multiplying instead of dividing: with a zero 650 units tall, a
    // digit may begin up to 65 units off the baseline and differ by up to 65 in height.
    EXPECT_LE(std::abs(y0) * 10, zero) << c;  // font units grow upwards from the baseline
    EXPECT_LE(std::abs(y1 - y0 - zero) * 10, zero) << c;
  }
}

TEST_F(WrappedText, RegisteredFilesGiveTheirFacesAtTheirSizes) {
  EXPECT_EQ(fonts().title.family, "Cinzel Decorative");
  EXPECT_EQ(fonts().title.size, 26);
  EXPECT_EQ(fonts().body.size, 19);
  EXPECT_EQ(fonts().digits.family, "EB Garamond");
  EXPECT_EQ(fonts().digits.size, 20);
  // The button face is a copy of the body's, so it carries the same family.
  EXPECT_EQ(fonts().button.family, "IM FELL English");
  // Character heights are em sizes, not cell heights.
  EXPECT_FLOAT_EQ(fonts().body.scale, stbtt_ScaleForMappingEmToPixels(&fonts().body.info, 19.0f));
}

TEST_F(WrappedText, WordsWrapAt552AndLineFeedsStartLines) {
  const std::u16string word = u"mmmm";
  const int32_t step = fonts().body.Width(word) + fonts().body.Width(u" ");
  // As many words as fit on the line: the last needs only its own width.
  const int32_t fit = (552 - fonts().body.Width(word)) / step + 1;
  std::u16string line;
  for (int32_t i = 0; i < fit; ++i) line += (i ? u" " : u"") + word;
  EXPECT_EQ(Height(line), LineHeight());
  EXPECT_EQ(Height(line + u" " + word), 2 * LineHeight());
  // A word wider than the line stays on the first.
  EXPECT_EQ(Height(std::u16string(200, u'm')), LineHeight());
  EXPECT_EQ(Height(u"a\nb"), 2 * LineHeight());
  // Three line feeds move the pen down three lines, and the line it ends on counts too, although
  // it is empty.
  EXPECT_EQ(Height(u"a\n\nb\n"), 4 * LineHeight());
  EXPECT_EQ(Height(u""), LineHeight());
}

TEST_F(WrappedText, LeadingRepeatedSpacesAndCarriageReturnsTakeNoRoom) {
  const CoopPicture plain = Drawn(u"Your friend types\nthis");
  // Spaces with no word before them add nothing, and a word is followed by one space width however
  // many spaces stand there. The pictures are compared byte by byte, so a shift of one pixel would
  // fail.
  EXPECT_EQ(Drawn(u"   Your  friend    types \r\nthis").bgra, plain.bgra);
  // The same words broken elsewhere have to differ, which shows that the comparison can tell
  // layouts apart.
  EXPECT_NE(Drawn(u"Your friend\ntypes this").bgra, plain.bgra);
}

TEST_F(WrappedText, DigitRunsUseTheDigitsFaceOnTheBodysBaseline) {
  // If both faces gave the same width, the sums below would hold even with the wrong face.
  ASSERT_NE(fonts().digits.Width(u"3074"), fonts().body.Width(u"3074"));
  // "v1.2:3074" is body, digits, body, digits, body, digits.
  TextBox box;
  // The box has no picture, so LayoutWord only measures. The pen starts at x 0, where no wrap can
  // happen, so its line height of 0 does not matter.
  box.max_width = 552;
  TextPen pen;
  pen.space_width = 5;
  LayoutWord(fonts(), box, u"v1.2:3074", pen);
  EXPECT_EQ(pen.x, fonts().body.Width(u"v") + fonts().digits.Width(u"1") +
                       fonts().body.Width(u".") + fonts().digits.Width(u"2") +
                       fonts().body.Width(u":") + fonts().digits.Width(u"3074") + 5);

  CoopPicture expected = MakePicture(600, 200, kCoopBackground);
  const platform::Rect all{0, 0, 600, 200};
  const int32_t baseline = 78 + fonts().body.ascent;
  int32_t x = 24;
  // DrawRun gives the advance, which places the digits right behind the letters. Both runs use the
  // body's baseline, 78 plus its ascent, although the digits' face is a pixel larger.
  x += DrawRun(expected, fonts().body, u"Port", x, baseline, kCoopText, all);
  x += DrawRun(expected, fonts().digits, u"3074", x, baseline, kCoopText, all);
  EXPECT_EQ(Drawn(u"Port3074").bgra, expected.bgra);
}

TEST_F(WrappedText, OneLineKeepsTheSmallestWindowAndParagraphsGrowIt) {
  app::testing::FakeWindowSystem fake;
  fake.AddMonitor(1, {0, 0, 1920, 1080}, true);
  fake.wait_for_messages = true;
  auto client_height = [&] {
    std::lock_guard<std::mutex> lock(CoopWindowState().mutex);
    return CoopWindowState().client_height;
  };
  CoopWindowShow("Online co-op: joined.");
  // One line gives the smallest height; taller texts add to the 154 pixels that are not message
  // text.
  EXPECT_EQ(client_height(), 178);
  const std::string paragraphs =
      "Online co-op can't start.\n\nThe other PC answered with a different version.\n\nClose "
      "this window to quit.";
  CoopWindowShow(paragraphs);
  // Four line feeds make five lines, the two empty ones included, as long as no paragraph is wider
  // than 552.
  EXPECT_EQ(client_height(), 154 + 5 * LineHeight());
  // The window thread sizes the window.
  EXPECT_TRUE(qv::testing::Eventually([&] {
    std::lock_guard<std::recursive_mutex> lock(fake.mutex);
    return fake.Of(CoopWindowState().window).height == 154 + 5 * LineHeight();
  }));
  // Closes the window and waits for it to go before the fake, a local of this test, is destroyed
  // under the window's thread.
  CoopWindowShow("");
  EXPECT_TRUE(qv::testing::Eventually([] {
    std::lock_guard<std::mutex> lock(CoopWindowState().mutex);
    return CoopWindowState().window == nullptr;
  }));
}

// Pictures with the carried files: all four faces are the stand-in.
class CoopWindowPicture : public ::testing::Test {
 protected:
  // Paints without any window. The height is fixed at 200 and not measured from a text, so the
  // tests can name their pixels in plain numbers.
  static CoopPicture Paint(bool address, int hovered, int pressed) {
    CoopWindowLook look;
    look.height = 200;
    look.has_address = address;
    look.hovered = hovered;
    look.pressed = pressed;
    return PaintCoopWindow(look);
  }
};

TEST_F(CoopWindowPicture, MissingFilesFallBackToTheStandIn) {
  const CoopFonts& fonts = CoopWindowFaces();
  for (const CoopFace* face : {&fonts.title, &fonts.body, &fonts.digits, &fonts.button})
    EXPECT_EQ(face->family, "Georgia");
  EXPECT_EQ(fonts.title.size, 26);
  EXPECT_EQ(fonts.body.size, 19);
  // 19 and not 20: the carried digits' file does register, but without the body's file the digits
  // fall back along with it.
  EXPECT_EQ(fonts.digits.size, 19);
}

TEST_F(CoopWindowPicture, FramesSeparatorAndBackground) {
  const CoopPicture p = Paint(false, kNoButton, kNoButton);
  const int32_t w = 600, h = 200;
  ASSERT_EQ(p.width, w);
  ASSERT_EQ(p.height, h);
  // Lines are probed together with their neighbours, which pins both place and thickness: gold at
  // column 6 between background at 5 and 7, bronze at 10 with background at 11, and the separator
  // on row 64 from column 24 to 575.
  const struct {
    int32_t x, y;
    Rgb colour;
  } pixels[] = {
      {6, 100, kCoopGold},
      {w - 7, 100, kCoopGold},
      {100, 6, kCoopGold},
      {100, h - 7, kCoopGold},
      {5, 100, kCoopBackground},
      {7, 100, kCoopBackground},
      {w - 6, 100, kCoopBackground},
      {10, 100, kCoopBronze},
      {w - 11, 100, kCoopBronze},
      {100, 10, kCoopBronze},
      {100, h - 11, kCoopBronze},
      {11, 100, kCoopBackground},
      {24, 64, kCoopBronze},
      {w - 25, 64, kCoopBronze},
      {23, 64, kCoopBackground},
      {w - 24, 64, kCoopBackground},
      {300, 63, kCoopBackground},
      {300, 65, kCoopBackground},
      {0, 0, kCoopBackground},
      {w - 1, h - 1, kCoopBackground},
      {300, 120, kCoopBackground},
      // No Copy address.
      {w - 326, h - 58, kCoopBackground},
      {w - 200, h - 40, kCoopBackground},
  };
  for (const auto& px : pixels) EXPECT_EQ(p.PixelAt(px.x, px.y), px.colour) << px.x << "," << px.y;
  // The title is drawn in its box and nowhere else above the separator.
  int title = 0, outside = 0;
  // Starts just inside the bronze frame and stops above the separator, so whatever is not
  // background here is the title. Its box is columns 24 to 575 and rows 20 to 59; blended edge
  // pixels count as well.
  for (int32_t y = 11; y < 64; ++y) {
    for (int32_t x = 11; x < w - 11; ++x) {
      if (p.PixelAt(x, y) == kCoopBackground) continue;
      (x >= 24 && x < w - 24 && y >= 20 && y < 60 ? title : outside)++;
    }
  }
  EXPECT_GT(title, 0);
  EXPECT_EQ(outside, 0);
}

TEST_F(CoopWindowPicture, ButtonsInPlainHoveredAndPressedStates) {
  const int32_t w = 600, h = 200;
  const struct {
    int button;
    // In the 600 x 200 picture Cancel is 456,142 to 576,176 and Copy address 274,142 to 444,176,
    // which leaves 12 pixels between them.
    platform::Rect rect;
  } buttons[] = {{kCancelButton, {w - 144, h - 58, w - 24, h - 24}},
                 {kCopyButton, {w - 326, h - 58, w - 156, h - 24}}};
  // The fill goes by the press first and then by the hover, the frame by the hover alone. So a
  // button both hovered and pressed has the bronze fill in the brighter frame.
  const struct {
    bool hovered, pressed;
    Rgb fill, frame;
  } states[] = {{false, false, kCoopButtonFill, kCoopGold},
                {true, false, kCoopHoveredFill, kCoopHoveredGold},
                {false, true, kCoopBronze, kCoopGold},
                {true, true, kCoopBronze, kCoopHoveredGold}};
  for (const auto& b : buttons) {
    EXPECT_EQ(CoopCancelRect(w, h) == b.rect || CoopCopyRect(w, h) == b.rect, true);
    for (const auto& s : states) {
      // The address is set in every case, as Copy address is not painted without one.
      const CoopPicture p =
          Paint(true, s.hovered ? b.button : kNoButton, s.pressed ? b.button : kNoButton);
      const platform::Rect& r = b.rect;
      SCOPED_TRACE(::testing::Message() << "button " << b.button << " hovered " << s.hovered
                                        << " pressed " << s.pressed);
      // Right and bottom are exclusive: the last frame pixel is at right - 1, and the pixel at
      // right has to be background already.
      EXPECT_EQ(p.PixelAt(r.left, r.top), s.frame);
      EXPECT_EQ(p.PixelAt(r.right - 1, r.bottom - 1), s.frame);
      EXPECT_EQ(p.PixelAt(r.left + 2, r.top + 2), s.fill);
      EXPECT_EQ(p.PixelAt(r.right - 3, r.bottom - 3), s.fill);
      EXPECT_EQ(p.PixelAt(r.left - 1, r.top + 5), kCoopBackground);
      EXPECT_EQ(p.PixelAt(r.right, r.top + 5), kCoopBackground);
      EXPECT_EQ(p.PixelAt(r.left + 5, r.bottom), kCoopBackground);
      // The label in the middle, in its colour.
      bool label = false;
      // The search stays one pixel inside the frame, because a hovered frame has the same colour
      // as the hovered label. One pixel in the exact colour is enough.
      for (int32_t y = r.top + 1; y < r.bottom - 1; ++y)
        for (int32_t x = r.left + 1; x < r.right - 1; ++x)
          label = label || p.PixelAt(x, y) == (s.hovered ? kCoopHoveredGold : kCoopText);
      EXPECT_TRUE(label);
    }
  }
}

}  // namespace
}  // namespace qv::netplay::coop_window_text_test
