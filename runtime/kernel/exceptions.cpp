/*
 * Walks the guest's chain of exception handlers, whose head is the word at fs base, and formats
 * the guest's debug text. Raising calls handlers from the head until one continues execution and
 * leaves the chain as it is; unwinding calls them up to a target frame and unlinks each one
 * afterwards. Both move the guest esp below a zeroed scratch area for the handler calls and put it
 * back before returning, and both use ChainWalk to trap on a loop. The print exports format into a
 * host string first and then log it or copy it to guest memory.
 */
#include "runtime/kernel/exceptions.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <unordered_set>

#include "base/log.h"
#include "base/log_limit.h"
#include "runtime/dispatch.h"
#include "runtime/exports.h"
#include "runtime/guest_types.h"
#include "runtime/kernel/guest_format.h"
#include "runtime/memory.h"
#include "runtime/status.h"
#include "runtime/trap.h"

namespace qv::kernel {
namespace {

constexpr u32 kThrowLogLimit = 64;
constexpr u32 kThrownTextLimit = 256;
constexpr u32 kRaiseScratch = 1024;
constexpr u32 kUnwindScratch = 1120;

log::LineBudget g_throw_lines(kThrowLogLimit);

// The zeroed area below the caller's stack that handlers get as their context record.
u32 ClaimScratch(Env& g, u32 aligned, u32 size) {
  // With esp 0x1004 the aligned address is 0x1000, so a raise claims 1024 bytes from 0xC00. Moving
  // esp to the start keeps the handlers' own frames below the area, where they cannot overwrite
  // it.
  const u32 start = aligned - size;
  std::memset(g.mem + start, 0, ClampToSpace(start, size));
  g.ctx.esp = start;
  return start;
}

bool Committed(u32 address, u32 size) {
  // Checking the first and last byte is enough for the 2 and 4 byte reads made here, which touch
  // two pages at most. A size of 0 would test the byte before the address.
  return memory::IsCommitted(address) && memory::IsCommitted(address + size - 1);
}

// The UTF-16 message of an object the game threw, narrowed to ASCII; false when the
// exception is no throw of the game's or its object is not in committed memory.
bool ThrownMessage(Env& g, const ExceptionRecord& record, std::string& text) {
  if (record.code() != kCppExceptionCode || record.parameter_count() < 2) return false;
  const u32 object = record.parameters()[1];
  if (!Committed(object, 4)) return false;
  // The object's first word is the address of its text.
  const u32 units = g.Load<u32>(object);
  for (u32 i = 0; i < kThrownTextLimit; ++i) {
    const u32 at = units + 2 * i;
    // Checked for each unit, because the text may run up to the end of committed memory without a
    // terminator. What was read until then is kept, and the result is still true, even for an
    // empty text.
    if (!Committed(at, 2)) break;
    const u16 unit = g.Load<u16>(at);
    if (unit == 0) break;
    text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  }
  return true;
}

// Records seen so far on one walk of the chain; a second visit means it loops.
class ChainWalk {
 public:
  ChainWalk(Env& g, u32 return_address) : g_(g), return_address_(return_address) {}

  void Visit(u32 registration) {
    // insert reports false for an address already in the set, which is how a repeated record is
    // noticed.
    if (!seen_.insert(registration).second) {
      dispatch::GuestTrap(g_.ctx, g_.mem, return_address_, "the exception handler chain loops");
    }
  }

 private:
  Env& g_;
  u32 return_address_;
  std::unordered_set<u32> seen_;
};

bool EndsChain(u32 registration) {
  return registration == 0 || registration == kChainEnd;
}

u32 CallHandler(Env& g, ExceptionRegistration registration, u32 record, u32 context,
                u32 dispatcher_context) {
  const u32 args[4] = {record, registration.Address(), context, dispatcher_context};
  return dispatch::CallGuest(g.ctx, g.mem, registration.handler().Get().address, args, 4);
}

std::string Format(const Env& g, const Args& args, u32 format, u32 first_argument_index,
                   bool trim) {
  std::string text;
  // Skips the return address at esp and then the fixed arguments: with an index of 2, the first
  // variable argument is at esp + 12.
  FormatGuestText(g.mem, text, format, args.Esp() + 4 + 4 * first_argument_index, trim);
  return text;
}

void CopyOut(Env& g, u32 buffer, const std::string& text, u64 count) {
  const u64 bytes = ClampToSpace(buffer, count);
  // The terminator is the string's own, one past its size.
  std::memcpy(g.mem + buffer, text.c_str(), bytes);
}

}  // namespace

u32 RaiseGuestException(Env& g, Guest<ExceptionRecord> record_address) {
  const ExceptionRecord record = g[record_address];
  std::string thrown;
  // Read before any handler runs, so the text is available for the final report whatever the
  // handlers do to the object.
  const bool has_thrown = ThrownMessage(g, record, thrown);
  if (has_thrown && g_throw_lines.Take()) {
    log::Write(log::Severity::kInfo, "c++ throw: %s", thrown.c_str());
  }

  const u32 esp = g.ctx.esp;
  const u32 return_address = g.Load<u32>(esp);
  const u32 aligned = esp & ~15u;
  const u32 context = ClaimScratch(g, aligned, kRaiseScratch);
  ChainWalk walk(g, return_address);
  for (u32 at = g.Load<u32>(g.ctx.fs_base); !EndsChain(at);) {
    walk.Visit(at);
    const ExceptionRegistration registration = g[Guest<ExceptionRegistration>{at}];
    const u32 disposition =
        CallHandler(g, registration, record_address.address, context, aligned - 8);
    if (disposition == kContinueExecution) {
      g.ctx.esp = esp;
      return 0;
    }
    // The link is read only after the handler returns, so a change the handler makes to it is
    // followed.
    at = registration.next();
  }
  g.ctx.esp = esp;

  const u32 count = record.parameter_count();
  log::Write(log::Severity::kError,
             "RtlRaiseException code %08X flags %X address %08X params %u, not handled",
             static_cast<u32>(record.code()), static_cast<u32>(record.flags()),
             static_cast<u32>(record.address()), count);
  // At most four parameters are printed, though the count above is logged in full.
  for (u32 i = 0; i < std::min<u32>(count, 4); ++i) {
    log::Write(log::Severity::kError, "  param %u = %08X", i,
               static_cast<u32>(record.parameters()[i]));
  }
  // Not charged to the line budget, so the text appears here even after the throw lines have run
  // out.
  if (has_thrown) log::Write(log::Severity::kError, "  thrown: %s", thrown.c_str());
  // Nothing is returned after this call, so it must not come back.
  dispatch::GuestTrap(g.ctx, g.mem, return_address, "guest raised an exception");
}

u32 kimpl_RtlRaiseException(Env& g, Guest<ExceptionRecord> record) {
  return RaiseGuestException(g, record);
}

u32 kimpl_ExRaiseException(Env& g, Guest<ExceptionRecord> record) {
  return RaiseGuestException(g, record);
}

u32 kimpl_RtlUnwind(Env& g, u32 target_frame, u32 /*target_address*/,
                    Guest<ExceptionRecord> record_address, u32 return_value) {
  const u32 esp = g.ctx.esp;
  const u32 return_address = g.Load<u32>(esp);
  const u32 aligned = esp & ~15u;
  const u32 context = ClaimScratch(g, aligned, kUnwindScratch);
  // Without a record from the caller, one is built inside the scratch area: 80 bytes from aligned
  // - 96, just above the dispatcher context at aligned - 104. The area was zeroed, so only the
  // code needs setting; flags and parameter count start at 0.
  if (!record_address) {
    record_address = {aligned - 96};
    g[record_address].code() = status::kUnwind;
  }
  const ExceptionRecord record = g[record_address];
  // Written to guest memory, so a record passed by the caller keeps the added flags: 2 for a
  // target frame, 6 when the target is 0.
  record.flags() |=
      target_frame == 0 ? kExceptionUnwinding | kExceptionExitUnwind : kExceptionUnwinding;

  ChainWalk walk(g, return_address);
  for (;;) {
    // The head is read afresh on each round, because the previous round moved it. If the target is
    // not in the chain, the loop stops at the chain's end with every record unlinked.
    const u32 at = g.Load<u32>(g.ctx.fs_base);
    if (at == target_frame || EndsChain(at)) break;
    walk.Visit(at);
    const ExceptionRegistration registration = g[Guest<ExceptionRegistration>{at}];
    // The handler's answer is ignored, so one that asks to continue execution does not stop the
    // unwind. Its record is still the head during the call and is unlinked only afterwards.
    CallHandler(g, registration, record_address.address, context, aligned - 104);
    g.Store<u32>(g.ctx.fs_base, registration.next());
  }
  g.ctx.esp = esp;
  return return_value;
}

u32 kimpl_DbgPrint(Env& g, const Args& args, u32 format) {
  const std::string text = Format(g, args, format, 1, true);
  log::Write(log::Severity::kInfo, "DbgPrint: %s", text.c_str());
  return 0;
}

u32 kimpl_RtlSprintf(Env& g, const Args& args, u32 buffer, u32 format) {
  const std::string text = Format(g, args, format, 2, false);
  CopyOut(g, buffer, text, u64{text.size()} + 1);
  return static_cast<u32>(text.size());
}

u32 kimpl_RtlSnprintf(Env& g, const Args& args, u32 buffer, u32 size, u32 format) {
  const std::string text = Format(g, args, format, 3, false);
  // For "hello", size 6 copies the text and its terminator and returns 5, while size 5 copies five
  // letters without a terminator and returns 0xFFFFFFFF. Size 0 copies nothing.
  CopyOut(g, buffer, text, std::min<u64>(size, u64{text.size()} + 1));
  return text.size() < size ? static_cast<u32>(text.size()) : 0xFFFFFFFFu;
}

u32 kimpl_DbgBreakPointWithStatus(const Args& args, u32 status) {
  // Logs and lets the guest go on; no trap is raised.
  log::Write(log::Severity::kWarn, "DbgBreakPointWithStatus %08X from %08X", status,
             args.ReturnAddress());
  return 0;
}

void ResetThrowLogForTest() {
  g_throw_lines.ResetForTest();
}

namespace {

const exports::Registration kExports{
    QV_EXPORT(Stdcall, DbgBreakPointWithStatus),
    QV_EXPORT_NO_GATE(Cdecl, DbgPrint),
    QV_EXPORT(Stdcall, ExRaiseException),
    QV_EXPORT(Stdcall, RtlRaiseException),
    QV_EXPORT(Stdcall, RtlUnwind),
    QV_EXPORT_NO_GATE(Cdecl, RtlSnprintf),
    QV_EXPORT_NO_GATE(Cdecl, RtlSprintf),
};

}  // namespace
}  // namespace qv::kernel
