// A test program for the test main's own check (check_test_main.py): its tests pass only
// when each runs in a process of its own. QV_TEST_MAIN_FAIL=1 makes four of them fail (an
// expectation, a signal, a hang, a leak), QV_TEST_MAIN_THREAD=1 starts a thread before main.

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Process-wide state, as a test that forgets its reset hook leaves it.
int runs_in_this_process = 0;

bool Asked(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string_view(value) == "1";
}

bool AskedToFail() {
  return Asked("QV_TEST_MAIN_FAIL");
}

// A thread a static initialiser starts, as a library might: the main must refuse to fork.
[[maybe_unused]] const bool kThreadStarted = [] {
  if (!Asked("QV_TEST_MAIN_THREAD")) return false;
  std::thread([] {
    for (;;) pause();
  }).detach();
  return true;
}();

// Reached only through a volatile store, so that the compiler keeps the allocation.
char* volatile leaked_block = nullptr;

TEST(Isolation, FirstTestSeesAFreshProcess) {
  EXPECT_EQ(++runs_in_this_process, 1);
}

TEST(Isolation, SecondTestSeesAFreshProcessToo) {
  EXPECT_EQ(++runs_in_this_process, 1);
}

TEST(Failing, ReportsItsName) {
  EXPECT_FALSE(AskedToFail());
}

TEST(Failing, EndsOnASignal) {
  if (AskedToFail()) std::abort();
}

TEST(Failing, Hangs) {
  if (!AskedToFail()) return;
  for (;;) pause();
}

TEST(Failing, Leaks) {
  if (!AskedToFail()) return;
  leaked_block = new char[4096];
  std::memset(leaked_block, 1, 4096);
  leaked_block = nullptr;
}

TEST(Isolation, ATestAfterTheFailuresStillRuns) {
  EXPECT_EQ(++runs_in_this_process, 1);
}

class Parameterised : public ::testing::TestWithParam<int> {};

TEST_P(Parameterised, EachValueSeesAFreshProcess) {
  EXPECT_EQ(++runs_in_this_process, 1);
}

INSTANTIATE_TEST_SUITE_P(Values, Parameterised, ::testing::Values(1, 2));

}  // namespace
