// The guest time-stamp counter: host time plus the fast-forward offset at the console's
// 733 MHz, raised to the largest value any thread was given, so it never goes backwards;
// virtual time in lockstep mode, and a per-thread count under the fixed clock.

#include <atomic>
#include <cstdint>

#include "runtime/cpu.h"
#include "runtime/kernel/clock.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/kernel/time_exports.h"
#include "runtime/kernel/wait.h"

namespace qv::cpu {
namespace {

constexpr int64_t kSecond = 1'000'000'000;
constexpr uint32_t kRdtscSource = 3;

std::atomic<int64_t> g_largest{0};

}  // namespace

uint64_t detail::TscTicks(int64_t nanoseconds) {
  const uint64_t s = static_cast<uint64_t>(nanoseconds / kSecond);
  const uint64_t r = static_cast<uint64_t>(nanoseconds % kSecond);
  return s * kTscRate + r * kTscRate / kSecond;
}

uint64_t detail::LockstepTscTicks(int64_t nanoseconds) {
  const uint64_t n = static_cast<uint64_t>(nanoseconds);
  return n / 1000 * 733 + n % 1000 * 733 / 1000;
}

uint64_t ReadTsc() {
  kernel::TraceTimeRead(kRdtscSource);
  if (kernel::LockstepMode()) return detail::LockstepTscTicks(kernel::LockstepNow());
  if (kernel::FixedClock()) {
    thread_local uint64_t reads = 0;
    ++reads;
    return reads * 1000 + kernel::FixedClockFrameCount().load() * kFixedClockFrameTicks;
  }
  static const int64_t start = clock::HostNow();
  const int64_t guest = clock::HostNow() - start + clock::FastForwardOffset();
  int64_t largest = g_largest.load(std::memory_order_relaxed);
  while (guest > largest &&
         !g_largest.compare_exchange_weak(largest, guest, std::memory_order_relaxed)) {
  }
  return detail::TscTicks(guest > largest ? guest : largest);
}

}  // namespace qv::cpu
