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
#include "base/hooks/snapshot.h"

namespace qv::app {

// Fills the snapshot's sources that the shell and the boot give: the main window's
// client size and the files the game opened last. At start-up.
void InstallSnapshotSources();

// The snapshot key; on the window thread. A press within 1000 ms of the last
// accepted one does nothing.
void TakeSnapshot();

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
