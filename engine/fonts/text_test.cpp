#include "engine/fonts/text.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/testing/draw_2d_fixture.h"
#include "runtime/guest_strings.h"

namespace qv::text_test {
namespace {

using testing::Word;

// A call of the font's draw routine: the text, the height and the pen.
struct Line {
  std::string text;
  float height, x, y;
  uint32_t paint;
  friend bool operator==(const Line&, const Line&) = default;
};

class Text : public testing::Draw2DFixture {
 protected:
  void SetUp() override {
    Draw2DFixture::SetUp();
    OpenLibraryInPixels();
    std::vector<testing::PlantedGlyph> glyphs;
    for (uint8_t c = 'a'; c <= 'z'; ++c) glyphs.push_back({c, 1.0f, 0, 0, 0, 0, 0});
    glyphs.push_back({' ', 1.0f, 0, 0, 0, 0, 0});
    glyphs.push_back({'W', 2.5f, 0, 0, 0, 0, 0});
    font = NewBitmapFont(glyphs);
    FontAt(font).draw_routine() = FakeMethod(&Text::Routine);
  }
  void TearDown() override {
    EXPECT_EQ(Call("game::FontDestroy", {font}), 1u);
    Draw2DFixture::TearDown();
  }
  float Width(const char* text, float scale = 1.0f) {
    return CallFloat("game::TextMeasureWidth", {font, PlantString(text), Word(scale)});
  }
  uint32_t Wrapped(const std::string& text, float height, std::vector<float> box,
                   int32_t alignment = 0) {
    // The string with two guard bytes after its NUL.
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.insert(bytes.end(), {0, 0x5A, 0x5A});
    string = PlantBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    const uint32_t b = PlantBytes(box.data(), 16);
    const uint32_t result =
        Call("game::TextDrawWrapped",
             {font, string, Word(height), b, static_cast<uint32_t>(alignment), 0x900});
    EXPECT_EQ(GuestBytes(string, static_cast<uint32_t>(bytes.size())), bytes);
    return result;
  }

  std::vector<Line> lines;
  u32 Routine(Env& g, u32, u32 text, f32 height, u32 pen, u32 paint) {
    lines.push_back({ReadGuestCString(g.mem, text, 256), height, g.Load<f32>(pen),
                     g.Load<f32>(pen + 4), paint});
    return 1;
  }

  uint32_t font = 0;
  uint32_t string = 0;
};

using TextMeasureWidth = Text;
using FontPixelHeight = Text;
using TextDrawWrapped = Text;

TEST_F(TextMeasureWidth, SumsAdvanceAndSpacingPerByte) {
  EXPECT_EQ(Width(""), 0.0f);
  EXPECT_EQ(Width("", 7.0f), 0.0f);
  EXPECT_EQ(Width("aW a"), 5.5f);
  EXPECT_EQ(Width("aW a", 2.0f), 11.0f);
  // A byte without a glyph adds the spacing alone.
  Call("game::FontSetSpacing", {font, Word(0.25f)});
  EXPECT_EQ(Width("aW a"), 6.5f);
  EXPECT_EQ(Width("\n"), 0.25f);
  const float out[2] = {-1, -1};
  const uint32_t at = PlantBytes(out, 8);
  EXPECT_EQ(Call("game::TextMeasure", {font, PlantString("abc"), at, at + 4}), font);
  EXPECT_EQ(env().Load<f32>(at), 3.75f);
  EXPECT_EQ(env().Load<s32>(at + 4), 3);
}

TEST_F(FontPixelHeight, IsThePixelHeightInUserUnits) {
  FontAt(font).pixel_height() = 14.0f;
  EXPECT_FLOAT_EQ(CallFloat("game::FontPixelHeight", {font}), 14.0f);
  Call("game::CtmScale", {Word(2.0f), Word(2.0f)});
  EXPECT_FLOAT_EQ(CallFloat("game::FontPixelHeight", {font}), 7.0f);
}

TEST_F(TextDrawWrapped, DrawsAnEmptyStringOnceAndRefusesNoFont) {
  EXPECT_EQ(Wrapped("", 10, {0, 0, 50, 30}), font);
  EXPECT_EQ(lines, (std::vector<Line>{{"", 10, 0, 20, 0x900}}));
  EXPECT_EQ(Call("game::TextDrawWrapped", {0, PlantString("a"), Word(10), Allocate(16), 0, 0}), 0u);
}

TEST_F(TextDrawWrapped, AlignsEachLineInTheBox) {
  struct Case {
    int32_t alignment;
    float x;
  };
  for (const Case c : {Case{0, 5}, Case{1, 20}, Case{2, 35}, Case{7, 5}}) {
    lines.clear();
    EXPECT_EQ(Wrapped("ab", 10, {5, 0, 50, 30}, c.alignment), font);
    EXPECT_EQ(lines, (std::vector<Line>{{"ab", 10, c.x, 20, 0x900}})) << c.alignment;
  }
}

TEST_F(TextDrawWrapped, BreaksAtSpacesAndAfterNewlines) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"aaa bbb", {"aaa", "bbb"}},
      {"aaa  bbb", {"aaa", "bbb"}},  // the break on the first space,
                                     // the spaces skipped
      {"ab\ncd", {"ab\n", "cd"}},
      {"ab\n", {"ab\n", ""}},
      {"a bb cc", {"a bb", "cc"}},
  };
  for (const Case& c : cases) {
    lines.clear();
    EXPECT_EQ(Wrapped(c.text, 10, {0, 0, 50, 30}), font) << c.text;
    std::vector<std::string> drawn;
    for (const Line& l : lines) drawn.push_back(l.text);
    EXPECT_EQ(drawn, c.lines) << c.text;
  }
  // Each line one height lower, placed by its width before the break.
  lines.clear();
  Wrapped("aaa bbb", 10, {0, 0, 50, 30}, 2);
  EXPECT_EQ(lines, (std::vector<Line>{{"aaa", 10, 20, 20, 0x900}, {"bbb", 10, 20, 10, 0x900}}));
}

TEST_F(TextDrawWrapped, GivesZeroWhenTheBoxRunsOutOfLines) {
  EXPECT_EQ(Wrapped("aaa bbb", 10, {0, 0, 50, 15}), 0u);
  EXPECT_EQ(lines, (std::vector<Line>{{"aaa", 10, 0, 5, 0x900}}));
  // A word wider than the box has no break of its own: empty lines until none is left.
  lines.clear();
  EXPECT_EQ(Wrapped("abcdefgh", 10, {0, 0, 50, 30}), 0u);
  EXPECT_EQ(lines.size(), 3u);
  for (const Line& l : lines) EXPECT_EQ(l.text, "");
}

TEST_F(TextDrawWrapped, StopsWhereLinesWouldRepeatWithoutEnd) {
  // A negative height moves the pen up: an empty line again and again.
  EXPECT_EQ(Wrapped("abc", -10, {0, 0, 50, 30}), 0u);
  EXPECT_EQ(lines.size(), 1u);
  // A pen so high that one height does not move it.
  lines.clear();
  EXPECT_EQ(Wrapped("abcdefgh", 1, {0, 1e9f, 5, 30}), 0u);
  EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
}  // namespace qv::text_test
