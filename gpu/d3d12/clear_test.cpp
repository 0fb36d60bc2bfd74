/*
 * Runs the backend's Clear on surfaces planted in guest memory and reads the host textures back to
 * see which pixels changed. SetUp plants one 640x480 colour and one depth surface, and each test
 * then calls Start with a render scale before it touches the backend. Expected edges are checked
 * on both sides, the last pixel inside and the first one outside. Some tests also look up
 * pipelines by key, to prove that a clear or resolve went through the intended pass.
 */
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "base/hooks/display.h"
#include "gpu/core/draw_constants.h"
#include "gpu/core/resource_writes.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/testing/backend_fixture.h"
#include "gpu/d3d12/testing/guest_surface.h"
#include "gpu/state/device_state.h"
#include "runtime/memory.h"

namespace qv::gpu::clear_test {
namespace {

constexpr uint32_t kHeaders = 0x10000000;
constexpr uint32_t kColourPixels = 0x00200000;
constexpr uint32_t kDepthPixels = 0x00400000;
// Falls in the second half of the 0x2000 bytes SetUp commits at kHeaders, away from the surface
// headers.
constexpr uint32_t kRectsAt = 0x10001000;

class D3D12Clear : public testing::D3D12Fixture {
 protected:
  void SetUp() override {
    D3D12Fixture::SetUp();
    ASSERT_TRUE(memory::Commit(kHeaders, 0x2000));
    state_ = std::make_unique<DeviceState>();
    state_->color_target = testing::PlantSurface(kHeaders, kColourPixels, 640, 480);
    state_->depth_target = testing::PlantSurface(kHeaders + 32, kDepthPixels, 640, 480);
  }

  bool Start(float scale) {
    // The stored lambda captures nothing and reads this static, so each Start changes the scale it
    // returns.
    static float chosen = 1.0f;
    chosen = scale;
    hooks::RenderScale.store([](uint32_t) { return chosen; });
    return StartBackend();
  }

  // The colour target's B8G8R8A8 pixels after the clear.
  std::vector<uint32_t> Pixels(bool depth, uint32_t* width) {
    D3D12Target* target =
        Backend().GetTarget(depth ? state_->depth_target : state_->color_target, depth);
    EXPECT_NE(target, nullptr);
    // EXPECT_NE does not end the function, so a missing target must be caught here. Callers then
    // get an empty vector and their width is left as it was.
    if (target == nullptr) return {};
    *width = target->scaled_width;
    const std::vector<uint8_t> bytes =
        testing::ReadPixels(Backend(), target->resource.Get(), &target->state);
    std::vector<uint32_t> pixels(bytes.size() / 4);
    std::memcpy(pixels.data(), bytes.data(), bytes.size());
    return pixels;
  }

  // Each call overwrites the same address, so an earlier ClearRects would read the newest
  // rectangles.
  ClearRects PlantRects(const std::vector<Rect>& rects) {
    std::memcpy(memory::Base() + kRectsAt, rects.data(), rects.size() * sizeof(Rect));
    return ClearRects{static_cast<uint32_t>(rects.size()), kRectsAt, nullptr};
  }

  std::unique_ptr<DeviceState> state_;
};

TEST_F(D3D12Clear, WithoutRectanglesOnlyTheViewportScaledIsCleared) {
  ASSERT_TRUE(Start(2.0f));
  state_->viewport = Viewport{0, 0, 320, 480};
  Backend().Clear(state_.get(), ClearRects{}, 0xF0, 0xFF336699, 1.0f, 0);
  uint32_t width = 0;
  const std::vector<uint32_t> pixels = Pixels(false, &width);
  ASSERT_EQ(width, 1280u);
  ASSERT_EQ(pixels.size(), 1280u * 960u);
  // The viewport is 320 guest pixels wide, which is 640 host pixels at scale 2: column 639 is the
  // last one cleared and 640 the first left alone. The rows are the first, one in between and the
  // last of 960.
  for (uint32_t y : {0u, 500u, 959u}) {
    EXPECT_EQ(pixels[y * width + 0], 0xFF336699u) << y;
    EXPECT_EQ(pixels[y * width + 639], 0xFF336699u) << y;
    EXPECT_EQ(pixels[y * width + 640], 0u) << y;
    EXPECT_EQ(pixels[y * width + 1279], 0u) << y;
  }
  D3D12Target* target = Backend().GetTarget(state_->color_target, false);
  EXPECT_TRUE(target->gpu_written);
}

TEST_F(D3D12Clear, RectanglesAreClampedAndOneWhollyOutsideClearsNothing) {
  ASSERT_TRUE(Start(1.0f));
  // The first rectangle clamps to columns 0 to 3 and rows 0 to 2. The second has both sides at 640
  // and is dropped.
  Backend().Clear(state_.get(), PlantRects({{-10, -10, 4, 3}, {700, 0, 800, 10}}), 0xF0, 0xFF00FF00,
                  1.0f, 0);
  uint32_t width = 0;
  std::vector<uint32_t> pixels = Pixels(false, &width);
  ASSERT_EQ(pixels.size(), 640u * 480u);
  // Column 3 of row 2 is the last pixel inside. The next two checks are its neighbours below and
  // to the right.
  EXPECT_EQ(pixels[2 * width + 3], 0xFF00FF00u);
  EXPECT_EQ(pixels[3 * width + 3], 0u);
  EXPECT_EQ(pixels[2 * width + 4], 0u);
  EXPECT_EQ(pixels[639], 0u);

  // Only the one outside: nothing at all changes, the whole view is not taken instead.
  Backend().Clear(state_.get(), PlantRects({{700, 0, 800, 10}}), 0xF0, 0xFFFFFFFF, 1.0f, 0);
  pixels = Pixels(false, &width);
  EXPECT_EQ(pixels[639], 0u);
  EXPECT_EQ(pixels[100 * width + 100], 0u);
}

TEST_F(D3D12Clear, DepthIsClampedToTheUnitRange) {
  ASSERT_TRUE(Start(1.0f));
  struct Case {
    float depth;
    uint32_t bits;
  };
  // After 1.5 has left the depth at its maximum, the last case proves that a zero is really
  // written and not just left over from the start.
  for (const Case& c : {Case{-0.5f, 0u}, Case{1.5f, 0xFFFFFFu}, Case{0.0f, 0u}}) {
    Backend().Clear(state_.get(), ClearRects{}, 1, 0, c.depth, 0);
    uint32_t width = 0;
    const std::vector<uint32_t> pixels = Pixels(true, &width);
    ASSERT_FALSE(pixels.empty());
    // The low 24 bits hold the depth. The upper byte is masked off.
    EXPECT_EQ(pixels[100 * width + 100] & 0xFFFFFF, c.bits) << c.depth;
  }
}

TEST_F(D3D12Clear, SomeChannelsAreClearedThroughTheMaskedPassAtEachScale) {
  for (float scale : {1.0f, 2.0f}) {
    ASSERT_TRUE(Start(scale));
    state_->viewport = Viewport{0, 0, 640, 480};
    Backend().Clear(state_.get(), ClearRects{}, 0xF0, 0x80102030, 1.0f, 0);
    // Red and green only, over one rectangle.
    Backend().Clear(state_.get(), PlantRects({{8, 4, 24, 12}}), 0x30, 0xFFAABBCC, 1.0f, 0);
    // The key carries the sample count from bit 40, the format from bit 8 and the channel mask in
    // the low bits: here 1 sample and mask 3.
    EXPECT_TRUE(Backend().HasUtilityPipeline(0xC1EAull << 48 | uint64_t{1} << 40 |
                                             uint64_t{kFormatBgra8} << 8 | 3))
        << scale;
    uint32_t width = 0;
    const std::vector<uint32_t> pixels = Pixels(false, &width);
    ASSERT_FALSE(pixels.empty());
    const auto at = [&](uint32_t x, uint32_t y) {
      // Takes guest coordinates, so the same checks serve both scales: guest (8, 4) is host (16,
      // 8) at scale 2.
      return pixels[static_cast<uint32_t>(y * scale) * width + static_cast<uint32_t>(x * scale)];
    };
    // Red AA and green BB come from the second clear, alpha 80 and blue 30 from the first. (8, 4)
    // and (23, 11) are the rectangle's corner pixels, and the two checks after them lie just
    // outside it.
    EXPECT_EQ(at(8, 4), 0x80AABB30u) << scale;
    EXPECT_EQ(at(23, 11), 0x80AABB30u) << scale;
    EXPECT_EQ(at(24, 11), 0x80102030u) << scale;
    EXPECT_EQ(at(8, 12), 0x80102030u) << scale;

    // And into guest memory, byte for byte. A scaled read-back goes through the picture
    // pass, which samples a texture: Wine's Direct3D 12 binds no view table, so it is read
    // back only at scale 1 here.
    if (scale != 1.0f) continue;
    D3D12Target* target = Backend().GetTarget(state_->color_target, false);
    ASSERT_NE(target, nullptr);
    const uint32_t address = memory::PhysicalToVirtual(kColourPixels);
    Backend().ReadBack(address, target->guest_byte_size);
    const uint8_t* guest = memory::Base() + address;
    const auto guest_at = [&](uint32_t x, uint32_t y) {
      uint32_t v = 0;
      // Guest rows are AlignedPitch32(640) bytes apart, which need not be 640 * 4.
      std::memcpy(&v, guest + y * AlignedPitch32(640) + x * 4, 4);
      return v;
    };
    EXPECT_EQ(guest_at(8, 4), 0x80AABB30u) << scale;
    EXPECT_EQ(guest_at(23, 11), 0x80AABB30u) << scale;
    EXPECT_EQ(guest_at(24, 11), 0x80102030u) << scale;
    EXPECT_EQ(guest_at(639, 479), 0x80102030u) << scale;
  }
}

TEST_F(D3D12Clear, ATargetWithATwinHasBothResourcesClearedWithAPipelineForEachCount) {
  ASSERT_TRUE(Start(1.0f));
  // The sample count is set before the target is fetched, and the target is then checked for its
  // twin.
  Backend().SetSampleCountForTest(4);
  D3D12Target* target = Backend().GetTarget(state_->color_target, false);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(target->multisampled) << "lavapipe offers 4 samples";
  state_->viewport = Viewport{0, 0, 640, 480};
  Backend().Clear(state_.get(), ClearRects{}, 0xF0, 0xFF000000, 1.0f, 0);
  Backend().Clear(state_.get(), ClearRects{}, 0x20, 0xFF00FF00, 1.0f, 0);
  // A pipeline is tied to one sample count, so the masked clear of both textures needs two. Flags
  // 0x20 give the 2 in the key's low bits, green alone.
  for (uint64_t samples : {1u, 4u}) {
    EXPECT_TRUE(Backend().HasUtilityPipeline(0xC1EAull << 48 | samples << 40 |
                                             uint64_t{kFormatBgra8} << 8 | 2))
        << samples;
  }
  uint32_t width = 0;
  EXPECT_EQ(Pixels(false, &width)[100 * width + 100], 0xFF00FF00u);
  // The twin's own content, brought over by a resolve.
  Backend().Clear(state_.get(), ClearRects{}, 0xF0, 0xFF0000FF, 1.0f, 0);
  // Both textures are blue by now. Blackening only the single-sampled one and resolving the twin
  // over it shows whether the twin was cleared as well: blue can then come only from there.
  const float black[4] = {0, 0, 0, 1};
  testing::ClearTarget(Backend(), target->resource.Get(), black);
  target->multisampled_newer = true;
  Backend().ResolveTarget(*target);
  EXPECT_EQ(Pixels(false, &width)[100 * width + 100], 0xFF0000FFu);
}

TEST_F(D3D12Clear, ADepthTwinIsResolvedByPassTwo) {
  ASSERT_TRUE(Start(1.0f));
  Backend().SetSampleCountForTest(4);
  D3D12Target* depth = Backend().GetTarget(state_->depth_target, true);
  ASSERT_NE(depth, nullptr);
  ASSERT_TRUE(depth->multisampled);
  // Marks the twin as the newer one by hand, since nothing has been drawn into it. The resolve is
  // expected to take the mark away.
  depth->multisampled_newer = true;
  Backend().ResolveTarget(*depth);
  EXPECT_FALSE(depth->multisampled_newer);
  EXPECT_TRUE(
      Backend().HasUtilityPipeline(0xA5A5ull << 48 | uint64_t{2} << 40 | uint64_t{1} << 32));
  // The test's pass 2 writes 0.25 everywhere (the real one reads sample 0 of the twin).
  uint32_t width = 0;
  const std::vector<uint32_t> pixels = Pixels(true, &width);
  ASSERT_FALSE(pixels.empty());
  // A quarter of 0xFFFFFF is 4194303.75, so a small tolerance allows for rounding.
  EXPECT_NEAR(static_cast<double>(pixels[100 * width + 100] & 0xFFFFFF), 0.25 * 0xFFFFFF, 2.0);
}

TEST_F(D3D12Clear, MemoryTheGameChangedIsDrawnInFirstThenTheClear) {
  ASSERT_TRUE(Start(1.0f));
  const uint32_t address = memory::PhysicalToVirtual(kColourPixels);
  D3D12Target* target = Backend().GetTarget(state_->color_target, false);
  ASSERT_NE(target, nullptr);
  // The 64 bytes are the first 16 pixels of row 0, so they overlap the rectangle cleared below.
  std::memset(memory::Base() + address, 0x7F, 64);
  NoteResourceWrite(memory::Base(), kHeaders);
  Backend().Clear(state_.get(), PlantRects({{0, 0, 4, 4}}), 0xF0, 0xFF123456, 1.0f, 0);
  EXPECT_EQ(Backend().CpuPixelDraws(), 1u);
  // The target's write count has caught up with the memory's, so the same change is not drawn in
  // again.
  EXPECT_EQ(target->write_count, ResourceWriteCount(address));
  uint32_t width = 0;
  const std::vector<uint32_t> pixels = Pixels(false, &width);
  ASSERT_FALSE(pixels.empty());
  // This pixel was in the changed memory too. It holds the clear's colour only if the clear came
  // second.
  EXPECT_EQ(pixels[0], 0xFF123456u);
  EXPECT_EQ(pixels[3 * width + 3], 0xFF123456u);
}

}  // namespace
}  // namespace qv::gpu::clear_test
