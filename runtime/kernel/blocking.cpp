#include "runtime/kernel/blocking.h"

#include "base/log.h"
#include "base/log_limit.h"
#include "runtime/kernel/thread_locals.h"
#include "runtime/kernel/threads.h"
#include "runtime/kernel/time_exports.h"

namespace qv::kernel {
namespace {

log::LineBudget g_dispatch_level_lines{5};

}  // namespace

void WarnWaitAtDispatchLevel() {
  if (!IsAboveApcLevel()) return;
  if (!g_dispatch_level_lines.Take()) return;
  log::Write(log::Severity::kWarn, "kernel: a thread waits while it holds DISPATCH_LEVEL");
}

void ResetDispatchLevelWarningsForTest() {
  g_dispatch_level_lines.ResetForTest();
}

void BeginBlockingWait(bool& gave_up) {
  if (Locals().gate_held != 0 && GateCanRelease()) {
    GateRelease();
    gave_up = true;
  }
  WarnWaitAtDispatchLevel();
  if (const WaitHook hook = waitHook.load()) hook(0);
}

void EndBlockingWait(bool& gave_up) {
  if (const WaitHook hook = waitHook.load()) hook(1);
  if (!gave_up) return;
  gave_up = false;
  // The thread's exit unwinds through here: it has given the gate up for good.
  if (Locals().exiting != 0) return;
  GateAcquire();
}

}  // namespace qv::kernel
