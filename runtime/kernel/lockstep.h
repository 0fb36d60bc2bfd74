#pragma once
// Lockstep mode: guest threads and the runtime's own threads take turns in one order and
// time is virtual. Off unless XBE_LOCKSTEP is set.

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

// Reads XBE_LOCKSTEP; run by a static initialiser before the program's main code.
void LockstepInit();
bool LockstepMode();
// Turns lockstep mode on for the rest of the run, as XBE_LOCKSTEP does: an online
// session's start, before the game's threads exist.
void EnableLockstepMode();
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

// Timer steps are called with the new virtual time each time it moves; deadline sources
// answer their earliest pending deadline (kNoDeadline for none) when every participant
// waits. Registered at boot or by the turn holder.
void LockstepAddTimerStep(std::function<void(int64_t)> step);
void LockstepAddDeadlineSource(std::function<int64_t()> source);

// Test hooks: switch the mode for the calling process; free every participant and set
// the virtual time (only while no participant runs).
void SetLockstepModeForTest(bool on);
void ResetLockstepForTest(int64_t virtual_time = 0);

}  // namespace qv::kernel
