/*
 * Adds each noted time to one of two process-wide counter sets, chosen by comparing the caller's
 * tag with the stored frame tag. Counters are atomics, so noting a wait or delay takes no lock;
 * only the slowest read, a time and name that must match, is under a mutex. Until a frame thread
 * is set, everything counts as other.
 */
#include "runtime/kernel/perf.h"

#include <atomic>
#include <mutex>

#include "platform/process.h"
#include "runtime/kernel/thread_locals.h"

namespace qv::perf {
namespace {

struct Counters {
  std::atomic<uint64_t> file_read_ns{0};
  std::atomic<uint64_t> wait_ns{0};
  std::atomic<uint64_t> delay_ns{0};
  std::atomic<uint64_t> file_reads{0};
  std::atomic<uint64_t> file_read_bytes{0};

  // Exchange reads and zeroes in one step, so a concurrent addition lands in this report or the
  // next. The counters are taken one by one, not as a single snapshot.
  void TakeInto(WaitStats& out) {
    out.file_read_ns = file_read_ns.exchange(0);
    out.wait_ns = wait_ns.exchange(0);
    out.delay_ns = delay_ns.exchange(0);
    out.file_reads = file_reads.exchange(0);
    out.file_read_bytes = file_read_bytes.exchange(0);
  }
};

struct Statistics {
  Counters frame;
  Counters other;
  std::atomic<uint64_t> frame_tag{0};  // no thread's tag is 0
  std::mutex slowest_mutex;
  int64_t slowest_ns = 0;
  std::string slowest_name;
};

Statistics& GetStatistics() {
  // Never deleted, so threads still running during process exit can keep counting.
  static auto* statistics = new Statistics();
  return *statistics;
}

Counters& CallersSet() {
  Statistics& s = GetStatistics();
  return ThreadTag() == s.frame_tag.load(std::memory_order_relaxed) ? s.frame : s.other;
}

}  // namespace

uint64_t ThreadTag() {
  kernel::ThreadLocals& locals = kernel::Locals();
  if (locals.performance_tag_computed == 0) {
    const uint32_t id = platform::CurrentThreadId();
    uint64_t hash = 0xCBF29CE484222325ull;
    for (int i = 0; i < 4; ++i) {
      hash ^= (id >> (8 * i)) & 0xFF;
      hash *= 0x100000001B3ull;
    }
    // Setting bit 0 keeps a tag from ever equalling the initial frame tag of 0.
    locals.performance_tag = hash | 1;
    locals.performance_tag_computed = 1;
  }
  return locals.performance_tag;
}

void NoteFileRead(int64_t ns, uint32_t bytes, const std::string& name) {
  Counters& set = CallersSet();
  set.file_read_ns.fetch_add(static_cast<uint64_t>(ns));
  set.file_reads.fetch_add(1);
  set.file_read_bytes.fetch_add(bytes);
  Statistics& s = GetStatistics();
  std::lock_guard<std::mutex> lock(s.slowest_mutex);
  // Shared by both sets. On a tie the earlier read stays.
  if (ns > s.slowest_ns) {
    s.slowest_ns = ns;
    s.slowest_name = name;
  }
}

void NoteWait(uint64_t ns) {
  CallersSet().wait_ns.fetch_add(ns);
}

void NoteDelay(uint64_t ns) {
  CallersSet().delay_ns.fetch_add(ns);
}

void SetFrameThread() {
  GetStatistics().frame_tag.store(ThreadTag(), std::memory_order_relaxed);
}

void TakeStats(WaitStats& frame_thread, WaitStats& other_threads, std::string& slowest_name,
               double& slowest_ms) {
  Statistics& s = GetStatistics();
  s.frame.TakeInto(frame_thread);
  s.other.TakeInto(other_threads);
  std::lock_guard<std::mutex> lock(s.slowest_mutex);
  slowest_name = std::move(s.slowest_name);
  // A moved-from string has unspecified contents, so it is emptied explicitly.
  s.slowest_name.clear();
  slowest_ms = static_cast<double>(s.slowest_ns) / 1e6;
  s.slowest_ns = 0;
}

}  // namespace qv::perf
