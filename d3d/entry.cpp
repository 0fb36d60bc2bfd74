/*
 * Implements the shared entry prologue: count, lock, raise the thread's depth, then run the pushed
 * commands.
 */
#include "d3d/entry.h"

#include "d3d/device.h"
#include "d3d/library_data.h"
#include "d3d/push_buffer.h"
#include "runtime/guest_types.h"
#include "runtime/guest_view.h"
#include "runtime/kernel/thread_locals.h"

namespace qv::d3d {

std::atomic<uint64_t> stateChangeCount{0};

void CountEntry() {
  if (kernel::Locals().thread_draws != 0) stateChangeCount.fetch_add(1, std::memory_order_relaxed);
}

DeviceEntry::Depth::Depth() {
  ++kernel::Locals().d3d_depth;
}

DeviceEntry::Depth::~Depth() {
  --kernel::Locals().d3d_depth;
}

namespace {

// The count comes before the lock, which may wait.
std::recursive_mutex& CountThenMutex(Counting counting) {
  if (counting == Counting::kCounted) CountEntry();
  return GetDeviceMutex();
}

}  // namespace

DeviceEntry::DeviceEntry(uint8_t* mem, Counting counting) : lock_(CountThenMutex(counting)) {
  // The flag is read under the lock. An entry reached from inside a walk must not start another,
  // or the walk would run its own commands again.
  if (!push_state.walking) RunPushedCommands(mem, Deref(mem, kLibrary).push_put());
}

DeviceEntry::~DeviceEntry() = default;

}  // namespace qv::d3d
