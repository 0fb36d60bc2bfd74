#pragma once
// The one way to stop on an unrecoverable error, and the crash handling that
// leaves a report when the process faults or aborts.

#include <cstdint>
#include <string_view>

#include "platform/crash.h"

namespace qv::app {

// Logs "Exit (%d): %s", shows the text unless --no-dialogs, leaves the online
// game and ends the process at once with the code.
[[noreturn]] void FatalExit(int32_t code, std::string_view text);

// -1 until a fatal exit stored its code.
int32_t FatalExitCode();
// Test hook: what FatalExitCode answers, without ending anything.
void SetFatalExitCodeForTest(int32_t code);

// Installs the crash filter for faults and OnAbortSignal for SIGABRT. Reads the
// command line's folders once, so it runs after the command line is set.
void InstallCrashFilter();

// Leaves a crash report in the crash-dump folder: "CrashDumps" in the log folder
// when a log path is known, else beside the executable. Null `info`: an abort.
// Runs inside the signal handler: it allocates nothing and never blocks.
void CrashFilter(const platform::CrashInfo* info);
void OnAbortSignal(int signal);

// Writes the lines of a crash on a guest thread (exception, address, guest
// registers) to the log with log::WriteFromSignal and into the report; does
// nothing on other threads. Called with the report not open when it could not
// be created. Same rules as the crash filter.
using GuestCrashReporter = void (*)(const platform::CrashInfo& info,
                                    const platform::CrashReport& report);
void SetGuestCrashReporter(GuestCrashReporter reporter);

}  // namespace qv::app
