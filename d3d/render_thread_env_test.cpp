// Run with XBE_RENDER_THREAD=0x.

#include <cstdlib>

#include <gtest/gtest.h>

#include "d3d/switches.h"

namespace qv::d3d::render_thread_env_test {
namespace {

// The first call fixes the answer, so it must come before setenv; the new value shows only after
// the reset.
TEST(RenderThreadEnvironment, IsReadOnceOnFirstUse) {
  EXPECT_FALSE(RenderThreadOn());
  ::setenv("XBE_RENDER_THREAD", "1", 1);
  EXPECT_FALSE(RenderThreadOn());
  ResetSwitchesForTest();
  EXPECT_TRUE(RenderThreadOn());
}

}  // namespace
}  // namespace qv::d3d::render_thread_env_test
