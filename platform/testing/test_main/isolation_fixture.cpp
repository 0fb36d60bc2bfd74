// A test program for the test main's own check (check_test_main.py): its tests pass only
// when each runs in a process of its own, and QV_TEST_MAIN_FAIL=1 makes two of them fail.

#include <cstdlib>
#include <string_view>

#include <gtest/gtest.h>

namespace {

// Process-wide state, as a test that forgets its reset hook leaves it.
int runs_in_this_process = 0;

bool AskedToFail() {
  const char* value = std::getenv("QV_TEST_MAIN_FAIL");
  return value != nullptr && std::string_view(value) == "1";
}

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

TEST(Isolation, ATestAfterTheFailuresStillRuns) {
  EXPECT_EQ(++runs_in_this_process, 1);
}

class Parameterised : public ::testing::TestWithParam<int> {};

TEST_P(Parameterised, EachValueSeesAFreshProcess) {
  EXPECT_EQ(++runs_in_this_process, 1);
}

INSTANTIATE_TEST_SUITE_P(Values, Parameterised, ::testing::Values(1, 2));

}  // namespace
