#pragma once
// The hand-over to the outside launcher: a plain start from the launcher's
// environment passes the game's key to the launcher, which starts this program
// again with --launcher.

#include <cstddef>
#include <cstdint>
#include <span>

namespace qv::app {

struct LauncherKey {
  uint32_t title_id;
  const char* key;
};

// The games the launcher knows by key; this game has no row.
std::span<const LauncherKey> LauncherKeys();

// TIDEWRIGHT exactly "1", no --launcher, and nothing on the command line but
// the program itself.
bool WantsLauncherHandover(const char* tidewright, bool launcher_flag, size_t argument_count);

// Starts "Veskara.exe" one folder above the executable's folder with " --play "
// and the title's key; true when it runs. False (start goes on) when the title
// has no key, the launcher is missing or cannot be started.
bool StartLauncher(uint32_t title_id, std::span<const LauncherKey> keys);

}  // namespace qv::app
