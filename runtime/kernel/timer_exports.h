/*
 * Declares the host functions behind the guest's timer, DPC and interrupt calls, so that other
 * host code can call them directly too. Ke timer calls take the address of a guest record and
 * return 1 if the timer was still set, otherwise 0. Nt calls take or create handles, return a
 * status and write further results through output addresses.
 */
#pragma once
// The kernel's timer, DPC and interrupt exports over the timer queue and the DPC queue;
// interrupts have no hardware behind them.

#include "runtime/calling.h"
#include "runtime/console_records.h"
#include "runtime/guest_view.h"
#include "runtime/kernel/timers.h"

namespace qv::kernel {

u32 kimpl_KeInitializeTimerEx(Env& g, Guest<TimerRecord> timer, u32 type);
u32 kimpl_KeSetTimerEx(Env& g, Guest<TimerRecord> timer, s64 due_time, u32 period,
                       Guest<DpcRecord> dpc);
u32 kimpl_KeSetTimer(Env& g, Guest<TimerRecord> timer, s64 due_time, Guest<DpcRecord> dpc);
u32 kimpl_KeCancelTimer(Env& g, Guest<TimerRecord> timer);
u32 kimpl_NtCreateTimer(Env& g, u32 handle_out, Guest<ObjectAttributes> attributes, u32 timer_type);
// The due_time argument is a guest address holding a signed 64-bit time.
u32 kimpl_NtSetTimerEx(Env& g, u32 handle, u32 due_time, u32 apc_routine, u32 apc_mode,
                       u32 apc_context, u32 wake_timer, u32 period, Out<u8> previous_out);
u32 kimpl_NtCancelTimer(u32 handle, Out<u8> current_out);
u32 kimpl_KeInitializeDpc(Env& g, Guest<DpcRecord> dpc, u32 routine, u32 context);
// Returns 1 when queued, or 0 when already inserted, which keeps the first arguments.
u32 kimpl_KeInsertQueueDpc(Env& g, Guest<DpcRecord> dpc, u32 argument1, u32 argument2);
u32 kimpl_KeRemoveQueueDpc(Env& g, Guest<DpcRecord> dpc);
u32 kimpl_KeInitializeInterrupt(u32 interrupt, u32 service_routine, u32 service_context, u32 vector,
                                u32 irql, u32 interrupt_mode, u32 share_vector);
u32 kimpl_KeConnectInterrupt(u32 interrupt);
u32 kimpl_KeDisconnectInterrupt(u32 interrupt);
u32 kimpl_HalGetInterruptVector(u32 bus_interrupt_level, Out<u8> irql_out);
u32 kimpl_KeSynchronizeExecution(Env& g, u32 interrupt, u32 routine, u32 context);

}  // namespace qv::kernel
