/*
 * Lets one thread at a time run guest code, preferring waiters of higher priority. GateAcquire
 * takes the gate or waits about 10 ms and then goes on without it, so the gate orders threads but
 * does not guarantee exclusion. The mutex guards the holder and the waiter counts, while each
 * thread's own gate_held records whether it has something to release. GateYield releases and asks
 * again, so that a higher waiter can go first.
 */
#include "runtime/kernel/gate.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "base/log.h"
#include "runtime/kernel/clock.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/kernel/threads.h"
#include "runtime/kernel/time_exports.h"

namespace qv::kernel {
namespace {

constexpr int32_t kLowestPriority = -64;
constexpr int32_t kHighestPriority = 128;
constexpr int32_t kServicePriority = 100;
constexpr int64_t kGiveUpNanoseconds = 10'000'000;
constexpr int64_t kLongestWaitMs = 86'400'000;

struct Gate {
  std::mutex mutex;
  std::condition_variable signal;
  // One counter per priority: -64 is index 0 and 128 is index 192. CallerPriority clamps to this
  // range, which keeps the index valid.
  std::array<int32_t, kHighestPriority - kLowestPriority + 1> waiting{};
  bool held = false;
  uint32_t holder_id = 0;
  std::atomic<uint64_t> give_ups{0};
};

Gate& GetGate() {
  static auto* gate = new Gate();
  return *gate;
}

std::atomic<bool> g_gate_on{false};

int32_t ScanHighest(const Gate& gate) {
  for (int32_t p = kHighestPriority; p >= kLowestPriority; --p) {
    if (gate.waiting[p - kLowestPriority] != 0) return p;
  }
  return kNobodyWaits;
}

// Changes the waiting count of p and refreshes the lock-free copy of the highest waiter.
void CountWaiter(Gate& gate, int32_t p, int32_t delta) {
  gate.waiting[p - kLowestPriority] += delta;
  detail::g_highest_waiting.store(ScanHighest(gate), std::memory_order_relaxed);
}

// Service threads and threads without a record have no id and ask as 100.
uint32_t CallerId() {
  const ThreadLocals& locals = Locals();
  if (locals.service_thread != 0 || locals.current_thread == nullptr) return 0;
  return locals.current_thread->thread_id;
}

int32_t CallerPriority() {
  const ThreadLocals& locals = Locals();
  if (locals.service_thread != 0 || locals.current_thread == nullptr) return kServicePriority;
  return std::clamp(locals.current_thread->priority.load(), kLowestPriority, kHighestPriority);
}

bool FreeForCaller(const Gate& gate, int32_t p) {
  // Waiters of equal priority do not hold the caller back, only higher ones do.
  return !gate.held && ScanHighest(gate) <= p;
}

void Take(Gate& gate) {
  gate.held = true;
  gate.holder_id = CallerId();
  Locals().gate_held = 1;
}

}  // namespace

void GateInit() {
  const char* value = std::getenv("XBE_GATE");
  // Lockstep mode keeps the gate off whatever the variable says. Only its first character is
  // looked at.
  const bool on = value != nullptr && !LockstepMode() && value[0] == '1';
  g_gate_on.store(on);
  if (on)
    log::Write(log::Severity::kAlways,
               "system: the game's code runs one thread at a time (XBE_GATE=1)");
}

bool GateOn() {
  return g_gate_on.load(std::memory_order_relaxed);
}

bool GateAcquire() {
  // False means the caller does not hold the gate, either because it is off or because the wait
  // ran out.
  if (!GateOn()) return false;
  const int32_t p = CallerPriority();
  Locals().gate_priority = p;
  Gate& gate = GetGate();
  std::unique_lock<std::mutex> lock(gate.mutex);
  if (FreeForCaller(gate, p)) {
    Take(gate);
    return true;
  }
  CountWaiter(gate, p, 1);
  const int64_t deadline = clock::HostNow() + kGiveUpNanoseconds;
  for (;;) {
    // Whether the gate is free for us with our own entry left out of the counts.
    gate.waiting[p - kLowestPriority] -= 1;
    const bool free = FreeForCaller(gate, p);
    gate.waiting[p - kLowestPriority] += 1;
    if (free) {
      CountWaiter(gate, p, -1);
      Take(gate);
      return true;
    }
    const int64_t remaining = deadline - clock::HostNow();
    if (remaining <= 0) break;
    // Rounded up, so that a remainder of 1 ns waits 1 ms instead of spinning with a wait of 0.
    const int64_t ms = std::min((remaining + 999'999) / 1'000'000, kLongestWaitMs);
    // A spurious wake only costs one more check.
    gate.signal.wait_for(lock, std::chrono::milliseconds(ms));
  }
  CountWaiter(gate, p, -1);
  // A last check, since the gate may have come free just as the deadline passed.
  if (FreeForCaller(gate, p)) {
    Take(gate);
    return true;
  }
  const uint64_t n = gate.give_ups.fetch_add(1);
  const uint32_t holder = gate.holder_id;
  // This waiter no longer counts, so one of lower priority may now be the first in line and has to
  // look again.
  gate.signal.notify_all();
  lock.unlock();
  // Logs the first ten times and then only when n is a power of two, so after the 10th come the
  // 17th and the 33rd.
  if (n < 10 || (n & (n - 1)) == 0) {
    log::Write(log::Severity::kAlways,
               "system: thread %X (priority %d) waited %lld ms for thread %X and went on beside "
               "it (%llu times)",
               CallerId(), p, 10LL, holder, static_cast<unsigned long long>(n + 1));
  }
  return false;
}

void GateRelease() {
  ThreadLocals& locals = Locals();
  // A thread that went on without the gate has 0 here and must not free it for the real holder.
  if (locals.gate_held == 0) return;
  locals.gate_held = 0;
  Gate& gate = GetGate();
  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.held = false;
    gate.holder_id = 0;
  }
  gate.signal.notify_all();
}

void GateYield() {
  if (!GateCanRelease()) return;
  GateRelease();
  // While a higher waiter is counted, this call waits behind it.
  GateAcquire();
}

bool GateCanRelease() {
  return !IsAboveApcLevel() && Locals().d3d_depth == 0;
}

void SetGateOnForTest(bool on) {
  g_gate_on.store(on);
}

uint32_t GateHolderForTest() {
  Gate& gate = GetGate();
  std::lock_guard<std::mutex> lock(gate.mutex);
  return gate.holder_id;
}

void SetGateGiveUpsForTest(uint64_t count) {
  GetGate().give_ups.store(count);
}

}  // namespace qv::kernel
