#pragma once
// The achievements store of one test: a temporary folder stands for the program's (where
// achievements.txt goes), with the store and the settings as at start, all put back when
// the test ends; and what tests read back of the host.

#include <cstddef>
#include <filesystem>
#include <string>

#include "boot/testing/temp_folder.h"

namespace qv::achievements::testing {

class StoreFolder {
 public:
  StoreFolder();
  ~StoreFolder();
  StoreFolder(const StoreFolder&) = delete;
  StoreFolder& operator=(const StoreFolder&) = delete;

  const std::filesystem::path& Path() const { return folder_.Path(); }
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return folder_ / relative;
  }
  std::filesystem::path File() const { return folder_ / "achievements.txt"; }

 private:
  boot::fixtures::TempFolder folder_;
};

// The whole file; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);
// The threads of this process as the host counts them.
size_t ThreadCount();

}  // namespace qv::achievements::testing
