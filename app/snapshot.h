#pragma once
// The diagnostic snapshot the player takes with a key: one new folder with the
// settings, a report of the process written by a second copy of the program,
// the frame times, the game's memory and a block of log lines, then full
// logging for the next three presented frames. Also the --snapshot-dump mode in
// which that second copy writes its report.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/capture_folder.h"
#include "app/memory_snapshot.h"

namespace qv::app {

// Requests for the renderer, set by a snapshot.
// Presented frames still to be logged in full; the present counts it down.
extern std::atomic<int32_t> SnapshotLogFrames;
// The next present captures its frame into gpu::NewCaptureFolder().
extern std::atomic<bool> FrameCaptureRequest;
// Until this monotonic millisecond the renderer logs each frame that draws to
// anything but the screen.
extern std::atomic<int64_t> SurfaceTraceUntil;

// What a snapshot reads from the subsystems above the shell and from the host.
// A subsystem fills its slot when it starts; an empty slot leaves its lines out
// (or reads as none).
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
SnapshotSources& GetSnapshotSources();

// The snapshot key; on the window thread. A press within 1000 ms of the last
// accepted one does nothing.
void TakeSnapshot();

// Called by the present that ends the full-logging frames: restores the level.
void EndSnapshotLogging();

// The summary line of the frame times (the newest ten seconds' worth); empty
// when there are none.
std::string FrameTimeSummary(const std::vector<float>& frame_times);

// "frame,ms" and one "%zu,%.3f" line per frame; nothing when it can't be created.
void WriteFrameTimesCsv(const std::filesystem::path& path, const std::vector<float>& frame_times);

// Deletes "memory (full).bin" in every sub-folder of `parent` but the two last
// in name order.
void PruneFullMemorySnapshots(const std::filesystem::path& parent);

// The --snapshot-dump mode: exactly the program, "--snapshot-dump", a process
// id and a file name.
bool IsSnapshotDumpCommand(const std::vector<std::string>& args);
// Writes the report of that process; the process's exit code, 0 when written.
int RunSnapshotDump(const std::vector<std::string>& args);

// Test hook: no snapshot taken yet and no level saved.
void ResetSnapshotsForTest();

}  // namespace qv::app
