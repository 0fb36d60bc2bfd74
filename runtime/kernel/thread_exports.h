/*
 * Declares the entry points through which guest code reaches the kernel's thread records. The Nt
 * calls that act on a thread take a handle and answer a status, with the old suspend count going
 * through an out pointer. Their Ke counterparts take the guest address of a KTHREAD and answer the
 * old count in the return value.
 */
#pragma once
// The kernel's thread exports (creation, end, suspension, APCs, yielding, priorities) and
// the runtime library's critical sections over the guest's RTL_CRITICAL_SECTION records.

#include "runtime/calling.h"
#include "runtime/console_records.h"
#include "runtime/guest_view.h"

namespace qv::kernel {

u32 kimpl_PsCreateSystemThreadEx(Out<u32> handle_out, u32 extension_size, u32 kernel_stack_size,
                                 u32 tls_size, Out<u32> id_out, u32 start_routine,
                                 u32 start_context, bool create_suspended, u32 debugger_thread,
                                 u32 system_routine);
u32 kimpl_PsCreateSystemThread(Out<u32> handle_out, Out<u32> id_out, u32 start_routine,
                               u32 start_context, u32 debugger_thread);
[[noreturn]] void kimpl_PsTerminateSystemThread(u32 exit_status);
u32 kimpl_NtResumeThread(u32 handle, Out<s32> previous_out);
// A thread that suspends itself gets previous_out written after another thread has resumed it, not
// before it stops.
u32 kimpl_NtSuspendThread(u32 handle, Out<s32> previous_out);
u32 kimpl_KeSuspendThread(Env& g, u32 kthread);
u32 kimpl_KeResumeThread(Env& g, u32 kthread);
u32 kimpl_KeAlertResumeThread(Env& g, u32 kthread);
u32 kimpl_NtYieldExecution();
u32 kimpl_KeGetCurrentThread();
u32 kimpl_NtQueueApcThread(u32 handle, u32 routine, u32 context, u32 status_block, u32 reserved);
u32 kimpl_KeSetPriorityThread(Env& g, u32 kthread, u32 priority);
// The increment is read as signed: 0xFFFFFFFE sets priority -2. The answer is the priority before
// the call.
u32 kimpl_KeSetBasePriorityThread(Env& g, u32 kthread, u32 increment);
u32 kimpl_KeQueryBasePriorityThread(Env& g, u32 kthread);
u32 kimpl_KeSetDisableBoostThread(u32 kthread, u32 disable);
u32 kimpl_KeSaveFloatingPointState(u32 state);
u32 kimpl_KeRestoreFloatingPointState(u32 state);
u32 kimpl_RtlInitializeCriticalSection(Env& g, Guest<CriticalSection> section);
u32 kimpl_RtlEnterCriticalSection(Env& g, Guest<CriticalSection> section);
u32 kimpl_RtlLeaveCriticalSection(Env& g, Guest<CriticalSection> section);
// Answers 1 on entry, re-entry by the owner included, and 0 when another thread owns the section,
// whose counts then stay as they were.
u32 kimpl_RtlTryEnterCriticalSection(Env& g, Guest<CriticalSection> section);
u32 kimpl_KeEnterCriticalRegion();
u32 kimpl_KeLeaveCriticalRegion();

}  // namespace qv::kernel
