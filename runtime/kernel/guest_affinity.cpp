/*
 * Keeps the mask in one process-wide atomic, so threads read and replace it without a lock.
 */
#include "runtime/kernel/guest_affinity.h"

#include <atomic>

namespace qv::kernel {
namespace {

std::atomic<uint64_t> g_guest_affinity{0};

}  // namespace

void SetGuestAffinity(uint64_t mask) {
  g_guest_affinity.store(mask);
}

uint64_t GuestAffinity() {
  return g_guest_affinity.load();
}

}  // namespace qv::kernel
