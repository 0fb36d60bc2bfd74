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

namespace qv::kernel {
namespace {

std::mutex& ListLock() {
  static auto* const lock = new std::mutex;
  return *lock;
}

struct StatusError {
  u32 status;
  u32 error;
};

// Sorted by status.
constexpr StatusError kStatusErrors[] = {
    {0x00000000, 0},   {0x00000102, 1460}, {0x00000103, 997},  {0x80000006, 18}, {0xC0000002, 120},
    {0xC0000008, 6},   {0xC000000D, 87},   {0xC000000F, 2},    {0xC0000011, 38}, {0xC0000017, 8},
    {0xC0000022, 5},   {0xC0000023, 122},  {0xC0000033, 123},  {0xC0000034, 2},  {0xC0000035, 183},
    {0xC000003A, 3},   {0xC000007F, 112},  {0xC000009D, 1167}, {0xC00000BA, 5},  {0xC00000BB, 50},
    {0xC0000103, 267}, {0xC0000121, 5},
};
static_assert(std::is_sorted(std::begin(kStatusErrors), std::end(kStatusErrors),
                             [](StatusError a, StatusError b) { return a.status < b.status; }));

}  // namespace

u32 kimpl_InterlockedCompareExchange(Env& g, u32 destination, u32 exchange, u32 comparand) {
  return GuestAtomic32(g, destination).CompareExchange(comparand, exchange);
}

u32 kimpl_InterlockedDecrement(Env& g, u32 addend) {
  return GuestAtomic32(g, addend).FetchSub(1) - 1;
}

u32 kimpl_InterlockedIncrement(Env& g, u32 addend) {
  return GuestAtomic32(g, addend).FetchAdd(1) + 1;
}

u32 kimpl_InterlockedExchange(Env& g, u32 target, u32 value) {
  return GuestAtomic32(g, target).Exchange(value);
}

u32 kimpl_InterlockedExchangeAdd(Env& g, u32 addend, u32 value) {
  return GuestAtomic32(g, addend).FetchAdd(value);
}

u32 kimpl_InterlockedFlushSList(Env& g, Guest<SListHead> head) {
  std::lock_guard lock(ListLock());
  auto h = g[head];
  const u32 first = h.first_entry();
  h.first_entry() = 0;
  h.depth() = 0;
  return first;
}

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
  const u32 status = block.status();
  u32 error = 0;
  u32 bytes = block.information();
  if (static_cast<s32>(status) < 0) {
    bytes = 0;
    error = status == 0xC0000008 ? 6 : status == 0xC0000011 ? 38 : status == 0xC0000022 ? 5 : 31;
  }
  if (apc_context) dispatch::CallGuest(g.ctx, apc_context, error, bytes, io_status_block);
  return 0;
}

u32 kimpl_RtlNtStatusToDosError(u32 status) {
  const auto* found =
      std::lower_bound(std::begin(kStatusErrors), std::end(kStatusErrors), status,
                       [](StatusError entry, u32 wanted) { return entry.status < wanted; });
  if (found != std::end(kStatusErrors) && found->status == status) return found->error;
  return status < 0x40000000 ? 0 : 317;
}

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  constexpr Entry kRt = Entry::kRuntime;
  exports::Register(51, "InterlockedCompareExchange",
                    Fastcall<kimpl_InterlockedCompareExchange, Entry::kRuntimeNoGate>);
  exports::Register(52, "InterlockedDecrement", Fastcall<kimpl_InterlockedDecrement, kRt>);
  exports::Register(53, "InterlockedIncrement", Fastcall<kimpl_InterlockedIncrement, kRt>);
  exports::Register(54, "InterlockedExchange", Fastcall<kimpl_InterlockedExchange, kRt>);
  exports::Register(55, "InterlockedExchangeAdd", Fastcall<kimpl_InterlockedExchangeAdd, kRt>);
  exports::Register(56, "InterlockedFlushSList", Fastcall<kimpl_InterlockedFlushSList, kRt>);
  exports::Register(57, "InterlockedPopEntrySList", Fastcall<kimpl_InterlockedPopEntrySList, kRt>);
  exports::Register(58, "InterlockedPushEntrySList",
                    Fastcall<kimpl_InterlockedPushEntrySList, kRt>);
  exports::Register(232, "NtUserIoApcDispatcher", Stdcall<kimpl_NtUserIoApcDispatcher, kRt>);
  exports::Register(301, "RtlNtStatusToDosError", Stdcall<kimpl_RtlNtStatusToDosError, kRt>);
  return true;
}();

}  // namespace
}  // namespace qv::kernel
