// The line font: registration of the four glyph runs with the capitals sharing the small
// letters, a style's fields, a draw's strokes on the glyph grid, characters without glyphs,
// an empty text, the buffer growing once and reused after, a refused allocation, release.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/testing/draw_fakes.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game::line_font_test {
namespace {

using testing::DrawFakes;
using testing::GameFixture;
using Lines = std::vector<std::string>;

// The two tables lie 0x400 bytes apart, which is room for 256 four-byte entries, one for each
// unsigned byte code.
constexpr u32 kCounts = 0x330DD8;
constexpr u32 kGlyphs = 0x3311D8;
// The four glyph runs follow one another at 64 bytes a glyph: the 15 glyphs from '!' to '/' take
// 0x3C0 bytes and end at kPunctuation2, whose 7 glyphs end at kDigits, whose 10 glyphs end at
// kLetters.
constexpr u32 kPunctuation = 0x2CFC98;
constexpr u32 kDigits = 0x2D0218;
constexpr u32 kPunctuation2 = 0x2D0058;
constexpr u32 kLetters = 0x2D0498;

// Each test starts with a registered font, a character size of 10 x 20 and a text position of
// (100, 50), kept in guest memory because the calls take addresses.
class LineFont : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    PlantF32At(0x2B9BD4, 1.0f);
    PlantF32At(0x2B9B2C, 0.5f);        // pen offset factor
    PlantF32At(0x2B9D24, 1.0f / 128);  // glyph grid scale
    // '!': one stroke corner to corner; 'a': two strokes.
    PlantByteTableAt(kPunctuation, {0, 0, 128, 128, 0, 0, 0, 0});
    // A stroke is four bytes, x and y of its start and then of its end, and four zero bytes end
    // the glyph. The data has to be planted before LineFontInit, which counts the strokes.
    PlantByteTableAt(kLetters, {64, 64, 128, 0, 0, 128, 64, 64, 0, 0, 0, 0});
    // A stale count for a code outside the four runs, which the init has to bring back to 0.
    E().Store<s32>(kCounts + 4 * 200, 5);
    ASSERT_EQ(CallCdecl(sym::game::LineFontInit.address), 1u);
    draw = std::make_unique<DrawFakes>();
    camera = Allocate(140);
    // The style's rhw is the reciprocal of this field: 1 / 0.5 = 2.
    E().Store<f32>(camera + 128, 0.5f);
    colour = PlantByteTable({0x11, 0x22, 0x33, 0x44});
    size = Allocate(8);
    E().Store<f32>(size, 10.0f);
    E().Store<f32>(size + 4, 20.0f);
    position = Allocate(8);
    E().Store<f32>(position, 100.0f);
    E().Store<f32>(position + 4, 50.0f);
  }
  Env E() { return Env{ctx, mem}; }
  u32 Count(u32 code) { return E().Load<u32>(kCounts + 4 * code); }
  u32 Glyph(u32 code) { return E().Load<u32>(kGlyphs + 4 * code); }
  u32 Style() { return CallCdecl(sym::game::LineFontStyleCreate.address, camera, colour, size); }
  void Draw(u32 style, std::string_view text) {
    CallCdecl<void>(sym::game::LineFontDraw.address, style, position, PlantText(text));
  }
  // The release leaves the record itself to the caller, so the record is freed second, once the
  // release no longer needs to read it.
  void Release(u32 style) {
    EXPECT_EQ(CallCdecl(sym::game::LineFontStyleRelease.address, style), 1u);
    CallCdecl<void>(sym::game::CrtFree.address, style);
  }
  // Picks x and y, the first two floats of each 28-byte vertex.
  std::vector<std::pair<f32, f32>> Positions(const std::vector<u8>& v) {
    std::vector<std::pair<f32, f32>> out;
    for (u32 at = 0; at < v.size(); at += 28) {
      out.emplace_back(DrawFakes::F32At(v, at), DrawFakes::F32At(v, at + 4));
    }
    return out;
  }

  std::unique_ptr<DrawFakes> draw;
  u32 camera = 0, colour = 0, size = 0, position = 0;
};

TEST_F(LineFont, LineFontInitRegistersTheFourRuns) {
  EXPECT_EQ(Count('!'), 1u);
  EXPECT_EQ(Glyph('!'), kPunctuation);
  // The distance between character codes gives the glyph: '/' is 0x2F and '!' is 0x21, so it is 14
  // glyphs on.
  EXPECT_EQ(Glyph('/'), kPunctuation + 14 * 64);
  EXPECT_EQ(Glyph('0'), kDigits);
  EXPECT_EQ(Glyph('9'), kDigits + 9 * 64);
  EXPECT_EQ(Glyph(':'), kPunctuation2);
  EXPECT_EQ(Glyph('@'), kPunctuation2 + 6 * 64);
  EXPECT_EQ(Glyph('a'), kLetters);
  EXPECT_EQ(Glyph('z'), kLetters + 25 * 64);
  EXPECT_EQ(Glyph('A'), kLetters);
  EXPECT_EQ(Glyph('Z'), kLetters + 25 * 64);
  EXPECT_EQ(Count('a'), 2u);
  EXPECT_EQ(Count('A'), 2u);
  EXPECT_EQ(Count('b'), 0u);
  EXPECT_EQ(Count(200), 0u);
  // The code is taken as an unsigned byte.
  CallCdecl<void>(sym::game::LineFontRegister.address, 0x121u, kLetters);
  // 0x121 keeps only its low byte 0x21, which is '!'. A second registration replaces both the
  // count and the glyph.
  EXPECT_EQ(Count('!'), 2u);
  EXPECT_EQ(Glyph('!'), kLetters);
}

TEST_F(LineFont, LineFontStyleCreateAndRelease) {
  const u32 style = Style();
  ASSERT_NE(style, 0u);
  EXPECT_EQ(E().Load<f32>(style), 10.0f);
  EXPECT_EQ(E().Load<f32>(style + 4), 20.0f);
  EXPECT_EQ(E().Load<u32>(style + 8), 0x44332211u);
  EXPECT_EQ(E().Load<f32>(style + 12), 2.0f);
  EXPECT_EQ(E().Load<u32>(style + 16), 0u);
  EXPECT_EQ(E().Load<s32>(style + 20), 0);
  const u32 before = LiveBlocks();
  Release(style);  // no buffer: only the record goes
  EXPECT_EQ(LiveBlocks(), before - 1);
  FailAllocation(1);
  EXPECT_EQ(Style(), 0u);
}

// The text is written as two literals because an 'a' straight after \x01 would be read as one more
// hex digit of the escape.
TEST_F(LineFont, LineFontDrawStrokesOnTheGrid) {
  const u32 style = Style();
  // '\x01' and '~' have no glyphs and '\xE1' is no capital: each only moves the pen.
  Draw(style,
       "!\x01"
       "a~\xE1");
  EXPECT_EQ(draw->log, (Lines{"state 1 0", "2d 1 6"}));
  // Pen (105, 70); '!' from grid (0, 0) to (128, 128); the pen two characters on for 'a'.
  const std::vector<std::pair<f32, f32>> expected = {{105, 90}, {115, 70}, {130, 80},
                                                     {135, 90}, {125, 70}, {130, 80}};
  // Grid y runs up while screen y runs down: x = pen x + 10 * gx / 128 and y = 70 + 20 * (128 -
  // gy) / 128, so grid (0, 0) of '!' lands on (105, 90). Each character moves the pen by one
  // width, which puts 'a' at 105 + 2 * 10 = 125.
  EXPECT_EQ(Positions(draw->draws.at(0).vertices), expected);
  const std::vector<u8>& v = draw->draws[0].vertices;
  for (u32 at = 0; at < v.size(); at += 28) {
    EXPECT_EQ(DrawFakes::F32At(v, at + 8), 0.25f);
    EXPECT_EQ(DrawFakes::F32At(v, at + 12), 2.0f);
    // The style's colour word 0x44332211 reaches the vertex with its red and blue bytes exchanged.
    EXPECT_EQ(DrawFakes::U32At(v, at + 16), 0x44112233u);
    EXPECT_EQ(DrawFakes::F32At(v, at + 20), 0.0f);
    EXPECT_EQ(DrawFakes::F32At(v, at + 24), 0.0f);
  }
  Release(style);
}

TEST_F(LineFont, LineFontDrawGrowsOnceAndReusesTheBuffer) {
  const u32 style = Style();
  struct Case {
    std::string_view text;
    s32 capacity;
    u32 allocations;  // since the first draw
    Lines log;
  };
  // The rows run in order on one style, so each depends on the buffer the previous one left.
  // Capacity counts strokes and grows to just what the text needs: 1 for '!', then 1 + 2 = 3 for
  // both.
  const Case cases[] = {
      {"", 0, 0, {"state 1 0", "2d 1 0"}},
      {"!", 1, 1, {"state 1 0", "2d 1 2"}},
      {"!a", 3, 2, {"state 1 0", "2d 1 6"}},
      {"a", 3, 2, {"state 1 0", "2d 1 4"}},
  };
  const u32 start = Allocations();
  for (const Case& c : cases) {
    draw->log.clear();
    Draw(style, c.text);
    EXPECT_EQ(draw->log, c.log) << c.text;
    EXPECT_EQ(E().Load<s32>(style + 20), c.capacity) << c.text;
    EXPECT_EQ(Allocations() - start, c.allocations) << c.text;
    if (c.text == "!") E().Store<u8>(style + 8, 0x99);  // a new red for later vertices only
  }
  const u32 buffer = E().Load<u32>(style + 16);
  EXPECT_EQ(BlockSize(buffer), 3u * 56);
  // The first stroke's vertices keep the old red although two later draws moved them: colour is
  // written only for strokes added by a growth, and the growth carries the earlier ones over.
  EXPECT_EQ(E().Load<u32>(buffer + 16), 0x44112233u);
  EXPECT_EQ(E().Load<u32>(buffer + 2 * 28 + 16), 0x44992233u);
  Release(style);
}

// A refused growth must leave buffer and capacity at 0 together, so that the style still describes
// what it owns and can be released.
TEST_F(LineFont, LineFontDrawWithARefusedBufferDrawsNothing) {
  const u32 style = Style();
  FailAllocation(1);
  Draw(style, "a");
  EXPECT_TRUE(draw->log.empty());
  EXPECT_EQ(E().Load<u32>(style + 16), 0u);
  EXPECT_EQ(E().Load<s32>(style + 20), 0);
  Release(style);
}

}  // namespace
}  // namespace qv::game::line_font_test
