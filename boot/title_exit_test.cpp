// The kernel's quick reboot reaching the boot's relaunch through the title-exit hooks.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "base/log.h"
#include "boot/boot.h"
#include "boot/relaunch.h"
#include "platform/process.h"
#include "runtime/kernel/hal_exports.h"
#include "runtime/kernel/kernel_data.h"
#include "runtime/kernel/testing/export_calls.h"

namespace qv::kernel::title_exit_test {
namespace {

class ReturnToFirmwareTest : public testing::ExportFixture {
 protected:
  void SetUp() override {
    ExportFixture::SetUp();
    log::SetLevel(1);
    ResetHalStateForTest();
    boot::InstallTitleExit();
    launch_file_ = std::filesystem::path(::testing::TempDir()) /
                   ("launch_" + std::to_string(platform::CurrentProcessId()) + ".bin");
    std::filesystem::remove(launch_file_);
    boot::SetLaunchDataPath(launch_file_.string());
  }
  void TearDown() override { std::filesystem::remove(launch_file_); }

  // A launch data page at a fresh guest address, its path at +8.
  void PlantLaunchPage(const std::string& path) {
    const uint32_t page = Allocate(kLaunchDataPageSize);
    std::memset(mem + page, 0x5A, kLaunchDataPageSize);
    std::memcpy(mem + page + 8, path.c_str(), path.size() + 1);
    Store<uint32_t>(mem, LaunchDataPageExport(), page);
  }

  std::filesystem::path launch_file_;
};

TEST_F(ReturnToFirmwareTest, AQuickRebootIntoATranslatedImageRelaunches) {
  PlantLaunchPage("\\Device\\CdRom0\\default.xbe");
  // The relaunch starts the image's program beside the running one; a test program has
  // none there, so the relaunch ends the process with its cannot-start code.
  EXPECT_EXIT(Stdcall("HalReturnToFirmware", {2}), ::testing::ExitedWithCode(1),
              "relaunching into \\\\Device\\\\CdRom0\\\\default.xbe\n"
              ".*relaunch: cannot start QuillbyVantage");
  ASSERT_TRUE(std::filesystem::exists(launch_file_));
  EXPECT_EQ(std::filesystem::file_size(launch_file_), kLaunchDataPageSize);
  std::ifstream in(launch_file_, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.substr(8, 27), std::string("\\Device\\CdRom0\\default.xbe\0", 27));
  EXPECT_EQ(static_cast<uint8_t>(bytes[4095]), 0x5A);
}

}  // namespace
}  // namespace qv::kernel::title_exit_test
