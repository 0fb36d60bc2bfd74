// The frame pacer at a 60 fps cap against the same loop with a plain sleep of the
// interval, in one run: each runs three seconds of frames in real time and
// reports the spread of the frame intervals (their standard deviation) and the
// worst distance of one interval from 16.667 ms, in microseconds.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/pacing.h"
#include "base/settings/settings.h"
#include "bench/baseline_reporter.h"
#include "platform/host_time.h"

namespace {

using namespace qv;

constexpr int kFrames = 180;
constexpr double kIntervalUs = 1e6 / 60.0;

class StillWorld final : public app::PacerWorld {
 public:
  bool F9Down() override { return false; }
  bool WindowFocused() override { return true; }
  bool GameShouldPause() override { return false; }
  bool OnlineGame() override { return false; }
  void SetClockSpeed(uint32_t) override {}
};

void Report(benchmark::State& state, const std::vector<int64_t>& stamps) {
  std::vector<double> intervals;
  for (size_t i = 1; i < stamps.size(); ++i)
    intervals.push_back(static_cast<double>(stamps[i] - stamps[i - 1]) / 1000.0);
  if (intervals.empty()) return;
  double mean = 0;
  for (double v : intervals) mean += v;
  mean /= static_cast<double>(intervals.size());
  double variance = 0, worst = 0;
  for (double v : intervals) {
    variance += (v - mean) * (v - mean);
    worst = std::max(worst, std::abs(v - kIntervalUs));
  }
  state.counters["spread_us"] = std::sqrt(variance / static_cast<double>(intervals.size()));
  state.counters["worst_us"] = worst;
  state.counters["mean_us"] = mean;
}

void BM_PacerAt60(benchmark::State& state) {
  settings::Get().frame_rate_cap = 60;
  StillWorld world;
  app::FramePacer pacer(platform::RealTime(), world);
  std::vector<int64_t> stamps;
  stamps.reserve(kFrames);
  for (auto _ : state) {
    pacer.PaceFrame();
    stamps.push_back(platform::MonotonicNanoseconds());
  }
  Report(state, stamps);
}
BENCHMARK(BM_PacerAt60)->Iterations(kFrames)->UseRealTime()->Unit(benchmark::kMillisecond);

// The baseline: sleep the interval after each frame.
void BM_PlainSleepAt60(benchmark::State& state) {
  const auto interval = std::chrono::nanoseconds(1'000'000'000 / 60);
  std::vector<int64_t> stamps;
  stamps.reserve(kFrames);
  for (auto _ : state) {
    std::this_thread::sleep_for(interval);
    stamps.push_back(platform::MonotonicNanoseconds());
  }
  Report(state, stamps);
}
BENCHMARK(BM_PlainSleepAt60)->Iterations(kFrames)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return qv::bench::RunWithBaselines(argc, argv, {});
}
