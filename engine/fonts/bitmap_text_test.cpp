/*
 * Checks bitmap text drawing by comparing the recorded immediate-mode batches with quads worked
 * out on the host. The fixture plants the same glyph table in the host model and in a guest font,
 * so a test that changes one must change the other. Draw calls the guest routine and gives the
 * moved position, and ExpectBatches then compares what was recorded with the host's quads for the
 * same text.
 */
#include "engine/fonts/bitmap_text.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/testing/draw_2d_fixture.h"
#include "engine/testing/host_text.h"

namespace qv::bitmap_text_test {
namespace {

using testing::HostTextBatch;
using testing::HostTextVertex;
using testing::RecordedBatch;
using testing::Word;

constexpr uint32_t kRasterA = 0x7100;
constexpr uint32_t kRasterB = 0x7200;

class BitmapText : public testing::Draw2DFixture {
 protected:
  void SetUp() override {
    Draw2DFixture::SetUp();
    OpenLibraryInPixels();
    paint = NewPaint();
    for (int c = 'a'; c <= 'z'; ++c) {
      const float k = static_cast<float>(c - 'a');
      // The raster follows the parity of the character code: 'a' is 97 and gets kRasterA, 'b' is
      // 98 and gets kRasterB, so neighbouring letters differ. Each letter also has its own advance
      // and its own 1/26 of the texture's width, so a mixed-up glyph shows in the vertices.
      host.glyphs[c] = {
          0.5f + k / 32.0f, c % 2 ? kRasterA : kRasterB, k / 26, 0.25f, (k + 1) / 26, 0.75f};
    }
    // A space has an advance but raster 0, the value the draw routine starts from.
    host.glyphs[' '] = {0.5f, 0, 0, 0, 0, 0};
    std::vector<testing::PlantedGlyph> glyphs;
    for (int c = 0; c < 256; ++c) {
      const testing::HostGlyph& h = host.glyphs[c];
      // Characters without an advance are not planted, which is what lets "AB" serve as a string
      // of no width.
      if (h.advance == 0) continue;
      glyphs.push_back(
          {static_cast<uint8_t>(c), h.advance, h.raster, h.left_u, h.top_v, h.right_u, h.bottom_v});
    }
    font = NewBitmapFont(glyphs);
    // Drops whatever was recorded during the set-up, so that batch and state counts start from
    // zero.
    immediate.Clear();
  }
  void TearDown() override {
    EXPECT_EQ(Call("game::FontDestroy", {font}), 1u);
    EXPECT_EQ(Call("game::PaintDestroy", {paint}), 1u);
    Draw2DFixture::TearDown();
  }
  // Draws the text at height h from (x, y); gives the position after.
  std::pair<float, float> Draw(const std::string& text, float h, float x = 0, float y = 0,
                               uint32_t expected = 0) {
    const float at[2] = {x, y};
    const uint32_t position = PlantBytes(at, 8);
    // An expected value of 0 stands for the usual result, the font itself. Since 0 is taken by
    // that default, 1 stands for a result of 0.
    EXPECT_EQ(Call("game::FontDrawString", {font, PlantString(text), Word(h), position, paint}),
              expected == 0   ? font
              : expected == 1 ? 0u
                              : expected);
    return {env().Load<f32>(position), env().Load<f32>(position + 4)};
  }
  static std::vector<HostTextVertex> Vertices(const RecordedBatch& b) {
    std::vector<HostTextVertex> out;
    for (const auto& v : b.vertices) out.push_back({v.x, v.y, v.z, v.colour, v.u, v.v});
    return out;
  }
  // Batches share one index table, so the expected indices of a batch are its first entries,
  // however many quads it has.
  std::vector<uint16_t> QuadIndices(uint32_t count) {
    std::vector<uint16_t> out;
    for (uint32_t i = 0; i < count; ++i)
      out.push_back(game::FontModuleBlock(env()).quad_indices()[i]);
    return out;
  }
  // Needs the recorder to hold the batches of this text alone: clear it between two draws in one
  // test. Vertices are compared exactly, so the host has to do its float steps as the guest does.
  void ExpectBatches(const std::string& text) {
    std::vector<HostTextBatch> want;
    host.Quads(text, want);
    // Asserted rather than expected, because the loop below indexes the recorded batches by the
    // host's count.
    ASSERT_EQ(immediate.batches.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      const RecordedBatch& b = immediate.batches[i];
      EXPECT_EQ(b.address, paint);
      EXPECT_EQ(b.flags, 5u);
      EXPECT_EQ(Vertices(b), want[i].vertices) << i;
      ASSERT_EQ(b.draws.size(), 1u);
      EXPECT_EQ(b.draws[0].primitive, 3u);
      EXPECT_EQ(b.draws[0].indices, QuadIndices(want[i].indices));
      EXPECT_EQ(b.ends, 1u);
    }
  }

  testing::HostText host;
  uint32_t font = 0;
  uint32_t paint = 0;
};

using BitmapFontDrawString = BitmapText;

TEST_F(BitmapFontDrawString, BatchesSixtyFourQuadsOfOneRaster) {
  for (int c = 'a'; c <= 'z'; ++c) {
    // Both tables get one raster, so that the quad limit is the one reason left to split the
    // batch.
    host.glyphs[c].raster = kRasterA;
    env()[FontAt(font).GlyphOf(c)].raster() = kRasterA;
  }
  std::string text;
  for (int i = 0; i < 100; ++i) text += static_cast<char>('a' + i % 26);
  Draw(text, 12, 30, 40);
  ASSERT_EQ(immediate.batches.size(), 2u);
  // 100 quads split into 64 and 36, at four vertices each: 256 and 144.
  EXPECT_EQ(immediate.batches[0].count, 256u);
  EXPECT_EQ(immediate.batches[1].count, 144u);
  ExpectBatches(text);
  // The second batch keeps the raster, so the state is set once for both.
  EXPECT_EQ(immediate.states, (std::vector<std::pair<uint32_t, uint32_t>>{{1, kRasterA}}));
  // The matrix: translated to the position, scaled by the height, the baseline below.
  Call("game::CtmPush", {});
  // Repeats the routine's own transforms in its order. The last one is the negated baseline, -0.0
  // for a baseline of 0.
  Call("game::CtmTranslate", {Word(30), Word(40)});
  Call("game::CtmScale", {Word(12), Word(12)});
  Call("game::CtmTranslate", {Word(0), Word(-0.0f)});
  const std::vector<float> world = Floats(Call("game::Get2DToWorldMatrix", {}), 16);
  Call("game::CtmPop", {});
  EXPECT_EQ(immediate.batches[0].matrix, world);
  EXPECT_EQ(immediate.batches[1].matrix, world);
}

TEST_F(BitmapFontDrawString, AlternatingRastersDrawOneBatchAByte) {
  Draw("abab", 10);
  ExpectBatches("abab");
  EXPECT_EQ(immediate.batches.size(), 4u);
  EXPECT_EQ(immediate.states, (std::vector<std::pair<uint32_t, uint32_t>>{
                                  {1, kRasterA}, {1, kRasterB}, {1, kRasterA}, {1, kRasterB}}));
}

TEST_F(BitmapFontDrawString, MovesThePositionByTheWidthDrawn) {
  Call("game::FontSetSpacing", {font, Word(0.125f)});
  host.spacing = 0.125f;
  const auto [x, y] = Draw("bc", 10, 3, 4);
  // The spacing of 0.125 counts after both glyphs, the last included, which gives 0.25.
  EXPECT_EQ(x, 3 + 10 * (host.glyphs['b'].advance + host.glyphs['c'].advance + 0.25f));
  EXPECT_EQ(y, 4.0f);
  ExpectBatches("bc");
  // An empty string draws nothing and leaves the position.
  immediate.Clear();
  EXPECT_EQ(Draw("", 10, 3, 4), (std::pair{3.0f, 4.0f}));
  EXPECT_TRUE(immediate.batches.empty());
  EXPECT_TRUE(immediate.states.empty());
}

TEST_F(BitmapFontDrawString, ColoursRunFromTheLeftCornersToTheRightOnes) {
  const uint32_t c0 = 0xFF0000FF, c1 = 0xFF00FF00, c2 = 0xFFFF0000, c3 = 0xFF808080;
  SetColours(paint, c0, c1, c2, c3);
  const game::Paint p = PaintAt(paint);
  host.paint.colours_vary = true;
  // The host model takes the start colours and differences from the guest paint, so this test
  // checks their use along the string and not how SetColours derives them.
  for (uint32_t i = 0; i < 4; ++i) {
    host.paint.a[i] = p.colour_a()[i];
    host.paint.ab[i] = p.colour_ab()[i];
    host.paint.c[i] = p.colour_c()[i];
    host.paint.cd[i] = p.colour_cd()[i];
  }
  Draw("aaaa", 10);
  ExpectBatches("aaaa");
  const std::vector<HostTextVertex> v = Vertices(immediate.batches.at(0));
  // Four glyphs give 16 vertices in the order lower left, upper left, lower right, upper right.
  // Index 14 is therefore the lower right corner of the last quad and 15 its upper right.
  EXPECT_EQ(v.front().colour, 0xFFFF0000u);  // corner 0, lower left
  EXPECT_EQ(v[1].colour, 0xFF808080u);       // corner 3, upper left
  EXPECT_EQ(v[14].colour, 0xFF00FF00u);      // corner 1, lower right
  EXPECT_EQ(v.back().colour, 0xFF0000FFu);   // corner 2, upper right
}

TEST_F(BitmapFontDrawString, AStringWithoutWidthIsColouredFromItsLeftEnd) {
  SetColours(paint, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF808080);
  Draw("AB", 10);  // glyphs of no advance and no raster
  const std::vector<HostTextVertex> v = Vertices(immediate.batches.at(0));
  // Even vertices are lower corners and odd ones upper. With a measured width of 0 the inverse is
  // 0 too, so right corners get the left end's colours as well.
  for (size_t i = 0; i < v.size(); i += 2) {
    EXPECT_EQ(v[i].colour, 0xFFFF0000u) << i;
    EXPECT_EQ(v[i + 1].colour, 0xFF808080u) << i;
  }
}

TEST_F(BitmapFontDrawString, KeepsTheTemplateColoursAndClearsUvBitOnRasterChanges) {
  const uint32_t texture = PlantTexture(0x8000, 0);
  Call("game::PaintSetTexture", {paint, texture});
  // Leading bytes without a raster match the current raster of none.
  Draw("  ", 10);
  EXPECT_EQ(PaintAt(paint).flags() & game::kPaintUVsVary, game::kPaintUVsVary);
  EXPECT_TRUE(immediate.states.empty());
  ExpectBatches("  ");
  // The step from raster 0 to that of 'a' starts a new batch, and that is where the bit is
  // cleared.
  Draw(" a", 10);
  EXPECT_EQ(PaintAt(paint).flags() & game::kPaintUVsVary, 0u);
  Call("game::PaintSetTexture", {paint, 0});
}

TEST_F(BitmapFontDrawString, DrawsNothingWhenTheStackIsFull) {
  // A null font gives 0 before the matrix stack is touched.
  EXPECT_EQ(Call("game::BitmapFontDrawString", {0, PlantString("a"), Word(1), Allocate(8), paint}),
            0u);
  // The pushes fill the stack, so the one inside the draw is refused.
  for (int i = 0; i < 31; ++i) ASSERT_EQ(Call("game::CtmPush", {}), 1u);
  const std::vector<float> top = Floats(Call("game::CtmGet", {}), 16);
  EXPECT_EQ(Draw("ab", 10, 3, 4, 1), (std::pair{3.0f, 4.0f}));
  EXPECT_TRUE(immediate.batches.empty());
  // Depth and top matrix together show that the refused draw neither transformed nor popped the
  // caller's level.
  EXPECT_EQ(s32{Block().ctm_depth()}, 31);
  EXPECT_EQ(Floats(Call("game::CtmGet", {}), 16), top);
}

}  // namespace
}  // namespace qv::bitmap_text_test
