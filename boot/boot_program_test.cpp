// The synthetic program booted end to end: its main thread runs on its own host thread,
// calls kernel exports through the resolved thunk table and ends the process with 0.

#include "runtime/testing/synthetic/boot_program.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "base/log.h"
#include "boot/testing/mini_boot.h"

namespace qv::boot_program_test {
namespace {

[[noreturn]] void BootAndWait() {
  log::SetLevel(1);
  if (!testing::MiniBoot(synthetic::BootImage(), synthetic::WriteBootImage, 0x10000, 0)) {
    std::_Exit(3);
  }
  // The first thread has nothing else to do; the guest's shutdown ends the process.
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST(BootProgram, TheMainThreadRunsAndShutsTheProcessDown) {
  EXPECT_EXIT(BootAndWait(), ::testing::ExitedWithCode(0),
              "boot: kernel imports resolved, 0 missing\n"
              ".*DbgPrint: mini-boot: main thread runs, tick count "
              ".*Exit \\(0\\)\n");
}

}  // namespace
}  // namespace qv::boot_program_test
