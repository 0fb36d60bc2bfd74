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
constexpr u16 kTypeDpc = 19;

// The console's KTIMER record.
struct TimerRecord : GuestRecord<40> {
  auto header() const { return Field<DispatcherHeader, 0>(); }
  auto due_time() const { return Field<u64, 16>(); }
  auto timer_list_entry() const { return Field<ListEntry, 24>(); }
  auto dpc() const { return Field<Guest<DpcRecord>, 32>(); }
  auto period() const { return Field<s32, 36>(); }
};

struct DpcEntry {
  u32 dpc = 0;
  u32 argument1 = 0;
  u32 argument2 = 0;
};

struct TimerEntry {
  s64 due = 0;  // guest-clock nanoseconds
  u64 generation = 0;
  std::shared_ptr<Object> timer;
  s32 period = 0;  // milliseconds; 0 or less fires once
  u32 dpc = 0;
  std::weak_ptr<Thread> apc_thread;
  u32 apc_routine = 0;
  u32 apc_context = 0;
};

// Writes the arguments into the KDPC and queues it; the first call starts the "dpc"
// thread. The Inserted byte is the caller's business.
void QueueDpc(u8* mem, u32 dpc, u32 argument1, u32 argument2);
[[noreturn]] void RunDpcs(X86Context& ctx, u8* mem);
// Takes every queued entry of the KDPC out; true when its Inserted byte was set.
bool RemoveDpc(u8* mem, u32 dpc);

// Arms the timer, replacing any earlier arming; the due time is a console time-out.
void ArmTimer(const std::shared_ptr<Object>& timer, s64 due_time, s32 period, u32 dpc,
              const std::shared_ptr<Thread>& apc_thread, u32 apc_routine, u32 apc_context);
// True when the timer was set.
bool CancelTimer(const Object& timer);
[[noreturn]] void TimerThread();
// Registers the timer step and the deadline source with the scheduler.
void LockstepTimers();
// Fires every entry due at or before `now`; the scheduler's timer step.
void FireDueTimers(s64 now);
// The earliest due time, kNoDeadline when nothing is queued.
s64 EarliestTimerDue();

}  // namespace qv::kernel
