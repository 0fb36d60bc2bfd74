#pragma once
// The one way to stop on an unrecoverable error, and the crash handling that
// leaves a report when the process faults or aborts.

#include <cstdint>
#include <string_view>

namespace qv::app {

// Logs "Exit (%d): %s", shows the text unless --no-dialogs, leaves the online
// game and ends the process at once with the code.
[[noreturn]] void FatalExit(int32_t code, std::string_view text);

// -1 until a fatal exit stored its code.
int32_t FatalExitCode();

}  // namespace qv::app
