// Run with XBE_FIXED_CLOCK set.

#include <gtest/gtest.h>

#include "runtime/kernel/time_exports.h"
#include "runtime/kernel/wait.h"

namespace qv::kernel::fixed_clock_env_test {
namespace {

// The first checks need a frame count of 0, before the test stores 3. Each frame adds 166'667, so
// three move the time on by 500'001 from midnight on 4 March 2002.
TEST(FixedClock, SystemTimeStaysAtItsBaseWhileNoFrameIsCounted) {
  EXPECT_TRUE(FixedClock());
  EXPECT_EQ(SystemTime(), 126'596'736'000'000'000);
  const TimeFields fields = TimeToTimeFields(SystemTime());
  EXPECT_EQ(fields.year, 2002);
  EXPECT_EQ(fields.month, 3);
  EXPECT_EQ(fields.day, 4);
  EXPECT_EQ(fields.hour + fields.minute + fields.second, 0);
  FixedClockFrameCount().store(3);
  EXPECT_EQ(SystemTime(), 126'596'736'000'000'000 + 3 * 166'667);
}

}  // namespace
}  // namespace qv::kernel::fixed_clock_env_test
