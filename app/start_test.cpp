#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/handover.h"
#include "base/log.h"
#include "app/main.h"
#include "base/paths.h"
#include "base/settings/describe.h"
#include "platform/process.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;

class StartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("qv_start_" + std::to_string(platform::CurrentProcessId()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    exe_ = root_ / "exe";
    fs::create_directories(exe_);
    SetExeFolderForTest(exe_);
  }
  void TearDown() override {
    log::ResetForTest();
    SetExeFolderForTest({});
    fs::remove_all(root_);
  }

  static int RunMain(std::vector<std::string> args) {
    args.insert(args.begin(), "QuillbyVantage");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return Main(static_cast<int>(args.size()), argv.data());
  }

  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static Paths WithInstance(int32_t instance) {
    Paths paths;
    paths.instance = instance;
    return paths;
  }

  fs::path root_;
  fs::path exe_;
};

TEST_F(StartTest, VersionPrintsTheVersionTextBeforeAnythingElseStarts) {
  ::testing::internal::CaptureStdout();
  int result = RunMain({"--version", "--instance", "2"});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "QuillbyVantage 0.1.2\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(log::FilePath(), "");
  EXPECT_TRUE(fs::is_empty(exe_));
}

TEST_F(StartTest, DescribeSettingsPrintsTheDescriptionAndNothingElse) {
  ::testing::internal::CaptureStdout();
  int result = RunMain({"--describe-settings"});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), settings::DescribeSettings());
  EXPECT_EQ(result, 0);
  EXPECT_EQ(log::FilePath(), "");
  EXPECT_TRUE(fs::is_empty(exe_));
}

TEST_F(StartTest, SecondInstanceLogsBesideTheExecutableUnderItsOwnName) {
  OpenProcessLog(WithInstance(2), false);
  EXPECT_EQ(log::FilePath(), (exe_ / "logs" / "quillby-2.log").string());
  EXPECT_TRUE(fs::exists(exe_ / "logs" / "quillby-2.log"));
}

TEST_F(StartTest, AGivenLogPathNamesFolderAndBaseNameWhateverTheInstance) {
  // Each test runs in a process of its own: this is its one command line.
  SetCommandLine({"QuillbyVantage", "--data", (root_ / "data").string(), "--instance=2"});
  OpenProcessLog(GetPaths(), false);
  EXPECT_EQ(log::FilePath(), (root_ / "data" / "logs" / "quillby.log").string());
}

TEST_F(StartTest, ARelaunchAppendsToTheLogAndAPlainStartReplacesIt) {
  fs::create_directories(exe_ / "logs");
  std::ofstream(exe_ / "logs" / "quillby.log") << "previous process\n";
  OpenProcessLog(WithInstance(0), true);
  log::Write(log::Severity::Error, "this process");
  log::Flush();
  std::string text = ReadFile(exe_ / "logs" / "quillby.log");
  EXPECT_EQ(text.rfind("previous process\n", 0), 0u) << text;
  EXPECT_NE(text.find("this process"), std::string::npos);

  log::ResetForTest();
  OpenProcessLog(WithInstance(0), false);
  log::Flush();
  EXPECT_EQ(ReadFile(exe_ / "logs" / "quillby.log").find("previous"), std::string::npos);
}

TEST_F(StartTest, ShutdownEndsWithTheQuitPathsCodeNotTheQuitMessages) {
  OpenProcessLog(WithInstance(0), false);
  EXPECT_EXIT(
      {
        ExitCode().store(7);
        Shutdown();
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_NE(ReadFile(exe_ / "logs" / "quillby.log").find("Exit (7)\n"), std::string::npos);
}

}  // namespace
}  // namespace qv::app
