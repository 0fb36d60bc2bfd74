/*
 * Arming puts an entry with a fresh generation on a min-heap and records that generation under the
 * timer's address. An entry fires only while its generation is the recorded one, so re-arming and
 * cancelling need not search the heap. Firing signals the timer object, queues its DPC and APC,
 * and puts a periodic entry back. The queue lock is held throughout, and the object lock is taken
 * inside it.
 */
#include "runtime/kernel/timers.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "runtime/guest_types.h"
#include "runtime/kernel/clock.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/kernel/wait.h"
#include "runtime/memory.h"

namespace qv::kernel {
namespace {

constexpr s64 kNanosecondsPerMillisecond = 1'000'000;
constexpr s64 kShortestSleep = 1'000'000;
constexpr s64 kLongestSleep = 20'000'000;

// The mutex guards the other members. Heap entries own their timers, so an address used as a key
// cannot be reused while an entry for it is still queued.
struct TimerQueue {
  std::mutex mutex;
  std::condition_variable condition;
  std::vector<TimerEntry> heap;  // a min-heap by due
  std::unordered_map<const Object*, u64> generations;
  u64 next_generation = 1;
  bool started = false;
};

// Never destroyed, so the endless timer thread can still use the queue while static objects are
// torn down at exit.
TimerQueue& Queue() {
  static TimerQueue* const queue = new TimerQueue;
  return *queue;
}

// std::push_heap builds a max-heap: order by the later due to keep the earliest on top.
bool LaterDue(const TimerEntry& a, const TimerEntry& b) {
  return a.due > b.due;
}

void Push(TimerQueue& queue, TimerEntry entry) {
  queue.heap.push_back(std::move(entry));
  std::push_heap(queue.heap.begin(), queue.heap.end(), LaterDue);
}

TimerEntry PopEarliest(TimerQueue& queue) {
  std::pop_heap(queue.heap.begin(), queue.heap.end(), LaterDue);
  TimerEntry entry = std::move(queue.heap.back());
  queue.heap.pop_back();
  return entry;
}

// The timer lock is held.
void FireTimer(TimerQueue& queue, TimerEntry entry) {
  const auto current = queue.generations.find(entry.timer.get());
  // A timer armed twice has entries 1 and 2 in the heap but only 2 on record, so entry 1 ends here
  // when popped.
  if (current == queue.generations.end() || current->second != entry.generation) return;
  {
    std::lock_guard<std::mutex> lock(ObjectMutex());
    SetObjectSignal(*entry.timer, 1);
  }
  WakeWaiters();
  if (entry.dpc != 0) {
    const auto time = static_cast<u64>(SystemTime());
    QueueDpc(memory::Base(), entry.dpc, static_cast<u32>(time), static_cast<u32>(time >> 32));
  }
  if (entry.apc_routine != 0) {
    // A thread's record outlives the thread (its header stays bound): an ended thread
    // would collect APCs nobody runs.
    const std::shared_ptr<Thread> thread = entry.apc_thread.lock();
    bool ended = true;
    if (thread != nullptr) {
      std::lock_guard<std::mutex> lock(ObjectMutex());
      ended = thread->signal_state != 0;
    }
    if (!ended) {
      const auto time = static_cast<u64>(SystemTime());
      QueueApc(*thread, entry.apc_routine, entry.apc_context, static_cast<u32>(time),
               static_cast<u32>(time >> 32));
    }
  }
  if (entry.period > 0) {
    // In 64 bits: a period of 2,148 ms and more passes 32 bits of nanoseconds. Counted
    // from the previous due time, so missed periods fire one after another.
    entry.due += s64{entry.period} * kNanosecondsPerMillisecond;
    // The moved entry keeps its generation, so CancelTimer still finds a periodic timer between
    // firings.
    Push(queue, std::move(entry));
  } else {
    queue.generations.erase(current);
  }
}

void FireDueLocked(TimerQueue& queue, s64 now) {
  // A periodic entry may be due again in the same loop: due at 10 ms with a 10 ms period and now
  // at 35 ms, it fires for 10, 20 and 30 and stays queued for 40.
  while (!queue.heap.empty() && queue.heap.front().due <= now) {
    FireTimer(queue, PopEarliest(queue));
  }
}

}  // namespace

void ArmTimer(const std::shared_ptr<Object>& timer, s64 due_time, s32 period, u32 dpc,
              const std::shared_ptr<Thread>& apc_thread, u32 apc_routine, u32 apc_context) {
  TimerQueue& queue = Queue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  if (!queue.started) {
    queue.started = true;
    if (LockstepMode()) {
      LockstepTimers();
    } else {
      CreateHostThread([] { TimerThread(); });
    }
  }
  {
    std::lock_guard<std::mutex> object_lock(ObjectMutex());
    SetObjectSignal(*timer, 0);
  }
  const u64 generation = queue.next_generation++;
  queue.generations[timer.get()] = generation;
  TimerEntry entry;
  entry.due = TimeoutToDeadline(due_time);
  entry.generation = generation;
  entry.timer = timer;
  entry.period = period;
  entry.dpc = dpc;
  entry.apc_thread = apc_thread;
  entry.apc_routine = apc_routine;
  entry.apc_context = apc_context;
  Push(queue, std::move(entry));
  // The new entry may be due before the one the thread sleeps for, so the thread must look at the
  // heap again.
  queue.condition.notify_all();
}

bool CancelTimer(const Object& timer) {
  TimerQueue& queue = Queue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  // The heap entry stays until its due time and is then dropped as stale. A one-shot timer that
  // has fired is already off the record, so the result is false.
  return queue.generations.erase(&timer) != 0;
}

void TimerThread() {
  TimerQueue& queue = Queue();
  std::unique_lock<std::mutex> lock(queue.mutex);
  for (;;) {
    queue.condition.wait(lock, [&queue] { return !queue.heap.empty(); });
    const s64 now = clock::Now();
    const s64 due = queue.heap.front().due;
    if (due > now) {
      const u32 speed = clock::Speed();
      // Guest time divided by the clock speed gives host time, rounded up by 1 ns: 10 ms left at
      // speed 2 sleeps 5,000,001 ns.
      const s64 quotient = (due - now) / (speed == 0 ? 1 : speed);
      s64 sleep = quotient + 1;
      if (quotient < kShortestSleep - 1) sleep = kShortestSleep;
      if (quotient >= kLongestSleep) sleep = kLongestSleep;
      queue.condition.wait_for(lock, std::chrono::nanoseconds(sleep));
      continue;
    }
    FireTimer(queue, PopEarliest(queue));
  }
}

void LockstepTimers() {
  LockstepAddTimerStep([](s64 now) { FireDueTimers(now); });
  LockstepAddDeadlineSource([] { return EarliestTimerDue(); });
}

void FireDueTimers(s64 now) {
  TimerQueue& queue = Queue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  FireDueLocked(queue, now);
}

s64 EarliestTimerDue() {
  TimerQueue& queue = Queue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  return queue.heap.empty() ? kNoDeadline : queue.heap.front().due;
}

}  // namespace qv::kernel
