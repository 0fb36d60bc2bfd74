/*
 * Implements the guest's thread and critical-section exports on top of the runtime's own thread,
 * wait and gate code. Thread calls turn a handle or a guest thread address into a shared object,
 * check that it is a thread and act on it. Critical sections live in guest memory: an atomic lock
 * count decides who gets in, the owner and recursion fields belong to the thread inside, and an
 * event in the section wakes one waiter at a time. The table at the end registers the functions
 * under their export names.
 */
#include "runtime/kernel/thread_exports.h"

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/host_thread.h"
#include "runtime/calling.h"
#include "runtime/exports.h"
#include "runtime/guest_atomic.h"
#include "runtime/kernel/gate.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/kernel/objects.h"
#include "runtime/kernel/thread_locals.h"
#include "runtime/kernel/threads.h"
#include "runtime/kernel/wait.h"
#include "runtime/memory.h"
#include "runtime/status.h"

namespace qv::kernel {
namespace {

// Used when the caller asks for a stack size of 0, and for threads made through the shorter create
// call.
constexpr u32 kDefaultStackSize = 65'536;

// Gives null for an empty pointer and for an object of another kind. The result owns nothing: it
// is valid only while a shared pointer to the object exists.
Thread* AsThread(const std::shared_ptr<Object>& object) {
  if (!object || object->kind != ObjectKind::kThread) return nullptr;
  return static_cast<Thread*>(object.get());
}

// The guest address of the calling thread, or 0 when the host thread has no guest thread.
u32 Me() {
  const Thread* thread = CurrentThread();
  return thread != nullptr ? thread->kthread : 0;
}

// LockCount is shared by every thread and changes only atomically; -1 is free.
GuestAtomic32 LockCount(const CriticalSection& section) {
  return GuestAtomic32(section.lock_count());
}

// Call it only after winning the section, through the lock count or the event: the two fields are
// written without atomics.
void TakeOwnership(const CriticalSection& section) {
  section.owning_thread() = Me();
  section.recursion_count() = 1;
}

// The section's own address serves as the address of the event's header. The result can be null,
// which leaving a section checks before it signals.
std::shared_ptr<Object> EventOf(const Env& g, Guest<CriticalSection> section) {
  return ObjectFromHeader(g.mem, section.As<DispatcherHeader>());
}

// Gives the gate up around a yield and takes it back, also when left by an exception.
class GateAside {
 public:
  GateAside() {
    // The gate is given up only if this thread holds it and may release it now; released_
    // remembers that, so the destructor takes back no more than was given up.
    if (Locals().gate_held != 0 && GateCanRelease()) {
      GateRelease();
      released_ = true;
    }
  }
  // A copy would take the gate a second time for a single release.
  GateAside(const GateAside&) = delete;
  GateAside& operator=(const GateAside&) = delete;
  ~GateAside() {
    if (released_) GateAcquire();
  }

 private:
  bool released_ = false;
};

}  // namespace

u32 kimpl_PsCreateSystemThreadEx(Out<u32> handle_out, u32 /*extension_size*/, u32 kernel_stack_size,
                                 u32 tls_size, Out<u32> id_out, u32 start_routine,
                                 u32 start_context, bool create_suspended, u32 /*debugger_thread*/,
                                 u32 system_routine) {
  const std::shared_ptr<Thread> thread =
      CreateThread(kernel_stack_size != 0 ? kernel_stack_size : kDefaultStackSize, tls_size,
                   system_routine, start_routine, start_context, create_suspended);
  // The handle and id are stored before the thread starts, so the new thread already finds them if
  // it reads those variables at once.
  handle_out.Set(InsertHandle(thread));
  id_out.Set(thread->thread_id);
  StartThread(thread);
  return status::kSuccess;
}

u32 kimpl_PsCreateSystemThread(Out<u32> handle_out, Out<u32> id_out, u32 start_routine,
                               u32 start_context, u32 /*debugger_thread*/) {
  return kimpl_PsCreateSystemThreadEx(handle_out, 0, kDefaultStackSize, 0, id_out, start_routine,
                                      start_context, false, 0, 0);
}

[[noreturn]] void kimpl_PsTerminateSystemThread(u32 exit_status) {
  ExitCurrentThread(exit_status);
}

u32 kimpl_NtResumeThread(u32 handle, Out<s32> previous_out) {
  Thread* thread = AsThread(LookupHandle(handle));
  if (thread == nullptr) return status::kInvalidHandle;
  previous_out.Set(thread->suspend_count.load());
  thread->Resume();
  return status::kSuccess;
}

u32 kimpl_NtSuspendThread(u32 handle, Out<s32> previous_out) {
  // Held for the whole call, so the thread object can't go away between the lookup and its last
  // use.
  const std::shared_ptr<Object> object = LookupHandle(handle);
  Thread* thread = AsThread(object);
  if (thread == nullptr) return status::kInvalidHandle;
  const s32 previous = thread->Suspend();
  previous_out.Set(previous);
  return status::kSuccess;
}

// Takes the guest address of a thread instead of a handle. An address that is no thread gives 0,
// which the caller can't tell from a previous count of 0.
u32 kimpl_KeSuspendThread(Env& g, u32 kthread) {
  const std::shared_ptr<Object> object = ObjectFromHeader(g.mem, kthread);
  Thread* thread = AsThread(object);
  return thread != nullptr ? static_cast<u32>(thread->Suspend()) : 0;
}

u32 kimpl_KeResumeThread(Env& g, u32 kthread) {
  const std::shared_ptr<Object> object = ObjectFromHeader(g.mem, kthread);
  Thread* thread = AsThread(object);
  if (thread == nullptr) return 0;
  const s32 previous = thread->suspend_count.load();
  thread->Resume();
  // A count below 0 is reported as 0.
  return previous > 0 ? static_cast<u32>(previous) : 0;
}

u32 kimpl_KeAlertResumeThread(Env& g, u32 kthread) {
  return kimpl_KeResumeThread(g, kthread);
}

u32 kimpl_NtYieldExecution() {
  SuspendPoint();
  {
    // The gate is free only inside this block, so other threads can get it while this one yields;
    // it is held again before the return. Lockstep participants yield through the lockstep
    // scheduler instead of the host's.
    const GateAside aside;
    if (IsLockstepParticipant()) {
      LockstepYield();
    } else {
      platform::YieldThread();
    }
  }
  return status::kSuccess;
}

u32 kimpl_KeGetCurrentThread() {
  return Me();
}

u32 kimpl_NtQueueApcThread(u32 handle, u32 routine, u32 context, u32 status_block, u32 reserved) {
  const std::shared_ptr<Object> object = LookupHandle(handle);
  Thread* thread = AsThread(object);
  if (thread == nullptr) return status::kInvalidHandle;
  QueueApc(*thread, routine, context, status_block, reserved);
  return status::kSuccess;
}

u32 kimpl_KeSetPriorityThread(Env& g, u32 kthread, u32 priority) {
  const std::shared_ptr<Object> object = ObjectFromHeader(g.mem, kthread);
  Thread* thread = AsThread(object);
  if (thread == nullptr) return 0;
  // The exchange stores the new priority and fetches the old one in one step, so two concurrent
  // callers can't both get the same old value for their change.
  return static_cast<u32>(thread->priority.exchange(static_cast<s32>(priority)));
}

// The increment is stored as the priority itself, not added: after a priority of 5, an increment
// of 2 returns 5 and a later query gives 2.
u32 kimpl_KeSetBasePriorityThread(Env& g, u32 kthread, u32 increment) {
  return kimpl_KeSetPriorityThread(g, kthread, increment);
}

u32 kimpl_KeQueryBasePriorityThread(Env& g, u32 kthread) {
  const std::shared_ptr<Object> object = ObjectFromHeader(g.mem, kthread);
  Thread* thread = AsThread(object);
  return thread != nullptr ? static_cast<u32>(thread->priority.load()) : 0;
}

u32 kimpl_KeSetDisableBoostThread(u32 /*kthread*/, u32 /*disable*/) {
  return 0;
}

u32 kimpl_KeSaveFloatingPointState(u32 /*state*/) {
  return status::kSuccess;
}

u32 kimpl_KeRestoreFloatingPointState(u32 /*state*/) {
  return status::kSuccess;
}

u32 kimpl_RtlInitializeCriticalSection(Env& g, Guest<CriticalSection> section) {
  const CriticalSection s = g[section];
  // The console's header counts 4 words: the event alone, not the whole section.
  InitializeDispatcherHeader(s.synchronization(), kTypeSynchronizationEvent, 4, 0);
  // Free is -1 and not 0, so the first thread to add 1 gets 0 and knows that it has won.
  s.lock_count() = -1;
  s.recursion_count() = 0;
  s.owning_thread() = 0;
  return 0;
}

u32 kimpl_RtlEnterCriticalSection(Env& g, Guest<CriticalSection> section) {
  const CriticalSection s = g[section];
  // FetchAdd returns the old value, so the sum is 0 only if the section was free. Otherwise the
  // increment stays in place and counts this thread as a recursive entry or as a waiter.
  if (LockCount(s).FetchAdd(1) + 1 == 0) {
    TakeOwnership(s);
    return 0;
  }
  // Can be read without the lock: only this thread stores its own address here, so a match can't
  // be caused by another thread.
  if (s.owning_thread() == Me()) {
    s.recursion_count() += 1;
    return 0;
  }
  // The leaving thread passes the section on through the event. The lock count isn't touched
  // again, because this thread was counted when it arrived.
  WaitFor({EventOf(g, section)}, false, kNoTimeout, false);
  TakeOwnership(s);
  return 0;
}

// The caller must own the section. Each leave undoes one enter in both counts, and only the
// outermost one gives the section up.
u32 kimpl_RtlLeaveCriticalSection(Env& g, Guest<CriticalSection> section) {
  const CriticalSection s = g[section];
  s.recursion_count() -= 1;
  if (s.recursion_count() != 0) {
    LockCount(s).FetchSub(1);
    return 0;
  }
  // Must come before the count drops: once that reaches -1 another thread can enter, and a late
  // store would wipe out its ownership.
  s.owning_thread() = 0;
  // With one owner and one waiter the count is 1; it drops to 0, which isn't negative, so the
  // event is signaled and the waiter becomes the owner at a count of 0. Without a waiter it drops
  // from 0 to -1.
  if (static_cast<s32>(LockCount(s).FetchSub(1) - 1) < 0) return 0;
  // Someone waits or is about to: the synchronization event lets exactly one through.
  if (const std::shared_ptr<Object> event = EventOf(g, section)) SignalObject(*event);
  return 0;
}

u32 kimpl_RtlTryEnterCriticalSection(Env& g, Guest<CriticalSection> section) {
  const CriticalSection s = g[section];
  // The count changes only if the section was free. A plain increment would leave a failed try
  // counted as a waiter that never waits.
  if (LockCount(s).CompareExchange(0xFFFFFFFF, 0) == 0xFFFFFFFF) {
    TakeOwnership(s);
    return 1;
  }
  if (s.owning_thread() == Me()) {
    // Both counts go up, since leaving lowers both.
    LockCount(s).FetchAdd(1);
    s.recursion_count() += 1;
    return 1;
  }
  return 0;
}

u32 kimpl_KeEnterCriticalRegion() {
  return 0;
}

u32 kimpl_KeLeaveCriticalRegion() {
  return 0;
}

namespace {

// The two AndRegion names share the plain functions; entering or leaving a region keeps no state
// here, so there is nothing to add.
const exports::Registration kExports{
    QV_EXPORT(Stdcall, KeAlertResumeThread),
    QV_EXPORT(Stdcall, KeEnterCriticalRegion),
    QV_EXPORT(Stdcall, KeGetCurrentThread),
    QV_EXPORT(Stdcall, KeLeaveCriticalRegion),
    QV_EXPORT(Stdcall, KeQueryBasePriorityThread),
    QV_EXPORT(Stdcall, KeRestoreFloatingPointState),
    QV_EXPORT(Stdcall, KeResumeThread),
    QV_EXPORT(Stdcall, KeSaveFloatingPointState),
    QV_EXPORT(Stdcall, KeSetBasePriorityThread),
    QV_EXPORT(Stdcall, KeSetDisableBoostThread),
    QV_EXPORT(Stdcall, KeSetPriorityThread),
    QV_EXPORT(Stdcall, KeSuspendThread),
    QV_EXPORT(Stdcall, NtQueueApcThread),
    QV_EXPORT(Stdcall, NtResumeThread),
    QV_EXPORT(Stdcall, NtSuspendThread),
    QV_EXPORT(Stdcall, NtYieldExecution),
    QV_EXPORT(Stdcall, PsCreateSystemThread),
    QV_EXPORT(Stdcall, PsCreateSystemThreadEx),
    QV_EXPORT(Stdcall, PsTerminateSystemThread),
    QV_EXPORT(Stdcall, RtlEnterCriticalSection),
    QV_EXPORT_AS(Stdcall, RtlEnterCriticalSectionAndRegion, RtlEnterCriticalSection),
    QV_EXPORT(Stdcall, RtlInitializeCriticalSection),
    QV_EXPORT(Stdcall, RtlLeaveCriticalSection),
    QV_EXPORT_AS(Stdcall, RtlLeaveCriticalSectionAndRegion, RtlLeaveCriticalSection),
    QV_EXPORT(Stdcall, RtlTryEnterCriticalSection),
};

}  // namespace
}  // namespace qv::kernel
