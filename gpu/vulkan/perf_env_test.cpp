// XBE_PERF as the process found it: each value runs in a program of its own, which names
// the answer it expects in QV_PERF_EXPECT.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "gpu/vulkan/perf.h"

namespace qv::gpu::perf_env_test {
namespace {

TEST(PerfEnvironment, TheSwitchIsReadOnce) {
  const char* expect = std::getenv("QV_PERF_EXPECT");
  ASSERT_NE(expect, nullptr);
  const bool on = std::string(expect) == "on";
  EXPECT_EQ(PerfStatsOn(), on);
  EXPECT_EQ(PerfStatsOn(), on);
}

}  // namespace
}  // namespace qv::gpu::perf_env_test
