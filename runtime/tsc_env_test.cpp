// The time-stamp counter under XBE_FIXED_CLOCK: a count of reads per thread and of frames.

#include <thread>

#include <gtest/gtest.h>

#include "runtime/cpu.h"
#include "runtime/kernel/wait.h"

namespace qv::cpu::tsc_env_test {
namespace {

TEST(FixedClockTsc, CountsReadsPerThreadAndFrames) {
  ASSERT_TRUE(kernel::FixedClock());
  EXPECT_EQ(ReadTsc(), 1000u);
  EXPECT_EQ(ReadTsc(), 2000u);
  uint64_t other = 0;
  std::thread([&] { other = ReadTsc(); }).join();
  EXPECT_EQ(other, 1000u) << "each thread counts its own reads";
  kernel::FixedClockFrameCount().store(2);
  EXPECT_EQ(ReadTsc(), 3000u + 2 * kFixedClockFrameTicks);
  kernel::FixedClockFrameCount().store(0);
}

}  // namespace
}  // namespace qv::cpu::tsc_env_test
