#include "game/testing/guest_throw.h"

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

}  // namespace qv::game::testing
