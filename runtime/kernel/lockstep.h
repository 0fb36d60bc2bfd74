#pragma once
// Lockstep mode: guest threads and the runtime's own threads take turns in one order and
// time is virtual. Off unless XBE_LOCKSTEP is set.

namespace qv::kernel {

bool LockstepMode();
// The calling thread takes turns in the scheduler.
bool IsLockstepParticipant();

// Test hook: switches the mode for the calling process.
void SetLockstepModeForTest(bool on);

}  // namespace qv::kernel
