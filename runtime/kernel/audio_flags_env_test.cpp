// The settings' audio word from XBE_AUDIO_FLAGS, read once as hexadecimal; the expected
// value and the test's name come from the test program's build.

#include <gtest/gtest.h>

#include "runtime/kernel/hal_exports.h"
#include "runtime/kernel/testing/export_calls.h"

namespace qv::kernel::audio_flags_env_test {
namespace {

class AudioFlagsTest : public testing::ExportFixture {};

TEST_F(AudioFlagsTest, QV_AUDIO_FLAGS_TEST) {
  EXPECT_EQ(AudioFlags(), static_cast<uint32_t>(QV_EXPECTED_AUDIO_FLAGS));
  const uint32_t value = Plant<uint32_t>(0xCCCCCCCC).address;
  EXPECT_EQ(Stdcall("ExQueryNonVolatileSetting", {9, 0, value, 4, 0}).eax, 0u);
  EXPECT_EQ(Load<uint32_t>(mem, value), static_cast<uint32_t>(QV_EXPECTED_AUDIO_FLAGS));
}

}  // namespace
}  // namespace qv::kernel::audio_flags_env_test
