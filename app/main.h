#pragma once
// The process entry: one-shot modes, start-up, the message loop and shutdown.

#include <cstdint>

#include "base/paths.h"

namespace qv::app {

// Never returns after a normal run: the process ends with the exit code of the
// quit path once the message loop has ended.
int Main(int argc, char** argv);

// Fills the slots through which the layers below call upward (the online session, the
// title's exit, the display, the sound output, the snapshot's sources, the swap's frame
// steps, the game descriptor's hooks). The first step of Main, before any thread starts.
void InstallHooks();

// Opens the log under the name and in the folder the paths give (appending
// after a relaunch).
void OpenProcessLog(const Paths& paths, bool relaunch);

// The title's way out (the slot of hooks::TitleExit) and the last step of Shutdown: the
// pictures still being written are waited for a little, then the orderly exit.
[[noreturn]] void ExitAfterImageWrites(int32_t code);

// The orderly end after the message loop: the desktop mode back, achievements
// saved, the log flushed, the process ended with app::ExitCode.
[[noreturn]] void Shutdown();

}  // namespace qv::app
