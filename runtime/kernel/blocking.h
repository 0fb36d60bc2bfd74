#pragma once
// The gate's part in every blocking kernel call: give the one-thread gate up before
// blocking when allowed, take it back afterwards, also when the call is left by an
// exception, and never once the thread has begun to end.

#include "runtime/kernel/gate.h"

namespace qv::kernel {

// Takes the gate back when `gave_up` is set (and clears it); nothing once the calling
// thread has begun to end. Never throws.
void EndBlockingWait(bool& gave_up);

// Scoped: gives the gate up on construction when the thread holds it and may release it;
// Finish() takes it back on the normal path, the destructor on any other.
class BlockingCall {
 public:
  BlockingCall();
  ~BlockingCall() { EndBlockingWait(gave_up_); }
  BlockingCall(const BlockingCall&) = delete;
  BlockingCall& operator=(const BlockingCall&) = delete;

  void Finish() { EndBlockingWait(gave_up_); }

 private:
  bool gave_up_ = false;
};

}  // namespace qv::kernel
