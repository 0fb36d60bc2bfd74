#include <cstring>

#include <gtest/gtest.h>

#include "gpu/vulkan/testing/vk_guest_fixture.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::sampler_memo_test {
namespace {

constexpr uint32_t kMagFilter = 3;
constexpr uint32_t kLodBias = 6;

class VkSamplerMemo : public testing::VkGuestFixture {
 protected:
  // Linear or point magnification on the stage; the rest of its states zero.
  VkSampler Request(uint32_t stage, bool linear, float bias = 0.0f) {
    uint32_t* states = &state_.texture_stages[stage * kTextureStageStateCount];
    states[kMagFilter] = linear ? 2 : 1;
    std::memcpy(&states[kLodBias], &bias, sizeof(bias));
    return backend_->texture_cache.StageSampler(state_, stage, {1, 0, 0, 0}, {}, false, 0.0f,
                                                false);
  }
  DeviceState state_;
};

// Each stage remembers its own last description: a change on one stage, or a description
// another stage had, still finds the sampler of the description asked for.
TEST_F(VkSamplerMemo, EveryStageGetsTheSamplerOfItsOwnDescription) {
  const VkSampler point = Request(0, false);
  const VkSampler linear = Request(1, true);
  ASSERT_NE(point, VK_NULL_HANDLE);
  ASSERT_NE(linear, point);
  EXPECT_EQ(Request(0, false), point);
  EXPECT_EQ(Request(1, true), linear);
  EXPECT_EQ(Request(0, true), linear);
  EXPECT_EQ(Request(1, false), point);
  EXPECT_EQ(Request(0, false), point);
  const VkSampler biased = Request(0, false, 0.5f);
  EXPECT_NE(biased, point);
  EXPECT_EQ(Request(0, false), point);
  EXPECT_EQ(backend_->texture_cache.SamplersForTest().size(), 3u);

  // After a remake the same description is made again, not taken from the old generation.
  backend_->texture_cache.SetSamplerLimits(backend_->texture_cache.sampler_budget(), 3);
  const VkSampler other = Request(2, true, 1.0f);
  ASSERT_NE(other, VK_NULL_HANDLE);
  EXPECT_EQ(backend_->texture_cache.SamplersForTest().size(), 1u);
  const VkSampler again = Request(0, false);
  EXPECT_NE(again, point);
  EXPECT_EQ(backend_->texture_cache.SamplersForTest().size(), 2u);
}

}  // namespace
}  // namespace qv::gpu::sampler_memo_test
