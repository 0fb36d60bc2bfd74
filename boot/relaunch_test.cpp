#include "boot/relaunch.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/hooks/online_session.h"
#include "base/paths.h"

namespace qv::boot::relaunch_test {
namespace {

using Args = std::vector<std::string>;

TEST(RelaunchArguments, AddTheRelaunchMarkOnceAndDropTheLauncherFlag) {
  struct Case {
    Args command_line;
    Args expected;
  };
  const Case cases[] = {
      {{"QuillbyVantage"}, {"--relaunched"}},
      {{"QuillbyVantage", "--game", "/games/qv"}, {"--game", "/games/qv", "--relaunched"}},
      {{"QuillbyVantage", "--relaunched"}, {"--relaunched"}},
      {{"QuillbyVantage", "--no-dialogs", "x--relaunchedy"}, {"--no-dialogs", "x--relaunchedy"}},
      {{"QuillbyVantage", "--launcher"}, {"--relaunched"}},
      {{"QuillbyVantage", "--launcher", "--no-dialogs"}, {"--no-dialogs", "--relaunched"}},
      {{"QuillbyVantage", "--launcherx"}, {"--launcherx", "--relaunched"}},
      {{"QuillbyVantage", "--launcher", "--relaunched", "--launcher"}, {"--relaunched"}},
      {{}, {"--relaunched"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RelaunchArguments("/opt/qv/QuillbyVantage", c.command_line), c.expected)
        << ::testing::PrintToString(c.command_line);
  }
  // The mark counts in the program's path too, as it would in a command line.
  EXPECT_EQ(RelaunchArguments("/tmp/--relaunched/QuillbyVantage", {"QuillbyVantage"}), Args{});
}

TEST(RelaunchProgram, IsTheImageBesideTheRunningExecutable) {
  EXPECT_EQ(RelaunchProgram("/opt/qv", "QuillbyVantage"),
            std::filesystem::path("/opt/qv/QuillbyVantage"));
}

// The successor is a helper program in the tests' build folder, started for the image
// name of its file; its first argument says what it does.
class Relaunching : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    app::SetExeFolderForTest(kChild.parent_path());
  }
  void TearDown() override {
    app::SetExeFolderForTest({});
    app::SetCommandLine({});
  }

  const std::filesystem::path kChild{QV_RELAUNCH_CHILD_PATH};
};

TEST_F(Relaunching, AChildThatSignalsTheHandOverLetsTheParentEndWithZero) {
  app::SetCommandLine({"QuillbyVantage", "signal", "--launcher"});
  const std::string image = kChild.filename().string();
  EXPECT_EXIT(Relaunch(image.c_str()), ::testing::ExitedWithCode(0),
              ::testing::Not(::testing::HasSubstr("relaunch:")));
}

TEST_F(Relaunching, AChildThatEndsAtOnceGivesItsExitCode) {
  app::SetCommandLine({"QuillbyVantage", "exit5"});
  const std::string image = kChild.filename().string();
  EXPECT_EXIT(Relaunch(image.c_str()), ::testing::ExitedWithCode(5),
              "relaunch: " + image + "\\.exe ended at the start \\(exit code 5\\)");
}

// The guest's sockets are closed before the child starts, so that it can bind their ports.
TEST_F(Relaunching, ClosesTheGuestSocketsBeforeTheChildStarts) {
  hooks::OnlineSession session = hooks::GetOnlineSession();
  session.close_guest_sockets = [] { std::fputs("guest sockets closed\n", stderr); };
  hooks::SetOnlineSession(session);
  app::SetCommandLine({"QuillbyVantage", "exit5"});
  const std::string image = kChild.filename().string();
  EXPECT_EXIT(Relaunch(image.c_str()), ::testing::ExitedWithCode(5),
              "guest sockets closed\n.*relaunch: " + image + "\\.exe ended at the start");
  // A program that cannot start still had the sockets closed first.
  EXPECT_EXIT(Relaunch("NoSuchImage"), ::testing::ExitedWithCode(1),
              "guest sockets closed\n.*relaunch: cannot start NoSuchImage");
}

TEST_F(Relaunching, AProgramThatIsNotThereEndsWithOne) {
  EXPECT_EXIT(Relaunch("NoSuchImage"), ::testing::ExitedWithCode(1),
              "relaunch: cannot start NoSuchImage\\.exe \\(2\\)");
}

}  // namespace
}  // namespace qv::boot::relaunch_test
