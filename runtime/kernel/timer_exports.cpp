/*
 * Implements the timer, DPC and interrupt calls that guest code makes into the kernel. The Ke
 * timer calls find the host object from the guest record's address, the Nt calls from a handle;
 * both then cancel any earlier setting and hand the new one to ArmTimer. DPC calls work on the
 * guest record itself, whose inserted flag keeps it from being queued twice. Interrupt calls
 * return fixed answers, except that KeSynchronizeExecution really runs the guest routine. The
 * table at the end registers the functions as exports.
 */
#include "runtime/kernel/timer_exports.h"

#include <memory>
#include <mutex>

#include "runtime/console_records.h"
#include "runtime/dispatch.h"
#include "runtime/exports.h"
#include "runtime/guest_types.h"
#include "runtime/kernel/objects.h"
#include "runtime/kernel/threads.h"
#include "runtime/kernel/timers.h"
#include "runtime/kernel/wait.h"
#include "runtime/status.h"

namespace qv::kernel {
namespace {

// The state is read under the object mutex and reduced to 0 or 1, whatever the positive count. It
// is a snapshot: the state may change once the lock is released.
u32 Signalled(const Object& object) {
  std::lock_guard<std::mutex> lock(ObjectMutex());
  return object.signal_state > 0 ? 1 : 0;
}

// Cancels, then arms with a DPC and no APC; whether the timer was set.
u32 SetTimer(const std::shared_ptr<Object>& timer, s64 due_time, s32 period, u32 dpc) {
  if (!timer) return 0;
  // Cancelling must come first: its answer describes the earlier setting, and after ArmTimer it
  // would undo the new one.
  const bool was = CancelTimer(*timer);
  ArmTimer(timer, due_time, period, dpc, nullptr, 0, 0);
  return was ? 1 : 0;
}

}  // namespace

u32 kimpl_KeInitializeTimerEx(Env& g, Guest<TimerRecord> timer, u32 type) {
  for (u32 i = 0; i < TimerRecord::kSize; i += 4) g.Store<u32>(timer.address + i, 0);
  // The header goes in after the zeroing, which would otherwise wipe it. Type 0 becomes 8 and type
  // 1 becomes 9; the size is counted in 32-bit words, so 40 bytes give 10.
  InitializeDispatcherHeader(g[timer].header(), static_cast<u8>((type & 0xFF) + 8),
                             TimerRecord::kSize / 4, 0);
  return 0;
}

u32 kimpl_KeSetTimerEx(Env& g, Guest<TimerRecord> timer, s64 due_time, u32 period,
                       Guest<DpcRecord> dpc) {
  const std::shared_ptr<Object> object = ObjectFromHeader(g.mem, timer.address);
  // Without an object the record's DPC and period stay as they were, and the caller gets the same
  // 0 as for a timer that was not set.
  if (!object) return 0;
  const bool was = CancelTimer(*object);
  g[timer].dpc() = dpc;
  g[timer].period() = static_cast<s32>(period);
  ArmTimer(object, due_time, static_cast<s32>(period), dpc.address, nullptr, 0, 0);
  return was ? 1 : 0;
}

u32 kimpl_KeSetTimer(Env& g, Guest<TimerRecord> timer, s64 due_time, Guest<DpcRecord> dpc) {
  // Period 0 makes this a one-shot timer.
  return SetTimer(ObjectFromHeader(g.mem, timer.address), due_time, 0, dpc.address);
}

u32 kimpl_KeCancelTimer(Env& g, Guest<TimerRecord> timer) {
  const std::shared_ptr<Object> object = ObjectFromHeader(g.mem, timer.address);
  return object && CancelTimer(*object) ? 1 : 0;
}

u32 kimpl_NtCreateTimer(Env& g, u32 handle_out, Guest<ObjectAttributes> attributes,
                        u32 timer_type) {
  NewObject initial;
  initial.kind = ObjectKind::kTimer;
  // Type 0 gives a header type of 8 with manual reset; type 1 gives 9 without it.
  initial.type = static_cast<u8>((timer_type & 1) + 8);
  initial.manual_reset = timer_type == 0 ? 1 : 0;
  return CreateNamedObject(g.mem, initial, attributes.address, handle_out);
}

u32 kimpl_NtSetTimerEx(Env& g, u32 handle, u32 due_time, u32 apc_routine, u32 /*apc_mode*/,
                       u32 apc_context, u32 /*wake_timer*/, u32 period, Out<u8> previous_out) {
  const std::shared_ptr<Object> timer = LookupHandle(handle);
  if (!timer) return status::kInvalidHandle;
  if (timer->kind != ObjectKind::kTimer) return status::kObjectTypeMismatch;
  // The old state has to be read before arming, which clears the signal. Both error returns above
  // leave the output untouched.
  previous_out.Set(static_cast<u8>(Signalled(*timer)));
  CancelTimer(*timer);
  // The APC belongs to the thread that sets the timer, so it is captured only when a routine is
  // given.
  const std::shared_ptr<Thread> thread = apc_routine != 0 ? CurrentThreadRef() : nullptr;
  // Here due_time is the guest address of the 64-bit value, unlike in the Ke calls, which receive
  // the value itself.
  ArmTimer(timer, g.Load<s64>(due_time), static_cast<s32>(period), 0, thread, apc_routine,
           apc_context);
  return status::kSuccess;
}

u32 kimpl_NtCancelTimer(u32 handle, Out<u8> current_out) {
  const std::shared_ptr<Object> timer = LookupHandle(handle);
  if (!timer) return status::kInvalidHandle;
  // This reports whether the timer is signalled, not whether it was set: one armed but not yet
  // fired gives 0.
  current_out.Set(static_cast<u8>(Signalled(*timer)));
  CancelTimer(*timer);
  return status::kSuccess;
}

u32 kimpl_KeInitializeDpc(Env& g, Guest<DpcRecord> dpc, u32 routine, u32 context) {
  // The record is a view of guest memory, so the assignments after the zeroing loop write straight
  // into the guest's DPC.
  const DpcRecord record = g[dpc];
  for (u32 i = 0; i < DpcRecord::kSize; i += 4) g.Store<u32>(dpc.address + i, 0);
  record.type() = kTypeDpc;
  record.deferred_routine() = routine;
  record.deferred_context() = context;
  return 0;
}

u32 kimpl_KeInsertQueueDpc(Env& g, Guest<DpcRecord> dpc, u32 argument1, u32 argument2) {
  const DpcRecord record = g[dpc];
  if (record.inserted() != 0) return 0;
  // The flag is set before queueing because the DPC may run at once on another thread; setting it
  // afterwards could overwrite the cleared flag and block later inserts.
  record.inserted() = 1;
  QueueDpc(g.mem, dpc.address, argument1, argument2);
  return 1;
}

u32 kimpl_KeRemoveQueueDpc(Env& g, Guest<DpcRecord> dpc) {
  return RemoveDpc(g.mem, dpc.address) ? 1 : 0;
}

u32 kimpl_KeInitializeInterrupt(u32, u32, u32, u32, u32, u32, u32) {
  return 0;
}

u32 kimpl_KeConnectInterrupt(u32) {
  return 1;
}

u32 kimpl_KeDisconnectInterrupt(u32) {
  return 1;
}

u32 kimpl_HalGetInterruptVector(u32 bus_interrupt_level, Out<u8> irql_out) {
  irql_out.Set(static_cast<u8>(bus_interrupt_level));
  // Level 3 gives vector 0x33.
  return bus_interrupt_level + 0x30;
}

u32 kimpl_KeSynchronizeExecution(Env& g, u32 /*interrupt*/, u32 routine, u32 context) {
  const u32 args[] = {context};
  // The routine runs directly on the caller's context, and only the low byte of its result counts:
  // 0x121 returns 0x21.
  return dispatch::CallGuest(g.ctx, g.mem, routine, args, 1) & 0xFF;
}

namespace {

const exports::Registration kExports{
    QV_EXPORT(Stdcall, HalGetInterruptVector), QV_EXPORT(Stdcall, KeCancelTimer),
    QV_EXPORT(Stdcall, KeConnectInterrupt),    QV_EXPORT(Stdcall, KeDisconnectInterrupt),
    QV_EXPORT(Stdcall, KeInitializeDpc),       QV_EXPORT(Stdcall, KeInitializeInterrupt),
    QV_EXPORT(Stdcall, KeInitializeTimerEx),   QV_EXPORT(Stdcall, KeInsertQueueDpc),
    QV_EXPORT(Stdcall, KeRemoveQueueDpc),      QV_EXPORT(Stdcall, KeSetTimer),
    QV_EXPORT(Stdcall, KeSetTimerEx),          QV_EXPORT(Stdcall, KeSynchronizeExecution),
    QV_EXPORT(Stdcall, NtCancelTimer),         QV_EXPORT(Stdcall, NtCreateTimer),
    QV_EXPORT(Stdcall, NtSetTimerEx),
};

}  // namespace
}  // namespace qv::kernel
