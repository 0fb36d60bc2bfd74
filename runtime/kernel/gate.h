#pragma once
// The one-thread gate: when XBE_GATE asks for it, guest code runs one thread at a time,
// let in by priority. Off unless switched on at boot.

#include <atomic>
#include <cstdint>

#include "runtime/kernel/thread_locals.h"

namespace qv::kernel {

constexpr int32_t kNobodyWaits = -1000;

// Reads the switch; called once by the boot before the game's main thread starts.
void GateInit();
bool GateOn();
// True when the gate was taken; false when it is off or the wait gave up.
bool GateAcquire();
void GateRelease();
void GateYield();
bool GateCanRelease();

// Test hooks: switch the gate without the environment, read the holder's thread id, and
// set how many give-ups the run has had.
void SetGateOnForTest(bool on);
uint32_t GateHolderForTest();
void SetGateGiveUpsForTest(uint64_t count);

namespace detail {
// The highest priority among the gate's waiters; read without a lock.
inline std::atomic<int32_t> g_highest_waiting{kNobodyWaits};
}  // namespace detail

// The first step of every kernel export and library replacement: let a waiter of higher
// priority in. With the gate off this is one thread-local test.
inline void GateEntryCheck() {
  const ThreadLocals& locals = Locals();
  if (locals.gate_held != 0 &&
      locals.gate_priority < detail::g_highest_waiting.load(std::memory_order_relaxed)) {
    GateYield();
  }
}

}  // namespace qv::kernel
