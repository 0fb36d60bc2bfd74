/*
 * Collects a snapshot of the running game in a new folder and describes it in the log.
 * TakeSnapshot runs the steps in order: it arms the captures that other code carries out over the
 * next frames, starts a second copy of this program to dump this one, logs the state, and writes
 * the frame times and the memory itself. What it needs from other modules comes through the
 * function pointers in the snapshot sources, most of which may be null and are then skipped. The
 * second copy ends up in RunSnapshotDump, whose arguments must match those built in
 * StartDumpWriter.
 */
#include "app/snapshot.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "app/window.h"
#include "audio/mixer_report.h"
#include "base/game/game_info.h"
#include "base/log.h"
#include "base/settings/reader.h"
#include "base/settings/settings.h"
#include "boot/recent_files.h"
#include "gpu/core/frame_stats.h"
#include "input/input.h"
#include "platform/process.h"
#include "platform/process_dump.h"
#include "platform/window_system.h"
#include "runtime/kernel/clock.h"

namespace qv::app {

namespace {

namespace fs = std::filesystem;

constexpr int64_t kDebounceMs = 1000;
constexpr int32_t kFullLogFrames = 3;
constexpr int64_t kSurfaceTraceMs = 20000;
constexpr uint32_t kThreadStackWords = 32;
constexpr double kSummaryWindowMs = 10000.0;
constexpr size_t kExePathLimit = 520;
constexpr size_t kFullSnapshotsKept = 2;
// Shared by the writer and the pruning, which recognises a full snapshot by this name.
constexpr const char* kFullMemoryName = "memory (full).bin";

std::atomic<int64_t> g_last_tick{0};
std::atomic<int32_t> g_snapshot_number{0};

// Steady time, which changes to the system's date don't move. The debounce uses the sources' own
// tick instead, so the two must not be mixed.
int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The dump is written from outside by a new process, which is told this one's id. Nothing is
// started, and nothing logged, when the program's path is empty or has 520 characters or more, or
// when no starter is set.
void StartDumpWriter(const fs::path& folder) {
  fs::path program = platform::ExecutablePath();
  size_t length = program.native().size();
  auto start = GetSnapshotSources().start_dump_writer;
  if (length < 1 || length >= kExePathLimit || start == nullptr) return;
  start(program, {"--snapshot-dump", std::to_string(platform::CurrentProcessId()),
                  (folder / "snapshot.dmp").string()});
}

void WriteStateLines(int32_t number) {
  const SnapshotSources& sources = GetSnapshotSources();
  const settings::Settings& s = settings::Get();
  log::Write(log::Severity::kAlways, "==== snapshot %d (\\ pressed) ====", number);
  log::Write(log::Severity::kAlways, "  %s; frame %u, %.0f fps (cap %u), speed %ux",
             GetGameInfo().version_text.c_str(), hooks::PresentedFrameNumber.load(),
             static_cast<double>(hooks::MeasuredFps.load()),
             static_cast<uint32_t>(s.frame_rate_cap), clock::Speed());
  int32_t width = 0, height = 0;
  // A failed query may have left one of the values changed, so both go back to zero and the line
  // shows 0x0.
  if (sources.window_size == nullptr || !sources.window_size(&width, &height)) {
    width = height = 0;
  }
  log::Write(log::Severity::kAlways,
             "  window %ldx%ld; renderer %s, render %u%%, widescreen %s, upscaler %u, frame "
             "generation %u, vsync %s%s",
             static_cast<long>(width), static_cast<long>(height),
             s.graphics_renderer == 0 ? "Direct3D 12" : "Vulkan",
             static_cast<uint32_t>(s.display_render_percent), s.graphics_widescreen ? "on" : "off",
             static_cast<uint32_t>(s.graphics_upscaler),
             static_cast<uint32_t>(s.graphics_frame_generation), s.display_vsync ? "on" : "off",
             hooks::MoviePlaying.load() ? "; a movie is playing" : "");
  std::vector<std::string> files;
  if (sources.recent_files != nullptr) files = sources.recent_files();
  log::Write(log::Severity::kAlways,
             "  the last %zu files the game opened (oldest first):", files.size());
  for (const std::string& file : files) log::Write(log::Severity::kAlways, "    %s", file.c_str());
  if (sources.dump_threads != nullptr) sources.dump_threads(kThreadStackWords);
}

}  // namespace

// Run this before the first snapshot. It leaves the tick, the thread dump and the dump starter
// alone; the tick has to be set already, as TakeSnapshot calls it without a check.
void InstallSnapshotSources() {
  SnapshotSources& sources = GetSnapshotSources();
  sources.recent_files = &qv::fs::RecentFiles;
  sources.log_controllers = &input::LogControllers;
  sources.log_sound = &dsound::PrintStatus;
  CaptureFolderSet.store(&CaptureFolderIsSet);
  sources.window_size = [](int32_t* width, int32_t* height) {
    platform::Window* window = MainWindow();
    return window != nullptr && platform::Windows().ClientSize(window, width, height);
  };
}

// Expects the newest frame last. An empty list gives an empty string, which TakeSnapshot doesn't
// log.
std::string FrameTimeSummary(const std::vector<float>& frame_times) {
  if (frame_times.empty()) return {};
  double total = 0;
  size_t n = 0;
  // Counts back from the newest frame until ten seconds are covered, including the frame that
  // crosses the mark. With 1000 frames of 16 ms it stops at 625.
  while (n < frame_times.size() && total < kSummaryWindowMs) {
    total += frame_times[frame_times.size() - 1 - n];
    ++n;
  }
  std::vector<float> window(frame_times.end() - static_cast<ptrdiff_t>(n), frame_times.end());
  std::vector<float> sorted = window;
  std::sort(sorted.begin(), sorted.end());
  // The sorted position that about one frame in a hundred lies above: for 625 frames it is 618,
  // with six slower ones after it. For a short list, such as 50 frames, it is the slowest frame
  // itself.
  size_t slow_index =
      std::min(n - 1, static_cast<size_t>(std::floor(0.99 * static_cast<double>(n))));
  double average = total / static_cast<double>(n);
  double rate = average > 0 ? 1000.0 / average : 0.0;
  int hitches = 0;
  for (float t : window) {
    // Both limits must be passed. At an average of 4 ms a 12 ms frame is three times as long but
    // under 20 ms, so it doesn't count; at an average of 16 ms it takes more than 32 ms.
    if (t > 20.0 && t > 2.0 * average) ++hitches;
  }
  char line[512];
  std::snprintf(line, sizeof line,
                "  frame times, last %.1f s: %zu frames, average %.2f ms (%.0f fps), fastest "
                "%.2f, slowest %.2f, 1%% slowest over %.2f ms, %d hitches (over twice the "
                "average)",
                total / 1000.0, n, average, rate, static_cast<double>(sorted.front()),
                static_cast<double>(sorted.back()), static_cast<double>(sorted[slow_index]),
                hitches);
  return line;
}

// Writes the whole history, not just the ten seconds of the summary, with the oldest frame as row
// 0. An empty history leaves the heading alone in the file.
void WriteFrameTimesCsv(const fs::path& path, const std::vector<float>& frame_times) {
  std::FILE* file = std::fopen(path.string().c_str(), "w");
  if (file == nullptr) return;
  std::fputs("frame,ms\n", file);
  for (size_t i = 0; i < frame_times.size(); ++i) {
    std::fprintf(file, "%zu,%.3f\n", i, static_cast<double>(frame_times[i]));
  }
  std::fclose(file);
}

// Deletes the large memory file from older snapshot folders and leaves the rest of each folder in
// place. Errors are passed over, so a file that can't be removed doesn't stop the others.
void PruneFullMemorySnapshots(const fs::path& parent) {
  std::vector<fs::path> holders;
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from the iterator's error, which ends the loop: an entry that can't be examined
    // is passed over and the scan goes on.
    std::error_code check;
    if (it->is_directory(check) && fs::exists(it->path() / kFullMemoryName, check)) {
      holders.push_back(it->path());
    }
  }
  // Age is taken from the path's sort order, so the folder names have to sort by time for the
  // newest to be kept.
  std::sort(holders.begin(), holders.end());
  // Adding on the left avoids an unsigned wrap with fewer than two holders. With four, the first
  // two lose their file.
  for (size_t i = 0; i + kFullSnapshotsKept < holders.size(); ++i) {
    std::error_code remove_error;
    fs::remove(holders[i] / kFullMemoryName, remove_error);
  }
}

void TakeSnapshot() {
  SnapshotSources& sources = GetSnapshotSources();
  int64_t now = sources.tick_ms();
  // A refused press doesn't move the stamp: after one accepted at 5000, 5400 is dropped and 6000
  // accepted.
  if (now - g_last_tick.load() < kDebounceMs) return;
  g_last_tick.store(now);
  LastSnapshotTick.store(now);

  PendingCaptures& pending = GetPendingCaptures();
  {
    std::lock_guard<std::mutex> lock(pending.mutex);
    // Clears the last snapshot's folders before the new one is made, so that nothing captured in
    // between is directed into the old folder.
    pending.frame_capture_folder.clear();
    pending.pictures_folder.clear();
  }
  fs::path folder = gpu::NewCaptureFolder();
  {
    std::lock_guard<std::mutex> lock(pending.mutex);
    pending.frame_capture_folder = folder;
  }
  std::error_code copy_error;
  // The error is collected and ignored: without a settings file the snapshot goes on.
  fs::copy_file(settings::FilePath(), folder / "settings.toml",
                fs::copy_options::overwrite_existing, copy_error);
  {
    std::lock_guard<std::mutex> lock(pending.mutex);
    pending.pictures_folder = folder;
  }
  StartDumpWriter(folder);

  BeginSnapshotLogging(kFullLogFrames);
  // Raised after the capture folder is set, so that code answering the request finds where to
  // write.
  FrameCaptureRequest.store(true);

  // fetch_add returns the old value; adding one makes the first snapshot number 1.
  int32_t number = g_snapshot_number.fetch_add(1) + 1;
  WriteStateLines(number);
  std::vector<float> frame_times = gpu::FrameTimes();
  std::string summary = FrameTimeSummary(frame_times);
  if (!summary.empty()) log::Write(log::Severity::kAlways, "%s", summary.c_str());
  WriteFrameTimesCsv(folder / "frame times.csv", frame_times);

  if (sources.log_controllers != nullptr) sources.log_controllers();
  if (sources.log_sound != nullptr) sources.log_sound();

  // Stores the time at which the trace ends, on the steady clock.
  SurfaceTraceUntil.store(MonotonicMs() + kSurfaceTraceMs);
  log::Write(log::Severity::kAlways,
             "trace: surfaces, for the next 20 seconds (one line per frame that draws to "
             "anything but the screen)");

  WriteMemorySnapshot(folder / "memory (game).bin", false);
  WriteMemorySnapshot(folder / kFullMemoryName, true);
  // Comes after the new file is written, so that it counts as one of the two kept.
  PruneFullMemorySnapshots(folder.parent_path());

  log::Write(log::Severity::kAlways,
             "  saved to %s (with the frame capture, the last 10 seconds' pictures, frame "
             "times, the settings, the game's memory and a dump of the program's threads)",
             folder.string().c_str());
  log::Write(log::Severity::kAlways,
             "==== snapshot %d: the next frames are logged in full ====", number);
  log::Flush();
}

bool IsSnapshotDumpCommand(const std::vector<std::string>& args) {
  // The program's own path is the first of the four, ahead of the switch, the process id and the
  // dump's path.
  return args.size() == 4 && args[1] == "--snapshot-dump";
}

int RunSnapshotDump(const std::vector<std::string>& args) {
  if (!IsSnapshotDumpCommand(args)) return 1;
  char* end = nullptr;
  unsigned long id = std::strtoul(args[2].c_str(), &end, 10);
  // Text without leading digits, or a number above 32 bits, becomes id 0. Trailing text is
  // ignored: "12x" gives 12.
  if (end == args[2].c_str() || id > UINT32_MAX) id = 0;
  return platform::WriteProcessDump(static_cast<uint32_t>(id), args[3]) ? 0 : 1;
}

// Clears the stamp too, or the debounce could refuse the next test's first snapshot.
void ResetSnapshotsForTest() {
  g_last_tick.store(0);
  g_snapshot_number.store(0);
  ResetSnapshotLoggingForTest();
}

}  // namespace qv::app
