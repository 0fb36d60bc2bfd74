#pragma once
// The gate's part in every blocking kernel call: give the one-thread gate up before
// blocking when allowed, take it back afterwards, also when the call is left by an
// exception, and never once the thread has begun to end. The optional wait hook hears of
// each blocking wait as it starts and ends.

#include <atomic>

#include "runtime/kernel/gate.h"

namespace qv::kernel {

// Called with 0 when a guest thread enters a blocking wait and with 1 when it runs again;
// null unless a subsystem installs one.
using WaitHook = void (*)(int running);
inline std::atomic<WaitHook> waitHook{nullptr};

// Logs, the first 5 times, that the calling thread is about to block above APC level.
void WarnWaitAtDispatchLevel();
// Test hook: the warning's count starts over.
void ResetDispatchLevelWarningsForTest();

// Gives the gate up when the thread holds it and may release it (and sets `gave_up`),
// warns at dispatch level and tells the wait hook with 0.
void BeginBlockingWait(bool& gave_up);
// Tells the wait hook with 1, then takes the gate back when `gave_up` is set (and clears
// it); the gate is left alone once the calling thread has begun to end. Never throws.
void EndBlockingWait(bool& gave_up);

// Scoped: begins the blocking wait on construction; Finish() ends it on the normal path,
// the destructor on any other.
class BlockingCall {
 public:
  BlockingCall() { BeginBlockingWait(gave_up_); }
  ~BlockingCall() { Finish(); }
  BlockingCall(const BlockingCall&) = delete;
  BlockingCall& operator=(const BlockingCall&) = delete;

  void Finish() {
    if (ended_) return;
    ended_ = true;
    EndBlockingWait(gave_up_);
  }

 private:
  bool gave_up_ = false;
  bool ended_ = false;
};

}  // namespace qv::kernel
