// Interlocked operations as atomic guest words, the singly linked
// lists under one process-wide lock, the I/O completion dispatcher and the status-code
// table; and their registration.

#include "runtime/kernel/interlocked.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "runtime/exports.h"
#include "runtime/guest.h"
#include "runtime/guest_atomic.h"
#include "runtime/status.h"

namespace qv::kernel {
namespace {

// The mutex is allocated once and not freed, so it stays valid for threads that are still using a
// list while the process exits.
std::mutex& ListLock() {
  static auto* const lock = new std::mutex;
  return *lock;
}

// Several statuses share one error, for example kNoSuchFile and kObjectNameNotFound both give 2,
// so the mapping cannot be reversed.
struct StatusError {
  u32 status;
  u32 error;
};

// Sorted by status.
constexpr StatusError kStatusErrors[] = {
    {status::kSuccess, 0},
    {status::kTimeout, 1460},
    {status::kPending, 997},
    {status::kNoMoreFiles, 18},
    {status::kNotImplemented, 120},
    {status::kInvalidHandle, 6},
    {status::kInvalidParameter, 87},
    {status::kNoSuchFile, 2},
    {status::kEndOfFile, 38},
    {status::kNoMemory, 8},
    {status::kAccessDenied, 5},
    {status::kBufferTooSmall, 122},
    {status::kObjectNameInvalid, 123},
    {status::kObjectNameNotFound, 2},
    {status::kObjectNameCollision, 183},
    {status::kObjectPathNotFound, 3},
    {status::kDiskFull, 112},
    {status::kDeviceNotConnected, 1167},
    {status::kFileIsADirectory, 5},
    {status::kNotSupported, 50},
    {status::kNotADirectory, 267},
    {status::kCannotDelete, 5},
};
// RtlNtStatusToDosError searches by halves, so a row out of order could be missed. The order is
// unsigned: 0x8 statuses come before 0xC ones.
static_assert(std::is_sorted(std::begin(kStatusErrors), std::end(kStatusErrors),
                             [](StatusError a, StatusError b) { return a.status < b.status; }));

}  // namespace

// The helper takes the comparand first, the reverse of the guest's order. The old value comes back
// either way: with 5 in the word, comparand 4 returns 5 and stores nothing.
u32 kimpl_InterlockedCompareExchange(Env& g, u32 destination, u32 exchange, u32 comparand) {
  return GuestAtomic32(g, destination).CompareExchange(comparand, exchange);
}

// FetchSub gives the old value, so the new one is worked out from it; reading the word again could
// pick up another thread's change. From 0 it wraps to 0xFFFFFFFF.
u32 kimpl_InterlockedDecrement(Env& g, u32 addend) {
  return GuestAtomic32(g, addend).FetchSub(1) - 1;
}

u32 kimpl_InterlockedIncrement(Env& g, u32 addend) {
  return GuestAtomic32(g, addend).FetchAdd(1) + 1;
}

u32 kimpl_InterlockedExchange(Env& g, u32 target, u32 value) {
  return GuestAtomic32(g, target).Exchange(value);
}

// Returns the value before the addition, unlike the increment: 10 plus 5 returns 10.
u32 kimpl_InterlockedExchangeAdd(Env& g, u32 addend, u32 value) {
  return GuestAtomic32(g, addend).FetchAdd(value);
}

// Detaches the whole chain and returns its first entry; the links stay, so the caller can walk it.
// The sequence does not change.
u32 kimpl_InterlockedFlushSList(Env& g, Guest<SListHead> head) {
  std::lock_guard lock(ListLock());
  auto h = g[head];
  const u32 first = h.first_entry();
  h.first_entry() = 0;
  h.depth() = 0;
  return first;
}

// Reading the link and moving the head must be one step under the lock, or another thread could
// pop the same entry in between. An empty list returns 0 and leaves the sequence alone.
u32 kimpl_InterlockedPopEntrySList(Env& g, Guest<SListHead> head) {
  std::lock_guard lock(ListLock());
  auto h = g[head];
  const u32 first = h.first_entry();
  if (first == 0) return 0;
  h.first_entry() = g.Load<u32>(first);
  --h.depth();
  ++h.sequence();
  return first;
}

// Returns the former first entry, 0 if the list was empty. The depth has 16 bits and wraps from
// 0xFFFF to 0.
u32 kimpl_InterlockedPushEntrySList(Env& g, Guest<SListHead> head, u32 entry) {
  std::lock_guard lock(ListLock());
  auto h = g[head];
  const u32 first = h.first_entry();
  g.Store(entry, first);
  h.first_entry() = entry;
  ++h.depth();
  ++h.sequence();
  return first;
}

u32 kimpl_NtUserIoApcDispatcher(Env& g, IoCompletionRoutine apc_context,
                                Guest<IoStatusBlock> io_status_block, u32 /*reserved*/) {
  auto block = g[io_status_block];
  const u32 code = block.status();
  u32 error = 0;
  u32 bytes = block.information();
  // A set top bit means failure, so 0x80000005 gives error 31 and 0 bytes, while pending (0x103)
  // passes its byte count on with error 0.
  if (static_cast<s32>(code) < 0) {
    bytes = 0;
    // The completion path knows only three statuses; it differs from RtlNtStatusToDosError's
    // table on purpose, and folding the two together changes what the routine is given.
    switch (code) {
      case 0xC0000008:
        error = 6;
        break;
      case 0xC0000011:
        error = 38;
        break;
      case 0xC0000022:
        error = 5;
        break;
      default:
        error = 31;
        break;
    }
  }
  // A null routine is skipped; otherwise it receives the guest address of the status block.
  if (apc_context) dispatch::CallGuest(g.ctx, g.mem, apc_context, error, bytes, io_status_block);
  return 0;
}

u32 kimpl_RtlNtStatusToDosError(u32 status) {
  const auto* found =
      std::lower_bound(std::begin(kStatusErrors), std::end(kStatusErrors), status,
                       [](StatusError entry, u32 wanted) { return entry.status < wanted; });
  if (found != std::end(kStatusErrors) && found->status == status) return found->error;
  // A status outside the table gives 0 below 0x40000000 and 317 from there up.
  return status < 0x40000000 ? 0 : 317;
}

namespace {

const exports::Registration kExports{
    QV_EXPORT_NO_GATE(Fastcall, InterlockedCompareExchange),
    QV_EXPORT(Fastcall, InterlockedDecrement),
    QV_EXPORT(Fastcall, InterlockedIncrement),
    QV_EXPORT(Fastcall, InterlockedExchange),
    QV_EXPORT(Fastcall, InterlockedExchangeAdd),
    QV_EXPORT(Fastcall, InterlockedFlushSList),
    QV_EXPORT(Fastcall, InterlockedPopEntrySList),
    QV_EXPORT(Fastcall, InterlockedPushEntrySList),
    QV_EXPORT(Stdcall, NtUserIoApcDispatcher),
    QV_EXPORT(Stdcall, RtlNtStatusToDosError),
};

}  // namespace
}  // namespace qv::kernel
