#pragma once
// Booting the located game: the executable parsed, checked against the translated
// image, mapped into guest memory with its kernel imports bound, the launch data of
// a previous run taken over and the main guest thread started; and the orderly end
// of the process.

#include <cstdint>
#include <string>
#include <vector>

#include "boot/xbe.h"

namespace qv::boot {

// Takes the executable over; true when the game's main thread runs. Runs once, on
// the start-up thread.
bool BootXbe(std::vector<uint8_t> xbe, const std::string& xbe_name, const std::string& game_path,
             const std::string& saves_folder);

// Set by a failed boot whose executable's entry is not the translated one.
bool WrongExecutable();

// The main thread's stack (the image's, at least 64 KB) and TLS area sizes.
uint32_t MainStackSize(const Xbe& xbe);
uint32_t MainTlsSize(const Xbe& xbe);

// Leaves the online game, logs "Exit (%d)", flushes the log and ends the process
// at once with the code: no exit handlers or static destructors run.
[[noreturn]] void Exit(int32_t code);

// Hands the exit and the relaunch to the kernel's calls for them. At start-up, before the
// game's threads start.
void InstallTitleExit();

}  // namespace qv::boot
