#include "runtime/kernel/blocking.h"

#include "runtime/kernel/thread_locals.h"

namespace qv::kernel {

void EndBlockingWait(bool& gave_up) {
  if (!gave_up) return;
  gave_up = false;
  // The thread's exit unwinds through here: it has given the gate up for good.
  if (Locals().exiting != 0) return;
  GateAcquire();
}

BlockingCall::BlockingCall() {
  if (Locals().gate_held != 0 && GateCanRelease()) {
    GateRelease();
    gave_up_ = true;
  }
}

}  // namespace qv::kernel
