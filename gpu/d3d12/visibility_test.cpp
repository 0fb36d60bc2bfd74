#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "base/hooks/display.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/testing/backend_fixture.h"
#include "gpu/d3d12/testing/guest_surface.h"
#include "gpu/state/device_state.h"
#include "runtime/memory.h"

namespace qv::gpu::visibility_test {
namespace {

constexpr uint32_t kHeaders = 0x10000000;
constexpr uint32_t kPixels = 0x00200000;

// Draws into the target through the masked clear, whose pass counts every pixel it covers.
class D3D12Visibility : public testing::D3D12Fixture {
 protected:
  void SetUp() override {
    D3D12Fixture::SetUp();
    ASSERT_TRUE(memory::Commit(kHeaders, 0x1000));
    surface_ = testing::PlantSurface(kHeaders, kPixels, 640, 480);
  }

  bool Start(float scale, uint32_t samples = 1) {
    static float chosen = 1.0f;
    chosen = scale;
    hooks::RenderScale.store([](uint32_t) { return chosen; });
    if (!StartBackend()) return false;
    Backend().SetSampleCountForTest(samples);
    target_ = Backend().GetTarget(surface_, false);
    return target_ != nullptr;
  }

  // Guest pixels (x, y, w, h) of the single-sample resource, or of the twin.
  void Draw(int32_t x, int32_t y, int32_t w, int32_t h, bool twin = false) {
    const float s = Backend().RenderScale();
    const std::vector<D3D12_RECT> rects = {{static_cast<LONG>(x * s), static_cast<LONG>(y * s),
                                            static_cast<LONG>((x + w) * s),
                                            static_cast<LONG>((y + h) * s)}};
    const float colour[4] = {1, 1, 1, 1};
    Backend().MaskedClear(*target_, twin ? target_->multisampled_view_index : target_->view_index,
                          twin ? Backend().SampleCount() : 1, 1, colour, rects);
  }

  uint32_t Result(uint32_t index, bool* has) {
    uint32_t count = 0xDEAD;
    *has = Backend().VisibilityResult(index, &count);
    return count;
  }

  SurfaceRef surface_;
  D3D12Target* target_ = nullptr;
};

TEST_F(D3D12Visibility, CountsAreGuestPixelsAtEachScaleAndIntoTwins) {
  struct Case {
    float scale;
    uint32_t samples;
    bool with_target;
  };
  for (const Case& c : {Case{1, 1, false}, Case{2, 1, false}, Case{2, 1, true}, Case{2, 4, true}}) {
    ASSERT_TRUE(Start(c.scale, c.samples));
    ASSERT_EQ(c.samples > 1, static_cast<bool>(target_->multisampled));
    Backend().BeginVisibilityTest();
    // The whole target: lavapipe counts a few samples more along a scissor edge inside a
    // multisampled target.
    Draw(0, 0, 640, 480, c.samples > 1);
    if (c.with_target) Backend().SetCurrentTargetsForTest(target_, nullptr, c.samples > 1);
    Backend().EndVisibilityTest(9);
    Backend().Flush();
    bool has = false;
    // One host sample per guest pixel, four, or sixteen.
    EXPECT_EQ(Result(9, &has), 640u * 480u) << c.scale << " " << c.samples;
    EXPECT_TRUE(has);
  }
}

TEST_F(D3D12Visibility, TheLatestOfAnIndexIsDeliveredOnceThenKept) {
  ASSERT_TRUE(Start(1));
  bool has = true;
  Backend().BeginVisibilityTest();
  EXPECT_EQ(Result(4, &has), 0u);
  EXPECT_FALSE(has) << "before the first end";
  Backend().EndVisibilityTest(4);
  EXPECT_EQ(Result(4, &has), 0u);
  EXPECT_FALSE(has) << "not finished yet";

  // Five more in the frame: the fifth of the slot's four entries overwrites the oldest.
  for (int32_t side : {4, 6, 8, 10, 12}) {
    Backend().BeginVisibilityTest();
    Draw(0, 0, side, side);
    Backend().EndVisibilityTest(260);  // the slot of index 4
  }
  Backend().Flush();
  // All finished with the frame: the latest of them.
  EXPECT_EQ(Result(4, &has), 144u);
  EXPECT_TRUE(has);
  // Nothing newer: the same count with the has-result flag.
  EXPECT_EQ(Result(4, &has), 144u);
  EXPECT_TRUE(has);
  Result(5, &has);
  EXPECT_FALSE(has);
}

TEST_F(D3D12Visibility, QueriesGoRoundTheHeapAndAFlushBeginsTheOpenOneAgain) {
  ASSERT_TRUE(Start(1));
  for (int i = 0; i < 1024; ++i) {
    Backend().BeginVisibilityTest();
    Backend().EndVisibilityTest(1);
  }
  EXPECT_EQ(Backend().NextQueryIndex(), 0u);
  Backend().BeginVisibilityTest();
  EXPECT_EQ(Backend().OpenQuery(), 0);

  Draw(0, 0, 10, 10);
  Backend().Flush();
  Draw(0, 0, 5, 5);
  Backend().EndVisibilityTest(2);
  Backend().Flush();
  bool has = false;
  EXPECT_EQ(Result(2, &has), 25u) << "only what was drawn after the flush";
  EXPECT_TRUE(has);
  EXPECT_TRUE(Backend().OcclusionAvailable());
}

TEST_F(D3D12Visibility, AFailedSetUpIsLoggedOnceAndTestsAreUnavailable) {
  ASSERT_TRUE(Start(1));
  Backend().FailQuerySetUpForTest();
  Backend().BeginVisibilityTest();
  Backend().EndVisibilityTest(0);
  Backend().BeginVisibilityTest();
  EXPECT_EQ(log_->Count("d3d12: occlusion queries unavailable, visibility tests read as fully "
                        "visible"),
            1u);
  EXPECT_FALSE(Backend().OcclusionAvailable());
  uint32_t count = 7;
  EXPECT_FALSE(Backend().VisibilityResult(0, &count));
  EXPECT_EQ(count, 7u);
}

}  // namespace
}  // namespace qv::gpu::visibility_test
