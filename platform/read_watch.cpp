#include "platform/read_watch.h"

#include <algorithm>
#include <atomic>
#include <csignal>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <ucontext.h>

namespace qv::platform {
namespace {

constexpr size_t kMaxRanges = 8;
constexpr uintptr_t kPage = 0x1000;
// The x86 flags' trap bit: the thread stops again after one instruction.
constexpr greg_t kTrapFlag = 0x100;
// The pages one instruction may open: a string move's source and target, each across a
// page's end, with room to spare.
constexpr int kOpenPages = 8;

struct Range {
  uint8_t* start;
  size_t size;
  std::atomic<uint8_t>* seen;  // one a byte of the range
};

// Written once before the handlers are installed; read by them.
Range g_ranges[kMaxRanges];
size_t g_range_count = 0;
std::atomic<ReadReporter> g_reporter{nullptr};
std::atomic<bool> g_paused{false};
struct sigaction g_previous_segv {};
struct sigaction g_previous_trap {};

// The pages this thread opened for the instruction it steps.
struct OpenPages {
  uint8_t* pages[kOpenPages];
  int count = 0;
};
thread_local OpenPages t_open;

int RangeOf(const uint8_t* address) {
  for (size_t r = 0; r < g_range_count; ++r) {
    if (address >= g_ranges[r].start && address < g_ranges[r].start + g_ranges[r].size)
      return static_cast<int>(r);
  }
  return -1;
}

// The handler that was there before takes the signal as it would have.
void Chain(const struct sigaction& previous, int signal, siginfo_t* info, void* context) {
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal, info, context);
    return;
  }
  if (previous.sa_handler == SIG_IGN) return;
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != nullptr) {
    previous.sa_handler(signal);
    return;
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void OnFault(int signal, siginfo_t* info, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  auto* address = static_cast<uint8_t*>(info != nullptr ? info->si_addr : nullptr);
  const int r = info != nullptr && info->si_code == SEGV_ACCERR ? RangeOf(address) : -1;
  if (r < 0 || uc == nullptr || t_open.count == kOpenPages) {
    Chain(g_previous_segv, signal, info, context);
    return;
  }
  const Range& range = g_ranges[r];
  auto* page = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(address) & ~(kPage - 1));
  ::mprotect(page, kPage, PROT_READ | PROT_WRITE);
  // A page another thread closed as the pause opened them all: open until the watch goes on.
  if (g_paused.load()) return;
  t_open.pages[t_open.count++] = page;
  // Bit 1 of the page-fault error code marks a write.
  const bool write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
  const size_t offset = static_cast<size_t>(address - range.start);
  // An address written before it is read holds what the run put there, not the image's value.
  if (range.seen[offset].exchange(1, std::memory_order_relaxed) == 0 && !write) {
    const size_t size = std::min<size_t>(8, page + kPage - address);
    if (ReadReporter reporter = g_reporter.load()) reporter(r, offset, address, size);
  }
  uc->uc_mcontext.gregs[REG_EFL] |= kTrapFlag;
}

void OnTrap(int signal, siginfo_t* info, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  if (t_open.count == 0 || uc == nullptr || info == nullptr || info->si_code != TRAP_TRACE) {
    Chain(g_previous_trap, signal, info, context);
    return;
  }
  while (t_open.count > 0) {
    uint8_t* page = t_open.pages[--t_open.count];
    if (!g_paused.load()) ::mprotect(page, kPage, PROT_NONE);
  }
  uc->uc_mcontext.gregs[REG_EFL] &= ~kTrapFlag;
}

}  // namespace

bool WatchReads(std::span<const WatchedRange> ranges, ReadReporter reporter) {
  if (ranges.empty() || ranges.size() > kMaxRanges || g_reporter.load() != nullptr) return false;
  for (const WatchedRange& w : ranges) {
    if (reinterpret_cast<uintptr_t>(w.start) % kPage != 0 || w.size == 0 || w.size % kPage != 0)
      return false;
  }
  for (const WatchedRange& w : ranges) {
    void* seen =
        ::mmap(nullptr, w.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (seen == MAP_FAILED) return false;
    g_ranges[g_range_count++] = {w.start, w.size, static_cast<std::atomic<uint8_t>*>(seen)};
  }
  g_reporter.store(reporter);
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGSEGV, &action, &g_previous_segv);
  action.sa_sigaction = OnTrap;
  ::sigaction(SIGTRAP, &action, &g_previous_trap);
  for (const WatchedRange& w : ranges) {
    if (::mprotect(w.start, w.size, PROT_NONE) != 0) return false;
  }
  return true;
}

void PauseReadWatch(bool paused) {
  if (g_reporter.load() == nullptr || g_paused.exchange(paused) == paused) return;
  for (size_t r = 0; r < g_range_count; ++r)
    ::mprotect(g_ranges[r].start, g_ranges[r].size, paused ? PROT_READ | PROT_WRITE : PROT_NONE);
}

}  // namespace qv::platform
