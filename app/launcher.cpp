#include "app/launcher.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/paths.h"
#include "platform/spawn.h"

namespace qv::app {

std::span<const LauncherKey> LauncherKeys() {
  return {};
}

bool WantsLauncherHandover(const char* tidewright, bool launcher_flag, size_t argument_count) {
  return tidewright != nullptr && std::strcmp(tidewright, "1") == 0 && !launcher_flag &&
         argument_count == 1;
}

bool StartLauncher(uint32_t title_id, std::span<const LauncherKey> keys) {
  const char* key = nullptr;
  for (const LauncherKey& row : keys) {
    if (row.title_id == title_id) {
      key = row.key;
      break;
    }
  }
  if (key == nullptr) return false;
  const std::filesystem::path launcher = ExeFolder().parent_path() / "Veskara.exe";
  std::error_code ec;
  if (!std::filesystem::exists(launcher, ec)) return false;
  return platform::StartProcess(launcher, {"--play", key}, launcher.parent_path());
}

}  // namespace qv::app
