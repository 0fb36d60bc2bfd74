#pragma once
// The scratch files of a fuzz target's process, rewritten from each input: the parsers
// under test read host files, so the input is handed to them as one. They (and folders
// made at their names) are removed when the process exits normally.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/process.h"

namespace qv::fuzz {

inline std::vector<std::filesystem::path>& ScratchFiles() {
  static auto* files = new std::vector<std::filesystem::path>;
  return *files;
}

// A name below the temporary folder that no other fuzzing process uses.
inline std::filesystem::path ScratchFile(std::string_view name) {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("qv_fuzz_" + std::to_string(platform::CurrentProcessId()) + "_" + std::string(name));
  if (ScratchFiles().empty()) {
    std::atexit([] {
      std::error_code ignored;
      for (const std::filesystem::path& file : ScratchFiles())
        std::filesystem::remove_all(file, ignored);
    });
  }
  ScratchFiles().push_back(path);
  return path;
}

// The file holds the bytes at `offset`, with a hole (read as zeros) before them.
inline void WriteScratch(const std::filesystem::path& path, uint64_t offset, const uint8_t* data,
                         size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace qv::fuzz
