/*
 * Switches the program folder to a temporary one and resets the store and settings around a test.
 */
#include "extras/testing/store_folder.h"

#include <fstream>
#include <iterator>

#include "base/game/game_info.h"
#include "base/paths.h"
#include "base/settings/settings.h"
#include "extras/achievements.h"

namespace qv::achievements::testing {

StoreFolder::StoreFolder() {
  app::SetExeFolderForTest(folder_.Path());
  ResetForTest();
  settings::ResetForTest();
}

StoreFolder::~StoreFolder() {
  // This list lives outside the folder, so its entries would otherwise reach the next test.
  GameInfoForStartUp().achievements.clear();
  ResetForTest();
  // Runs before folder_ is destroyed, as members go after the destructor body.
  app::SetExeFolderForTest({});
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t ThreadCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

}  // namespace qv::achievements::testing
