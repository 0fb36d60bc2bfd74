#pragma once
// The host's clocks as the guest clock reads them: the monotonic performance counter
// with its frequency, and the current UTC time.

#include <cstdint>

namespace qv::platform {

// Monotonic ticks and ticks per second.
int64_t PerformanceCounter();
int64_t PerformanceFrequency();

// The current UTC time in 100-ns units since 1970-01-01 00:00:00.
int64_t UtcNow100ns();

}  // namespace qv::platform
