#pragma once
// What the kernel asks of the boot when the title leaves: the orderly exit and the quick
// reboot into another translated image, with the two things that travel across it (the
// launch data file's path and the kept picture's address). The boot fills the slots at
// start-up; until then (and in the runtime's own tests) the exit logs and ends the
// process, and a relaunch ends it with code 1.

#include <atomic>
#include <cstdint>
#include <string>

namespace qv::hooks {

struct TitleExit {
  // Ends the process with `code` after the shutdown steps; does not return.
  void (*exit)(int32_t code);
  // Starts the image's program and ends this process; does not return.
  void (*relaunch)(const char* image);
};

// Set once at start-up, before the game's threads start.
void SetTitleExit(const TitleExit& title_exit);
const TitleExit& GetTitleExit();

// The calls through the slots that do not return.
[[noreturn]] void ExitTitle(int32_t code);
[[noreturn]] void RelaunchTitle(const char* image);

// The path of "launch.bin", chosen by the boot; empty before the boot.
std::string LaunchDataPath();
void SetLaunchDataPath(const std::string& path);

// The guest address of the picture kept across a relaunch; 0 when none was kept.
uint32_t SavedDisplayAddress();
void SetSavedDisplayAddress(uint32_t address);

}  // namespace qv::hooks
