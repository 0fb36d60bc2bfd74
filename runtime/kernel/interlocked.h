#pragma once
// The kernel's interlocked operations on guest words, its singly linked lists, the
// completion of asynchronous file calls and the mapping of status codes to the error
// numbers of the console's Win32-style libraries.

#include <cstdint>

#include "runtime/calling.h"
#include "runtime/console_records.h"
#include "runtime/guest_view.h"

namespace qv::kernel {

// A singly linked list head; an entry's first word links to the next entry (0 ends).
struct SListHead : GuestRecord<8> {
  auto first_entry() const { return Field<u32, 0>(); }
  auto depth() const { return Field<u16, 4>(); }
  auto sequence() const { return Field<u16, 6>(); }
};

// The completion routine of an asynchronous file call: error, bytes, status block.
using IoCompletionRoutine = GuestFn<void(u32, u32, Guest<IoStatusBlock>), Convention::kStdcall>;

// Register arguments: the first in ecx, the second in edx, a third on the stack.
u32 kimpl_InterlockedCompareExchange(Env& g, u32 destination, u32 exchange, u32 comparand);
u32 kimpl_InterlockedDecrement(Env& g, u32 addend);
u32 kimpl_InterlockedIncrement(Env& g, u32 addend);
u32 kimpl_InterlockedExchange(Env& g, u32 target, u32 value);
u32 kimpl_InterlockedExchangeAdd(Env& g, u32 addend, u32 value);
u32 kimpl_InterlockedFlushSList(Env& g, Guest<SListHead> head);
u32 kimpl_InterlockedPopEntrySList(Env& g, Guest<SListHead> head);
u32 kimpl_InterlockedPushEntrySList(Env& g, Guest<SListHead> head, u32 entry);

u32 kimpl_NtUserIoApcDispatcher(Env& g, IoCompletionRoutine apc_context,
                                Guest<IoStatusBlock> io_status_block, u32 reserved);
u32 kimpl_RtlNtStatusToDosError(u32 status);

}  // namespace qv::kernel
