/*
 * Holds the snapshot's shared state in atomics and raises the log to full for a counted run of
 * frames. Beginning saves the current level and stores the count; each count-down call takes one
 * off, and the one that reaches zero restores the level.
 */
#include "base/hooks/snapshot.h"

#include <chrono>

#include "base/log.h"
#include "platform/process_dump.h"

namespace qv::app {

std::atomic<int64_t> LastSnapshotTick{0};
std::atomic<int32_t> SnapshotLogFrames{0};
std::atomic<bool> FrameCaptureRequest{false};
std::atomic<int64_t> SurfaceTraceUntil{0};
std::atomic<bool (*)()> CaptureFolderSet{[] { return false; }};

namespace {

// -1 means no level is saved; real levels are 0 to 2.
std::atomic<int32_t> g_saved_level{-1};

int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

SnapshotSources MakeDefaultSources() {
  SnapshotSources sources;
  sources.tick_ms = &MonotonicMs;
  sources.start_dump_writer = &platform::StartProcessReader;
  return sources;
}

}  // namespace

SnapshotSources& GetSnapshotSources() {
  static auto* sources = new SnapshotSources(MakeDefaultSources());
  return *sources;
}

void BeginSnapshotLogging(int32_t frames) {
  int32_t none = -1;
  // Succeeds only while nothing is saved, so a second snapshot cannot store the raised level as
  // the one to return to.
  if (g_saved_level.compare_exchange_strong(none, static_cast<int32_t>(log::GetLevel()))) {
    log::SetLevel(static_cast<int32_t>(log::Level::kFullDiagnostic));
  }
  SnapshotLogFrames.store(frames);
}

void CountDownSnapshotFrame() {
  int32_t left = SnapshotLogFrames.load();
  while (left > 0 && !SnapshotLogFrames.compare_exchange_weak(left, left - 1)) {
  }
  // left holds the value before the decrement: from 3 the count becomes 2 and logging goes on,
  // from 1 it becomes 0 and this call ends it.
  if (left == 1) EndSnapshotLogging();
}

void EndSnapshotLogging() {
  // Taking and clearing the level in one step means a repeated call restores nothing.
  int32_t saved = g_saved_level.exchange(-1);
  if (saved >= 0) log::SetLevel(saved);
  log::Write(log::Severity::kAlways, "==== snapshot: full logging off again ====");
}

void ResetSnapshotLoggingForTest() {
  g_saved_level.store(-1);
  LastSnapshotTick.store(0);
  SnapshotLogFrames.store(0);
  FrameCaptureRequest.store(false);
  SurfaceTraceUntil.store(0);
}

}  // namespace qv::app
