#pragma once
// The wait statistics: time spent in file reads, waits and delays, counted apart for the
// frame thread and for all other threads, with the slowest file read, for the renderer's
// periodic performance report.

#include <cstdint>
#include <string>

namespace qv::perf {

struct WaitStats {
  uint64_t file_read_ns = 0;
  uint64_t wait_ns = 0;
  uint64_t delay_ns = 0;
  uint64_t file_reads = 0;
  uint64_t file_read_bytes = 0;
};

void NoteFileRead(int64_t ns, uint32_t bytes, const std::string& name);
void NoteWait(uint64_t ns);
void NoteDelay(uint64_t ns);
// The calling thread becomes the frame thread.
void SetFrameThread();
// Takes every counter (leaving 0) and the slowest read (leaving none).
void TakeStats(WaitStats& frame_thread, WaitStats& other_threads, std::string& slowest_name,
               double& slowest_ms);

// The calling thread's tag: FNV-1a 64 over its host thread id with bit 0 set.
uint64_t ThreadTag();

}  // namespace qv::perf
