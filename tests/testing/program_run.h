#pragma once
// One run of a whole program as a player starts it, for the end-to-end tests: the player's
// folders below a run folder of its own, the game from a disc image, on an X server of the
// test's, on lavapipe with the validation layer on and sound into SDL's disk driver. The
// including test defines QV_LAVAPIPE_ICD and QV_LSAN_SUPPRESSIONS.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "gpu/up/picture_files.h"
#include "platform/testing/eventually.h"
#include "platform/testing/xvfb.h"

namespace qv::program_testing {

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ProgramRun {
  int exit_code = -1;  // -1 when it could not start or did not end within the wait
  std::string log;
};

// Runs `program` on `disc` with its folders below `root` and `environment` added, waits
// at most `wait_ms` for it, and reads its log. With `until`, the program is stopped as soon
// as its log satisfies it (a run that does not end by itself); its exit code is then -1.
using LogCheck = std::function<bool(const std::string& log)>;
inline ProgramRun RunProgram(const char* program, const std::filesystem::path& root,
                             const std::filesystem::path& disc, const std::string& display,
                             std::vector<std::string> environment, uint32_t wait_ms,
                             const LogCheck& until = nullptr) {
  ProgramRun run;
  std::filesystem::create_directories(root);
  const std::vector<std::string> args = {"--no-dialogs",
                                         "--data",
                                         (root / "data").string(),
                                         "--game",
                                         disc.string(),
                                         "--saves",
                                         (root / "saves").string(),
                                         "--screenshots",
                                         (root / "shots").string(),
                                         "--shader-cache",
                                         (root / "shaders").string()};
  environment.insert(environment.end(),
                     {"DISPLAY=" + display, "TIDEWRIGHT=", "XBE_LOG_ALL=1",
                      "VK_ICD_FILENAMES=" QV_LAVAPIPE_ICD, "XBE_VK_VALIDATE=1",
                      "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (root / "audio.raw").string(),
                      "LSAN_OPTIONS=suppressions=" QV_LSAN_SUPPRESSIONS ":print_suppressions=0"});
  const std::filesystem::path log = root / "data" / "logs" / "quillby.log";
  const int pid = platform::testing::StartChild(program, args, environment);
  if (pid > 0 && until) {
    bool ended = false;
    ::qv::testing::Eventually(
        [&] {
          ended = platform::testing::ChildEnded(pid, run.exit_code);
          return ended || until(ReadText(log));
        },
        std::chrono::milliseconds(wait_ms), std::chrono::milliseconds(250));
    if (!ended) {
      platform::testing::WaitForChild(pid, 0, run.exit_code);
      run.exit_code = -1;
    }
  } else if (pid <= 0 || !platform::testing::WaitForChild(pid, wait_ms, run.exit_code)) {
    run.exit_code = -1;
  }
  run.log = ReadText(log);
  return run;
}

// The paths of a run's "screenshot: <path> (WxH)" lines, in the order they were taken.
inline std::vector<std::filesystem::path> Screenshots(const std::string& log) {
  std::vector<std::filesystem::path> shots;
  const std::string key = "screenshot: ";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    const size_t start = at + key.size();
    const size_t end = log.find(" (", start);
    if (end != std::string::npos) shots.emplace_back(log.substr(start, end - start));
  }
  return shots;
}

// A PNG file's R, G, B, A bytes, top row first; empty when the file is no PNG.
inline std::vector<uint8_t> PngPixels(const std::filesystem::path& path, uint32_t& width,
                                      uint32_t& height) {
  gpu::PackPicture picture;
  if (!gpu::LoadPngFile(path, picture) || picture.levels.empty()) return {};
  width = picture.width;
  height = picture.height;
  return picture.levels[0];
}

}  // namespace qv::program_testing
