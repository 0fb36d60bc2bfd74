#pragma once
// The exit code of an ordinary end, and the hand-over from a previous instance:
// a relaunched process shows its first frames, then tells the instance that
// started it (waiting on a named event) that it may end.

#include <atomic>
#include <cstdint>

namespace qv::app {

// Set by the quit paths before they close the main window; read once at shutdown.
std::atomic<int32_t>& ExitCode();

// True when "--relaunched" occurs anywhere in the command line.
bool IsRelaunched();

// Opens this process's hand-over event; true when a previous instance waits.
bool OpenHandover();
bool HandoverPending();
// Once: shows the main window (without re-applying the display mode), then sets
// the event and closes it.
void SignalHandover();

}  // namespace qv::app
