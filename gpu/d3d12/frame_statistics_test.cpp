// The frame rate and the statistics lines against a clock the test moves.

#include "gpu/d3d12/frame_statistics.h"

#include <atomic>
#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "base/hooks/frame_info.h"
#include "base/testing/log_capture.h"
#include "gpu/d3d12/perf_counters.h"

namespace qv::gpu::frame_statistics_test {
namespace {

// The clock hook is a plain function pointer, which a capturing lambda cannot become, so the time
// lives at namespace scope where the lambda in Make reaches it.
std::atomic<uint64_t> clock_ns{0};

class D3D12FrameStats : public ::testing::Test {
 protected:
  void SetUp() override {
    log_.emplace(1);
    // The counters are global; without this reset a test would start with what the one before had
    // left in them.
    perfCounters = PerfCounters{};
    clock_ns = 1000000000;
  }
  // The clock is set before the first present, so no reading of the machine's clock mixes with the
  // test's.
  FrameStatistics Make(bool perf_lines) {
    FrameStatistics statistics(perf_lines);
    statistics.SetClockForTest([] { return clock_ns.load(); });
    return statistics;
  }
  // One present `ms` after the one before.
  static void Present(FrameStatistics& statistics, double ms) {
    // The clock moves first, so the present that follows sees the whole step as its own frame
    // time: 33.1 ms becomes 33100000 ns.
    clock_ns += static_cast<uint64_t>(ms * 1e6);
    statistics.AfterPresent();
  }
  static void Presents(FrameStatistics& statistics, int count, double ms) {
    for (int i = 0; i < count; ++i) Present(statistics, ms);
  }

  std::optional<app::testing::LogCapture> log_;
};

TEST_F(D3D12FrameStats, TheFrameRateIsTakenEveryHalfSecond) {
  FrameStatistics statistics = Make(false);
  // The first present only opens the window, so ten presents span 9 x 50 = 450 ms, still short of
  // half a second.
  Presents(statistics, 10, 50.0);
  EXPECT_EQ(statistics.Fps(), 0.0);
  // The eleventh present closes a window of 500 ms that counted 11.
  Present(statistics, 50.0);
  // The opening present counts too: 11 presents in 0.5 s are 22 a second.
  EXPECT_DOUBLE_EQ(statistics.Fps(), 22.0);
  EXPECT_FLOAT_EQ(hooks::MeasuredFps.load(), 22.0f);
}

TEST_F(D3D12FrameStats, TheFirstSixtyOnePresentsNeverGiveAHitch) {
  FrameStatistics statistics = Make(false);
  statistics.AfterPresent();
  // With the opening present these make 61, each far above the 50 ms limit and still unlisted. The
  // first 25 steps also fill 5 s with 26 presents: 26 / 5 = 5.2 a second, 5000 / 26 = 192.31 ms a
  // frame.
  Presents(statistics, 60, 200.0);
  EXPECT_EQ(log_->Count("hitch: "), 0u);
  Present(statistics, 200.0);
  EXPECT_EQ(log_->Count("hitch: frame 200 ms"), 1u);
  EXPECT_EQ(log_->Count("hitch:   game thread: reading 0 ms (0 reads, 0 KB)"), 1u);
  // The frame-rate line after 5 s.
  EXPECT_TRUE(log_->Has("fps: 5.2 (192.31 ms a frame, the last 5 s; its seconds 5 to 6)"))
      << log_->Text();
}

TEST_F(D3D12FrameStats, HitchesAreSpacedBySecondsAndTheSkippedOnesAreNoted) {
  FrameStatistics statistics = Make(false);
  // One present more than the 61 that never give a hitch, so from here on only the frame time
  // decides.
  Presents(statistics, 62, 10.0);
  // 49.9 ms is no hitch, 50 ms is.
  Present(statistics, 49.9);
  EXPECT_EQ(log_->Count("hitch: frame"), 0u);
  perfCounters.shaders_compiled = 2;
  perfCounters.compile_ms = 30.0;
  // The rest of the frame is 50 - 5 = 45 ms; the 30 ms of compiling is not taken off as well.
  perfCounters.draw_ms = 5.0;
  Present(statistics, 50.0);
  EXPECT_EQ(log_->Count("hitch: frame"), 1u);
  EXPECT_TRUE(
      log_->Has("hitch: frame 50 ms | shaders 2 (30 ms), pipelines 0 (0 ms), textures 0 "
                "new (0 ms), resources 0 ms, swap 0 ms, game and other 45 ms"))
      << log_->Text();
  // 500 ms later: within the second, not listed.
  Present(statistics, 500.0);
  EXPECT_EQ(log_->Count("hitch: frame"), 1u);
  Present(statistics, 600.0);
  // 500 + 600 = 1100 ms after the last listed hitch, so the second is over and this one is listed.
  EXPECT_EQ(log_->Count("hitch: frame"), 2u);
  EXPECT_EQ(log_->Count(" (and earlier ones not listed)"), 1u);
  // No shader was added since the 50 ms frame, so its 2 must not show up again here.
  EXPECT_TRUE(log_->Has("hitch: frame 600 ms | shaders 0 (0 ms)"));
}

TEST_F(D3D12FrameStats, AfterThreeHundredHitchesOneLineSaysSoAndNoneFollow) {
  FrameStatistics statistics = Make(false);
  Presents(statistics, 62, 10.0);
  // Steps of exactly 1000 ms are far enough apart to be listed each time; the five beyond 300
  // share one closing line.
  Presents(statistics, 305, 1000.0);
  EXPECT_EQ(log_->Count("hitch: frame"), 300u);
  EXPECT_EQ(log_->Count("hitch: 300 listed, no more this run"), 1u);
}

TEST_F(D3D12FrameStats, WithThePerfLinesASlowFrameIsAboveThirtyThreeMs) {
  FrameStatistics statistics = Make(true);
  statistics.AfterPresent();
  // The limit itself is not yet slow: 33.0 ms gives no line, 33.1 ms does.
  Present(statistics, 33.0);
  EXPECT_EQ(log_->Count("perf: slow frame"), 0u);
  Present(statistics, 33.1);
  EXPECT_EQ(log_->Count("perf: slow frame 33.1 ms | compile 0.0 ms (0 shaders)"), 1u);
  EXPECT_EQ(log_->Count("hitch: "), 0u);
}

TEST_F(D3D12FrameStats, ASecondWithoutDrawsGivesItsEightLinesAtZeroPercent) {
  FrameStatistics statistics = Make(true);
  statistics.AfterPresent();
  // Spread over the five presents of the second: 4.0 / 5 = 0.80 ms a frame.
  perfCounters.draw_ms = 4.0;
  Presents(statistics, 4, 250.0);
  // Each 250 ms frame also writes a slow-frame line with the same "perf: " prefix, so those are
  // taken off before counting the eight.
  EXPECT_EQ(log_->Count("perf: ") - log_->Count("perf: slow frame"), 8u) << log_->Text();
  EXPECT_TRUE(log_->Has("perf: 5.0 fps 200.00 ms/frame | host 0.80 (draw 0.80: "));
  EXPECT_TRUE(
      log_->Has("perf: repeat path 0% of draws; not taken: state changed 0%, no draw "
                "before it this frame 0%"));
  EXPECT_TRUE(log_->Has("perf: per frame 0 draws (0 raw) 0k verts"));
  // The counters start again for the next second.
  EXPECT_EQ(perfCounters.draw_ms, 0.0);
}

}  // namespace
}  // namespace qv::gpu::frame_statistics_test
