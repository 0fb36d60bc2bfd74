// The picture tests run again in this program with XBE_PLAIN_LOOPS set: the plain
// loops alone must give every result.

#include <gtest/gtest.h>

#include "base/vector_paths.h"

namespace qv::gpu::plain_loops_env_test {
namespace {

TEST(PlainLoops, TheSwitchKeepsOnlyThePlainLoops) {
  EXPECT_EQ(vector_paths::Allowed(), vector_paths::Level::kPlain);
}

}  // namespace
}  // namespace qv::gpu::plain_loops_env_test
