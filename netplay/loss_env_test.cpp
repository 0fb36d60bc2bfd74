// Run with XBE_NETPLAY_LOSS set to a value and QV_EXPECTED_LOSS to the percentage it gives.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "netplay/session.h"

namespace qv::netplay::loss_env_test {
namespace {

TEST(LossPercent, ReadsTheSwitchOnceAndKeepsItWithinZeroToNinety) {
  const int expected = std::stoi(std::getenv("QV_EXPECTED_LOSS"));
  EXPECT_EQ(LossPercent(), expected);
  setenv("XBE_NETPLAY_LOSS", "33", 1);
  EXPECT_EQ(LossPercent(), expected);
  if (expected == 0) {
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(SimulatedLoss());
  }
}

}  // namespace
}  // namespace qv::netplay::loss_env_test
