#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "base/hooks/display.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/testing/backend_fixture.h"
#include "gpu/d3d12/testing/guest_surface.h"
#include "gpu/state/device_state.h"
#include "runtime/memory.h"

namespace qv::gpu {
namespace {

constexpr uint32_t kHeaders = 0x10000000;
constexpr uint32_t kColourPixels = 0x00200000;
constexpr uint32_t kDepthPixels = 0x00400000;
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
    if (target == nullptr) return {};
    *width = target->scaled_width;
    const std::vector<uint8_t> bytes =
        testing::ReadPixels(Backend(), target->resource.Get(), &target->state);
    std::vector<uint32_t> pixels(bytes.size() / 4);
    std::memcpy(pixels.data(), bytes.data(), bytes.size());
    return pixels;
  }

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
  Backend().Clear(state_.get(), PlantRects({{-10, -10, 4, 3}, {700, 0, 800, 10}}), 0xF0, 0xFF00FF00,
                  1.0f, 0);
  uint32_t width = 0;
  std::vector<uint32_t> pixels = Pixels(false, &width);
  ASSERT_EQ(pixels.size(), 640u * 480u);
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
  for (const Case& c : {Case{-0.5f, 0u}, Case{1.5f, 0xFFFFFFu}, Case{0.0f, 0u}}) {
    Backend().Clear(state_.get(), ClearRects{}, 1, 0, c.depth, 0);
    uint32_t width = 0;
    const std::vector<uint32_t> pixels = Pixels(true, &width);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixels[100 * width + 100] & 0xFFFFFF, c.bits) << c.depth;
  }
}

}  // namespace
}  // namespace qv::gpu
