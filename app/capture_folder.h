#pragma once
// Where snapshots and frame captures go: the capture folder switch, the folders
// handed to the renderer's next capture and pictures, and the making of each new
// time-named capture folder.

#include <filesystem>
#include <mutex>

namespace qv::app {

// XBE_CAPTURE_DIR when defined, else "captures" when "capture.on" lies beside
// the executable, else empty; decided once. Not empty enables capture logging
// and the M key, and lifts the limit on kept snapshot folders.
const std::filesystem::path& CaptureFolder();
// CaptureFolder() is not empty; the renderer's hook.
bool CaptureFolderIsSet();
// The rule itself, for a value of the variable (null: undefined) and the executable's path.
std::filesystem::path CaptureFolderFrom(const char* variable,
                                        const std::filesystem::path& executable);

// Folders waiting for the renderer, guarded by the capture mutex. Only the
// mutex's holder reads or writes the two paths.
struct PendingCaptures {
  std::mutex mutex;
  std::filesystem::path frame_capture_folder;  // for the next frame capture
  std::filesystem::path pictures_folder;       // for the recent pictures
};
PendingCaptures& GetPendingCaptures();

// Takes the pictures folder and leaves it empty; empty when none waits.
std::filesystem::path TakePendingPicturesFolder();

}  // namespace qv::app

namespace qv::gpu {

// The pending frame-capture folder when one is set (and clears it); otherwise a
// new folder named by the local time to the millisecond under the base folder
// (the log folder when a log path is set, else the executable's) and the capture
// folder or "captures". Without a capture folder the oldest sub-folders are
// deleted first until 7 remain. Folder errors are ignored.
std::filesystem::path NewCaptureFolder();

}  // namespace qv::gpu
