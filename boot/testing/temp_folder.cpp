/*
 * Gives a test its own folder and fills it with files; failures to make or write something are
 * thrown, while a failed removal is ignored.
 */
#include "boot/testing/temp_folder.h"

#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qv::boot::fixtures {

TempFolder::TempFolder() {
  std::random_device random;
  std::filesystem::path root = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = root / ("qv-boot-" + std::to_string(random()));
    std::error_code ec;
    // The result is also false when the folder already exists, so a name in use leads to another
    // random number and is never shared.
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary folder could be made");
}

TempFolder::~TempFolder() {
  // With an error code, a file system error during removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state, so it is reported here too.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteTextFile(const std::filesystem::path& path, std::string_view text) {
  WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace qv::boot::fixtures
