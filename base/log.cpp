/*
 * Filters, formats and writes log lines to a file and standard error, from one process-wide State.
 * A writer reads the level once, drops the line if its severity is too low, builds it in a stack
 * buffer and takes the mutex only for the output. The mutex guards the file and path, while the
 * level is atomic so that filtering needs no lock. The signal variants only try the lock: the
 * write goes on without it, the flush gives up.
 */
#include "base/log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>

#include "platform/process.h"

namespace qv::log {
namespace {

constexpr size_t kMessageSize = 4096;
// Leaves 204 bytes beyond the message buffer for the time, severity and thread prefix, so the
// closing newline survives a message cut at 4095 characters.
constexpr size_t kLineSize = 4300;

struct State {
  std::atomic<int32_t> level{0};
  int32_t floor = 0;
  int64_t start_ns = 0;
  FILE* file = nullptr;
  std::string path;
  std::mutex mutex;
};

int64_t MonotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void InitState(State& s) {
  s.start_ns = MonotonicNs();
  // The variable counts by being present, even with an empty value.
  s.floor = std::getenv("XBE_LOG_ALL") != nullptr ? 1 : 0;
  s.level.store(s.floor);
}

// Made once and never destroyed: threads may still log while the process ends.
State& GetState() {
  static State* state = [] {
    // Static storage with placement new needs no heap for the object and runs no destructor at
    // exit.
    alignas(State) static unsigned char storage[sizeof(State)];
    auto* s = new (storage) State();
    InitState(*s);
    return s;
  }();
  return *state;
}

// The start instant is taken during static initialisation, before main runs.
[[maybe_unused]] const bool kStateMade = (GetState(), true);

// Lowest severity written at a level: 0 passes kError and kAlways, 1 adds kInfo and kWarn, 2
// passes everything.
int32_t MinimumSeverity(int32_t level) {
  switch (level) {
    case 0:
      return 3;
    case 1:
      return 1;
    default:
      return 0;
  }
}

const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kDebug:
      return "debug";
    case Severity::kWarn:
      return "warn";
    case Severity::kError:
      return "error";
    default:
      return "info";
  }
}

// Builds the whole line into `line`; returns the byte count to write.
size_t FormatLine(State& s, int32_t level, Severity severity, const char* format, va_list args,
                  char (&line)[kLineSize]) {
  char message[kMessageSize];
  std::vsnprintf(message, sizeof message, format, args);
  double seconds = static_cast<double>(MonotonicNs() - s.start_ns) / 1e9;
  int n;
  if (level >= 2) {
    size_t tag = ThreadTag(platform::CurrentThreadId());
    n = std::snprintf(line, sizeof line, "[%9.3f] [%s] [t%04zx] %s\n", seconds,
                      SeverityName(severity), tag, message);
  } else {
    n = std::snprintf(line, sizeof line, "[%9.3f] %s%s\n", seconds,
                      severity == Severity::kError ? "error: " : "", message);
  }
  if (n < 0) return 0;
  // snprintf returns the length the full text would have had, so the count is capped at what the
  // buffer really holds without its terminator.
  return static_cast<size_t>(n) < kLineSize - 1 ? static_cast<size_t>(n) : kLineSize - 1;
}

}  // namespace

uint32_t ThreadTag(uint32_t thread_id) {
  // The id is hashed byte by byte with FNV-1a, lowest byte first, and the low 16 bits are kept; id
  // 1 gives 0x5764.
  uint64_t hash = 0xcbf29ce484222325ull;
  for (int i = 0; i < 4; ++i) {
    hash ^= (thread_id >> (8 * i)) & 0xFF;
    hash *= 0x100000001b3ull;
  }
  return static_cast<uint32_t>(hash & 0xFFFF);
}

void WriteV(Severity severity, const char* format, va_list args) {
  State& s = GetState();
  int32_t level = s.level.load(std::memory_order_relaxed);
  if (static_cast<int32_t>(severity) < MinimumSeverity(level)) return;
  char line[kLineSize];
  size_t size = FormatLine(s, level, severity, format, args, line);
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.file != nullptr) {
    std::fwrite(line, 1, size, s.file);
    // Warnings and above reach the file at once; lower lines may wait in the stream's buffer until
    // a flush, except at full diagnostic.
    if (level >= 2 || severity >= Severity::kWarn) std::fflush(s.file);
  }
  std::fwrite(line, 1, size, stderr);
}

void Write(Severity severity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteV(severity, format, args);
  va_end(args);
}

void WriteFromSignal(Severity severity, const char* format, ...) {
  State& s = GetState();
  int32_t level = s.level.load(std::memory_order_relaxed);
  if (static_cast<int32_t>(severity) < MinimumSeverity(level)) return;
  char line[kLineSize];
  va_list args;
  va_start(args, format);
  size_t size = FormatLine(s, level, severity, format, args, line);
  va_end(args);
  // Remembers whether the lock was obtained, since the line is written either way but only an
  // owner may unlock.
  bool locked = s.mutex.try_lock();
  if (s.file != nullptr) {
    // Holding the mutex means no other thread is inside the stream, so its buffer
    // can go out first and keep the order of lines.
    if (locked) std::fflush(s.file);
    platform::WriteUnbuffered(s.file, line, size);
  }
  platform::WriteUnbuffered(stderr, line, size);
  if (locked) s.mutex.unlock();
}

void FlushFromSignal() {
  State& s = GetState();
  if (!s.mutex.try_lock()) return;
  if (s.file != nullptr) std::fflush(s.file);
  s.mutex.unlock();
}

const char* LevelName(Level level) {
  switch (level) {
    case Level::kNormal:
      return "Normal";
    case Level::kDetailed:
      return "Detailed";
    default:
      return "Full diagnostic";
  }
}

void SetLevel(int32_t level) {
  State& s = GetState();
  if (level < 0) level = 0;
  if (level > 2) level = 2;
  if (level < s.floor) level = s.floor;
  // The exchange yields the old level, so a request that clamps to the current one is silent: with
  // floor 1, SetLevel(0) at level 1 writes nothing.
  int32_t old = s.level.exchange(level);
  if (old != level) {
    Write(Severity::kAlways, "log: %s logging", LevelName(static_cast<Level>(level)));
  }
}

Level GetLevel() {
  return static_cast<Level>(GetState().level.load());
}

void Open(const std::string& folder, const std::string& base_name, bool append) {
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  s.path = (std::filesystem::path(folder) / (base_name + ".log")).string();
  // If the open fails the pointer is null and lines go on to standard error alone.
  s.file = std::fopen(s.path.c_str(), append ? "ab" : "wb");
}

void Flush() {
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.file != nullptr) std::fflush(s.file);
}

std::string FilePath() {
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.path;
}

void LockForTest() {
  GetState().mutex.lock();
}

void UnlockForTest() {
  GetState().mutex.unlock();
}

void ResetForTest() {
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.file != nullptr) std::fclose(s.file);
  s.file = nullptr;
  s.path.clear();
  InitState(s);
}

}  // namespace qv::log
