#pragma once
// Deferred procedure calls, run in queue order on the "dpc" thread, and the timer queue:
// a heap of armings by due time whose stale entries a generation number tells apart,
// fired by the timer thread or, in lockstep mode, by the scheduler's timer step.

#include <cstdint>
#include <memory>

#include "runtime/console_records.h"
#include "runtime/guest_view.h"
#include "runtime/kernel/objects.h"
#include "runtime/kernel/threads.h"

namespace qv::kernel {

// The console's KDPC record.
struct DpcRecord : GuestRecord<28> {
  auto type() const { return Field<u16, 0>(); }
  auto inserted() const { return Field<u8, 2>(); }
  auto deferred_routine() const { return Field<u32, 12>(); }
  auto deferred_context() const { return Field<u32, 16>(); }
  auto system_argument1() const { return Field<u32, 20>(); }
  auto system_argument2() const { return Field<u32, 24>(); }
};
constexpr uint16_t kTypeDpc = 19;

// The console's KTIMER record.
struct TimerRecord : GuestRecord<40> {
  auto header() const { return Field<DispatcherHeader, 0>(); }
  auto due_time() const { return Field<u64, 16>(); }
  auto timer_list_entry() const { return Field<ListEntry, 24>(); }
  auto dpc() const { return Field<Guest<DpcRecord>, 32>(); }
  auto period() const { return Field<s32, 36>(); }
};

struct DpcEntry {
  uint32_t dpc = 0;
  uint32_t argument1 = 0;
  uint32_t argument2 = 0;
};

struct TimerEntry {
  int64_t due = 0;  // guest-clock nanoseconds
  uint64_t generation = 0;
  std::shared_ptr<Object> timer;
  int32_t period = 0;  // milliseconds; 0 or less fires once
  uint32_t dpc = 0;
  std::weak_ptr<Thread> apc_thread;
  uint32_t apc_routine = 0;
  uint32_t apc_context = 0;
};

// Writes the arguments into the KDPC and queues it; the first call starts the "dpc"
// thread. The Inserted byte is the caller's business.
void QueueDpc(uint8_t* mem, uint32_t dpc, uint32_t argument1, uint32_t argument2);
[[noreturn]] void RunDpcs(X86Context& ctx, uint8_t* mem);
// Takes every queued entry of the KDPC out; true when its Inserted byte was set.
bool RemoveDpc(uint8_t* mem, uint32_t dpc);

// Arms the timer, replacing any earlier arming; the due time is a console time-out.
void ArmTimer(const std::shared_ptr<Object>& timer, int64_t due_time, int32_t period, uint32_t dpc,
              const std::shared_ptr<Thread>& apc_thread, uint32_t apc_routine,
              uint32_t apc_context);
// True when the timer was set.
bool CancelTimer(const Object& timer);
[[noreturn]] void TimerThread();
// Registers the timer step and the deadline source with the scheduler.
void LockstepTimers();
// Fires every entry due at or before `now`; the scheduler's timer step.
void FireDueTimers(int64_t now);
// The earliest due time, kNoDeadline when nothing is queued.
int64_t EarliestTimerDue();

}  // namespace qv::kernel
