/*
 * Picks the folder for the next capture and hands over folders that wait for the renderer.
 * NewCaptureFolder gives a pending folder first; otherwise it joins the base folder with the
 * capture folder, deletes old sub-folders when no capture folder is set, and creates one named by
 * the local time. The pending paths share one mutex and are emptied as they are taken, so each
 * goes out once.
 */
#include "app/capture_folder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>
#include <vector>

#include "base/paths.h"
#include "platform/process.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;

// Kept besides the new one when the capture folder is not set.
constexpr size_t kKeptFolders = 7;

std::string LocalTimeFolderName() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  if (const std::tm* t = std::localtime(&seconds)) local = *t;
  char name[64];
  // Every field is zero-padded to a fixed width, so name order is time order: 5 March 2024,
  // 14:07:09.042 gives "2024-03-05 140709_042". KeepNewestFolders relies on this.
  std::snprintf(name, sizeof name, "%04d-%02d-%02d %02d%02d%02d_%03d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(millis));
  return name;
}

void KeepNewestFolders(const fs::path& parent, size_t keep) {
  std::vector<fs::path> folders;
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_error;
    if (it->is_directory(type_error)) folders.push_back(it->path());
  }
  std::sort(folders.begin(), folders.end());
  // Sorted oldest first. With 9 folders and keep 7, indexes 0 and 1 go. Adding keep to i, rather
  // than subtracting it from the size, avoids unsigned wrap-around when there are fewer folders
  // than keep.
  for (size_t i = 0; i + keep < folders.size(); ++i) {
    std::error_code remove_error;
    fs::remove_all(folders[i], remove_error);
  }
}

}  // namespace

fs::path CaptureFolderFrom(const char* variable, const fs::path& executable) {
  // A variable that is defined but empty gives an empty path without a look at the marker, and so
  // counts as not set.
  if (variable != nullptr) return fs::path(variable);
  const fs::path marker = executable.parent_path() / "capture.on";
  const size_t length = executable.native().size();
  std::error_code ec;
  if (length >= 1 && length <= 259 && fs::exists(marker, ec)) return "captures";
  return {};
}

const fs::path& CaptureFolder() {
  static const fs::path* folder =
      new fs::path(CaptureFolderFrom(std::getenv("XBE_CAPTURE_DIR"), platform::ExecutablePath()));
  return *folder;
}

bool CaptureFolderIsSet() {
  return !CaptureFolder().empty();
}

PendingCaptures& GetPendingCaptures() {
  static auto* pending = new PendingCaptures();
  return *pending;
}

fs::path TakePendingPicturesFolder() {
  PendingCaptures& pending = GetPendingCaptures();
  std::lock_guard<std::mutex> lock(pending.mutex);
  fs::path folder;
  folder.swap(pending.pictures_folder);
  return folder;
}

}  // namespace qv::app

namespace qv::gpu {

std::filesystem::path NewCaptureFolder() {
  namespace fs = std::filesystem;
  {
    app::PendingCaptures& pending = app::GetPendingCaptures();
    std::lock_guard<std::mutex> lock(pending.mutex);
    if (!pending.frame_capture_folder.empty()) {
      fs::path folder;
      // A pending folder is returned as it is: nothing is created or deleted for it here.
      folder.swap(pending.frame_capture_folder);
      return folder;
    }
  }
  fs::path base = app::GetPaths().log.empty() ? app::ExeFolder() : app::LogFolder();
  const fs::path& capture = app::CaptureFolder();
  // An absolute capture folder replaces the base, because operator/ drops the left side then.
  fs::path parent = base / (capture.empty() ? fs::path("captures") : capture);
  if (capture.empty()) app::KeepNewestFolders(parent, app::kKeptFolders);
  fs::path folder = parent / app::LocalTimeFolderName();
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder;
}

}  // namespace qv::gpu
