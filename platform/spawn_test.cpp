#include "platform/spawn.h"

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/testing/thread_state.h"

namespace qv::platform::spawn_test {
namespace {

// Polls until the child ended; false after the time-out.
bool WaitEnded(HeldProcess& child, int& code) {
  return qv::testing::Eventually([&] { return child.Ended(code); });
}

TEST(HeldProcess, RunsTheProgramOnlyOnceReleased) {
  HeldProcess child;
  int error = 0;
  ASSERT_TRUE(child.Start("/bin/sh", {"-c", "exit 7"}, error)) << error;
  EXPECT_GT(child.Id(), 0u);
  int code = -1;
  // Held, the child sleeps before the program; let loose, it would end at once.
  EXPECT_TRUE(qv::testing::SeenBlocked(child.Id()));
  EXPECT_FALSE(child.Ended(code));
  ASSERT_TRUE(child.Release(error)) << error;
  ASSERT_TRUE(WaitEnded(child, code));
  EXPECT_EQ(code, 7);
  // The code stays once collected.
  EXPECT_TRUE(child.Ended(code));
  EXPECT_EQ(code, 7);
}

TEST(HeldProcess, AProgramThatIsNotThereIsRefusedAtTheStart) {
  HeldProcess child;
  int error = 0;
  EXPECT_FALSE(child.Start("/nonexistent/program", {}, error));
  EXPECT_EQ(error, ENOENT);
}

TEST(HeldProcess, AFileTheHostCannotRunFailsAtTheRelease) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("qv_not_a_program_" + std::to_string(::getpid()));
  std::ofstream(file) << "no program\n";
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  HeldProcess child;
  int error = 0;
  ASSERT_TRUE(child.Start(file, {}, error)) << error;
  EXPECT_FALSE(child.Release(error));
  EXPECT_EQ(error, ENOEXEC);
  int code = -1;
  ASSERT_TRUE(WaitEnded(child, code));
  EXPECT_EQ(code, 127);
  std::filesystem::remove(file);
}

TEST(HeldProcess, ASignalGivesItsNumberAbove128) {
  HeldProcess child;
  int error = 0;
  ASSERT_TRUE(child.Start("/bin/sh", {"-c", "kill -9 $$"}, error));
  ASSERT_TRUE(child.Release(error));
  int code = -1;
  ASSERT_TRUE(WaitEnded(child, code));
  EXPECT_EQ(code, 128 + 9);
}

}  // namespace
}  // namespace qv::platform::spawn_test
