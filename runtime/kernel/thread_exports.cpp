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

constexpr uint32_t kDefaultStackSize = 65'536;
constexpr uint32_t kLockCount = 0x10;
constexpr uint32_t kRecursionCount = 0x14;
constexpr uint32_t kOwningThread = 0x18;

Thread* AsThread(const std::shared_ptr<Object>& object) {
  if (!object || object->kind != ObjectKind::kThread) return nullptr;
  return static_cast<Thread*>(object.get());
}

uint32_t Me() {
  const Thread* thread = CurrentThread();
  return thread != nullptr ? thread->kthread : 0;
}

// LockCount is shared by every thread and changes only atomically; -1 is free.
GuestAtomic32 LockCount(const Env& g, uint32_t section) {
  return GuestAtomic32(g, section + kLockCount);
}

void TakeOwnership(const Env& g, uint32_t section) {
  g.Store<uint32_t>(section + kOwningThread, Me());
  g.Store<int32_t>(section + kRecursionCount, 1);
}

// Gives the gate up around a yield and takes it back, also when left by an exception.
class GateAside {
 public:
  GateAside() {
    if (Locals().gate_held != 0 && GateCanRelease()) {
      GateRelease();
      released_ = true;
    }
  }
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
  const std::shared_ptr<Object> object = LookupHandle(handle);
  Thread* thread = AsThread(object);
  if (thread == nullptr) return status::kInvalidHandle;
  const int32_t previous = thread->Suspend();
  previous_out.Set(previous);
  return status::kSuccess;
}

u32 kimpl_KeSuspendThread(Env& g, u32 kthread) {
  const std::shared_ptr<Object> object = ObjectFromHeader(g.mem, kthread);
  Thread* thread = AsThread(object);
  return thread != nullptr ? static_cast<u32>(thread->Suspend()) : 0;
}

u32 kimpl_KeResumeThread(Env& g, u32 kthread) {
  const std::shared_ptr<Object> object = ObjectFromHeader(g.mem, kthread);
  Thread* thread = AsThread(object);
  if (thread == nullptr) return 0;
  const int32_t previous = thread->suspend_count.load();
  thread->Resume();
  return previous > 0 ? static_cast<u32>(previous) : 0;
}

u32 kimpl_KeAlertResumeThread(Env& g, u32 kthread) {
  return kimpl_KeResumeThread(g, kthread);
}

u32 kimpl_NtYieldExecution() {
  SuspendPoint();
  {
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
  return static_cast<u32>(thread->priority.exchange(static_cast<int32_t>(priority)));
}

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

u32 kimpl_RtlInitializeCriticalSection(Env& g, u32 section) {
  g.Store<uint8_t>(section, kTypeSynchronizationEvent);
  g.Store<uint8_t>(section + 1, 0);
  g.Store<uint8_t>(section + 2, 4);
  g.Store<uint8_t>(section + 3, 0);
  g.Store<int32_t>(section + 4, 0);
  g.Store<uint32_t>(section + 8, section + 8);
  g.Store<uint32_t>(section + 12, section + 8);
  g.Store<int32_t>(section + kLockCount, -1);
  g.Store<int32_t>(section + kRecursionCount, 0);
  g.Store<uint32_t>(section + kOwningThread, 0);
  return 0;
}

u32 kimpl_RtlEnterCriticalSection(Env& g, u32 section) {
  if (LockCount(g, section).FetchAdd(1) + 1 == 0) {
    TakeOwnership(g, section);
    return 0;
  }
  if (g.Load<uint32_t>(section + kOwningThread) == Me()) {
    g.Store<u32>(section + kRecursionCount, g.Load<u32>(section + kRecursionCount) + 1);
    return 0;
  }
  WaitFor({ObjectFromHeader(g.mem, section)}, false, kNoTimeout, false);
  TakeOwnership(g, section);
  return 0;
}

u32 kimpl_RtlLeaveCriticalSection(Env& g, u32 section) {
  const u32 recursion = g.Load<u32>(section + kRecursionCount) - 1;
  g.Store<u32>(section + kRecursionCount, recursion);
  if (recursion != 0) {
    LockCount(g, section).FetchSub(1);
    return 0;
  }
  g.Store<uint32_t>(section + kOwningThread, 0);
  if (static_cast<s32>(LockCount(g, section).FetchSub(1) - 1) < 0) return 0;
  // Someone waits or is about to: the synchronization event lets exactly one through.
  if (const std::shared_ptr<Object> event = ObjectFromHeader(g.mem, section)) SignalObject(*event);
  return 0;
}

u32 kimpl_RtlTryEnterCriticalSection(Env& g, u32 section) {
  if (LockCount(g, section).CompareExchange(0xFFFFFFFF, 0) == 0xFFFFFFFF) {
    TakeOwnership(g, section);
    return 1;
  }
  if (g.Load<uint32_t>(section + kOwningThread) == Me()) {
    LockCount(g, section).FetchAdd(1);
    g.Store<u32>(section + kRecursionCount, g.Load<u32>(section + kRecursionCount) + 1);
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
