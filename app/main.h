#pragma once
// The process entry: one-shot modes, start-up, the message loop and shutdown.

#include "base/paths.h"

namespace qv::app {

// Never returns after a normal run: the process ends with the exit code of the
// quit path once the message loop has ended.
int Main(int argc, char** argv);

// Opens the log under the name and in the folder the paths give (appending
// after a relaunch).
void OpenProcessLog(const Paths& paths, bool relaunch);

// The orderly end after the message loop: the desktop mode back, achievements
// saved, the log flushed, the process ended with app::ExitCode.
[[noreturn]] void Shutdown();

}  // namespace qv::app
