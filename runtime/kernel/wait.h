#pragma once
// Waiting and signalling: the one wait that every blocking wait of the game ends in,
// the operations that change signal states, the console's time-outs as deadlines on the
// guest clock, and the guest's system time.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/kernel/lockstep.h"
#include "runtime/kernel/objects.h"

namespace qv::kernel {

// The time-out that never expires.
constexpr int64_t kNoTimeout = kNoDeadline;

// 2002-03-04 00:00:00 UTC, the system time of lockstep mode and the fixed clock.
constexpr int64_t kFixedSystemTimeBase = 126'596'736'000'000'000;

// Waits until any (or all) of the objects is signalled, the time-out (the console's 100 ns
// form: negative relative, else absolute system time) passes, or, when alertable, queued
// user APCs run. An empty entry is never signalled. Returns the index of the object that
// satisfied a wait any, 0 for wait all, 0xC0 (APCs ran) or 0x102 (time-out).
uint32_t WaitFor(const std::vector<std::shared_ptr<Object>>& objects, bool wait_all,
                 int64_t timeout, bool alertable);

// Each returns the signal state before the call.
int32_t SignalObject(Object& object);
int32_t PulseObject(Object& object);
int32_t ResetObject(Object& object);
int32_t ReleaseSemaphoreObject(Object& object, int32_t count, uint32_t& status);
int32_t ReleaseMutantObject(Object& object, uint32_t& status);

// Who owns a mutant the calling thread acquires: its thread id, or 1 without one.
uint32_t CallerIdentity();

// 100 ns units since 1601-01-01 00:00 UTC.
int64_t SystemTime();
// The guest-clock nanosecond at which the time-out expires; saturates at the far ends.
int64_t TimeoutToDeadline(int64_t timeout);

// XBE_FIXED_CLOCK, read once at the first use.
bool FixedClock();
// The game frames presented so far: each swap adds one (a redraw for the menu or the online
// window adds none). The fixed clock and the pad script's steps read it.
std::atomic<uint64_t>& FixedClockFrameCount();

}  // namespace qv::kernel
