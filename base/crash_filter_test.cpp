/*
 * Crashes child processes on purpose and reads the report files they leave. EXPECT_EXIT runs its
 * block in a child, so the command line, log and handlers set there do not touch the parent, which
 * checks how the child ended and then looks in the test's folder. A watchdog in the child turns a
 * hang in the crash path into a failure.
 */
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/fatal_exit.h"
#include "base/log.h"
#include "base/paths.h"
#include "platform/process.h"

namespace qv::app::crash_filter_test {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The report name for a local time, as the crash filter forms it.
std::string ReportName(std::time_t when) {
  std::tm local = *std::localtime(&when);
  char name[64];
  std::strftime(name, sizeof name, "QuillbyVantage.%Y.%m.%d_%H.%M.%S.dmp", &local);
  return name;
}

// Volatile keeps the compiler from dropping the write. Address 16 is what the report must show as
// 0x...10.
void WriteToAnUnmappedAddress() {
  *reinterpret_cast<volatile int*>(uintptr_t{16}) = 1;
}

// Ends the child should the crash path hang.
void StartWatchdog() {
  // Detached, as the child ends without joining it. Exit code 77 is not death by a signal, so the
  // EXPECT_EXIT fails instead of waiting for ever.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(10));
    platform::ExitProcessNow(77);
  }).detach();
}

class CrashFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep runs at the same time apart; remove_all clears what an earlier
    // run with the same id may have left.
    folder_ = fs::temp_directory_path() /
              ("qv_crash_" + std::to_string(platform::CurrentProcessId()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "exe");
    logs_ = folder_ / "logs";
  }
  void TearDown() override { fs::remove_all(folder_); }

  // In the child: a known log path, the log open, the filter installed.
  void StartChild() {
    StartWatchdog();
    // Comes before the other two calls because both the log folder and the report folder are
    // worked out from this path.
    SetCommandLine({"QuillbyVantage", "--log", (logs_ / "q.log").string()});
    log::Open(LogFolder().string(), "q", false);
    InstallCrashFilter();
  }

  static std::vector<fs::path> Reports(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    // With the error code a missing folder gives an empty list instead of an exception, so the
    // test fails on the count.
    for (const auto& entry : fs::directory_iterator(folder, ec)) found.push_back(entry.path());
    return found;
  }

  fs::path folder_;
  fs::path logs_;
};

TEST_F(CrashFilterTest, AFaultLeavesAReportInTheLogFoldersCrashDumps) {
  std::time_t before = std::time(nullptr);
  EXPECT_EXIT(
      {
        StartChild();
        WriteToAnUnmappedAddress();
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  std::time_t after = std::time(nullptr);

  std::vector<fs::path> reports = Reports(logs_ / "CrashDumps");
  ASSERT_EQ(reports.size(), 1u);
  std::string name = reports[0].filename().string();
  // The crash falls somewhere between the two times. Names can be compared as text because their
  // date fields are zero-padded and run from year down to second.
  EXPECT_GE(name, ReportName(before));
  EXPECT_LE(name, ReportName(after));

  std::string text = ReadFile(reports[0]);
  EXPECT_EQ(text.rfind("QuillbyVantage crash report\nsignal: 11 (SIGSEGV), code 1\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("fault address: 0x0000000000000010 (write)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nhost backtrace:\n"), std::string::npos);
  EXPECT_NE(text.find("\nmemory map:\n"), std::string::npos);
  EXPECT_NE(text.find("[stack]"), std::string::npos);
}

TEST_F(CrashFilterTest, WithoutALogPathTheReportGoesBesideTheExecutable) {
  // StartChild is not used, since it would set a log path; an empty one is what sends the report
  // to the executable's folder.
  EXPECT_EXIT(
      {
        StartWatchdog();
        SetExeFolderForTest(folder_ / "exe");
        SetCommandLine({"QuillbyVantage"});
        InstallCrashFilter();
        WriteToAnUnmappedAddress();
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EQ(Reports(folder_ / "exe" / "CrashDumps").size(), 1u);
}

TEST_F(CrashFilterTest, AnAbortLeavesAReport) {
  EXPECT_EXIT(
      {
        StartChild();
        std::abort();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  std::vector<fs::path> reports = Reports(logs_ / "CrashDumps");
  ASSERT_EQ(reports.size(), 1u);
  // An abort passes no fault info, so the report names the signal without a code or an address.
  EXPECT_NE(ReadFile(reports[0]).find("signal: 6 (SIGABRT), abort\n"), std::string::npos);
}

TEST_F(CrashFilterTest, AReportOfTheSameSecondReplacesTheEarlierFile) {
  fs::create_directories(logs_ / "CrashDumps");
  std::time_t now = std::time(nullptr);
  const std::string junk(100000, 'j');
  // The child may crash a little after `now` is read, so files are planted for four seconds in a
  // row. Whichever one the report hits must hold no junk, which would be left past the report's
  // end if the old file were not cut to zero length.
  for (std::time_t t = now; t < now + 4; ++t) {
    std::ofstream(logs_ / "CrashDumps" / ReportName(t)) << junk;
  }
  EXPECT_EXIT(
      {
        StartChild();
        WriteToAnUnmappedAddress();
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  int replaced = 0;
  for (const fs::path& report : Reports(logs_ / "CrashDumps")) {
    std::string text = ReadFile(report);
    if (text.rfind("QuillbyVantage crash report\n", 0) == 0) {
      ++replaced;
      EXPECT_EQ(text.find("jjjj"), std::string::npos);
    }
  }
  // The other planted files keep their junk and are not counted.
  EXPECT_EQ(replaced, 1);
}

// Writes one line to the log and one to the report, so a test can follow both paths.
void FakeGuestReporter(const platform::CrashInfo& info, const platform::CrashReport& report) {
  log::WriteFromSignal(log::Severity::kError, "guest line for signal %d", info.signal);
  report.Print("guest registers: eax=00000001\n");
}

TEST_F(CrashFilterTest, AFaultWhileAnotherThreadHoldsTheLogStillReports) {
  // The second thread takes the log lock and never gives it up, and the main thread waits for
  // `held` so that the fault surely comes after that. A crash path that waited for the lock would
  // hang until the watchdog ends the child with 77. The pattern also asks for the guest line on
  // stderr.
  EXPECT_EXIT(
      {
        StartChild();
        SetGuestCrashReporter(&FakeGuestReporter);
        std::atomic<bool> held{false};
        std::thread([&held] {
          log::LockForTest();
          held.store(true);
          for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        }).detach();
        while (!held.load()) std::this_thread::yield();
        WriteToAnUnmappedAddress();
      },
      ::testing::KilledBySignal(SIGSEGV), "error: guest line for signal 11\n");
  std::vector<fs::path> reports = Reports(logs_ / "CrashDumps");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(ReadFile(reports[0]).find("guest registers: eax=00000001\n"), std::string::npos);
  // The line has to reach the log file as well, although the lock is still held.
  EXPECT_NE(ReadFile(logs_ / "q.log").find("error: guest line for signal 11\n"), std::string::npos);
}

TEST_F(CrashFilterTest, AnAbortDoesNotAskForGuestLines) {
  EXPECT_EXIT(
      {
        StartChild();
        SetGuestCrashReporter(&FakeGuestReporter);
        std::abort();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  // The reporter is installed just as in the fault test; the missing line shows that it is skipped
  // when there is no fault info to give it.
  EXPECT_EQ(ReadFile(logs_ / "q.log").find("guest line"), std::string::npos);
}

}  // namespace
}  // namespace qv::app::crash_filter_test
