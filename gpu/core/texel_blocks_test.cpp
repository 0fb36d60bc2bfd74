#include "gpu/core/texel_blocks.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "base/vector_paths.h"
#include "gpu/core/swizzle.h"

namespace qv::gpu::texel_blocks_test {
namespace {

// A move given as the source byte of each output byte B, G, R, A (0x80: none) and the bits
// then set, spelled out for all 64 bytes.
ByteMove MoveOf(uint32_t bytes, uint32_t set) {
  ByteMove m{};
  for (uint32_t i = 0; i < 64; ++i) {
    const uint32_t from = (bytes >> (8 * (i % 4))) & 0xFF;
    m.control[i] = static_cast<uint8_t>(from == 0x80 ? 0x80 : from + i / 4 % 4 * 4);
  }
  m.set = set;
  return m;
}

// Every output alignment of 4 bytes, with and without streaming, in both vector widths:
// the texels of the block rows asked for land where the swizzle puts them, each moved as
// its format says, and nothing around them is touched.
TEST(TexelBlocks, EveryAlignmentGivesTheTexelsOfTheBlockRowsAndNothingElse) {
  struct Path {
    vector_paths::Level level;
    void (*convert)(const BlockRows&, uint32_t, uint32_t, const ByteMove&, bool);
  };
  std::vector<Path> paths;
  if (vector_paths::Allowed() >= vector_paths::Level::kAvx2) {
    paths.push_back({vector_paths::Level::kAvx2, ConvertBlockRowsAvx2});
  }
  if (vector_paths::Allowed() >= vector_paths::Level::kAvx512) {
    paths.push_back({vector_paths::Level::kAvx512, ConvertBlockRowsAvx512});
  }
  if (paths.empty()) GTEST_SKIP() << "no wide vectors on this processor";

  struct Case {
    uint32_t w, h, y_begin, y_end;
  };
  // Square, wide, tall, a width that is no power of two, part of a level's block rows.
  const Case cases[] = {
      {32, 32, 0, 32}, {256, 64, 0, 64}, {32, 128, 0, 128}, {96, 64, 0, 64}, {64, 96, 32, 64}};
  struct Format {
    uint32_t bytes, set;
  };
  // A8R8G8B8, X8R8G8B8, V16U16 (zero and set bytes), B8G8R8A8.
  const Format formats[] = {
      {0x03020100u, 0}, {0x80020100u, 0xFF000000u}, {0x80010380u, 0xFF000000u}, {0x00010203u, 0}};
  constexpr uint8_t kUntouched = 0xEE;
  for (const Case& c : cases) {
    const SwizzleMasks masks = SwizzleMasks::For(c.w, c.h, 1);
    std::vector<uint32_t> x_index(c.w), y_index(c.h);
    FillDepositTable(masks.x, c.w, x_index.data());
    FillDepositTable(masks.y, c.h, y_index.data());
    const uint64_t texels = uint64_t{x_index[c.w - 1] | y_index[c.h - 1]} + 1;
    std::vector<uint8_t> src(texels * 4);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    const size_t bytes = size_t{c.w} * c.h * 4;
    std::vector<uint8_t> buffer(bytes + 256);
    // A 64-byte aligned start inside the buffer, with room before it.
    const size_t base = 64 - reinterpret_cast<uintptr_t>(buffer.data()) % 64 + 64;
    for (const Format& f : formats) {
      const ByteMove move = MoveOf(f.bytes, f.set);
      std::vector<uint8_t> expected(bytes, kUntouched);
      for (uint32_t y = c.y_begin; y < c.y_end; ++y) {
        for (uint32_t x = 0; x < c.w; ++x) {
          for (uint32_t byte = 0; byte < 4; ++byte) {
            const uint32_t from = (f.bytes >> (8 * byte)) & 0xFF;
            expected[(size_t{y} * c.w + x) * 4 + byte] =
                from == 0x80 ? static_cast<uint8_t>(f.set >> (8 * byte))
                             : src[size_t{x_index[x] | y_index[y]} * 4 + from];
          }
        }
      }
      for (const Path& path : paths) {
        for (bool stream : {false, true}) {
          for (uint32_t offset = 0; offset < 64; offset += 4) {
            std::memset(buffer.data(), kUntouched, buffer.size());
            const size_t at = base - 64 + offset;
            path.convert(
                BlockRows{src.data(), x_index.data(), y_index.data(), c.w, buffer.data() + at},
                c.y_begin, c.y_end, move, stream);
            const std::vector<uint8_t> before(buffer.begin(), buffer.begin() + at);
            const std::vector<uint8_t> after(buffer.begin() + at + bytes, buffer.end());
            EXPECT_TRUE(std::memcmp(buffer.data() + at, expected.data(), bytes) == 0 &&
                        before == std::vector<uint8_t>(at, kUntouched) &&
                        after == std::vector<uint8_t>(after.size(), kUntouched))
                << c.w << "x" << c.h << " rows " << c.y_begin << "-" << c.y_end << " format "
                << std::hex << f.bytes << std::dec << " path " << static_cast<int>(path.level)
                << " stream " << stream << " offset " << offset;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace qv::gpu::texel_blocks_test
