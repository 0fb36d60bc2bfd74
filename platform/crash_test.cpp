/*
 * Runs crashes in the child processes of gtest death tests and checks both the text the handlers
 * print and the signal that ends the child. The two printers write to stderr, where EXPECT_EXIT
 * looks for the expected text as a regular expression. The remaining tests compare the crash clock
 * with localtime_r and write to a standard output whose reader is gone.
 */
#include "platform/crash.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/virtual_memory.h"

namespace qv::platform::crash_test {
namespace {

void PrintFault(const CrashInfo& info) {
  const char* access = info.access == FaultAccess::kWrite  ? "write"
                       : info.access == FaultAccess::kRead ? "read"
                                                           : "unknown";
  char line[128];
  // The longest line, with 16 hex digits and "unknown", stays well under 128 bytes, so n is the
  // length really stored.
  int n = std::snprintf(line, sizeof line, "caught %d at %llx %s\n", info.signal,
                        static_cast<unsigned long long>(info.fault_address), access);
  ::write(STDERR_FILENO, line, static_cast<size_t>(n));
}

void PrintAbort(int signal) {
  char line[64];
  int n = std::snprintf(line, sizeof line, "abort %d\n", signal);
  ::write(STDERR_FILENO, line, static_cast<size_t>(n));
}

// Made to run out of stack: depth starts at 0 and grows, so the negative exit does not come first.
// The volatile array gives each frame at least 2 KiB, and the addition after the call keeps the
// frame in use.
int Recurse(int depth) {
  volatile char pad[2048];
  pad[0] = static_cast<char>(depth);
  if (depth < 0) return 0;
  return Recurse(depth + 1) + pad[0];
}

TEST(CrashHandlers, EachCrashSignalReachesItsHandlerAndThenItsDefaultAction) {
  uint8_t* no_access = ReserveAddressSpace(0, 4096);
  ASSERT_NE(no_access, nullptr);
  char address[32];
  // Same %llx form as in PrintFault, so the two texts can match digit for digit.
  std::snprintf(address, sizeof address, "%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(no_access + 8)));
  struct Case {
    int signal;
    std::function<void()> crash;
    std::string expected;
  };
  // The numbers are those of Linux on x86. A raised SIGBUS or SIGFPE has no faulting access, hence
  // address 0 and "unknown"; where the address cannot be known beforehand, only the start of the
  // line is expected.
  const Case cases[] = {
      {SIGSEGV, [&] { *reinterpret_cast<volatile uint8_t*>(no_access + 8) = 1; },
       std::string("caught 11 at ") + address + " write\n"},
      {SIGSEGV, [&] { (void)*reinterpret_cast<volatile uint8_t*>(no_access + 8); },
       std::string("caught 11 at ") + address + " read\n"},
      {SIGILL, [] { __builtin_trap(); }, "caught 4 at "},
      {SIGTRAP, [] { asm volatile("int3"); }, "caught 5 at "},
      {SIGBUS, [] { std::raise(SIGBUS); }, "caught 7 at 0 unknown\n"},
      {SIGFPE, [] { std::raise(SIGFPE); }, "caught 8 at 0 unknown\n"},
      {SIGABRT, [] { std::abort(); }, "abort 6\n"},
      {SIGSEGV, [] { Recurse(0); }, "caught 11 at "},
  };
  for (const Case& c : cases) {
    // The handlers are installed in the child, so the parent keeps its own. KilledBySignal fails a
    // child that exits by itself, which proves that the default action still follows the handler.
    EXPECT_EXIT(
        {
          InstallCrashHandlers(&PrintFault, &PrintAbort);
          c.crash();
        },
        ::testing::KilledBySignal(c.signal), c.expected)
        << c.expected;
  }
}

TEST(CrashHandlers, AThreadWithItsOwnAltStackSurvivesStackOverflowIntoTheHandler) {
  EXPECT_EXIT(
      {
        InstallCrashHandlers(&PrintFault, &PrintAbort);
        std::thread([] {
          // Linux keeps the alternate signal stack per thread. Without one here, the handler would
          // have no room to run once this thread's stack is used up.
          InstallAltStackForThisThread();
          Recurse(0);
        }).join();
      },
      ::testing::KilledBySignal(SIGSEGV), "caught 11 at ");
}

TEST(CrashTime, IsTheLocalTimeOfTheZoneAtInstall) {
  ::setenv("TZ", "QVT-5:30", 1);
  ::tzset();
  // The zone must be set before this call, as the test expects the zone of the install. POSIX
  // reverses the sign: "QVT-5:30" is 5 hours 30 minutes ahead of UTC.
  InstallCrashHandlers(nullptr, nullptr);
  // The crash clock's own source: time() may read a coarser clock a tick behind it.
  const auto real_now = [] {
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::time_t>(ts.tv_sec);
  };
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::time_t now = real_now();
    CivilTime crash = LocalTimeForCrash();
    // The second changed around the crash reading, so the two times may differ by one; try again.
    if (real_now() != now) continue;
    std::tm local{};
    ::localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0: 2024 is held as 124, January as 0.
    EXPECT_EQ(crash.year, static_cast<uint32_t>(local.tm_year + 1900));
    EXPECT_EQ(crash.month, static_cast<uint32_t>(local.tm_mon + 1));
    EXPECT_EQ(crash.day, static_cast<uint32_t>(local.tm_mday));
    EXPECT_EQ(crash.hour, static_cast<uint32_t>(local.tm_hour));
    EXPECT_EQ(crash.minute, static_cast<uint32_t>(local.tm_min));
    EXPECT_EQ(crash.second, static_cast<uint32_t>(local.tm_sec));
    return;
  }
  FAIL() << "the clock kept crossing seconds";
}

TEST(StandardOutput, APipeWithoutReaderDropsTheTextAndTheProcessGoesOn) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  // Standard output is put back before the checks, so that their messages are not lost in the
  // broken pipe.
  int saved = ::dup(STDOUT_FILENO);
  ::dup2(fds[1], STDOUT_FILENO);
  WriteStandardOutput("QuillbyVantage 0.1.2\n");
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(fds[1]);
  // A SIGPIPE merely blocked during the write would still be pending and strike later.
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

}  // namespace
}  // namespace qv::platform::crash_test
