/*
 * Turns the signal states of kernel objects into blocking waits. WaitFor repeats a check pass that
 * tests the objects and, on success, consumes their signal under the same hold of the object lock,
 * so two waiters cannot take one signal. Between passes it sleeps on the object condition, or
 * leaves the repeating to LockstepWait. The signalling functions change the state under that lock
 * and wake the waiters, which then check for themselves.
 */
#include "runtime/kernel/wait.h"

#include <chrono>
#include <cstdlib>

#include "platform/host_clock.h"
#include "runtime/kernel/blocking.h"
#include "runtime/kernel/clock.h"
#include "runtime/kernel/perf.h"
#include "runtime/kernel/threads.h"
#include "runtime/status.h"

namespace qv::kernel {
namespace {

constexpr int64_t kUnixEpochAs1601 = 116'444'736'000'000'000;
constexpr int64_t kFixedClockFrame = 166'667;  // 1/60 s in 100 ns units
constexpr int64_t kMinimumSleep = 1'000'000;
constexpr int64_t kMaximumSleep = 50'000'000;

// A sum overflows only when both operands have the same sign, so the sign of b tells which end was
// passed.
int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? INT64_MAX : INT64_MIN;
}

int64_t SaturatingSub(int64_t a, int64_t b) {
  int64_t difference;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  // A difference overflows only with operands of opposite sign, so a negative b means the top end
  // was passed.
  return b < 0 ? INT64_MAX : INT64_MIN;
}

// For a non-negative count of 100 ns units.
int64_t HundredsToNanoseconds(int64_t units) {
  int64_t ns;
  return __builtin_mul_overflow(units, int64_t{100}, &ns) ? INT64_MAX : ns;
}

bool IsSignalled(const Object& object, uint32_t caller) {
  if (object.kind == ObjectKind::kMutant) {
    // The owner passes even at signal state 0, which lets it acquire the mutant again without
    // blocking on itself.
    return object.signal_state > 0 || object.owner == caller;
  }
  return object.signal_state > 0;
}

// What satisfying a wait does to the object.
void Consume(Object& object, uint32_t caller) {
  switch (object.kind) {
    case ObjectKind::kEvent:
    case ObjectKind::kTimer:
      // With manual_reset 0 the first satisfied waiter clears the signal, so the others keep
      // waiting.
      if (object.manual_reset == 0) SetObjectSignal(object, 0);
      break;
    case ObjectKind::kSemaphore:
      SetObjectSignal(object, object.signal_state - 1);
      break;
    case ObjectKind::kMutant:
      if (object.owner == caller) {
        ++object.recursion;
      } else {
        object.owner = caller;
        object.recursion = 1;
        SetObjectSignal(object, 0);
      }
      break;
    default:
      break;
  }
}

struct Pass {
  bool satisfied = false;
  bool apcs_due = false;
  uint32_t result = 0;
};

// One check pass, under the object lock.
Pass CheckPass(const std::vector<std::shared_ptr<Object>>& objects, bool wait_all, bool alertable,
               uint32_t caller, Thread* thread) {
  Pass pass;
  if (wait_all) {
    // The whole list is tested before an object is consumed, so a failed pass leaves the objects
    // unchanged. An empty list passes the test and satisfies the wait at once.
    bool all = true;
    for (const std::shared_ptr<Object>& object : objects) {
      if (object == nullptr || !IsSignalled(*object, caller)) {
        all = false;
        break;
      }
    }
    if (all) {
      for (const std::shared_ptr<Object>& object : objects) Consume(*object, caller);
      pass.satisfied = true;
      return pass;
    }
  } else {
    for (size_t i = 0; i < objects.size(); ++i) {
      if (objects[i] != nullptr && IsSignalled(*objects[i], caller)) {
        Consume(*objects[i], caller);
        pass.satisfied = true;
        pass.result = static_cast<uint32_t>(i);
        return pass;
      }
    }
  }
  // Reached only when the objects did not satisfy the wait, so satisfied and apcs_due are never
  // both set. The thread's lock nests inside the object lock.
  if (alertable && thread != nullptr) {
    std::lock_guard<std::mutex> lock(thread->lock);
    pass.apcs_due = !thread->apc_queue.empty();
  }
  return pass;
}

// Host time to sleep for the guest nanoseconds left: 1 ms to 50 ms.
int64_t HostSleepFor(int64_t remaining) {
  const uint32_t speed = clock::Speed();
  const int64_t quotient = remaining / (speed == 0 ? 1 : speed);
  if (quotient < 999'999) return kMinimumSleep;
  if (quotient >= kMaximumSleep) return kMaximumSleep;
  return quotient + 1;
}

}  // namespace

uint32_t WaitFor(const std::vector<std::shared_ptr<Object>>& objects, bool wait_all,
                 int64_t timeout, bool alertable) {
  SuspendPoint();
  BlockingCall blocking;
  const int64_t host_start = clock::HostNow();
  // Fixed once before the loop, so repeated wake-ups do not lengthen the wait.
  const int64_t deadline = timeout == kNoTimeout ? kNoDeadline : TimeoutToDeadline(timeout);
  Thread* thread = CurrentThread();
  const uint32_t caller = CallerIdentity();

  uint32_t result = status::kTimeout;
  if (IsLockstepParticipant()) {
    Pass last;
    const auto check = [&] {
      std::lock_guard<std::mutex> lock(ObjectMutex());
      last = CheckPass(objects, wait_all, alertable, caller, thread);
      return last.satisfied || last.apcs_due;
    };
    if (LockstepWait(check, deadline)) {
      if (last.apcs_due) {
        RunApcs(*thread);
        result = status::kUserApc;
      } else {
        result = last.result;
      }
    }
  } else {
    std::unique_lock<std::mutex> lock(ObjectMutex());
    for (;;) {
      const Pass pass = CheckPass(objects, wait_all, alertable, caller, thread);
      if (pass.satisfied) {
        result = pass.result;
        break;
      }
      if (pass.apcs_due) {
        // An APC routine may itself signal or wait, which takes the object lock; std::mutex is not
        // recursive, so holding it here would deadlock.
        lock.unlock();
        RunApcs(*thread);
        result = status::kUserApc;
        break;
      }
      int64_t sleep = kMaximumSleep;
      if (deadline != kNoDeadline) {
        const int64_t now = clock::Now();
        // Tested after the check pass, so a time-out of 0 still gets one look at the objects.
        if (now >= deadline) break;
        sleep = HostSleepFor(deadline - now);
      }
      ObjectCondition().wait_for(lock, std::chrono::nanoseconds(sleep));
    }
  }
  perf::NoteWait(static_cast<uint64_t>(clock::HostNow() - host_start));
  SuspendPoint();
  blocking.Finish();
  return result;
}

int32_t SignalObject(Object& object) {
  std::lock_guard<std::mutex> lock(ObjectMutex());
  const int32_t previous = object.signal_state;
  SetObjectSignal(object, 1);
  WakeWaiters();
  return previous;
}

int32_t PulseObject(Object& object) {
  return SignalObject(object);
}

int32_t ResetObject(Object& object) {
  std::lock_guard<std::mutex> lock(ObjectMutex());
  const int32_t previous = object.signal_state;
  SetObjectSignal(object, 0);
  return previous;
}

int32_t ReleaseSemaphoreObject(Object& object, int32_t count, uint32_t& status) {
  std::lock_guard<std::mutex> lock(ObjectMutex());
  const int32_t previous = object.signal_state;
  // A limit of 0 means no limit. The sum is taken in 64 bits, so it cannot overflow: at 2 of 3, a
  // count of 1 passes and a count of 2 is refused with the state unchanged.
  if (object.limit != 0 && int64_t{previous} + count > object.limit) {
    status = status::kSemaphoreLimitExceeded;
    return previous;
  }
  // Guest counts wrap as the guest's integers do.
  SetObjectSignal(
      object, static_cast<int32_t>(static_cast<uint32_t>(previous) + static_cast<uint32_t>(count)));
  WakeWaiters();
  status = status::kSuccess;
  return previous;
}

int32_t ReleaseMutantObject(Object& object, uint32_t& status) {
  const uint32_t caller = CallerIdentity();
  std::lock_guard<std::mutex> lock(ObjectMutex());
  const int32_t previous = object.signal_state;
  if (object.owner != caller) {
    status = status::kMutantNotOwned;
    return previous;
  }
  // A mutant acquired twice has recursion 2: the first release leaves 1 and wakes nobody, the
  // second frees it.
  if (--object.recursion == 0) {
    object.owner = 0;
    SetObjectSignal(object, 1);
    WakeWaiters();
  }
  status = status::kSuccess;
  return previous;
}

uint32_t CallerIdentity() {
  const Thread* thread = CurrentThread();
  // The fallback 1 differs from the owner value 0 that a released mutant carries.
  return thread != nullptr ? thread->thread_id : 1;
}

int64_t SystemTime() {
  if (LockstepMode()) return LockstepNow() / 100 + kFixedSystemTimeBase;
  if (FixedClock()) {
    const uint64_t frames = FixedClockFrameCount().load();
    // 60 frames add 10,000,020 units, just over one second.
    return static_cast<int64_t>(static_cast<uint64_t>(kFixedSystemTimeBase) +
                                frames * static_cast<uint64_t>(kFixedClockFrame));
  }
  return platform::UtcNow100ns() + kUnixEpochAs1601;
}

int64_t TimeoutToDeadline(int64_t timeout) {
  const int64_t now = clock::Now();
  int64_t units;
  if (timeout < 0) {
    // INT64_MIN has no positive counterpart, and negating it would overflow.
    units = timeout == INT64_MIN ? INT64_MAX : -timeout;
  } else {
    units = SaturatingSub(timeout, SystemTime());
    // An absolute time already past gives a deadline of now.
    if (units < 0) units = 0;
  }
  return SaturatingAdd(now, HundredsToNanoseconds(units));
}

bool FixedClock() {
  // Only the variable's presence counts, so even a value of 0 turns the fixed clock on.
  static const bool on = std::getenv("XBE_FIXED_CLOCK") != nullptr;
  return on;
}

std::atomic<uint64_t>& FixedClockFrameCount() {
  static std::atomic<uint64_t> frames{0};
  return frames;
}

}  // namespace qv::kernel
