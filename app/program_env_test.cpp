// The program as a player starts it, on an X server of the test's own: its
// window is shown, and a close request ends it with the quit path's code.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/testing/xvfb.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Program, ShowsItsWindowAndEndsOnACloseRequest) {
  platform::testing::XvfbServer server;
  std::string error;
  if (!server.Start(error)) GTEST_SKIP() << error;

  const fs::path root =
      fs::temp_directory_path() / ("qv_program_" + std::to_string(platform::CurrentProcessId()));
  fs::remove_all(root);
  fs::create_directories(root / "game");
  // Not this build's release: --any-release lets it start.
  std::ofstream(root / "game" / "default.xbe", std::ios::binary) << "XBEH not the release";

  const int pid = platform::testing::StartChild(
      QV_PROGRAM_PATH,
      {"--data", (root / "data").string(), "--no-dialogs", "--game", (root / "game").string(),
       "--any-release"},
      {"DISPLAY=" + server.display(), "TIDEWRIGHT=", "XBE_LOG_ALL=1"});
  ASSERT_GT(pid, 0);

  const unsigned long window =
      platform::testing::WaitForShownWindow(server.display(), "Quillby Vantage", 30'000);
  int exit_code = -1;
  if (window == 0) {
    platform::testing::WaitForChild(pid, 0, exit_code);
    FAIL() << "no window shown; log:\n" << ReadFile(root / "data" / "logs" / "quillby.log");
  }
  ASSERT_TRUE(platform::testing::SendCloseRequest(server.display(), window));
  ASSERT_TRUE(platform::testing::WaitForChild(pid, 30'000, exit_code));
  EXPECT_EQ(exit_code, 0);

  const std::string log = ReadFile(root / "data" / "logs" / "quillby.log");
  EXPECT_NE(log.find("Quillby Vantage (default.xbe), "), std::string::npos) << log;
  EXPECT_NE(log.find("Exit (0)\n"), std::string::npos) << log;
  fs::remove_all(root);
}

}  // namespace
}  // namespace qv::app
