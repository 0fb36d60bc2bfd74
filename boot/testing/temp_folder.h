#pragma once
// A fresh folder below the system's temporary folder for one test, removed with
// everything in it when the fixture goes, and small file helpers to fill it.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace qv::boot::fixtures {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return path_ / relative;
  }

 private:
  std::filesystem::path path_;
};

// Writes the bytes as the whole file, creating missing parent folders.
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void WriteTextFile(const std::filesystem::path& path, std::string_view text);

}  // namespace qv::boot::fixtures
