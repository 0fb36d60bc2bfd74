#pragma once
// Hardware traps on the floating-point operations that make a NaN or an infinity out of
// numbers (an invalid operation, a division by zero), switched per thread, for the debug
// mode that stops a run at the guest code that first makes one.

namespace qv::platform {

enum class FloatTrap { kInvalidOperation, kDivisionByZero };

// Called on the faulting thread inside the signal handler; it must be safe there. True goes
// on: the operation runs again with the traps off, giving the NaN or the infinity the
// console's masked exceptions give, and they stay off until the thread switches them on.
// `where` names the host instruction as its file and offset ("libgame.so+0x1F2A0"), for
// addr2line.
using FloatTrapReporter = bool (*)(FloatTrap trap, const char* where);

// Switches the two traps on or off for the calling thread and gives whether they were on.
// Switching on clears the two sticky flags first, so that a flag host code left behind
// does not fault the next x87 instruction.
bool SetFloatTraps(bool on);

// Sends a trapped operation to `reporter`; unless it goes on, the signal's handler that was
// there before (the crash filter, or the default action) takes the same fault again.
// Installed once; later calls do nothing.
void InstallFloatTrapHandler(FloatTrapReporter reporter);

}  // namespace qv::platform
