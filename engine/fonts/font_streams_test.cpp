/*
 * Checks that a font survives the trip through the engine's streams and pins its exact byte
 * counts. Each test builds a font in guest memory or lays out a chunk by hand, reads the bytes
 * into a new font, and then compares the two or expects 0 with no blocks leaked. Functions are
 * called by symbol name, with guest addresses passed as plain words.
 */
#include "engine/fonts/font_streams.h"

#include <bit>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/testing/object_2d_fixture.h"
#include "symbols/engine/fonts.h"

namespace qv::font_streams_test {
namespace {

using testing::Word;

constexpr uint32_t kDictionary = 0x7700;

class FontStreams : public testing::Object2DFixture {
 protected:
  uint32_t NewFont(uint32_t kind) {
    const uint32_t font = Call("game::FontAllocate", {});
    const game::Font f = FontAt(font);
    // FontAllocate starts a font as kind 1, so a bitmap test needs the 0 stored here before the
    // font is written.
    f.kind() = kind;
    f.pixel_height() = 16.0f;
    f.baseline() = 12.0f;
    f.spacing() = 0.25f;
    f.reserved() = 0x5A;
    return font;
  }
  std::vector<uint8_t> Write(uint32_t font) {
    const uint32_t stream = OpenMemoryWrite();
    EXPECT_EQ(Call("game::FontStreamWrite", {font, stream}), font);
    return CloseMemory(stream);
  }
  // Gives 0 when the read fails; otherwise the caller owns the new font and has to destroy it. The
  // stream is closed either way.
  uint32_t Read(const std::vector<uint8_t>& bytes) {
    const uint32_t stream = StreamAfterHeader(bytes);
    const uint32_t font = Call("game::FontStreamRead", {stream});
    CloseStream(stream);
    return font;
  }
  void Destroy(uint32_t font) { EXPECT_EQ(Call("game::FontDestroy", {font}), 1u); }
};

TEST_F(FontStreams, ABitmapFontWithoutNamesStillNeedsItsDictionary) {
  const uint32_t font = NewFont(0);
  const game::Glyph a = env()[FontAt(font).GlyphOf('a')];
  a.advance() = 0.75f;
  a.left_u() = 0.125f;
  a.bottom_v() = 0.5f;
  const std::vector<uint8_t> bare = Write(font);
  // The bytes written come to 12 + 24 + 256 * 21 = 5412, but the size word at offset 4 is 12 +
  // 6168 = 6180, because 6168 is 24 + 256 * 24. A change to the glyph layout has to keep both
  // counts.
  EXPECT_EQ(bare.size(), 12u + 24 + 256 * 21);
  EXPECT_EQ(WordAt(bare, 4), 12u + 6168);
  EXPECT_EQ(Read(bare), 0u);

  FontAt(font).dictionary() = kDictionary;
  // The dictionary adds 4 to the counted size, yet the stream grows by 16 bytes.
  EXPECT_EQ(Call("game::FontStreamSize", {font}), 12u + 6168 + 4);
  const std::vector<uint8_t> bytes = Write(font);
  ASSERT_EQ(bytes.size(), bare.size() + 16);
  const uint32_t read = Read(bytes);
  ASSERT_NE(read, 0u);
  const game::Font r = FontAt(read);
  EXPECT_EQ(r.kind(), 0u);
  EXPECT_EQ(Floats(read + 4, 3), (std::vector<float>{16, 12, 0.25f}));
  EXPECT_EQ(r.reserved(), 0x5Au);
  EXPECT_EQ(r.dictionary(), kDictionary);
  EXPECT_EQ(r.draw_routine(), sym::game::BitmapFontDrawString.address);
  // No glyph names a texture, so no raster differs and the 28-byte glyph records can be compared
  // whole.
  EXPECT_EQ(GuestBytes(r.GlyphOf(0).address, 256 * 28),
            GuestBytes(FontAt(font).GlyphOf(0).address, 256 * 28));
  // Both fonts now hold the same dictionary, and FontDestroy destroys a font's dictionary, so one
  // of them has to let go of it first.
  FontAt(font).dictionary() = 0;
  Destroy(font);
  Destroy(read);
}

TEST_F(FontStreams, ANamedGlyphTakesItsTexturesRasterAndAMissingTextureFails) {
  const uint32_t font = NewFont(0);
  FontAt(font).dictionary() = kDictionary;
  FontAt(font).texture_names()['A'] = 'x';
  const std::vector<uint8_t> bytes = Write(font);
  FontAt(font).dictionary() = 0;
  Destroy(font);
  // The font pool already has its block from NewFont, so any rise after the failed read would be a
  // leak.
  const uint32_t live = LiveBlocks();
  EXPECT_EQ(Read(bytes), 0u);
  EXPECT_EQ(LiveBlocks(), live);
  texture_streams.textures['x'] = PlantTexture(0x7400, 0x2202);
  const uint32_t read = Read(bytes);
  ASSERT_NE(read, 0u);
  EXPECT_EQ(env()[FontAt(read).GlyphOf('A')].raster(), 0x7400u);
  Destroy(read);
}

TEST_F(FontStreams, AnOutlineGlyphWithoutAPathIsFourWordsAndPathsComeBackEditable) {
  const uint32_t font = NewFont(1);
  env()[FontAt(font).GlyphOf(0)].advance() = 0.5f;
  const uint32_t path = RectPath(0, 0, 0.5f, 1);
  // Compacted so that the writer meets the compact form; the copy read back is checked below to be
  // editable.
  Call("game::PathMakeCompact", {path});
  env()[FontAt(font).GlyphOf('b')].path() = Guest<game::Path>{path};
  const uint32_t size = Call("game::FontStreamSize", {font});
  EXPECT_EQ(size, 12u + 255 * 12 + 20 + 16 + 24 * 5);
  const std::vector<uint8_t> bytes = Write(font);
  // A glyph without a path is 16 bytes and the rectangle's is 28 + 5 * 24 + 8 = 156, which makes
  // 4272 in all. The counted size above takes 12 and 156 for the same glyphs and comes to 3228.
  EXPECT_EQ(bytes.size(), 12u + 24 + 255 * 16 + 4 * 7 + 5 * 24 + 8);
  // Glyphs start at 12 + 24 = 36, so these four words are the whole of glyph 0.
  EXPECT_EQ(WordAt(bytes, 36), 2u);
  EXPECT_EQ(WordAt(bytes, 40), std::bit_cast<uint32_t>(0.5f));
  EXPECT_EQ(WordAt(bytes, 44), 6u);
  EXPECT_EQ(WordAt(bytes, 48), 3u);
  const uint32_t read = Read(bytes);
  ASSERT_NE(read, 0u);
  EXPECT_EQ(FontAt(read).draw_routine(), sym::game::OutlineFontDrawString.address);
  EXPECT_EQ(env()[FontAt(read).GlyphOf(0)].path().Get().address, 0u);
  const uint32_t b = env()[FontAt(read).GlyphOf('b')].path().Get().address;
  ASSERT_NE(b, 0u);
  EXPECT_EQ(Node(b).count(), game::kEditable);
  EXPECT_EQ(SubPaths(b), SubPaths(path));
  EXPECT_EQ(Node(b).closed(), 1u);
  Destroy(read);
  Destroy(font);
}

TEST_F(FontStreams, AnOutlineGlyphOfTwoSubPathsReadsBackBothLinkedInOrder) {
  const uint32_t font = NewFont(1);
  const uint32_t path = PlantPath({{{0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0}},
                                   {{0, 2, 2, 0, 0, 0}, {1, 3, 2, 0, 0, 0}}});
  env()[FontAt(font).GlyphOf('c')].path() = Guest<game::Path>{path};
  const uint32_t read = Read(Write(font));
  ASSERT_NE(read, 0u);
  const uint32_t c = env()[FontAt(read).GlyphOf('c')].path().Get().address;
  ASSERT_NE(c, 0u);
  EXPECT_EQ(SubPaths(c), SubPaths(path));
  ASSERT_EQ(SubPaths(c).size(), 2u);
  const uint32_t second = Node(c).next().Get().address;
  EXPECT_EQ(Node(c).count(), game::kEditable);
  EXPECT_EQ(Node(second).count(), game::kEditable);
  EXPECT_EQ(Node(second).next().Get().address, 0u);
  Destroy(read);
  Destroy(font);
}

TEST_F(FontStreams, AnOutlineVertexCountWhoseArrayWouldPass31BitsFails) {
  testing::ChunkBytes chunk;
  // At 24 bytes a vertex, 0x0AAAAAAB vertices need 4294967304 bytes, which 32 bits would hold as
  // just 8. The reader has to refuse the count before such a product is used as a size.
  chunk.Open(0x190).Words({1, 1, 0, 0, 0, 0}).Words({2, 0, 5, 1, 1, 0, 0x0AAAAAABu, 8}).Close();
  // The font pool keeps the block the first read took.
  EXPECT_EQ(Read(chunk.bytes()), 0u);
  const uint32_t live = LiveBlocks();
  EXPECT_EQ(Read(chunk.bytes()), 0u);
  EXPECT_EQ(LiveBlocks(), live);
}

}  // namespace
}  // namespace qv::font_streams_test
