#pragma once
// The host's monotonic clock, sleeps, yielding and a high-resolution waitable
// timer, behind one interface so that logic that waits can run on a fake clock.

#include <cstdint>
#include <memory>

namespace qv::platform {

class WaitableTimer {
 public:
  virtual ~WaitableTimer() = default;
  // Arms the timer to fire once after the due time, in 100-ns units.
  virtual bool Set(int64_t due_100ns) = 0;
  // True when the timer fired within the time-out.
  virtual bool Wait(uint32_t timeout_ms) = 0;
};

class HostTime {
 public:
  virtual ~HostTime() = default;
  // Nanoseconds on the monotonic clock.
  virtual int64_t Now() = 0;
  virtual void SleepMilliseconds(uint32_t ms) = 0;
  virtual void Yield() = 0;
  // Null when the host cannot make one.
  virtual std::unique_ptr<WaitableTimer> MakeTimer() = 0;
};

// The real clock.
HostTime& RealTime();

// The monotonic clock in nanoseconds, without the interface.
int64_t MonotonicNanoseconds();

}  // namespace qv::platform
