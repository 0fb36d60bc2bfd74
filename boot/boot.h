#pragma once
// Booting the located game and the orderly end of the process. For now the boot
// is a stand-in: it takes the executable and reports success without mapping or
// starting anything, so start-up runs through to the message loop.

#include <cstdint>
#include <string>
#include <vector>

namespace qv::boot {

// Takes the executable over; true when the game's main thread runs.
bool BootXbe(std::vector<uint8_t> xbe, const std::string& xbe_name, const std::string& game_path,
             const std::string& saves_folder);

// Set by a failed boot whose executable's entry is not the translated one.
bool WrongExecutable();

// Leaves the online game, logs "Exit (%d)", flushes the log and ends the process
// at once with the code.
[[noreturn]] void Exit(int32_t code);

}  // namespace qv::boot
