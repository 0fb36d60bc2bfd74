/*
 * Runs the swizzle routines on guest memory by symbol name and compares the resulting bytes with
 * orders listed here or computed on the host. The fixture's helpers load the register arguments,
 * plant patterned buffers and, after each test, free the shared table, so that the next table has
 * to be built anew. The cases go from the table itself through single blocks, rectangles, round
 * trips and wide pitches to refused levels and a failed allocation.
 */
#include "engine/pipelines/texel_swizzle.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/engine_fixture.h"

namespace qv::texel_swizzle_test {
namespace {

using Error = std::pair<uint32_t, uint32_t>;
const Error kNoError{0, 0x80000000};

class TexelSwizzle : public testing::EngineFixture {
 protected:
  // The free comes before the base TearDown because it runs through the fixture's own call and
  // memory. With no table built it just stores 0 again.
  void TearDown() override {
    CallNamed("game::BitSpreadTableFree", {});
    EXPECT_EQ(env().Load<u32>(game::kBitSpreadTable), 0u);
    EngineFixture::TearDown();
  }
  void Swizzle(uint32_t rows, uint32_t columns, uint32_t destination, uint32_t source,
               uint32_t bits, uint32_t pitch) {
    ctx.eax = rows;
    ctx.ecx = columns;
    CallNamed("game::TexelsSwizzle", {destination, source, bits, pitch});
  }
  void Unswizzle(uint32_t rows, uint32_t columns, uint32_t destination, uint32_t source,
                 uint32_t bits, uint32_t pitch) {
    ctx.eax = rows;
    ctx.ecx = columns;
    CallNamed("game::TexelsUnswizzle", {destination, source, bits, pitch});
  }
  uint32_t PlantBytes(const std::vector<uint8_t>& bytes) {
    // Qualified because this overload hides the base one: the bare name would find the
    // one-argument function alone.
    return EngineFixture::PlantBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  uint32_t Filled(uint32_t size, uint8_t value) {
    return PlantBytes(std::vector<uint8_t>(size, value));
  }
  // Each byte is its own index, modulo 256, so a swizzled buffer reads directly as the list of
  // linear positions it came from.
  static std::vector<uint8_t> Counting(uint32_t count) {
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
  }
};

TEST_F(TexelSwizzle, BitSpreadTableCreateSpreadsTwelveBitsToTheEvenPositions) {
  CallNamed("game::BitSpreadTableCreate", {});
  const uint32_t table = env().Load<u32>(game::kBitSpreadTable);
  ASSERT_NE(table, 0u);
  EXPECT_EQ(BlockSize(table), 0x4000u);
  const std::vector<uint32_t> first = {0, 1, 4, 5, 16, 17, 20, 21, 64};
  for (uint32_t i = 0; i < first.size(); ++i) EXPECT_EQ(env().Load<u32>(table + 4 * i), first[i]);
  // 4095 is twelve set bits, which land on bits 0, 2 and so on up to 22.
  EXPECT_EQ(env().Load<u32>(table + 4 * 4095), 0x555555u);
  CallNamed("game::BitSpreadTableCreate", {});  // kept
  EXPECT_EQ(env().Load<u32>(game::kBitSpreadTable), table);
}

TEST_F(TexelSwizzle, TexelsSwizzleOrdersAFourByFourBlock) {
  const uint32_t source = PlantBytes(Counting(16));
  const uint32_t destination = Filled(16, 0xEE);
  Swizzle(4, 4, destination, source, 8, 4);
  // Position 2 holds texel 4 (x = 0, y = 1) and position 4 holds texel 2 (x = 2, y = 0): the low
  // row bit ranks below the high column bit.
  EXPECT_EQ(GuestBytes(destination, 16),
            (std::vector<uint8_t>{0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15}));
  EXPECT_EQ(TakeError(), kNoError);
}

TEST_F(TexelSwizzle, TexelsSwizzleStoresRectanglesAsSquareBlocks) {
  // Swizzled and linear index differ by a swap of the two middle bits, so this list is its own
  // inverse.
  const std::vector<uint8_t> order = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
  // 8 columns x 4 rows: the left half, then the right half.
  const uint32_t wide = PlantBytes(Counting(32));
  const uint32_t wide_out = Filled(32, 0xEE);
  Swizzle(4, 8, wide_out, wide, 8, 8);
  // 4 columns x 8 rows: the upper block, then the lower.
  const uint32_t tall = PlantBytes(Counting(32));
  const uint32_t tall_out = Filled(32, 0xEE);
  Swizzle(8, 4, tall_out, tall, 8, 4);
  std::vector<uint8_t> wide_want, tall_want;
  for (uint32_t half = 0; half < 2; ++half) {
    for (uint8_t t : order) {
      const uint32_t x = t % 4, y = t / 4;
      // For the first texel of the second block (half = 1, t = 0) this gives linear byte 4 in the
      // wide level and 16 in the tall one.
      wide_want.push_back(static_cast<uint8_t>(y * 8 + half * 4 + x));
      tall_want.push_back(static_cast<uint8_t>((half * 4 + y) * 4 + x));
    }
  }
  EXPECT_EQ(GuestBytes(wide_out, 32), wide_want);
  EXPECT_EQ(GuestBytes(tall_out, 32), tall_want);
}

TEST_F(TexelSwizzle, TexelsUnswizzleUndoesTheSwizzleForEverySizeAndDepth) {
  constexpr uint32_t kLargest = 256 * 64 * 4;
  const uint32_t source = Allocate(kLargest);
  const uint32_t swizzled = Allocate(kLargest);
  const uint32_t back = Allocate(kLargest);
  for (uint32_t bits : {8u, 16u, 32u}) {
    const uint32_t t = bits / 8;
    for (uint32_t w = 1; w <= 256; w *= 2) {
      for (uint32_t h = 1; h <= 64; h *= 2) {
        const uint32_t bytes = w * h * t;
        std::vector<uint8_t> texels(bytes);
        for (uint32_t i = 0; i < bytes; ++i) {
          // The i / 256 term shifts the pattern from one 256-byte run to the next; i * 7 alone
          // would repeat every 256 bytes.
          texels[i] = static_cast<uint8_t>(i * 7 + i / 256);
          env().Store<u8>(source + i, texels[i]);
          // Refilled for each size, so that bytes left by the size before cannot pass for a
          // result.
          env().Store<u8>(swizzled + i, 0xEE);
          env().Store<u8>(back + i, 0xEE);
        }
        Swizzle(h, w, swizzled, source, bits, w * t);
        Unswizzle(h, w, back, swizzled, bits, w * t);
        ASSERT_EQ(GuestBytes(back, bytes), texels) << w << " x " << h << " at " << bits;
        // The round trip alone would still pass if a texel were stored beyond the first w * h
        // words, since the unswizzle would fetch it from the same place. Comparing the sorted
        // words rules that out.
        if (bits == 32) {
          // Every texel lands once.
          std::vector<uint32_t> in(w * h), out(w * h);
          for (uint32_t i = 0; i < w * h; ++i) {
            in[i] = env().Load<u32>(source + 4 * i);
            out[i] = env().Load<u32>(swizzled + 4 * i);
          }
          std::sort(in.begin(), in.end());
          std::sort(out.begin(), out.end());
          ASSERT_EQ(in, out) << w << " x " << h;
        }
      }
    }
  }
}

TEST_F(TexelSwizzle, APitchWiderThanTheRowSkipsItsTail) {
  std::vector<uint8_t> rows(4 * 8, 0x77);  // 4 rows of 4 16-bit texels, 12 bytes each
  rows.resize(4 * 12, 0x77);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      rows[y * 12 + 2 * x] = static_cast<uint8_t>(y * 4 + x);
      // A fixed high byte shows that the two bytes of a texel move together: texel 5 reads as
      // 0xA005.
      rows[y * 12 + 2 * x + 1] = 0xA0;
    }
  }
  const uint32_t source = PlantBytes(rows);
  const uint32_t swizzled = Filled(32, 0xEE);
  Swizzle(4, 4, swizzled, source, 16, 12);
  const std::vector<uint8_t> order = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(env().Load<u16>(swizzled + 2 * i), 0xA000 | order[i]);
  const uint32_t back = Filled(4 * 12, 0x77);
  Unswizzle(4, 4, back, swizzled, 16, 12);
  EXPECT_EQ(GuestBytes(back, 4 * 12), rows);  // the tails untouched
}

TEST_F(TexelSwizzle, RefusedTexturesCopyNothing) {
  struct Case {
    uint32_t rows, columns, bits;
    Error error;
  };
  // Depths 4 and 64 fall outside the accepted range, 24 within it but between the accepted sizes.
  // 8192 x 16384 is cut into two blocks, each still 8192 on a side against a limit of 4096.
  const Case cases[] = {
      {4, 4, 4, {0, 0x8000000C}},
      {4, 4, 24, {0, 0x8000000C}},
      {4, 4, 64, {0, 0x8000000C}},
      {8192, 8192, 8, {0, 0x8000000D}},
      {8192, 16384, 32, {0, 0x8000000D}},
      {0, 4, 8, kNoError},
      {4, 0, 8, kNoError},
  };
  const uint32_t source = PlantBytes(Counting(64));
  const uint32_t destination = Filled(64, 0xEE);
  for (const Case& c : cases) {
    for (bool swizzle : {true, false}) {
      if (swizzle) {
        Swizzle(c.rows, c.columns, destination, source, c.bits, c.columns);
      } else {
        Unswizzle(c.rows, c.columns, destination, source, c.bits, c.columns);
      }
      EXPECT_EQ(TakeError(), c.error) << c.rows << " x " << c.columns << " at " << c.bits;
      EXPECT_EQ(GuestBytes(destination, 64), std::vector<uint8_t>(64, 0xEE));
    }
  }
}

TEST_F(TexelSwizzle, AFailedTableAllocationCopiesNothing) {
  const uint32_t source = PlantBytes(Counting(16));
  const uint32_t destination = Filled(16, 0xEE);
  FailAllocation(1);
  Swizzle(4, 4, destination, source, 8, 4);
  EXPECT_EQ(TakeError(), (Error{0, 0x80000013}));
  EXPECT_EQ(env().Load<u32>(game::kBitSpreadTable), 0u);
  EXPECT_EQ(GuestBytes(destination, 16), std::vector<uint8_t>(16, 0xEE));
  Swizzle(4, 4, destination, source, 8, 4);  // a later call builds it
  EXPECT_EQ(env().Load<u8>(destination + 2), 4u);
}

}  // namespace
}  // namespace qv::texel_swizzle_test
