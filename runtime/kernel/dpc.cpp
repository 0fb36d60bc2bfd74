#include <condition_variable>
#include <deque>
#include <mutex>

#include "runtime/dispatch.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/kernel/timers.h"

namespace qv::kernel {
namespace {

struct DpcQueue {
  std::mutex mutex;
  std::condition_variable condition;
  std::deque<DpcEntry> entries;
  bool thread_started = false;
};

DpcQueue& Queue() {
  static DpcQueue* const queue = new DpcQueue;
  return *queue;
}

DpcRecord RecordAt(uint8_t* mem, uint32_t dpc) {
  return Deref(mem, Guest<DpcRecord>{dpc});
}

}  // namespace

void QueueDpc(uint8_t* mem, uint32_t dpc, uint32_t argument1, uint32_t argument2) {
  DpcQueue& queue = Queue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  const DpcRecord record = RecordAt(mem, dpc);
  record.system_argument1() = argument1;
  record.system_argument2() = argument2;
  queue.entries.push_back({dpc, argument1, argument2});
  queue.condition.notify_one();
  if (!queue.thread_started) {
    queue.thread_started = true;
    StartHostThread("dpc", [mem](X86Context& ctx) { RunDpcs(ctx, mem); });
  }
}

void RunDpcs(X86Context& ctx, uint8_t* mem) {
  DpcQueue& queue = Queue();
  for (;;) {
    if (IsLockstepParticipant()) {
      LockstepWait(
          [&queue] {
            std::lock_guard<std::mutex> lock(queue.mutex);
            return !queue.entries.empty();
          },
          kNoDeadline);
    }
    DpcEntry entry;
    {
      std::unique_lock<std::mutex> lock(queue.mutex);
      queue.condition.wait(lock, [&queue] { return !queue.entries.empty(); });
      entry = queue.entries.front();
      queue.entries.pop_front();
    }
    const DpcRecord record = RecordAt(mem, entry.dpc);
    // Cleared first, so that the routine may queue its own DPC again.
    record.inserted() = 0;
    const uint32_t routine = record.deferred_routine();
    if (routine == 0) continue;
    const uint32_t args[] = {entry.dpc, record.deferred_context(), entry.argument1,
                             entry.argument2};
    dispatch::CallGuest(ctx, mem, routine, args, 4);
  }
}

bool RemoveDpc(uint8_t* mem, uint32_t dpc) {
  DpcQueue& queue = Queue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  const DpcRecord record = RecordAt(mem, dpc);
  const bool inserted = record.inserted() != 0;
  record.inserted() = 0;
  std::erase_if(queue.entries, [dpc](const DpcEntry& e) { return e.dpc == dpc; });
  return inserted;
}

}  // namespace qv::kernel
