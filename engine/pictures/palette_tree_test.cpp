/*
 * Exercises the palette tree and the palette builder by calling them by symbol name on records
 * planted in guest memory and then reading that memory back. One fixture plants the constants the
 * arithmetic uses and offers helpers that open a tree, add images, build a palette and find the
 * leaf of a colour. A test opens the tree first, adds images next and only then builds or maps.
 * The aliases after the fixture let each group of tests carry the name of the function it covers.
 */
#include "engine/pictures/palette_tree.h"

#include <array>
#include <bit>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/hook_fixture.h"
#include "engine/testing/host_pictures.h"
#include "symbols/table.h"

namespace qv::palette_tree_test {
namespace {

using Colour = std::array<uint8_t, 4>;

// Holds the guest address of one tree record and whether it still has to be closed. Helpers take
// and return guest addresses as plain words.
class PaletteTrees : public testing::HookFixture {
 protected:
  void SetUp() override {
    HookFixture::SetUp();
    PlantImageData(testing::BaseImageData());
    // A scale of 1 keeps channel sums in byte units, so the expected sums below can be worked out
    // by hand. Leaves weighing more than 1e-4 are averaged by division.
    const testing::ImageDatum constants[] = {
        testing::ImageWord(game::kPaletteChannelScale, std::bit_cast<uint32_t>(1.0f)),
        testing::ImageWord(game::kPaletteWeightThreshold, std::bit_cast<uint32_t>(1e-4f)),
        testing::ImageWord(game::kPalettePaletteScale, std::bit_cast<uint32_t>(1.0f)),
    };
    PlantImageData(constants);
    tree = PlantRecord<game::PaletteTree>().address;
  }
  void TearDown() override {
    // The close is a guest call, so it has to come before the base fixture is torn down.
    if (open) Call("game::PaletteTreeClose", {tree});
    HookFixture::TearDown();
  }

  // Needed for functions that answer with a float, whose result is read from st0; Call passes on
  // only eax.
  testing::CallResult CallFull(std::string_view name, const std::vector<uint32_t>& words) {
    return CallSymbol(testing::SymbolNamed(name), words);
  }
  uint32_t Call(std::string_view name, const std::vector<uint32_t>& words) {
    return CallFull(name, words).eax;
  }
  void Open() {
    // This holds even with refused allocations, because opening answers 1 regardless; tests that
    // care must look at the record's fields.
    EXPECT_EQ(Call("game::PaletteTreeOpen", {tree}), 1u);
    open = true;
  }
  // An image record over planted pixels: 32-bit colours, or indices into a palette.
  uint32_t Image32(int width, int height, const std::vector<Colour>& pixels) {
    const uint32_t bytes = PlantBytes(pixels.data(), static_cast<uint32_t>(pixels.size() * 4));
    return Record(width, height, 32, width * 4, bytes, 0);
  }
  uint32_t Indexed(int width, int height, int depth, const std::vector<uint8_t>& indices,
                   const std::vector<Colour>& palette) {
    const uint32_t bytes = PlantBytes(indices.data(), static_cast<uint32_t>(indices.size()));
    const uint32_t entries = PlantBytes(palette.data(), static_cast<uint32_t>(palette.size() * 4));
    // The stride is the width at depth 4 as well as 8, since both store one index a byte.
    return Record(width, height, depth, width, bytes, entries);
  }
  uint32_t Record(int width, int height, int depth, int stride, uint32_t pixels, uint32_t palette) {
    const Guest<game::Image> image = PlantRecord<game::Image>();
    const game::Image r = env()[image];
    r.width() = width;
    r.height() = height;
    r.depth() = depth;
    r.stride() = stride;
    r.pixels() = pixels;
    r.palette() = palette;
    return image.address;
  }
  void Add(uint32_t image, float weight = 1.0f) {
    // Arguments travel as 32-bit words, so the weight is passed as the bit pattern of the float.
    Call("game::PaletteTreeAddImage", {tree, image, std::bit_cast<uint32_t>(weight)});
  }
  uint32_t Root() { return env()[Guest<game::PaletteTree>{tree}].root(); }
  // Starts at the root's children with four levels left. It needs a tree that has a root, as the
  // child addresses are read straight from it.
  uint32_t Leaves() {
    uint32_t count = 0;
    for (uint32_t r = 0; r < 16; ++r) {
      count += Call("game::PaletteTreeCountLeaves", {env().Load<u32>(Root() + 4 * r), 4});
    }
    return count;
  }
  uint32_t Key(const Colour& c) {
    // The key function takes the address of the colour, not its value, so the bytes are planted
    // first.
    const uint32_t at = PlantBytes(c.data(), 4);
    return Call("game::PaletteKey", {at});
  }
  // The leaf of a colour that was added, walked on the host.
  uint32_t LeafOf(const Colour& c) {
    uint32_t key = Key(c), node = Root();
    for (int level = 0; level < 5 && node != 0; ++level, key >>= 4) {
      node = env().Load<u32>(node + 4 * (key & 15));
    }
    // Zero when the colour was never added, or when its path was cut short by a refused node.
    return node;
  }
  float LeafWord(uint32_t leaf, uint32_t offset) { return env().Load<f32>(leaf + offset); }

  // Palettises to count entries; gives the entries.
  std::vector<Colour> Build(uint32_t count) {
    const uint32_t palette = Allocate(256 * 4);
    // Filled with 0xAB so that an entry the builder fails to write cannot pass for a black one.
    for (uint32_t i = 0; i < 256 * 4; i += 4) env().Store<u32>(palette + i, 0xABABABAB);
    Call("game::PaletteBuild", {palette, count, tree});
    std::vector<Colour> entries(count);
    for (uint32_t j = 0; j < count; ++j) {
      for (uint32_t k = 0; k < 4; ++k) entries[j][k] = env().Load<u8>(palette + 4 * j + k);
    }
    return entries;
  }
  std::array<uint8_t, 8> Box(uint32_t j) {
    std::array<uint8_t, 8> box;
    const uint32_t boxes = env()[Guest<game::PaletteTree>{tree}].boxes();
    for (uint32_t i = 0; i < 8; ++i) box[i] = env().Load<u8>(boxes + 8 * j + i);
    return box;
  }
  // The colour must have a leaf; for one that was not added this would read address 24.
  uint32_t IndexOf(const Colour& c) { return env().Load<u8>(LeafOf(c) + 24); }

  uint32_t tree = 0;
  bool open = false;
};

using PaletteKey = PaletteTrees;
using PaletteTreeOpen = PaletteTrees;
using PaletteTreeAddImage = PaletteTrees;
using PaletteTreeEmitLeaves = PaletteTrees;
using PaletteTreeMapImage = PaletteTrees;
using PaletteTreeLookup = PaletteTrees;
using PaletteBuild = PaletteTrees;
using PaletteBoxMaximize = PaletteTrees;
using PaletteBoxVariance = PaletteTrees;

TEST_F(PaletteKey, SpreadsTheTopFiveBitsOfEachChannelOverTheNibbles) {
  Open();
  EXPECT_EQ(env().Load<u32>(game::kPaletteSpreadTable + 4 * 31), 0x11111u);
  EXPECT_EQ(env().Load<u32>(game::kPaletteSpreadTable + 4 * 16), 1u);
  EXPECT_EQ(env().Load<u32>(game::kPaletteSpreadTable + 4 * 1), 0x10000u);
  // The low three bits are dropped, so 7 gives nothing. For 8 the five-bit value is 1, which
  // spreads to 0x10000 and is shifted by three for the first channel, giving 0x80000. For 128 it
  // is 16, which spreads to 1 and is shifted by two for the second channel, giving 4.
  const struct {
    Colour colour;
    uint32_t key;
  } cases[] = {
      {{255, 0, 0, 0}, 0x88888}, {{0, 0, 0, 255}, 0x11111}, {{8, 0, 0, 0}, 0x80000},
      {{7, 7, 7, 7}, 0},         {{0, 128, 0, 0}, 0x4},
  };
  for (const auto& c : cases) EXPECT_EQ(Key(c.colour), c.key) << int{c.colour[0]};
}

TEST_F(PaletteTreeOpen, ZeroesTheArraysAndMakesAnEmptyRoot) {
  Open();
  const game::PaletteTree t = env()[Guest<game::PaletteTree>{tree}];
  ASSERT_NE(t.boxes(), 0u);
  ASSERT_NE(t.variances(), 0u);
  ASSERT_NE(t.root(), 0u);
  // 256 boxes of 8 bytes, and below them 256 variances of 4 bytes.
  EXPECT_EQ(BlockSize(t.boxes()), 2048u);
  EXPECT_EQ(BlockSize(t.variances()), 1024u);
  for (uint32_t i = 0; i < 2048; i += 4) ASSERT_EQ(env().Load<u32>(t.boxes() + i), 0u);
  for (uint32_t r = 0; r < 16; ++r) EXPECT_EQ(env().Load<u32>(t.root() + 4 * r), 0u);
  EXPECT_EQ(Leaves(), 0u);
}

TEST_F(PaletteTreeAddImage, GathersNearColoursInOneLeafWithWeightedSums) {
  Open();
  // Both colours drop to the five-bit values 25, 2, 5 and 31, so they share a key and therefore a
  // leaf.
  Add(Image32(2, 1, {{200, 16, 40, 255}, {207, 23, 47, 248}}), 1.0f);
  EXPECT_EQ(Leaves(), 1u);
  const uint32_t leaf = LeafOf({200, 16, 40, 255});
  ASSERT_NE(leaf, 0u);
  EXPECT_EQ(LeafWord(leaf, 0), 2.0f);
  // Plain channel sums at weight 1: 200 + 207, then 16 + 23, 40 + 47 and 255 + 248.
  EXPECT_EQ(LeafWord(leaf, 4), 407.0f);
  EXPECT_EQ(LeafWord(leaf, 8), 39.0f);
  EXPECT_EQ(LeafWord(leaf, 12), 87.0f);
  EXPECT_EQ(LeafWord(leaf, 16), 503.0f);
  // Adds in the same order as the tree does, so that exact comparison is fair.
  const auto square = [](float a, float b, float c, float d) {
    return ((c * c + d * d) + b * b) + a * a;
  };
  EXPECT_EQ(LeafWord(leaf, 20), square(200, 16, 40, 255) + square(207, 23, 47, 248));
  EXPECT_EQ(env().Load<u8>(leaf + 24), 255u);

  // A weight scales the sums once and the squares twice.
  Add(Image32(1, 1, {{1, 2, 3, 4}}), 0.5f);
  const uint32_t small = LeafOf({1, 2, 3, 4});
  EXPECT_EQ(LeafWord(small, 0), 0.5f);
  EXPECT_EQ(LeafWord(small, 16), 2.0f);
  // The weighted channels are 0.5, 1, 1.5 and 2, their squares add up to 7.5, and the weight
  // brings that to 3.75.
  EXPECT_EQ(LeafWord(small, 20), 0.5f * square(0.5f, 1, 1.5f, 2));
}

TEST_F(PaletteTreeAddImage, ReadsIndexedPixelsThroughThePaletteAndIgnoresOtherDepths) {
  Open();
  const std::vector<Colour> palette = {{0, 0, 0, 0}, {90, 60, 30, 255}};
  Add(Indexed(3, 2, 8, {1, 1, 1, 1, 1, 1}, palette));
  EXPECT_EQ(Leaves(), 1u);
  // Six pixels of weight 1 all name entry 1, so the leaf weighs 6.
  EXPECT_EQ(LeafWord(LeafOf(palette[1]), 0), 6.0f);
  Add(Indexed(2, 1, 4, {0, 1}, palette));
  // Index 0 brings in black as a second leaf, while index 1 lands in the leaf that is already
  // there.
  EXPECT_EQ(Leaves(), 2u);
  // Depths 16 and 0 are turned away before any pixel is read, so the leaf count must not move.
  Add(Indexed(2, 1, 16, {0, 1}, palette));
  Add(Indexed(2, 1, 0, {0, 1}, palette));
  EXPECT_EQ(Leaves(), 2u);
}

TEST_F(PaletteTreeEmitLeaves, GivesEachCellItsMeanInTreeOrder) {
  Open();
  // Sixteen cells, given in reverse tree order, two pixels each.
  std::vector<Colour> pixels;
  // Bit 0 of i picks the first channel's top bit and the other three bits pick one of eight steps
  // of 32 in the last channel. The second pixel adds at most 4, which stays inside the same cell
  // of eight values.
  for (int i = 15; i >= 0; --i) {
    const uint8_t c0 = static_cast<uint8_t>((i & 1) * 128);
    const uint8_t c3 = static_cast<uint8_t>((i >> 1) * 32);
    pixels.push_back({c0, 10, 20, c3});
    pixels.push_back({static_cast<uint8_t>(c0 + 2), 12, 20, static_cast<uint8_t>(c3 + 4)});
  }
  Add(Image32(32, 1, pixels));
  EXPECT_EQ(Leaves(), 16u);
  const uint32_t palette = Allocate(256 * 4);
  // Starts at the root, hence five levels, and returns the next free entry, which equals the leaf
  // count when starting from 0.
  EXPECT_EQ(Call("game::PaletteTreeEmitLeaves", {Root(), palette, 0, 5}), 16u);
  // Tree order: channel 3's top bits sit in the lower nibble bits, channel 0's in the higher.
  std::vector<Colour> got, want;
  for (uint32_t j = 0; j < 16; ++j) {
    Colour c;
    for (uint32_t k = 0; k < 4; ++k) c[k] = env().Load<u8>(palette + 4 * j + k);
    got.push_back(c);
  }
  // The first channel's top bit is worth 8 in the first nibble, so it orders before everything
  // else; the last channel's top three bits follow, one a nibble, so its values come out
  // ascending. The means sit halfway between the two pixels of each cell: 1, 11, 20 and 2 for the
  // first.
  for (int c0 = 0; c0 < 2; ++c0) {
    for (int c3 = 0; c3 < 8; ++c3) {
      want.push_back(
          {static_cast<uint8_t>(c0 * 128 + 1), 11, 20, static_cast<uint8_t>(c3 * 32 + 2)});
    }
  }
  EXPECT_EQ(got, want);
  // Each mean lies in the same cell as the pixels it came from, so looking it up finds their leaf.
  for (uint32_t j = 0; j < 16; ++j) EXPECT_EQ(env().Load<u8>(LeafOf(want[j]) + 24), j);
}

TEST_F(PaletteTreeMapImage, PacksFourBitIndicesKeepingTheOtherNibble) {
  Open();
  const std::vector<Colour> pixels = {{0, 0, 0, 0}, {64, 0, 0, 0}, {128, 0, 0, 0}};
  const uint32_t image = Image32(3, 1, pixels);
  Add(image);
  // Before a palette is chosen every pixel maps to 255.
  const uint32_t plain = Allocate(4);
  Call("game::PaletteTreeMapImage", {plain, 4, 8, 0, tree, image});
  // Only three pixels were written; the mask leaves out the fourth byte.
  EXPECT_EQ(env().Load<u32>(plain) & 0xFFFFFF, 0xFFFFFFu);

  const uint8_t indices[] = {3, 5, 7};
  for (int i = 0; i < 3; ++i) env().Store<u8>(LeafOf(pixels[i]) + 24, indices[i]);
  // In memory the first word reads 00, F0, FF, FF, which gives the untouched nibbles known values.
  const uint32_t packed = PlantWords({0xFFFFF000, 0xEEEEEEEE});
  Call("game::PaletteTreeMapImage", {packed, 4, 4, 1, tree, image});
  // Indices 3 and 5 share the first byte, low nibble first. Index 7 then fills the low half of F0
  // and the high half stays F, giving 0xF7. The third byte is past the row and keeps its FF.
  EXPECT_EQ(env().Load<u8>(packed), 0x53u);
  EXPECT_EQ(env().Load<u8>(packed + 1), 0xF7u);
  EXPECT_EQ(env().Load<u8>(packed + 2), 0xFFu);

  // Depth 4 without the pack flag writes one index a byte, rows a stride apart.
  const uint32_t two_rows =
      Image32(3, 2, {pixels[0], pixels[1], pixels[2], pixels[2], pixels[1], pixels[0]});
  const uint32_t bytes = PlantWords({0, 0});
  Call("game::PaletteTreeMapImage", {bytes, 4, 4, 0, tree, two_rows});
  // Bytes 3, 5, 7 and an untouched 0, read as a little-endian word. The second row starts four
  // bytes on and holds the same indices in reverse.
  EXPECT_EQ(env().Load<u32>(bytes), 0x00070503u);
  EXPECT_EQ(env().Load<u32>(bytes + 4), 0x00030507u);
}

TEST_F(PaletteTreeLookup, GivesIndexZeroForAColourWithNoLeaf) {
  Open();
  Add(Image32(1, 1, {{0, 0, 0, 0}}));
  env().Store<u8>(LeafOf({0, 0, 0, 0}) + 24, 9);
  // The lookup starts below the root, so the keys here have already lost their first nibble and
  // four levels remain.
  const uint32_t child = env().Load<u32>(Root());
  EXPECT_EQ(Call("game::PaletteTreeLookup", {child, 0, 4}), 9u);
  // Black's path has only child 0 at each step, so a nibble of 1 finds nothing.
  EXPECT_EQ(Call("game::PaletteTreeLookup", {child, 0x1111, 4}), 0u);
  EXPECT_EQ(Call("game::PaletteTreeLookup", {0, 0, 4}), 0u);
}

// Refused allocations are not reported; nothing is written through the missing node or
// array (guest page 0 is not mapped, so a write there faults), what was made is still
// freed at close, and mapping a lost colour gives index 0.
TEST_F(PaletteTreeAddImage, StopsAtARefusedNodeAndWritesNothingThroughIt) {
  Open();
  std::vector<Colour> pixels;
  // Sixteen steps of 16 in one channel and four steps of 64 in another make 64 separate cells.
  for (int i = 0; i < 64; ++i) {
    pixels.push_back({static_cast<uint8_t>(i % 16 * 16), static_cast<uint8_t>(i / 16 * 64), 0, 0});
  }
  const uint32_t image = Image32(64, 1, pixels);
  // Set after opening, so that the refusal falls on growth of the pool. Its blocks hold 64 nodes,
  // and 64 leaves with their inner nodes do not fit in one.
  FailAllocation(1);
  Add(image);
  const uint32_t kept = Leaves();
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, 64u);
  const uint32_t out = Allocate(64);
  Call("game::PaletteTreeMapImage", {out, 64, 8, 0, tree, image});
  // The last pixel's path was never finished, so it maps to 0. The first has a leaf, but no
  // palette was built, so it still gives 255.
  EXPECT_EQ(env().Load<u8>(out + 63), 0u);
  EXPECT_EQ(env().Load<u8>(out), 255u);
}

TEST_F(PaletteTreeOpen, LeavesNoNodeWhenThePoolCannotBeMade) {
  // The number moves the refusal along the order in which opening allocates, starting with the
  // boxes and the variances.
  for (uint32_t failing = 1; failing <= 4; ++failing) {
    SCOPED_TRACE(failing);
    FailAllocation(failing);
    Open();
    Add(Image32(1, 1, {{1, 2, 3, 4}}));
    const uint32_t out = Plant<uint32_t>(0xAAAAAAAA).address;
    // The output is not compared; the point is that mapping gets through with or without a root.
    Call("game::PaletteTreeMapImage", {out, 4, 8, 0, tree, Image32(1, 1, {{1, 2, 3, 4}})});
    FailAllocation(0);
    Call("game::PaletteTreeClose", {tree});
    // The tree was closed by hand just above, and leaving the flag set would make TearDown close
    // it again.
    open = false;
    EXPECT_EQ(Root(), 0u);
  }
}

TEST_F(PaletteBuild, TakesEveryCellAsItsOwnEntryWhenThereAreNoMoreCellsThanEntries) {
  Open();
  Add(Image32(3, 1, {{0, 0, 0, 0}, {100, 0, 0, 0}, {200, 0, 0, 0}}));
  // Three cells for three entries. They come out in tree order, which here is ascending: 200 has
  // its top bit set, and 100 has the next one.
  const std::vector<Colour> entries = Build(3);
  EXPECT_EQ(entries, (std::vector<Colour>{{0, 0, 0, 0}, {100, 0, 0, 0}, {200, 0, 0, 0}}));
  EXPECT_EQ(Box(0), (std::array<uint8_t, 8>{}));  // no box was made
  EXPECT_EQ(IndexOf({200, 0, 0, 0}), 2u);
  // Entries past the cells are black.
  EXPECT_EQ(Build(5)[3], (Colour{0, 0, 0, 0}));
}

TEST_F(PaletteBuild, GivesOneEntryTheWeightedMeanForOneColour) {
  Open();
  Add(Image32(4, 1, {{0, 0, 0, 0}, {100, 0, 0, 0}, {200, 40, 0, 0}, {200, 40, 0, 0}}));
  // Four pixels of weight 1: (0 + 100 + 200 + 200) / 4 is 125 and (40 + 40) / 4 is 20.
  EXPECT_EQ(Build(1), (std::vector<Colour>{{125, 20, 0, 0}}));
  for (const Colour& c : {Colour{0, 0, 0, 0}, Colour{100, 0, 0, 0}, Colour{200, 40, 0, 0}}) {
    EXPECT_EQ(IndexOf(c), 0u);
  }
}

TEST_F(PaletteBuild, SplitsTwoClustersOfChannelThreeAtTheFirstPositionAboveTheLower) {
  Open();
  Add(Image32(3, 1, {{0, 0, 0, 0}, {0, 0, 0, 8}, {0, 0, 0, 200}}));
  const std::vector<Colour> entries = Build(2);
  // The last channel's values fall in cells 0, 1 and 25. Every cut from 2 to 25 parts them the
  // same way, and the first one is expected. The high corner is exclusive, so the lower box keeps
  // cells 0 and 1, whose mean is 4.
  EXPECT_EQ(Box(0), (std::array<uint8_t, 8>{0, 0, 0, 0, 32, 32, 32, 2}));
  EXPECT_EQ(Box(1), (std::array<uint8_t, 8>{0, 0, 0, 2, 32, 32, 32, 32}));
  EXPECT_EQ(entries, (std::vector<Colour>{{0, 0, 0, 4}, {0, 0, 0, 200}}));
  EXPECT_EQ(IndexOf({0, 0, 0, 8}), 0u);
  EXPECT_EQ(IndexOf({0, 0, 0, 200}), 1u);
}

TEST_F(PaletteBuild, CutsTheLowestAxisAmongEqualScores) {
  Open();
  // The first two channels are equal in each pixel, so a cut at 2 is worth the same on either
  // axis; the boxes show that the first channel was taken.
  Add(Image32(3, 1, {{0, 0, 0, 0}, {8, 8, 0, 0}, {200, 200, 0, 0}}));
  Build(2);
  EXPECT_EQ(Box(0), (std::array<uint8_t, 8>{0, 0, 0, 0, 2, 32, 32, 32}));
  EXPECT_EQ(Box(1), (std::array<uint8_t, 8>{2, 0, 0, 0, 32, 32, 32, 32}));
}

// Two cells of almost no weight beside a full one: once the heavy pair is parted no box
// has a variance above the threshold, so the loop ends with entries to spare.
TEST_F(PaletteBuild, EndsEarlyWhenNoBoxCanBeCutAndLeavesTheRestBlack) {
  Open();
  Add(Image32(2, 1, {{0, 0, 0, 0}, {240, 0, 0, 0}}));
  Add(Image32(2, 1, {{8, 0, 0, 0}, {16, 0, 0, 0}}), 1e-5f);
  // Four cells for three entries, so the boxes have to be used here instead of one entry a cell.
  const std::vector<Colour> entries = Build(3);
  EXPECT_EQ(entries[1], (Colour{240, 0, 0, 0}));
  EXPECT_EQ(entries[2], (Colour{0, 0, 0, 0}));
  // A box that was never cut keeps the zeroes it was opened with.
  EXPECT_EQ(Box(2), (std::array<uint8_t, 8>{}));
  for (const Colour& c : {Colour{0, 0, 0, 0}, Colour{8, 0, 0, 0}, Colour{16, 0, 0, 0}}) {
    EXPECT_EQ(IndexOf(c), 0u);
  }
  EXPECT_EQ(IndexOf({240, 0, 0, 0}), 1u);
}

TEST_F(PaletteBoxMaximize, GivesNothingForAnAxisOutsideOneToFour) {
  Open();
  Add(Image32(2, 1, {{0, 0, 0, 0}, {200, 0, 0, 0}}));
  // Low corner 0 and high corner 0x20 in each byte, which is the whole grid of 32 cells a channel.
  const uint32_t box = PlantWords({0, 0x20202020});
  const uint32_t whole = PlantRecord<game::PaletteBoxSums>().address;
  Call("game::PaletteBoxSumAll", {Root(), whole, box});
  EXPECT_EQ(env().Load<f32>(whole), 2.0f);
  EXPECT_EQ(env().Load<u8>(whole + 24), 255u);
  // A recognisable value, to show that a refused axis leaves the cut position alone.
  const uint32_t cut = Plant<uint32_t>(77).address;
  for (uint32_t axis : {0u, 5u}) {
    EXPECT_EQ(CallFull("game::PaletteBoxMaximize", {box, axis, cut, whole, Root()}).st0, 0.0);
    EXPECT_EQ(env().Load<u32>(cut), 77u);
  }
  const double best = CallFull("game::PaletteBoxMaximize", {box, 1, cut, whole, Root()}).st0;
  // The first position above black's cell 0. The score of 40000 is 200 squared over a weight of 1,
  // with nothing from the black side.
  EXPECT_EQ(env().Load<s32>(cut), 1);
  EXPECT_EQ(best, 40000.0);
  // Both pixels have the same second channel, so no position on this axis parts them: the score is
  // 0 and the position -1.
  EXPECT_EQ(CallFull("game::PaletteBoxMaximize", {box, 2, cut, whole, Root()}).st0, 0.0);
  EXPECT_EQ(env().Load<s32>(cut), -1);
}

TEST_F(PaletteBoxVariance, IsTheWeightedSquaredErrorOfTheBox) {
  Open();
  Add(Image32(3, 1, {{10, 0, 0, 0}, {30, 0, 0, 0}, {10, 0, 0, 40}}));
  const uint32_t box = PlantWords({0, 0x20202020});
  // Sum of squares 2700, channel sums 50 and 40, weight 3.
  const float want = 2700.0f - (40.0f * 40.0f + 50.0f * 50.0f) / 3.0f;
  EXPECT_FLOAT_EQ(static_cast<float>(CallFull("game::PaletteBoxVariance", {box, Root()}).st0),
                  want);
}

TEST_F(PaletteBuild, PalettisesAPictureAsTheHostTreeDoes) {
  Open();
  std::vector<Colour> pixels;
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; i < 24 * 16; ++i) {
    const Colour c{static_cast<uint8_t>(i * 37 % 256), static_cast<uint8_t>(i * 11 % 200),
                   static_cast<uint8_t>((i / 24) * 16), static_cast<uint8_t>(255 - i % 3 * 40)};
    pixels.push_back(c);
    bytes.insert(bytes.end(), c.begin(), c.end());
  }
  const uint32_t image = Image32(24, 16, pixels);
  Add(image);
  // Both rounds use the tree gathered once above, so the second build has to replace every index
  // the first one left in the leaves.
  for (uint32_t count : {16u, 256u}) {
    SCOPED_TRACE(count);
    const std::vector<Colour> entries = Build(count);
    const uint32_t out = Allocate(24 * 16);
    Call("game::PaletteTreeMapImage", {out, 24, 8, 0, tree, image});
    // The braces repeat the three constants planted in SetUp, in the same order: channel scale,
    // weight threshold and palette scale. If they change there, they must change here too.
    const auto [palette, indices] = testing::HostPalettise(bytes, count, {1.0f, 1e-4f, 1.0f});
    std::vector<uint8_t> got_palette, got_indices;
    for (const Colour& c : entries) got_palette.insert(got_palette.end(), c.begin(), c.end());
    for (uint32_t i = 0; i < 24 * 16; ++i) got_indices.push_back(env().Load<u8>(out + i));
    EXPECT_EQ(got_palette, palette);
    EXPECT_EQ(got_indices, indices);
  }
}

}  // namespace
}  // namespace qv::palette_tree_test
