// Run with XBE_HIDE_DRAWS="104,1f 200".

#include <cstdlib>

#include <gtest/gtest.h>

#include "d3d/switches.h"

namespace qv::d3d::hidden_draws_env_test {
namespace {

TEST(HiddenDrawsEnvironment, IsReadOnceAtTheFirstUse) {
  // The list is read as hexadecimal, split at the comma and the space.
  EXPECT_EQ(HiddenDraws(), (std::vector<uint32_t>{0x104, 0x1F, 0x200}));
  ::unsetenv("XBE_HIDE_DRAWS");
  // The cached list outlives the variable until the reset forces a new read.
  EXPECT_EQ(HiddenDraws().size(), 3u);
  ResetSwitchesForTest();
  EXPECT_TRUE(HiddenDraws().empty());
}

}  // namespace
}  // namespace qv::d3d::hidden_draws_env_test
