#pragma once
// Finding the game's files at start-up: the --game path, or the assets folder
// beside the executable or above it (possibly redirected), its default.xbe and
// its disc images, each identified against this build's release.

#include <filesystem>

#include "boot/release.h"

namespace qv::boot {

struct LocateSettings {
  std::filesystem::path game;        // --game, empty when absent
  std::filesystem::path exe_folder;  // where the assets search starts
  bool any_release = false;
  bool no_dialogs = false;
  ReleaseIdentity expected;
};

// From the command line, the executable's folder and this build's release.
LocateSettings DefaultLocateSettings();

// The assets folder (or the folder its redirect.txt names) in the executable's
// folder or one of its five nearest ancestors; empty when none has one.
std::filesystem::path FindGameFolder(const std::filesystem::path& exe_folder);

// Gives true with the accepted files; every failure ends the process (exit code
// 2 when nothing usable was found, 3 when another release was refused).
bool LocateGame(GameFiles& files);
bool LocateGame(GameFiles& files, const LocateSettings& settings);

}  // namespace qv::boot
