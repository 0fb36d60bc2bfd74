// XBE_KEEP_POINT=0: the switch is on whatever its value, so unfiltered enlargement stays.
#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::samplers_env_test {
namespace {

TEST(VkSamplersKeepPoint, EnlargementStaysUnfiltered) {
  app::testing::LogCapture log{1};
  VkBackend backend;
  DeviceState state;
  state.texture_stages[3] = 1;
  state.texture_stages[4] = 2;
  const VkSamplerCreateInfo info =
      backend.texture_cache.StageSamplerInfo(state, 0, {1, 0, 0, 0}, {}, false, 0.0f, true);
  EXPECT_EQ(info.magFilter, VK_FILTER_NEAREST);
  EXPECT_EQ(info.minFilter, VK_FILTER_LINEAR);
  EXPECT_FALSE(log.Has("enlarged smoothly")) << log.Text();
}

}  // namespace
}  // namespace qv::gpu::samplers_env_test
