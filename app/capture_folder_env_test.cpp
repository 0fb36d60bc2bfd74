/*
 * Checks that a capture folder named by the environment is used under the base folder and that no
 * old folder is deleted. CaptureFolder decides once per process, so the variable must be set
 * before the program starts.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/capture_folder.h"
#include "base/paths.h"
#include "platform/process.h"

namespace qv::app::capture_folder_env_test {
namespace {

namespace fs = std::filesystem;

// Run with XBE_CAPTURE_DIR=mine.
TEST(CaptureFolderSwitch, NamesAFolderUnderTheBaseAndLiftsTheLimit) {
  fs::path exe = fs::temp_directory_path() /
                 ("qv_capture_env_" + std::to_string(platform::CurrentProcessId()));
  fs::remove_all(exe);
  SetExeFolderForTest(exe);
  ASSERT_EQ(CaptureFolder(), fs::path("mine"));
  for (int i = 0; i < 9; ++i) fs::create_directories(exe / "mine" / ("old " + std::to_string(i)));
  fs::path made = gpu::NewCaptureFolder();
  EXPECT_EQ(made.parent_path(), exe / "mine");
  EXPECT_TRUE(fs::is_directory(made));
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(exe / "mine")) count += entry.is_directory();
  // The 9 old folders and the new one; with the limit of 7 there would be 8.
  EXPECT_EQ(count, 10u);
  SetExeFolderForTest({});
  fs::remove_all(exe);
}

}  // namespace
}  // namespace qv::app::capture_folder_env_test
