#include "runtime/kernel/lockstep.h"

#include <atomic>

#include "runtime/kernel/thread_locals.h"

namespace qv::kernel {
namespace {

std::atomic<bool> g_lockstep_mode{false};

}  // namespace

bool LockstepMode() {
  return g_lockstep_mode.load(std::memory_order_relaxed);
}

bool IsLockstepParticipant() {
  return Locals().participant != nullptr;
}

void SetLockstepModeForTest(bool on) {
  g_lockstep_mode.store(on);
}

}  // namespace qv::kernel
