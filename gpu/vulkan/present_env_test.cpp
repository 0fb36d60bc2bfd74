// With XBE_PERF on, the "fps:" line brings the draw and present statistics.

#include <gtest/gtest.h>

#include "gpu/vulkan/present.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/testing/vk_fixture.h"

namespace qv::gpu::present_env_test {
namespace {

uint64_t now_ms = 1000;
uint64_t FakeNow() {
  return now_ms;
}

class VkPresentPerf : public testing::VkFixture {
 protected:
  // The tick is a global hook, so it is taken out here, where that also happens after a failed
  // assertion has ended the test early.
  void TearDown() override {
    SetPresentTickForTest(nullptr);
    VkFixture::TearDown();
  }
};

TEST_F(VkPresentPerf, TheStatisticsFollowTheFpsLineAndStartAgain) {
  SetPresentTickForTest(&FakeNow);
  ResetPresentStatsForTest();
  ASSERT_TRUE(StartBackend()) << backend_->error;
  VkBackend& b = *backend_;
  b.Present(nullptr);
  EXPECT_FALSE(log_.Has("perf: "));
  b.draw_path.StatsForTest().draws = 200;
  b.draw_path.StatsForTest().repeats = 50;
  b.draw_path.StatsForTest().misses[0] = 20;
  b.draw_path.StatsForTest().misses[1] = 10;
  b.draw_path.StatsForTest().misses[2] = 10;
  b.draw_path.StatsForTest().misses[3] = 10;
  b.draw_path.StatsForTest().draw_seconds = 0.010;
  // Two presents, this one and the first, fall into the 5000 ms: 2 / 5 s is 0.4 fps and 5000 / 2
  // is 2500 ms a frame. The totals set above are divided by the same two frames: 200 draws give
  // 100, and 0.010 s gives 5.00 ms, or 50.0 us for each of the 200 draws.
  now_ms += 5000;
  b.Present(nullptr);
  EXPECT_TRUE(log_.Has("fps: 0.4 (2500.00 ms a frame, the last 5 s; vulkan)"));
  EXPECT_TRUE(log_.Has("perf: vulkan 100 draws a frame, 25% repeats, "));
  EXPECT_TRUE(
      log_.Has("perf: vulkan render thread a frame: draws 5.00 ms (50.0 us a draw), "
               "present "));
  // Each reason is a share of the 200 draws, so 20 misses are 10% and 10 are 5%.
  EXPECT_TRUE(
      log_.Has("perf: vulkan repeat path not taken: state changed 10%, no draw to repeat "
               "5%, another rendering 5%, other 2D placement or vertex layout 5%"));
  EXPECT_EQ(b.draw_path.stats().draws, 0u);
  EXPECT_EQ(b.waited_submits, 0u);
  // Without draws the reasons line is left out.
  now_ms += 5000;
  b.Present(nullptr);
  EXPECT_EQ(log_.Count("perf: vulkan 0 draws a frame, 0% repeats, "), 1u);
  EXPECT_EQ(log_.Count("perf: vulkan repeat path not taken"), 1u);
}

}  // namespace
}  // namespace qv::gpu::present_env_test
