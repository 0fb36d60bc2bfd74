// Run with XBE_LOCKSTEP set (and XBE_GATE=1 set by the test itself).

#include <cstdlib>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "runtime/kernel/gate.h"
#include "runtime/kernel/lockstep.h"

namespace qv::kernel::lockstep_env_test {
namespace {

TEST(LockstepEnvironment, TheSwitchIsOnAndKeepsTheGateOff) {
  EXPECT_TRUE(LockstepMode());
  const app::testing::LogCapture log(0);
  ::setenv("XBE_GATE", "1", 1);
  GateInit();
  EXPECT_FALSE(GateOn());
  EXPECT_FALSE(GateAcquire());
  EXPECT_FALSE(log.Has("system:")) << log.Text();
}

}  // namespace
}  // namespace qv::kernel::lockstep_env_test
