/*
 * Runs FatalExit in gtest death-test children and judges it by the exit code, by what the child
 * prints to stderr and by the log file it leaves behind. Each child sets its command line and
 * opens its log through StartChild, then hooks the message box so that no real dialog waits for an
 * answer. The parent keeps its own memory, so the log file is how it sees the child's full output.
 */
#include "base/fatal_exit.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/log.h"
#include "base/main_window.h"
#include "base/paths.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/testing/fake_window_system.h"
#include "platform/window_system.h"

namespace qv::app::fatal_exit_test {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own by putting the test's name in the path, and removes it
// before and after the run.
class FatalExitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named after the build folder, not the process: a death test on Windows runs in a
    // new process that sets the test up again and must find the same folder.
    const size_t tree = std::hash<std::string>{}(fs::current_path().string());
    folder_ = fs::temp_directory_path() /
              ("qv_fatal_" + std::to_string(tree) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    log_ = folder_ / "logs" / "run.log";
  }
  void TearDown() override { fs::remove_all(folder_); }

  // In the child: the command line, then the log opened as start-up opens it.
  void StartChild(std::vector<std::string> args) {
    // The program name and log path go in front of the test's own arguments: {"--no-dialogs"}
    // becomes QuillbyVantage, --log, the path, --no-dialogs.
    args.insert(args.begin(), {"QuillbyVantage", "--log", log_.string()});
    SetCommandLine(args);
    // The base name "run" has to match the run.log in log_, which LogText reads.
    log::Open(LogFolder().string(), "run", false);
  }

  std::string LogText() {
    // Binary mode keeps line ends as written, so the comparison with the last line covers its
    // newline too.
    std::ifstream in(log_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder_;
  fs::path log_;
};

// Turns a box that should not appear into exit code 99, which no test expects, so showing one
// fails the test.
platform::MessageBoxAnswer BoxEndsWith99(const platform::MessageBoxRequest&) {
  platform::ExitProcessNow(99);
}

// Prints the request on stderr, where the death test's pattern can match caption, text and icon.
platform::MessageBoxAnswer BoxPrints(const platform::MessageBoxRequest& request) {
  std::fprintf(stderr, "box: %s | %s | %s\n", request.caption.c_str(), request.text.c_str(),
               request.icon == platform::MessageBoxIcon::kError ? "error" : "other");
  return platform::MessageBoxAnswer::kOk;
}

TEST(FatalExitCode, IsMinusOneBeforeAnyFatalExit) {
  // Holds although other tests end fatally, because those store their code in a child process and
  // not in this one.
  EXPECT_EQ(FatalExitCode(), -1);
}

TEST_F(FatalExitTest, WithNoDialogsEndsAtOnceAndTheExitLineIsLast) {
  EXPECT_EXIT(
      {
        StartChild({"--no-dialogs"});
        platform::SetMessageBoxHook(&BoxEndsWith99);
        log::Write(log::Severity::kError, "before the end");
        FatalExit(7, "the disc is gone");
      },
      ::testing::ExitedWithCode(7), "error: Exit \\(7\\): the disc is gone");
  std::string text = LogText();
  const std::string last = "error: Exit (7): the disc is gone\n";
  // Guards the subtraction below: the expected line has 34 characters, so with a 10-byte log the
  // unsigned 10 - 34 would wrap to a huge offset and substr would throw.
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last) << text;
  EXPECT_NE(text.find("before the end"), std::string::npos);
}

TEST_F(FatalExitTest, CodeZeroIsAnExitCodeToo) {
  EXPECT_EXIT(
      {
        StartChild({"--no-dialogs"});
        FatalExit(0, "stop");
      },
      ::testing::ExitedWithCode(0), "Exit \\(0\\): stop");
}

// Runs at the moment the box would show, so it reports the window's state as FatalExit left it by
// then.
platform::MessageBoxAnswer BoxTellsTheWindow(const platform::MessageBoxRequest&) {
  std::fprintf(stderr, "box over a %s window\n",
               platform::Windows().IsWindowVisible(MainWindow()) ? "shown" : "hidden");
  return platform::MessageBoxAnswer::kOk;
}

TEST_F(FatalExitTest, TheMainWindowIsHiddenBeforeTheBox) {
  EXPECT_EXIT(
      {
        StartChild({});
        testing::FakeWindowSystem windows;
        platform::Window* window = windows.CreateWindow({"main", nullptr, 0, 0, 640, 480});
        windows.ShowWindow(window, platform::ShowCommand::kShow);
        SetMainWindow(window);
        platform::SetMessageBoxHook(&BoxTellsTheWindow);
        FatalExit(4, "stuck");
      },
      ::testing::ExitedWithCode(4), "box over a hidden window\n");
}

TEST_F(FatalExitTest, WithDialogsShowsTheTextUnderTheCaptionAfterLogging) {
  EXPECT_EXIT(
      {
        StartChild({});
        platform::SetMessageBoxHook(&BoxPrints);
        FatalExit(3, "another version");
      },
      ::testing::ExitedWithCode(3),
      "Exit \\(3\\): another version\n.*box: Quillby Vantage \\| another version \\| error\n");
}

}  // namespace
}  // namespace qv::app::fatal_exit_test
