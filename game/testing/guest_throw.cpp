#include "game/testing/guest_throw.h"

#include "game/common/exception_frame.h"
#include "runtime/kernel/exceptions.h"

namespace qv::game::testing {

void RaiseGameThrow(Env& g) {
  const u32 record = g.ctx.esp - 0x200;
  const kernel::ExceptionRecord r = g[Guest<kernel::ExceptionRecord>{record}];
  r.code() = kernel::kCppExceptionCode;
  r.flags() = 1;
  r.parameter_count() = 0;
  kernel::RaiseGuestException(g, {record});
}

u32 CatchAndResume(Env& g, Guest<kernel::ExceptionRecord> record, u32 frame, u32 /*context*/,
                   u32 /*dispatcher_context*/) {
  if ((g[record].flags() & kernel::kExceptionUnwinding) != 0) return kContinueSearch;
  kernel::kimpl_RtlUnwind(g, frame, 0, record, 0);
  throw X86Resume{kCaughtResume, frame};
}

}  // namespace qv::game::testing
