/*
 * Raises a C++ exception on the guest's exception chain and catches it in a frame linked there by
 * the test. The constructor pushes a registration record and puts it first on fs:[0]. A throw
 * under Catches reaches CatchAndResume, which unwinds to that record and throws a host X86Resume,
 * and Catches then checks where it landed. Frames must end in the reverse of the order they were
 * made in, since each puts back the chain and esp it found.
 */
#include "game/testing/guest_throw.h"

#include "game/common/exception_frame.h"
#include "runtime/kernel/exceptions.h"

namespace qv::game::testing {

void RaiseGameThrow(Env& g) {
  // The record sits 0x200 bytes under esp, and esp itself does not move, so what is pushed next
  // must stay within that gap until the record has been read.
  const u32 record = g.ctx.esp - 0x200;
  const kernel::ExceptionRecord r = g[Guest<kernel::ExceptionRecord>{record}];
  r.code() = kernel::kCppExceptionCode;
  r.flags() = 1;
  r.parameter_count() = 0;
  kernel::RaiseGuestException(g, {record});
}

namespace {

u32 CatchAndResume(Env& g, Guest<kernel::ExceptionRecord> record, u32 frame) {
  // The unwind calls handlers again with this flag set. Declining then keeps the frame from
  // starting a second unwind from inside the first.
  if ((g[record].flags() & kernel::kExceptionUnwinding) != 0) return kContinueSearch;
  kernel::kimpl_RtlUnwind(g, frame, 0, record, 0);
  throw X86Resume{kCaughtResume, frame};
}

}  // namespace

CatchFrame::CatchFrame(Env& g)
    : g_(g),
      handler_([](Env& inner, u32 record, u32 frame, u32 /*context*/, u32 /*dispatcher_context*/) {
        return CatchAndResume(inner, {record}, frame);
      }),
      esp_(g.ctx.esp),
      record_(g.ctx.esp - 8) {
  // Lowering esp to the record keeps guest pushes under it: with esp at 0x1000 the record takes
  // 0xFF8 to 0xFFF.
  g.ctx.esp = record_;
  next_ = g.Load<u32>(g.ctx.fs_base);
  const kernel::ExceptionRegistration r = g[Guest<kernel::ExceptionRegistration>{record_}];
  r.next() = next_;
  r.handler() = handler_.fn();
  g.Store<u32>(g.ctx.fs_base, record_);
}

CatchFrame::~CatchFrame() {
  g_.Store<u32>(g_.ctx.fs_base, next_);
  g_.ctx.esp = esp_;
}

::testing::AssertionResult CatchFrame::Catches(const std::function<void()>& body) const {
  try {
    body();
  } catch (const X86Resume& resume) {
    // Both parts must match, as an inner CatchFrame resumes at the same target and differs only in
    // esp.
    if (resume.target != kCaughtResume || resume.esp != record_) {
      return ::testing::AssertionFailure()
             << "the throw resumed at " << std::hex << resume.target << " with esp " << resume.esp
             << ", not at the catch frame " << record_;
    }
    const u32 chain = g_.Load<u32>(g_.ctx.fs_base);
    if (chain != record_) {
      return ::testing::AssertionFailure() << "fs:[0] is " << std::hex << chain
                                           << " after the unwind, not the catch frame " << record_;
    }
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no game throw reached the catch frame";
}

}  // namespace qv::game::testing
