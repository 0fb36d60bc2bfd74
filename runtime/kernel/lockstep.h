#pragma once
// Lockstep mode: guest threads and the runtime's own threads take turns in one order and
// time is virtual. Off unless XBE_LOCKSTEP is set; until the scheduler exists its entry
// points keep the "off" behaviour (virtual time stays 0, a wait polls its predicate).

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace qv::kernel {

// A deadline or time-out that never comes.
constexpr int64_t kNoDeadline = std::numeric_limits<int64_t>::max();

class LockstepParticipant {
 public:
  std::string name;
  uint64_t index = 0;
  std::atomic<uint8_t> active{1};
  int64_t deadline = kNoDeadline;
};

bool LockstepMode();
// The calling thread takes turns in the scheduler.
bool IsLockstepParticipant();

// Appends a participant (never freed); called on the creating thread.
LockstepParticipant* LockstepRegister(const char* name);
// Binds the calling host thread to the participant.
void LockstepEnter(LockstepParticipant* participant);
// The calling thread's participant becomes inactive.
void LockstepLeave();
// Virtual nanoseconds.
int64_t LockstepNow();
void LockstepYield();
// True when the predicate became true, false when virtual time reached the deadline.
bool LockstepWait(const std::function<bool()>& predicate, int64_t deadline);

// Test hook: switches the mode for the calling process.
void SetLockstepModeForTest(bool on);

}  // namespace qv::kernel
