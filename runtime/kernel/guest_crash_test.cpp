// A fault on a guest thread leaves the guest's side of the crash in the log and report.

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "base/fatal_exit.h"
#include "base/log.h"
#include "base/paths.h"
#include "platform/process.h"
#include "runtime/testing/guest_fixture.h"
#include "runtime/testing/kernel_threads.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::kernel::guest_crash_test {
namespace {

namespace fs = std::filesystem;

// The death test's child is forked from this process, so it writes where the parent looks.
class GuestCrash : public testing::GuestFixture {
 protected:
  void SetUp() override {
    GuestFixture::SetUp();
    folder_ = fs::temp_directory_path() /
              ("qv_guest_crash_" + std::to_string(platform::CurrentProcessId()));
    fs::remove_all(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST_F(GuestCrash, AFaultOnAGuestThreadLogsTheExceptionAndTheGuestRegisters) {
  EXPECT_EXIT(
      {
        app::SetCommandLine({"QuillbyVantage", "--log", (folder_ / "q.log").string()});
        log::Open(app::LogFolder().string(), "q", false);
        app::InstallCrashFilter();
        testing::OnServiceThread([this](X86Context& service_ctx) {
          service_ctx.eax = 0xAB;
          service_ctx.esp = testing::kStackTop - 0x100;
          Store<uint32_t>(mem, service_ctx.esp + 8, synthetic::kAdd3);
          // A read of guest memory that was never committed.
          static_cast<void>(*reinterpret_cast<volatile uint8_t*>(mem + 0x1000));
        });
      },
      ::testing::KilledBySignal(SIGSEGV),
      "error: exception C0000005 at 0x[0-9a-f]+ on guest thread 10\n"
      ".*error:   read [0-9A-F]+, guest 00001000\n"
      ".*error:   eax 000000AB .*\n.*error:   \\[esp\\+008\\] 00C01010\n");
  bool reported = false;
  for (const auto& entry : fs::directory_iterator(folder_ / "CrashDumps")) {
    std::ifstream in(entry.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    reported = text.find("on guest thread 10\n") != std::string::npos &&
               text.find("  eax 000000AB ") != std::string::npos;
  }
  EXPECT_TRUE(reported);
}

}  // namespace
}  // namespace qv::kernel::guest_crash_test
