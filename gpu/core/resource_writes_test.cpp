/*
 * Checks write stamps and CPU surface copies against real guest memory. The fixture commits a page
 * for headers and a page for rectangle and point arrays, leaves the next page uncommitted, and
 * clears the start of two data areas. Tests build headers word by word, fill the source with
 * recognisable values, copy, and compare the destination. The stamp table lasts as long as the
 * process and SetUp does not reset it, so the tests that expect exact stamps need a process in
 * which nothing has stamped those addresses before.
 */
#include "gpu/core/resource_writes.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/core/swizzle.h"
#include "runtime/guest_view.h"
#include "runtime/memory.h"

namespace qv::gpu::resource_writes_test {
namespace {

constexpr uint32_t kHeaders = 0x00300000;  // one committed page
constexpr uint32_t kArrays = 0x00301000;   // one committed page, then an uncommitted one
constexpr uint32_t kUncommitted = 0x00302000;
constexpr uint32_t kSourceData = 0x00400000;  // physical: in the always mapped first view
constexpr uint32_t kDestData = 0x00500000;
constexpr uint32_t kFormatDxt1 = 0x0C, kFormatDxt5 = 0x0F, kFormatP8 = 0x0B;
constexpr uint32_t kFormatR5G6B5 = 0x05, kFormatA8R8G8B8 = 0x06, kFormatLinA8R8G8B8 = 0x12;

class ResourceWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(memory::Reserve());
    mem = memory::Base();
    // Makes sure the page after the arrays is absent, which the out-of-range cases depend on.
    memory::Decommit(kUncommitted, memory::kPageSize);
    ASSERT_TRUE(memory::Commit(kHeaders, 2 * memory::kPageSize));
    // Clears headers and arrays left by an earlier test; the word at offset 8, which Texture does
    // not write, is therefore 0.
    std::memset(mem + kHeaders, 0, 2 * memory::kPageSize);
    std::memset(Data(kSourceData), 0, 0x10000);
    std::memset(Data(kDestData), 0, 0x10000);
  }

  // The data constants are physical, so host access has to go through the same conversion that the
  // stamps use.
  uint8_t* Data(uint32_t physical) { return mem + memory::PhysicalToVirtual(physical); }

  // A swizzled or compressed 2D texture of 2^log_w x 2^log_h texels.
  uint32_t Texture(int slot, uint32_t data, uint32_t format, uint32_t log_w, uint32_t log_h) {
    // Slots are 32 bytes apart, enough for the 20 bytes of a header. Reusing a slot replaces its
    // texture.
    const uint32_t h = kHeaders + 32 * slot;
    Store<uint32_t>(mem, h, 0x00040001);
    Store<uint32_t>(mem, h + 4, data);
    // Packs the format from bit 8 and the size logarithms from bits 20 and 24. A 16 x 4 A8R8G8B8
    // texture (logs 4 and 2) gives 0x02410620.
    Store<uint32_t>(mem, h + 12, format << 8 | 1u << 16 | log_w << 20 | log_h << 24 | 2u << 4);
    Store<uint32_t>(mem, h + 16, 0);
    return h;
  }
  // A linear surface with its pitch (a multiple of 64).
  uint32_t Linear(int slot, uint32_t data, uint32_t format, uint32_t w, uint32_t h_texels,
                  uint32_t pitch) {
    const uint32_t h = Texture(slot, data, format, 0, 0);
    // Width and height are stored less one, and the pitch in units of 64 bytes less one: 16 x 4
    // with a pitch of 64 gives 0x0000300F.
    Store<uint32_t>(mem, h + 16, (w - 1) | (h_texels - 1) << 12 | (pitch / 64 - 1) << 24);
    return h;
  }

  bool Copy(uint32_t source, uint32_t destination, uint32_t count = 0, uint32_t rects = 0,
            uint32_t points = 0) {
    // The cells are host variables, here the parameters themselves; only the values in them are
    // guest addresses.
    return CopySurfaceOnCpu(mem, &source, &destination, count, rects, points);
  }
  // Right and bottom are exclusive. The points start 0x800 bytes into the same page, so indices 0
  // to 127 stay clear of them.
  void PutRect(uint32_t i, int32_t l, int32_t t, int32_t r, int32_t b) {
    const uint32_t at = kArrays + 16 * i;
    Store<int32_t>(mem, at, l), Store<int32_t>(mem, at + 4, t);
    Store<int32_t>(mem, at + 8, r), Store<int32_t>(mem, at + 12, b);
  }
  void PutPoint(uint32_t i, int32_t x, int32_t y) {
    Store<int32_t>(mem, kArrays + 0x800 + 8 * i, x),
        Store<int32_t>(mem, kArrays + 0x804 + 8 * i, y);
  }
  // `i` counts 32-bit words, not bytes.
  uint32_t Word(uint32_t physical, uint32_t i) { return Load<uint32_t>(Data(physical), 4 * i); }

  uint8_t* mem = nullptr;
};

TEST_F(ResourceWrites, StampsCountWritesAcrossResources) {
  const uint32_t a = Texture(0, kSourceData, kFormatA8R8G8B8, 2, 2);
  const uint32_t b = Texture(1, kDestData, kFormatA8R8G8B8, 2, 2);
  const uint32_t a_data = memory::PhysicalToVirtual(kSourceData);
  const uint32_t b_data = memory::PhysicalToVirtual(kDestData);
  EXPECT_EQ(ResourceWriteCount(a_data), 0u);
  NoteResourceWrite(mem, a);
  EXPECT_EQ(ResourceWriteCount(a_data), 1u);
  NoteResourceWrite(mem, a);
  NoteResourceWrite(mem, 0);  // stamps nothing and takes no number
  // Gets 3, because the counter runs on across resources rather than starting again for each
  // address.
  NoteResourceWrite(mem, b);
  EXPECT_EQ(ResourceWriteCount(a_data), 2u);
  EXPECT_EQ(ResourceWriteCount(b_data), 3u);
  EXPECT_EQ(ResourceWriteCount(kSourceData), 0u);  // keyed by the virtual address
  EXPECT_EQ(ResourceWriteCount(0), 0u);
}

TEST_F(ResourceWrites, CopiesOnlyBetweenSurfacesOfOneKind) {
  struct Case {
    uint32_t source_format, destination_format;
    bool copies;
  };
  const Case cases[] = {
      {kFormatDxt1, kFormatDxt5, false},
      {kFormatDxt1, kFormatA8R8G8B8, false},  // compressed and not
      {kFormatR5G6B5, kFormatA8R8G8B8, false},
      {kFormatA8R8G8B8, kFormatR5G6B5, false},
      {kFormatP8, kFormatP8, true},
      {kFormatDxt1, kFormatDxt1, true},
      {kFormatLinA8R8G8B8, kFormatA8R8G8B8, true},  // same bits, other layout
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << std::hex << c.source_format << " to " << c.destination_format);
    // 256 bytes cover 8 x 8 texels at 32 bits, the largest surface in the table.
    std::memset(Data(kSourceData), 0xAB, 256);
    std::memset(Data(kDestData), 0, 256);
    const uint32_t s = Texture(0, kSourceData, c.source_format, 3, 3);
    const uint32_t d = Texture(1, kDestData, c.destination_format, 3, 3);
    // Read afresh for each case, since earlier successful copies have stamped the same address.
    const uint64_t stamp = ResourceWriteCount(memory::PhysicalToVirtual(kDestData));
    EXPECT_EQ(Copy(s, d), c.copies);
    EXPECT_EQ(Data(kDestData)[0], c.copies ? 0xAB : 0);
    // A refused copy must leave the stamp alone, or caches would reload data that did not change.
    EXPECT_EQ(ResourceWriteCount(memory::PhysicalToVirtual(kDestData)) > stamp, c.copies);
  }
  // Cells that hold 0, and headers that are no surface.
  const uint32_t d = Texture(1, kDestData, kFormatP8, 3, 3);
  EXPECT_FALSE(Copy(0, d));
  const uint32_t not_surface = Texture(2, kSourceData, kFormatP8, 3, 3);
  // Changing only the common word is enough to make the header stop decoding as a surface.
  Store<uint32_t>(mem, not_surface, 0x00010001);
  EXPECT_FALSE(Copy(not_surface, d));
}

TEST_F(ResourceWrites, CompressedRectanglesCopyWholeBlocks) {
  // 16 x 16 DXT1: 4 x 4 blocks of 8 bytes, stored row by row.
  const uint32_t s = Texture(0, kSourceData, kFormatDxt1, 4, 4);
  const uint32_t d = Texture(1, kDestData, kFormatDxt1, 4, 4);
  // Two words per block, so block n holds 100 + 2n and 101 + 2n; block 5 holds 110 and 111.
  for (uint32_t i = 0; i < 32; ++i) Store<uint32_t>(Data(kSourceData), 4 * i, 100 + i);
  // Cuts through blocks on every side. The start rounds down to 2 / 4 = 0 and the end up to (6 +
  // 3) / 4 = 2, so the upper left 2 x 2 blocks are copied whole.
  PutRect(0, 2, 2, 6, 6);
  ASSERT_TRUE(Copy(s, d, 1, kArrays));
  for (uint32_t row = 0; row < 4; ++row) {
    for (uint32_t col = 0; col < 4; ++col) {
      const uint32_t block = row * 4 + col;
      const bool copied = row < 2 && col < 2;
      EXPECT_EQ(Word(kDestData, 2 * block), copied ? 100 + 2 * block : 0) << block;
      EXPECT_EQ(Word(kDestData, 2 * block + 1), copied ? 101 + 2 * block : 0) << block;
    }
  }
}

TEST_F(ResourceWrites, DestinationPointsMoveAndClipTheRectangle) {
  // 16 x 4 linear 32-bit surfaces with a pitch of 64 bytes.
  const uint32_t s = Linear(0, kSourceData, kFormatLinA8R8G8B8, 16, 4, 64);
  const uint32_t d = Linear(1, kDestData, kFormatLinA8R8G8B8, 16, 4, 64);
  for (uint32_t i = 0; i < 64; ++i) Store<uint32_t>(Data(kSourceData), 4 * i, 1000 + i);
  PutRect(0, 0, 0, 4, 2);
  PutPoint(0, 14, 3);  // only row 3, columns 14 and 15 land inside
  PutRect(1, 2, 1, 4, 2);
  PutPoint(1, -1, 0);  // the first of its two columns falls off the left
  ASSERT_TRUE(Copy(s, d, 2, kArrays, kArrays + 0x800));
  // Starts at 0 everywhere, so the comparison also catches texels written outside the clipped
  // rectangles.
  std::vector<uint32_t> expected(64, 0);
  expected[3 * 16 + 14] = 1000 + 0;
  expected[3 * 16 + 15] = 1000 + 1;
  // The second rectangle shifts columns by -1 - 2 = -3 and rows by 0 - 1 = -1, so source row 1,
  // column 3 (value 1019) lands on texel 0.
  expected[0] = 1000 + 16 + 3;
  for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(Word(kDestData, i), expected[i]) << i;
}

TEST_F(ResourceWrites, LinearSourceCopiesIntoSwizzledDestination) {
  const uint32_t s = Linear(0, kSourceData, kFormatLinA8R8G8B8, 16, 4, 64);
  // The logs 4 and 2 match the 16 x 4 source, so every texel has a place and only the layout
  // differs.
  const uint32_t d = Texture(1, kDestData, kFormatA8R8G8B8, 4, 2);
  for (uint32_t i = 0; i < 64; ++i) Store<uint32_t>(Data(kSourceData), 4 * i, 1000 + i);
  PutRect(0, 0, 0, 1, 1);  // a count of 0 ignores the array: the whole source
  ASSERT_TRUE(Copy(s, d, 0, kArrays));
  // The expected places come from the same helpers the copy uses: this checks how the copy applies
  // the swizzle, not the swizzle itself.
  const SwizzleMasks m = SwizzleMasks::For(16, 4, 1);
  for (uint32_t row = 0; row < 4; ++row) {
    for (uint32_t col = 0; col < 16; ++col) {
      EXPECT_EQ(Word(kDestData, Deposit(col, m.x) | Deposit(row, m.y)), 1000 + row * 16 + col);
    }
  }
}

TEST_F(ResourceWrites, SurfacesAndArraysOutsideCommittedMemoryCopyNothing) {
  const uint32_t s = Texture(0, kSourceData, kFormatA8R8G8B8, 3, 3);
  const uint32_t d = Texture(1, kDestData, kFormatA8R8G8B8, 3, 3);
  std::memset(Data(kSourceData), 0x5A, 256);
  const uint32_t unmapped = Texture(2, 0x20000000, kFormatA8R8G8B8, 3, 3);
  EXPECT_FALSE(Copy(unmapped, d));
  EXPECT_FALSE(Copy(s, unmapped));
  // A surface whose data run past 4 GB.
  const uint32_t top = Texture(3, 0xFFFFFF00u, kFormatA8R8G8B8, 3, 3);
  EXPECT_FALSE(Copy(s, top));
  // A header on a page that is gone.
  uint32_t gone = kUncommitted;
  // Called directly to give the destination its own cell; the cell is readable, but the header
  // address in it is not.
  EXPECT_FALSE(CopySurfaceOnCpu(mem, &s, &gone, 0, 0, 0));
  // Rectangle and point arrays that run into the uncommitted page or past 4 GB.
  PutRect(0, 0, 0, 8, 8);
  // The first rectangle fits in the last 16 bytes of the page; the second would start in the
  // missing one.
  EXPECT_FALSE(Copy(s, d, 2, kUncommitted - 16));
  // 0x10000000 x 16 is exactly 2^32, a size that would look like 0 in 32-bit arithmetic.
  EXPECT_FALSE(Copy(s, d, 0x10000000, kArrays));
  // Only half of the 8-byte point lies in committed memory.
  EXPECT_FALSE(Copy(s, d, 1, kArrays, kUncommitted - 4));
  EXPECT_EQ(Data(kDestData)[0], 0);
  // Covers all the refusals above at once: none wrote a byte or took a stamp for this address.
  EXPECT_EQ(ResourceWriteCount(memory::PhysicalToVirtual(kDestData)), 0u);
  // The point ends exactly at the page boundary, so it is accepted. SetUp left it zero, which
  // places the rectangle at 0, 0.
  EXPECT_TRUE(Copy(s, d, 1, kArrays, kUncommitted - 8));
  EXPECT_EQ(Data(kDestData)[0], 0x5A);
}

}  // namespace
}  // namespace qv::gpu::resource_writes_test
