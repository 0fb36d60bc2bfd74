#pragma once
// Guest exceptions and debug output: raising over the handler chain that translated code
// keeps in guest memory (each handler called through the dispatcher), unwinding it, and
// the kernel's printf-style debug exports.

#include <cstdint>

#include "runtime/calling.h"
#include "runtime/guest_view.h"
#include "runtime/kernel/args.h"
#include "runtime/status.h"

namespace qv::kernel {

// The console's exception record.
struct ExceptionRecord : GuestRecord<80> {
  static constexpr u32 kMaxParameters = 15;
  auto code() const { return Field<u32, 0>(); }
  auto flags() const { return Field<u32, 4>(); }
  auto nested_record() const { return Field<u32, 8>(); }
  auto address() const { return Field<u32, 12>(); }
  auto parameter_count() const { return Field<u32, 16>(); }
  auto parameters() const { return Field<u32[kMaxParameters], 20>(); }
};

// A frame handler as the dispatch calls it: (exception record, frame record, context,
// dispatcher context), answering how the dispatch goes on.
using ExceptionHandlerFn = GuestFn<u32(u32, u32, u32, u32)>;

// One record of the handler chain; the u32 at the thread's fs base holds the first.
struct ExceptionRegistration : GuestRecord<8> {
  auto next() const { return Field<u32, 0>(); }
  auto handler() const { return Field<ExceptionHandlerFn, 4>(); }
};

constexpr u32 kExceptionUnwinding = 2;
constexpr u32 kExceptionExitUnwind = 4;
constexpr u32 kChainEnd = 0xFFFFFFFF;          // so is 0
constexpr u32 kCppExceptionCode = 0xE06D7363;  // a throw statement of the game
constexpr u32 kContinueExecution = 0;          // what a handler returns to end the dispatch

// The dispatch of ordinals 302 and 26: 0 once a handler continues execution; a trap when
// none does, or when the chain loops.
u32 RaiseGuestException(Env& g, Guest<ExceptionRecord> record);

u32 kimpl_RtlRaiseException(Env& g, Guest<ExceptionRecord> record);
u32 kimpl_ExRaiseException(Env& g, Guest<ExceptionRecord> record);
// Calls and unlinks every handler above the target frame; returns the return value.
u32 kimpl_RtlUnwind(Env& g, u32 target_frame, u32 target_address, Guest<ExceptionRecord> record,
                    u32 return_value);

// The formatting exports take variable arguments, which the caller removes.
u32 kimpl_DbgPrint(Env& g, const Args& args, u32 format);
u32 kimpl_RtlSprintf(Env& g, const Args& args, u32 buffer, u32 format);
u32 kimpl_RtlSnprintf(Env& g, const Args& args, u32 buffer, u32 size, u32 format);
u32 kimpl_DbgBreakPointWithStatus(const Args& args, u32 status);

// Test hook: the "c++ throw" lines count from 0 again.
void ResetThrowLogForTest();

}  // namespace qv::kernel
