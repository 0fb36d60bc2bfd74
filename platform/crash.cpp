/*
 * Turns fatal signals into one call of a registered handler, then lets the signal kill the
 * process, and supplies the output routines such a handler can use. Installation stores the
 * handlers, warms up what the report needs and only then registers OnSignal, so a signal arriving
 * right after finds everything ready. OnSignal claims the process for the first crashing thread,
 * builds a CrashInfo from the signal context, calls the handler and raises the signal again.
 * CrashReport writes straight to a file descriptor, without buffering, so its own text and output
 * sent directly to the descriptor keep their order.
 */
#include "platform/crash.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ucontext.h>

#include "platform/process.h"

namespace qv::platform {
namespace {

// A log line alone takes about 8 KB of stack; the report and the guest dump more.
constexpr size_t kAltStackSize = 64 * 1024;
// Used both to block these signals during the handler and to register it. SIGABRT is added
// separately because it goes to the other callback.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

std::atomic<FaultHandler> g_on_fault{nullptr};
std::atomic<AbortHandler> g_on_abort{nullptr};
std::atomic<long> g_utc_offset{0};
// 0 means no thread has crashed yet. Once claimed it is not reset, since the claim ends with the
// process.
std::atomic<uint32_t> g_crashing_thread{0};

// A non-null mapping means the stack is installed and previous holds what it replaced. The
// destructor relies on both.
struct AltStack {
  uint8_t* mapping = nullptr;
  size_t mapping_size = 0;
  stack_t previous{};

  // Runs at thread exit, before the sanitizer runtime drops whatever stack it
  // installed itself, so its own stack is what it finds again.
  ~AltStack() {
    if (mapping == nullptr) return;
    if (previous.ss_flags & SS_DISABLE) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      ::sigaltstack(&off, nullptr);
    } else {
      ::sigaltstack(&previous, nullptr);
    }
    ::munmap(mapping, mapping_size);
  }
};

thread_local AltStack t_alt_stack;

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGTRAP:
      return "SIGTRAP";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal";
  }
}

// The signal is blocked while its handler runs, so the raised copy waits until
// the handler returns and then meets the default action.
void RaiseWithDefaultAction(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
}

// The first thread to swap its id in for 0 goes on to the report; on failure, first receives the
// id of the thread that holds the claim.
void OnSignal(int signal, siginfo_t* signal_info, void* context) {
  int saved_errno = errno;
  uint32_t self = CurrentThreadId();
  uint32_t first = 0;
  if (!g_crashing_thread.compare_exchange_strong(first, self)) {
    // The same thread again (the handler itself aborted): straight to the end.
    if (first == self) {
      RaiseWithDefaultAction(signal);
      return;
    }
    // Another thread writes its report; it ends the process for both.
    for (;;) ::pause();
  }

  if (signal == SIGABRT) {
    if (AbortHandler handler = g_on_abort.load()) handler(signal);
  } else if (FaultHandler handler = g_on_fault.load()) {
    // With no fault handler registered, this is skipped and the signal goes on to its default
    // action.
    CrashInfo info;
    info.signal = signal;
    info.code = signal_info != nullptr ? signal_info->si_code : 0;
    info.thread_id = self;
    info.host_context = context;
    // A positive code also proves signal_info is not null, because a null one gave code 0 above.
    // For a signal sent by kill, si_addr has no meaning, so the address stays 0.
    if (info.code > 0) info.fault_address = reinterpret_cast<uintptr_t>(signal_info->si_addr);
    if (context != nullptr) {
      const auto* uc = static_cast<const ucontext_t*>(context);
      info.instruction = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
      // Bit 1 of the page-fault error code marks a write.
      if (signal == SIGSEGV && info.code > 0) {
        info.access =
            (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0 ? FaultAccess::kWrite : FaultAccess::kRead;
      }
    }
    handler(info);
  }
  errno = saved_errno;
  RaiseWithDefaultAction(signal);
}

// Whatever the report helpers would otherwise load or look up on first use.
void PrepareReportHelpers() {
  ::tzset();
  time_t now = ::time(nullptr);
  struct tm local {};
  if (::localtime_r(&now, &local) != nullptr) g_utc_offset.store(local.tm_gmtoff);
  // The frames are thrown away. The first backtrace call in glibc may load the unwinder library,
  // which allocates memory and must not first happen inside a signal handler.
  void* frames[4];
  ::backtrace(frames, 4);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t days, CivilTime& out) {
  // Shifts the origin to 1 March of year 0, so that a leap day falls at the end of a counted year.
  // Day 0 becomes 719468: era 4, day of era 135080, year of era 369, day of year 306, mp 10, which
  // gives 1 January 1970.
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t day_of_era = days - era * 146097;
  int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  int64_t mp = (5 * day_of_year + 2) / 153;
  int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
  int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the counted year that began the March before, so they need one
  // more.
  int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  out.year = static_cast<uint32_t>(year);
  out.month = static_cast<uint32_t>(month);
  out.day = static_cast<uint32_t>(day);
}

}  // namespace

void InstallAltStackForThisThread() {
  AltStack& alt = t_alt_stack;
  // A second call must stop here: it would save this thread's own alternate stack as the previous
  // one and lose track of the first mapping.
  if (alt.mapping != nullptr) return;
  size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  size_t size = std::max(kAltStackSize, 4 * static_cast<size_t>(SIGSTKSZ));
  // Rounds up to whole pages. With 4096-byte pages, 65536 stays as it is, and the guard page
  // brings the mapping to 69632 bytes.
  size = (size + page - 1) / page * page;
  void* mapping =
      ::mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return;
  // Stacks grow down: the lowest page stops an overrun of this stack.
  ::mprotect(mapping, page, PROT_NONE);
  stack_t stack{};
  stack.ss_sp = static_cast<uint8_t*>(mapping) + page;
  stack.ss_size = size;
  if (::sigaltstack(&stack, &alt.previous) != 0) {
    ::munmap(mapping, size + page);
    return;
  }
  // Recorded only after success, so that after a failure the destructor neither restores nor
  // unmaps anything.
  alt.mapping = static_cast<uint8_t*>(mapping);
  alt.mapping_size = size + page;
}

void InstallCrashHandlers(FaultHandler on_fault, AbortHandler on_abort) {
  g_on_fault.store(on_fault);
  g_on_abort.store(on_abort);
  PrepareReportHelpers();
  InstallAltStackForThisThread();

  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  // SA_SIGINFO selects the three-argument handler; SA_ONSTACK runs it on the alternate stack where
  // the thread has one.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  // A second fault inside the handler meets the default action at once.
  for (int signal : kFaultSignals) sigaddset(&action.sa_mask, signal);
  sigaddset(&action.sa_mask, SIGABRT);
  for (int signal : kFaultSignals) ::sigaction(signal, &action, nullptr);
  ::sigaction(SIGABRT, &action, nullptr);
}

CivilTime LocalTimeForCrash() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  int64_t seconds = static_cast<int64_t>(now.tv_sec) + g_utc_offset.load();
  // Rounds down for times before 1970 too: -1 second gives day -1 and a rest of 86399, which is
  // 23:59:59.
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t rest = seconds - days * 86400;
  CivilTime out{};
  CivilFromDays(days, out);
  out.hour = static_cast<uint32_t>(rest / 3600);
  out.minute = static_cast<uint32_t>(rest / 60 % 60);
  out.second = static_cast<uint32_t>(rest % 60);
  return out;
}

bool MakeFolderForCrash(const char* path) {
  return ::mkdir(path, 0777) == 0;
}

bool CrashReport::Create(const char* path) {
  fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd_ >= 0;
}

void CrashReport::Write(const char* text, size_t size) const {
  // Continues after a partial write and retries an interrupted one. Another error drops the rest
  // silently, and a closed report ignores the call.
  while (fd_ >= 0 && size > 0) {
    ssize_t n = ::write(fd_, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<size_t>(n);
  }
}

void CrashReport::Print(const char* format, ...) const {
  char text[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n <= 0) return;
  // vsnprintf returns the full length even when it cut the text, so a 2000-character line is
  // written as its first 1023 bytes.
  Write(text, std::min(static_cast<size_t>(n), sizeof text - 1));
}

void CrashReport::WriteFault(const CrashInfo* info) const {
  if (info == nullptr) {
    Print("signal: %d (%s), abort\n", SIGABRT, SignalName(SIGABRT));
    // An abort carries no CrashInfo, so the id is that of the calling thread.
    Print("thread: %u\n", CurrentThreadId());
    return;
  }
  Print("signal: %d (%s), code %d\n", info->signal, SignalName(info->signal), info->code);
  if (info->code > 0) {
    const char* access = info->access == FaultAccess::kWrite  ? "write"
                         : info->access == FaultAccess::kRead ? "read"
                                                              : "unknown";
    Print("fault address: 0x%016llx (%s)\n", static_cast<unsigned long long>(info->fault_address),
          access);
  } else {
    Print("sent by a process, not a fault\n");
  }
  Print("instruction: 0x%016llx\n", static_cast<unsigned long long>(info->instruction));
  Print("thread: %u\n", info->thread_id);
}

void CrashReport::WriteBacktrace() const {
  if (fd_ < 0) return;
  Print("\nhost backtrace:\n");
  void* frames[64];
  int count = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, count, fd_);
}

void CrashReport::WriteMemoryMap() const {
  if (fd_ < 0) return;
  Print("\nmemory map:\n");
  int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) return;
  // Copied through a fixed stack buffer, piece by piece, so a map of any length needs no
  // allocation.
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(maps, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    Write(buffer, static_cast<size_t>(n));
  }
  ::close(maps);
}

void CrashReport::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second Close harmless and turns later writes into no-ops.
  fd_ = -1;
}

}  // namespace qv::platform
