/*
 * Reads the host's monotonic and real-time clocks and scales each to a single 64-bit count.
 */
#include "platform/host_clock.h"

#include <ctime>

#include <time.h>

namespace qv::platform {

// CLOCK_MONOTONIC counts nanoseconds.
int64_t PerformanceCounter() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

int64_t PerformanceFrequency() {
  return 1'000'000'000;
}

int64_t UtcNow100ns() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // One unit is 100 ns, so 1.5 seconds become 15,000,000.
  return int64_t{now.tv_sec} * 10'000'000 + now.tv_nsec / 100;
}

}  // namespace qv::platform
