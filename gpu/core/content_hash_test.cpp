/*
 * Recomputes expected hashes with direct Hash64 calls, then flips single bytes to show which ones
 * the result depends on. It covers guest ranges hashed whole, by samples or cut at 4 GB, and
 * surface hashes with and without a palette. The fixture rewrites the pattern at kAt before each
 * of its tests, so flipped bytes do not carry over.
 */
#include "gpu/core/content_hash.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/core/surface.h"
#include "gpu/shadergen/hash.h"
#include "runtime/memory.h"

namespace qv::gpu::content_hash_test {
namespace {

constexpr uint32_t kAt = 0x20000000;
constexpr uint32_t kTop = 0xFFFF0000;  // the last 64 KB of the space

class ContentHashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(memory::Reserve());
    ASSERT_TRUE(memory::Commit(kAt, 0x30000));
    ASSERT_TRUE(memory::Commit(kTop, 0x10000));
    // i * 7 alone repeats every 256 bytes; adding i >> 8 makes neighbouring blocks differ.
    for (uint32_t i = 0; i < 0x30000; ++i) Mem()[kAt + i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  }
  static uint8_t* Mem() { return memory::Base(); }
};

TEST_F(ContentHashTest, SmallRangesHashWhole) {
  const uint32_t n = 65536;
  EXPECT_EQ(HashGuestMemory(kAt, n), Hash64(Mem() + kAt, n, Hash64(&n, 4, kHashSeed)));
  const uint64_t before = HashGuestMemory(kAt, n);
  Mem()[kAt + 30000] ^= 1;  // between where samples would be
  EXPECT_NE(HashGuestMemory(kAt, n), before);
}

TEST_F(ContentHashTest, LargeRangesHashSixtyFourSamples) {
  const uint32_t n = 65537;
  uint64_t h = Hash64(&n, 4, kHashSeed);
  // Starts run from 0 to n - 64 = 65473. Sample 1 starts at 65473 / 63 = 1039, so bytes 64 to 1038
  // are not read.
  for (uint64_t i = 0; i < 64; ++i) h = Hash64(Mem() + kAt + i * (n - 64) / 63, 64, h);
  EXPECT_EQ(HashGuestMemory(kAt, n), h);
  const uint64_t before = HashGuestMemory(kAt, n);
  Mem()[kAt + n - 1] ^= 1;  // the last sample ends at A + n
  EXPECT_NE(HashGuestMemory(kAt, n), before);
  // Restored first, so that byte 100 is the only difference from `before`.
  Mem()[kAt + n - 1] ^= 1;
  Mem()[kAt + 100] ^= 1;  // between the first two samples
  EXPECT_EQ(HashGuestMemory(kAt, n), before);
}

TEST_F(ContentHashTest, RangePastTheSpaceIsCutAtFourGigabytes) {
  const uint32_t room = 0x10000;
  // The size that seeds the hash is the one after the cut, otherwise these two would differ.
  EXPECT_EQ(HashGuestMemory(kTop, 0x20000), HashGuestMemory(kTop, room));
  EXPECT_EQ(HashGuestMemory(0xFFFFFFF0, 0xFFFFFFFF), HashGuestMemory(0xFFFFFFF0, 16));
}

TEST_F(ContentHashTest, SurfaceHashSeedsWithTheDescriptorAndThePalette) {
  SurfaceDesc desc;
  desc.address = kAt;
  desc.format = 0x0B;  // 8-bit palettized
  desc.width = 16;
  desc.height = 16;
  desc.levels = 1;
  const uint8_t* texels = Mem() + kAt;
  // Format from bit 0, width from bit 8, height from bit 24, levels from bit 40.
  const uint64_t seed = 0x0Bull | 16ull << 8 | 16ull << 24 | 1ull << 40;
  const uint64_t plain = desc.Hash(texels, nullptr);
  EXPECT_EQ(plain, Hash64(texels, desc.ByteSize(), seed));
  const uint8_t* palette = Mem() + kAt + 0x10000;
  EXPECT_EQ(desc.Hash(texels, palette), Hash64(palette, 1024, plain));
  EXPECT_NE(desc.Hash(texels, palette), plain);
}

TEST_F(ContentHashTest, SurfaceAtTheTopIsCut) {
  SurfaceDesc desc;
  desc.address = 0xFFFFFF00;
  desc.format = 0x06;  // 32-bit
  desc.width = 256;
  desc.height = 256;
  desc.levels = 1;
  const uint64_t seed = 0x06ull | 256ull << 8 | 256ull << 24 | 1ull << 40;
  // Only 0x100 bytes remain before 4 GB, but the seed keeps the full width and height.
  EXPECT_EQ(desc.Hash(Mem() + desc.address, nullptr), Hash64(Mem() + desc.address, 0x100, seed));
}

TEST(SurfaceDimensionTest, Table) {
  struct Case {
    bool cube;
    uint32_t depth;
    uint32_t dimension;
  };
  // A cube wins over any depth, and depth 0 counts like depth 1.
  for (const Case& c : {Case{false, 0, 1}, Case{false, 1, 1}, Case{false, 2, 2}, Case{true, 1, 3},
                        Case{true, 4, 3}}) {
    SurfaceDesc desc;
    desc.cube = c.cube;
    desc.depth = c.depth;
    EXPECT_EQ(desc.Dimension(), c.dimension) << c.cube << " " << c.depth;
  }
}

}  // namespace
}  // namespace qv::gpu::content_hash_test
