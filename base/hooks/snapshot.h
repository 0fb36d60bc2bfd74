#pragma once
// The diagnostic snapshot as the layers below the shell see it: the sources it reads from
// them (each fills its slot when it starts) and its requests to the renderer, among them
// the presented frames still to be logged in full, which the present counts down.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::app {

// A guest thread's stack for the memory snapshot: `size` bytes below `top`.
struct ThreadStack {
  uint32_t top = 0;
  uint32_t size = 0;
};

// An empty slot leaves its lines out (or reads as none). The slots are filled at start-up
// (the guest threads' from their library's static initialiser), before the window thread
// can take a snapshot.
struct SnapshotSources {
  int64_t (*tick_ms)() = nullptr;  // the millisecond tick of the debounce
  bool (*window_size)(int32_t* width, int32_t* height) = nullptr;  // client area
  std::vector<std::string> (*recent_files)() = nullptr;            // oldest first
  void (*dump_threads)(uint32_t stack_words) = nullptr;
  std::vector<ThreadStack> (*thread_stacks)() = nullptr;
  void (*log_controllers)() = nullptr;
  void (*log_sound)() = nullptr;
  bool (*start_dump_writer)(const std::filesystem::path& program,
                            const std::vector<std::string>& args) = nullptr;
};
// The monotonic tick and the host's process reader are filled from the start.
SnapshotSources& GetSnapshotSources();

// The tick (tick_ms) at which the last snapshot started, 0 before the first; the menu's
// note reads it.
extern std::atomic<int64_t> LastSnapshotTick;

// Requests for the renderer, set by a snapshot.
// Presented frames still to be logged in full; the present counts it down.
extern std::atomic<int32_t> SnapshotLogFrames;
// The next present captures its frame into gpu::NewCaptureFolder().
extern std::atomic<bool> FrameCaptureRequest;
// Until this monotonic millisecond the renderer logs each frame that draws to
// anything but the screen.
extern std::atomic<int64_t> SurfaceTraceUntil;
// Whether the shell's capture folder is set (app::CaptureFolder not empty), for the
// renderer's debug lines. Filled at start-up before any guest thread starts; until then
// no folder is set.
extern std::atomic<bool (*)()> CaptureFolderSet;

// Full logging for the next `frames` presents. A snapshot during another's full logging
// keeps the level saved by the first.
void BeginSnapshotLogging(int32_t frames);
// The present's count-down: the frame that takes the count from 1 to 0 ends the full
// logging. Any thread.
void CountDownSnapshotFrame();
// Restores the level saved when the full logging began.
void EndSnapshotLogging();

// Test hook: no level saved, no frames to log, no renderer requests.
void ResetSnapshotLoggingForTest();

}  // namespace qv::app
