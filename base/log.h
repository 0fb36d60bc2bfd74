#pragma once
// The one process log: printf-style lines with a severity, filtered by a
// process-wide level, written to the log file and the standard error stream.

#include <cstdarg>
#include <cstdint>
#include <string>

// mingw's plain printf format is Microsoft's, which rejects %zu; the C runtime the program
// links formats as GNU does.
#if defined(__MINGW32__)
#define QV_PRINTF_FORMAT(format_index, first_arg) \
  __attribute__((format(gnu_printf, format_index, first_arg)))
#else
#define QV_PRINTF_FORMAT(format_index, first_arg) \
  __attribute__((format(printf, format_index, first_arg)))
#endif

namespace qv::log {

enum class Severity : int32_t { kDebug = 0, kInfo = 1, kWarn = 2, kError = 3, kAlways = 4 };
enum class Level : int32_t { kNormal = 0, kDetailed = 1, kFullDiagnostic = 2 };

void Write(Severity severity, const char* format, ...) QV_PRINTF_FORMAT(2, 3);
void WriteV(Severity severity, const char* format, va_list args);

// Clamped to the known levels and never below the floor that XBE_LOG_ALL sets.
void SetLevel(int32_t level);
Level GetLevel();
const char* LevelName(Level level);

// Opens "<folder>/<base_name>.log", creating the folder; appends when asked.
void Open(const std::string& folder, const std::string& base_name, bool append);
void Flush();
std::string FilePath();

// For the crash path: never blocks on the log mutex and never allocates; when
// another thread holds the mutex the line goes out with write(2) regardless.
void WriteFromSignal(Severity severity, const char* format, ...) QV_PRINTF_FORMAT(2, 3);
void FlushFromSignal();

// The 16-bit tag of a thread id as full diagnostic lines print it.
uint32_t ThreadTag(uint32_t thread_id);

// Test hooks: hold the log mutex as a writing thread would (same thread unlocks).
void LockForTest();
void UnlockForTest();

// Test hook: drops the file, restores the start level and restarts the clock.
void ResetForTest();

}  // namespace qv::log
