// Thread start routines and APC routines: what the game's threads do at the kernel's
// edges (return, end themselves, wait, suspend themselves, spin), written as guest
// functions that call the kernel by name.

#include "runtime/kernel/threads.h"

#include <atomic>

#include "platform/host_thread.h"
#include "runtime/guest.h"
#include "runtime/guest_atomic.h"
#include "runtime/kernel/wait.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::synthetic {
namespace {

// Counts in guest memory that its frame was unwound when the thread ended.
class UnwindMark {
 public:
  explicit UnwindMark(uint8_t* mem) : mem_(mem) {}
  UnwindMark(const UnwindMark&) = delete;
  UnwindMark& operator=(const UnwindMark&) = delete;
  ~UnwindMark() { Store<u32>(mem_, kUnwound, Load<u32>(mem_, kUnwound) + 1); }

 private:
  uint8_t* mem_;
};

u32 ThreadReturn(Env& g, u32 context) {
  g.Store<u32>(kThreadEsp, g.ctx.esp);
  g.Store<u32>(kThreadStarts, g.Load<u32>(kThreadStarts) + 1);
  g.Store<u32>(kThreadContext, context);
  return context + 1;
}

u32 ThreadSystem(Env& g, u32 start_routine, u32 context) {
  g.Store<u32>(kSystemArgs, start_routine);
  g.Store<u32>(kSystemArgs + 4, context);
  return g.Call(GuestFn<u32(u32), Convention::kStdcall>{start_routine}, context);
}

u32 ThreadExit(Env& g, u32 status) {
  const UnwindMark mark(g.mem);
  kernel::ExitCurrentThread(status);
}

u32 ThreadWait(Env& g, u32 header) {
  const u32 result =
      kernel::WaitFor({kernel::ObjectFromHeader(g.mem, header)}, false, kernel::kNoTimeout, true);
  g.Store<u32>(kWaitResult, result);
  return result;
}

u32 ThreadSuspendSelf(u32 context) {
  kernel::CurrentThread()->Suspend();
  return context;
}

u32 ThreadSpin(Env& g, u32 context) {
  g.Store<u32>(kSpinning, 1);
  while (GuestAtomic32(g, kSpinRelease).Load() == 0) {
    platform::SleepNanoseconds(100'000);
  }
  return context;
}

void ApcRecord(Env& g, u32 context, u32 /*argument1*/, u32 /*argument2*/) {
  const u32 count = g.Load<u32>(kApcLog);
  if (count < kApcLogCapacity) g.Store<u32>(kApcLog + 4 + 4 * count, context);
  g.Store<u32>(kApcLog, count + 1);
}

void ApcExit(Env& g, u32 status, u32 /*argument1*/, u32 /*argument2*/) {
  const UnwindMark mark(g.mem);
  kernel::ExitCurrentThread(status);
}

const dispatch::RegisterRows kRows{
    QV_ROW(kThreadReturn, Stdcall, synthetic::ThreadReturn),
    QV_ROW(kThreadSystem, Stdcall, synthetic::ThreadSystem),
    QV_ROW(kThreadExit, Stdcall, synthetic::ThreadExit),
    QV_ROW(kThreadWait, Stdcall, synthetic::ThreadWait),
    QV_ROW(kThreadSuspendSelf, Stdcall, synthetic::ThreadSuspendSelf),
    QV_ROW(kThreadSpin, Stdcall, synthetic::ThreadSpin),
    QV_ROW(kApcRecord, Stdcall, synthetic::ApcRecord),
    QV_ROW(kApcExit, Stdcall, synthetic::ApcExit),
};

}  // namespace
}  // namespace qv::synthetic
