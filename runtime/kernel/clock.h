#pragma once
// The guest clock: host monotonic time run faster for fast forward (speed 1 to 16),
// frozen while paused, never going backwards, and in lockstep mode the scheduler's
// virtual time. The one time base of the kernel's time-outs, timers and time exports.

#include <cstdint>

namespace qv::clock {

// Host counter ticks at `frequency` per second as nanoseconds, without overflow for the
// common frequencies.
int64_t CounterToNanoseconds(int64_t count, int64_t frequency);

// Host monotonic nanoseconds.
int64_t HostNow();
// Guest nanoseconds.
int64_t Now();
// The extra guest nanoseconds fast forward has added, never decreasing; pauses aside.
int64_t FastForwardOffset();

uint32_t Speed();
// 0 means 1; above 16 means 16.
void SetSpeed(uint32_t speed);
void SetPaused(bool pause);
bool IsPaused();

// Test hook: the host clock HostNow reads (null restores the host's counter).
using HostSource = int64_t (*)();
void SetHostSourceForTest(HostSource source);

}  // namespace qv::clock
