#include "platform/process_dump.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process.h"

namespace qv::platform::process_dump_test {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Started again as the reader by the test below: the program's arguments are then
// "--dump-for-test <pid> <file>", and it writes the report instead of running tests.
[[maybe_unused]] const bool kReaderMode = [] {
  std::string command = ReadText("/proc/self/cmdline");
  std::vector<std::string> args;
  for (size_t pos = 0; pos < command.size();) {
    size_t end = command.find('\0', pos);
    if (end == std::string::npos) end = command.size();
    args.push_back(command.substr(pos, end - pos));
    pos = end + 1;
  }
  if (args.size() == 4 && args[1] == "--dump-for-test") {
    bool written = WriteProcessDump(static_cast<uint32_t>(std::stoul(args[2])), args[3]);
    ExitProcessNow(written ? 0 : 1);
  }
  return false;
}();

class ProcessDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("qv_dump_" + std::to_string(CurrentProcessId()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(ProcessDumpTest, AProcessThatDoesNotExistLeavesAnEmptyFile) {
  fs::path file = folder_ / "snapshot.dmp";
  std::ofstream(file) << "old contents";
  EXPECT_FALSE(WriteProcessDump(999999999u, file));
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(ProcessDumpTest, AFileThatCantBeCreatedFails) {
  EXPECT_FALSE(WriteProcessDump(CurrentProcessId(), folder_ / "missing" / "snapshot.dmp"));
}

TEST_F(ProcessDumpTest, ADetachedReaderWritesThisProcesssThreadsFilesAndMap) {
  fs::path file = folder_ / "snapshot.dmp";
  std::thread sleeper([] { std::this_thread::sleep_for(std::chrono::seconds(3)); });
  ASSERT_TRUE(StartProcessReader(
      ExecutablePath(), {"--dump-for-test", std::to_string(CurrentProcessId()), file.string()}));
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    text = ReadText(file);
    if (text.find("end of report\n") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  sleeper.join();
  ASSERT_NE(text.find("end of report\n"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("process report of " + std::to_string(CurrentProcessId()), 0), 0u);
  EXPECT_NE(text.find("executable: " + ExecutablePath().string()), std::string::npos);
  EXPECT_NE(text.find("\nthreads: "), std::string::npos);
  // A thread waiting in a system call shows its stack pointer and stack words.
  EXPECT_NE(text.find(", stack pointer 0x"), std::string::npos) << text;
  EXPECT_NE(text.find("\nopen files:\n"), std::string::npos);
  EXPECT_NE(text.find("[stack]"), std::string::npos);
}

}  // namespace
}  // namespace qv::platform::process_dump_test
