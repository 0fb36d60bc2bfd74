/*
 * Holds the process-wide counters and times stages with the steady clock; a start of 0, which
 * PerfNow gives while perfTiming is off, stands for no measurement.
 */
#include "gpu/d3d12/perf_counters.h"

#include <chrono>

#include "gpu/core/render_stats.h"

namespace qv::gpu {
namespace {

uint64_t SteadyNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

PerfCounters perfCounters{};

uint64_t PerfNow() {
  return perfTiming ? SteadyNs() : 0;
}

double PerfMsSince(uint64_t start) {
  return start == 0 ? 0.0 : static_cast<double>(SteadyNs() - start) / 1e6;
}

void AddDrawTime(uint64_t start) {
  perfCounters.draw_ms += PerfMsSince(start);
}

ScopedTimer::ScopedTimer(double* accumulator_ms)
    : accumulator_ms_(accumulator_ms), start_ns_(SteadyNs()) {}

ScopedTimer::~ScopedTimer() {
  // A null accumulator makes the timer do nothing. Nanoseconds become milliseconds here: 2,500,000
  // adds 2.5.
  if (accumulator_ms_ != nullptr && start_ns_ != 0) {
    *accumulator_ms_ += static_cast<double>(SteadyNs() - start_ns_) / 1e6;
  }
}

}  // namespace qv::gpu
