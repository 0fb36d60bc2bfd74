// Run with XBE_CAPTURE_EVERY=0.5, XBE_CAPTURE_START=2 and XBE_SHOT_FRAMES=100,200,300.
#include <atomic>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "base/hooks/pad_input.h"
#include "base/testing/log_capture.h"
#include "gpu/core/frame_stats.h"

namespace qv::gpu::frame_stats_env_test {
namespace {

int64_t fake_ns = 1'000'000'000;
int64_t FakeClock() {
  return fake_ns;
}

void AdvanceSeconds(double seconds) {
  fake_ns += static_cast<int64_t>(seconds * 1e9);
}

TEST(CaptureScheduleTest, StartThenEveryHalfSecondAtMostThreeHundred) {
  SetFrameClockForTest(&FakeClock);
  // This call also reads the environment and fixes the origin, so it must come after the fake
  // clock is set.
  EXPECT_FALSE(CaptureDue());  // the origin, at 0 s
  AdvanceSeconds(1.9);
  EXPECT_FALSE(CaptureDue());
  AdvanceSeconds(0.2);  // 2.1 s
  EXPECT_TRUE(CaptureDue());
  AdvanceSeconds(0.4);  // 2.5 s, 0.4 after the last
  EXPECT_FALSE(CaptureDue());
  AdvanceSeconds(0.15);  // 2.65 s
  // The last capture came at 2.1 s, which made the next due at 2.6 s, not at 2.5 s.
  EXPECT_TRUE(CaptureDue());
  // Two are taken already, so these 298 reach the limit of 300. The step is a little over 0.5 s so
  // that rounding cannot leave a call just short of its due time.
  for (int taken = 2; taken < 300; ++taken) {
    AdvanceSeconds(0.501);
    ASSERT_TRUE(CaptureDue()) << taken;
  }
  AdvanceSeconds(10.0);
  // Long overdue, yet refused: the limit decides now, not the time.
  EXPECT_FALSE(CaptureDue());
  SetFrameClockForTest(nullptr);
}

TEST(TestScreenshotTest, RequestsAtTheListedPresentedFrames) {
  app::testing::LogCapture log;
  std::atomic<bool> request{false};
  hooks::SetPadInput({nullptr, nullptr, &request});
  std::vector<int> requested;
  for (int frame = 1; frame <= 400; ++frame) {
    TestScreenshot();
    // Cleared after each frame, so that a request is counted for the frame that raised it.
    if (request.exchange(false)) requested.push_back(frame);
  }
  EXPECT_EQ(requested, (std::vector<int>{100, 200, 300}));
  EXPECT_TRUE(log.Has("test: screenshots at presented frames (XBE_SHOT_FRAMES), 3 of them"));
  EXPECT_TRUE(log.Has("test: screenshot at presented frame 200"));
  EXPECT_EQ(log.Count("test: screenshot at presented frame "), 3u);
  hooks::SetPadInput({});
}

}  // namespace
}  // namespace qv::gpu::frame_stats_env_test
