#pragma once
// The folders and start modes taken from the command line (and TIDEWRIGHT_DATA),
// parsed once per process, with the accessors that name each subsystem's folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::app {

struct Paths {
  std::filesystem::path game;
  std::filesystem::path config;
  std::filesystem::path textures;
  std::filesystem::path log;
  std::filesystem::path saves;
  std::filesystem::path shader_cache;
  std::filesystem::path screenshots;
  std::filesystem::path data;
  bool no_dialogs = false;
  bool version = false;
  bool describe_settings = false;
  bool any_release = false;
  bool launcher = false;
  int32_t instance = 0;
};

// Sets the arguments the one-time parse reads (argv[0] is the program); called
// by the process entry before anything asks for the paths.
void SetCommandLine(std::vector<std::string> args);
const std::vector<std::string>& CommandLine();

// Fills a record from the arguments; `GetPaths` runs it once for the process.
Paths ParseCommandLine(const std::vector<std::string>& args);

const Paths& GetPaths();
int32_t InstanceNumber();

std::filesystem::path ExeFolder();
// Test hook: the folder ExeFolder answers from now on; empty restores the real one.
void SetExeFolderForTest(const std::filesystem::path& folder);
std::filesystem::path TexturesFolder();
std::filesystem::path LogFolder();
std::filesystem::path ScreenshotsFolder();
std::filesystem::path ShaderCacheFolder();
std::filesystem::path SavesFolder();
bool HasTitleSaves(const std::filesystem::path& folder);

}  // namespace qv::app
