/*
 * Hands deferred guest routines to one host thread. QueueDpc appends an entry under the queue's
 * mutex and starts the thread on first use, RunDpcs takes entries from the front and calls their
 * routines, and RemoveDpc withdraws entries that have not been taken yet.
 */
#include <condition_variable>
#include <deque>
#include <mutex>

#include "runtime/dispatch.h"
#include "runtime/guest_types.h"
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
  // Allocated once and never destroyed, so the worker can still wait on it while the process
  // exits.
  static DpcQueue* const queue = new DpcQueue;
  return *queue;
}

DpcRecord RecordAt(u8* mem, u32 dpc) {
  return Deref(mem, Guest<DpcRecord>{dpc});
}

}  // namespace

void QueueDpc(u8* mem, u32 dpc, u32 argument1, u32 argument2) {
  DpcQueue& queue = Queue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  const DpcRecord record = RecordAt(mem, dpc);
  record.system_argument1() = argument1;
  record.system_argument2() = argument2;
  queue.entries.push_back({dpc, argument1, argument2});
  queue.condition.notify_one();
  // Tested under the mutex, so two first callers cannot start two threads. The worker keeps this
  // call's mem for good, so later calls must pass the same one.
  if (!queue.thread_started) {
    queue.thread_started = true;
    StartHostThread("dpc", [mem](X86Context& ctx) { RunDpcs(ctx, mem); });
  }
}

void RunDpcs(X86Context& ctx, u8* mem) {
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
      // Tested again under the lock, since RemoveDpc may empty the queue after the lockstep wait.
      queue.condition.wait(lock, [&queue] { return !queue.entries.empty(); });
      entry = queue.entries.front();
      queue.entries.pop_front();
    }
    const DpcRecord record = RecordAt(mem, entry.dpc);
    // Cleared first, so that the routine may queue its own DPC again.
    record.inserted() = 0;
    const u32 routine = record.deferred_routine();
    if (routine == 0) continue;
    const u32 args[] = {entry.dpc, record.deferred_context(), entry.argument1, entry.argument2};
    // The mutex is free by now, so the routine can call QueueDpc or RemoveDpc without deadlock.
    dispatch::CallGuest(ctx, mem, routine, args, 4);
  }
}

bool RemoveDpc(u8* mem, u32 dpc) {
  DpcQueue& queue = Queue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  const DpcRecord record = RecordAt(mem, dpc);
  const bool inserted = record.inserted() != 0;
  record.inserted() = 0;
  // An entry that RunDpcs has already popped is out of reach here and still runs.
  std::erase_if(queue.entries, [dpc](const DpcEntry& e) { return e.dpc == dpc; });
  return inserted;
}

}  // namespace qv::kernel
