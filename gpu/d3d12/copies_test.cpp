/*
 * Tests rectangle copies and CPU pixel draws by planting small guest surfaces, filling them
 * through clears, running the operation and comparing chosen pixels, counters or log lines. The
 * fixture commits guest memory for headers and lists before it starts the backend, and one
 * DeviceState serves the clears. Results come from the host target or, after a read-back, from
 * guest memory. The gpu_written flag and the CPU-draw counter tell which side made the copy.
 */
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/core/draw_constants.h"
#include "gpu/core/resource_writes.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/testing/backend_fixture.h"
#include "gpu/d3d12/testing/guest_surface.h"
#include "gpu/state/device_state.h"
#include "gpu/up/picture.h"
#include "runtime/memory.h"

namespace qv::gpu::copies_test {
namespace {

// SetUp's single commit of 0x2000 bytes covers both areas, so headers and lists have 0x1000 bytes
// each.
constexpr uint32_t kHeaders = 0x10000000;
constexpr uint32_t kLists = 0x10001000;
constexpr uint32_t kSourcePixels = 0x00200000;
constexpr uint32_t kDestinationPixels = 0x00300000;

class D3D12Copies : public testing::D3D12Fixture {
 protected:
  void SetUp() override {
    D3D12Fixture::SetUp();
    ASSERT_TRUE(memory::Commit(kHeaders, 0x2000));
    state_ = std::make_unique<DeviceState>();
    ASSERT_TRUE(StartBackend());
  }

  // Makes the surface the colour target and clears all of it.
  void ClearSurface(const SurfaceRef& surface, uint32_t width, uint32_t height, uint32_t colour) {
    state_->color_target = surface;
    state_->viewport = Viewport{0, 0, width, height};
    Backend().Clear(state_.get(), ClearRects{}, 0xF0, colour, 1.0f, 0);
  }
  // Returns the host target's pixels as 0xAARRGGBB words in unpadded rows, so (x, y) is at y *
  // width + x. GetTarget makes a missing target, so a call can also raise the target count.
  std::vector<uint32_t> Pixels(const SurfaceRef& surface) {
    D3D12Target* target = Backend().GetTarget(surface, false);
    EXPECT_NE(target, nullptr);
    if (target == nullptr) return {};
    const std::vector<uint8_t> bytes =
        testing::ReadPixels(Backend(), target->resource.Get(), &target->state);
    std::vector<uint32_t> pixels(bytes.size() / 4);
    std::memcpy(pixels.data(), bytes.data(), bytes.size());
    return pixels;
  }
  // The offset is in bytes and keeps two lists of one test apart: two rectangles take 8 words, 32
  // bytes, so points at 64 leave them intact.
  uint32_t PlantList(const std::vector<int32_t>& words, uint32_t offset = 0) {
    std::memcpy(memory::Base() + kLists + offset, words.data(), words.size() * 4);
    return kLists + offset;
  }
  // Reads guest memory, not the host target, so a cleared colour shows here only after a ReadBack.
  // The width must be the surface's own, because the row pitch is derived from it.
  uint32_t Guest(uint32_t pixels, uint32_t width, uint32_t x, uint32_t y) {
    uint32_t v = 0;
    std::memcpy(
        &v, memory::Base() + memory::PhysicalToVirtual(pixels) + y * AlignedPitch32(width) + x * 4,
        4);
    return v;
  }

  std::unique_ptr<DeviceState> state_;
};

TEST_F(D3D12Copies, CountZeroCopiesTheWholeSurfaceClippedToTheSmaller) {
  const SurfaceRef source = testing::PlantSurface(kHeaders, kSourcePixels, 64, 32);
  const SurfaceRef destination = testing::PlantSurface(kHeaders + 32, kDestinationPixels, 32, 48);
  ClearSurface(destination, 32, 48, 0xFF0000FF);
  ClearSurface(source, 64, 32, 0xFFFF0000);
  // The 64x32 source and 32x48 destination share 32x32 pixels: row 31 is the last one copied, and
  // rows 32 to 47 keep the destination's colour.
  Backend().CopyRects(&source, &destination, 0, 0, 0);
  const std::vector<uint32_t> pixels = Pixels(destination);
  ASSERT_EQ(pixels.size(), 32u * 48u);
  EXPECT_EQ(pixels[0], 0xFFFF0000u);
  EXPECT_EQ(pixels[31 * 32 + 31], 0xFFFF0000u);
  EXPECT_EQ(pixels[32 * 32], 0xFF0000FFu);
  EXPECT_EQ(pixels[47 * 32 + 31], 0xFF0000FFu);
  D3D12Target* target = Backend().GetTarget(destination, false);
  EXPECT_TRUE(target->gpu_written);
  EXPECT_EQ(Backend().CurrentColourTarget(), nullptr);
}

TEST_F(D3D12Copies, RectanglesPastTheRightEdgeAreSkippedAndOverlappingOnesClipped) {
  const SurfaceRef source = testing::PlantSurface(kHeaders, kSourcePixels, 64, 32);
  const SurfaceRef destination = testing::PlantSurface(kHeaders + 32, kDestinationPixels, 32, 32);
  ClearSurface(destination, 32, 32, 0xFF0000FF);
  ClearSurface(source, 64, 32, 0xFFFF0000);
  // Rectangles are left, top, right, bottom and points are x, y. The first lands at x = 32, the
  // destination's width, and is dropped. The second, 8x8 at (28, 20), is cut to columns 28 to 31
  // and covers rows 20 to 27.
  const uint32_t rects = PlantList({0, 0, 8, 8, 0, 8, 8, 16});
  const uint32_t points = PlantList({32, 0, 28, 20}, 64);
  Backend().CopyRects(&source, &destination, 2, rects, points);
  const std::vector<uint32_t> pixels = Pixels(destination);
  ASSERT_EQ(pixels.size(), 32u * 32u);
  EXPECT_EQ(pixels[0], 0xFF0000FFu);
  EXPECT_EQ(pixels[20 * 32 + 27], 0xFF0000FFu);
  EXPECT_EQ(pixels[20 * 32 + 28], 0xFFFF0000u);
  EXPECT_EQ(pixels[27 * 32 + 31], 0xFFFF0000u);
  EXPECT_EQ(pixels[28 * 32 + 31], 0xFF0000FFu);
}

TEST_F(D3D12Copies, ACopyOntoItselfDoesNothing) {
  const SurfaceRef source = testing::PlantSurface(kHeaders, kSourcePixels, 16, 16);
  ClearSurface(source, 16, 16, 0xFF00FF00);
  // Transition counts the barriers it records, so an equal count shows the copy changed no
  // resource state through it. The comparison comes before Pixels, whose own read may add
  // barriers.
  const uint64_t barriers = Backend().DrawState().barrier_count;
  Backend().CopyRects(&source, &source, 0, 0, 0);
  EXPECT_EQ(Backend().DrawState().barrier_count, barriers);
  EXPECT_EQ(Pixels(source)[0], 0xFF00FF00u);
}

TEST_F(D3D12Copies, FromAnIdleTargetTheCopyIsMadeInGuestMemoryAndOnlyChangesAreDrawn) {
  const SurfaceRef source = testing::PlantSurface(kHeaders, kSourcePixels, 16, 8);
  const SurfaceRef destination = testing::PlantSurface(kHeaders + 32, kDestinationPixels, 16, 8);
  ClearSurface(destination, 16, 8, 0xFF0000FF);
  ClearSurface(source, 16, 8, 0xFFFF0000);
  // Both read back: guest memory holds their pixels and neither is drawn since.
  Backend().ReadBack(memory::PhysicalToVirtual(kSourcePixels), AlignedPitch32(16) * 8);
  Backend().ReadBack(memory::PhysicalToVirtual(kDestinationPixels), AlignedPitch32(16) * 8);
  ASSERT_EQ(Guest(kDestinationPixels, 16, 0, 0), 0xFF0000FFu);

  // Right and bottom are exclusive, so columns 2 to 5 and rows 1 to 2 change. Without a point list
  // the rectangle keeps its own coordinates.
  const uint32_t rects = PlantList({2, 1, 6, 3});
  Backend().CopyRects(&source, &destination, 1, rects, 0);
  EXPECT_EQ(Guest(kDestinationPixels, 16, 2, 1), 0xFFFF0000u);
  EXPECT_EQ(Guest(kDestinationPixels, 16, 5, 2), 0xFFFF0000u);
  EXPECT_EQ(Guest(kDestinationPixels, 16, 6, 2), 0xFF0000FFu);
  EXPECT_EQ(Backend().CpuPixelDraws(), 1u);
  D3D12Target* target = Backend().GetTarget(destination, false);
  ASSERT_NE(target, nullptr);
  EXPECT_TRUE(log_->Has("d3d12: CPU pixels drawn over target 80300000")) << log_->Text();
  // Index 1 * 16 + 2 is pixel (2, 1). The saved pixels must follow the copy, since a later CPU
  // draw compares memory with them to find changes.
  EXPECT_EQ(target->saved_pixels[1 * 16 + 2], 0xFFFF0000u);
  EXPECT_EQ(target->saved_pixels[0], 0xFF0000FFu);
  // An equal stamp marks target and memory as in step, so the copy's own write does not count as a
  // new change.
  EXPECT_EQ(target->write_count, ResourceWriteCount(target->guest_address));
  EXPECT_FALSE(target->gpu_written);
}

TEST_F(D3D12Copies, RectanglesOnMemoryNotAllCommittedCopyNothing) {
  const SurfaceRef source = testing::PlantSurface(kHeaders, kSourcePixels, 16, 8);
  const SurfaceRef destination = testing::PlantSurface(kHeaders + 32, kDestinationPixels, 16, 8);
  ClearSurface(source, 16, 8, 0xFFFF0000);
  // Taken once the clear has made the source's target. The destination has none yet, so a copy
  // that went on to make one would raise the count.
  const size_t targets = Backend().TargetCount();
  Backend().CopyRects(&source, &destination, 4, 0x30000000, 0);
  EXPECT_EQ(Backend().TargetCount(), targets);
}

TEST_F(D3D12Copies, ARefusedCpuCopyIsLogged) {
  const SurfaceRef source = testing::PlantSurface(kHeaders, kSourcePixels, 16, 8);
  // A 16-bit destination: the formats differ.
  const SurfaceRef destination =
      testing::PlantSurface(kHeaders + 32, kDestinationPixels, 16, 8, 0x11);
  Backend().CopyRects(&source, &destination, 0, 0, 0);
  EXPECT_TRUE(log_->Has("d3d12: CopyRects 00200000 to 00300000 skipped")) << log_->Text();
}

TEST_F(D3D12Copies, CpuPixelsOfABlockCompressedSurfaceAreItsDecodedTexels) {
  struct Case {
    uint32_t format, pack, block_bytes, side;
  };
  // Side 6 is not a multiple of 4: (6 + 3) / 4 = 2 blocks each way, with only two texel columns or
  // rows used in the last ones.
  const Case cases[] = {{0x0C, kPackBc1, 8, 16},
                        {0x0C, kPackBc1, 8, 6},
                        {0x0F, kPackBc3, 16, 16},
                        {0x0F, kPackBc3, 16, 6}};
  uint32_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format * 100 + c.side);
    // Blocks whose colours and indices differ from texel to texel; DXT1 blocks with the
    // first colour below the second give transparent texels too.
    const uint32_t blocks = (c.side + 3) / 4 * ((c.side + 3) / 4);
    std::vector<uint8_t> data(size_t{blocks} * c.block_bytes);
    // With n = 0 the data starts 11, 48, 85, 122, giving the first BC1 block the colours 0x300B
    // and 0x7A55: the first is lower, which selects the mode with transparent texels.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 11 + n);
    const uint32_t pixels = kSourcePixels + n * 0x10000;
    std::memcpy(memory::Base() + memory::PhysicalToVirtual(pixels), data.data(), data.size());
    const SurfaceRef blocks_surface =
        testing::PlantSurface(kHeaders + 0x100 + n * 32, pixels, c.side, c.side, c.format);
    const SurfaceRef colour = testing::PlantSurface(
        kHeaders + 0x800 + n * 32, kDestinationPixels + n * 0x10000, c.side, c.side);
    ClearSurface(colour, c.side, c.side, 0xFF123456);
    D3D12Target* target = Backend().GetTarget(colour, false);
    ASSERT_NE(target, nullptr);
    Backend().DrawCpuPixels(*target, blocks_surface);

    std::vector<uint8_t> rgba;
    ASSERT_TRUE(DecodeToRgba8(c.pack, c.side, c.side, data, rgba));
    std::vector<uint32_t> expected(size_t{c.side} * c.side);
    for (size_t i = 0; i < expected.size(); ++i) {
      // The decoder gives bytes R, G, B, A, while target pixels read as A, R, G, B from the top
      // byte: 10 20 30 FF becomes 0xFF102030.
      expected[i] = uint32_t{rgba[i * 4 + 3]} << 24 | uint32_t{rgba[i * 4]} << 16 |
                    uint32_t{rgba[i * 4 + 1]} << 8 | rgba[i * 4 + 2];
    }
    EXPECT_EQ(Pixels(colour), expected);
    EXPECT_EQ(Backend().CpuPixelDraws(), n + 1);
    ++n;
  }
}

}  // namespace
}  // namespace qv::gpu::copies_test
