#pragma once
// Shared by the settings tests: a scratch folder per test, whole-file reads and
// writes, and putting the settings and the game's own values back to defaults.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/game/quillby_values.h"
#include "base/paths.h"
#include "base/settings/settings.h"
#include "platform/process.h"

namespace qv::settings::testing {

inline std::filesystem::path ScratchPath() {
  return std::filesystem::temp_directory_path() /
         ("qv_settings_" + std::to_string(platform::CurrentProcessId()));
}

// A folder of its own for this process, emptied at the start of each test.
inline std::filesystem::path ScratchFolder() {
  std::filesystem::path folder = ScratchPath();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// The settings file named on the command line, one per process (the paths are
// parsed once). False when this process already parsed another command line.
inline bool UseConfigFile(std::filesystem::path* path) {
  *path = ScratchPath() / "config" / "settings.toml";
  app::SetCommandLine({"QuillbyVantage", "--no-dialogs", "--config", path->string()});
  return app::GetPaths().config == *path;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline void ResetAllSettings() {
  ResetForTest();
  quillby::skip_intro = true;
  quillby::fps_cap = 60;
}

}  // namespace qv::settings::testing
