/*
 * Checks how the texture cache turns a stage's states into a Vulkan sampler description, and how
 * it makes, reuses, retires and replaces the sampler objects behind them. A DeviceState is filled
 * through SetStage; then Info reads back the description alone, or StageSampler asks for a handle.
 * The cases work on the fixture's backend_ and log_, and some also change shared settings or the
 * Vulkan function table, which they put back. Order matters inside a test, because log and cache
 * counts build on the requests before them. Where the device decides, as for anisotropy or depth
 * filtering, the expected value is derived from what the backend reports.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "base/settings/settings.h"
#include "gpu/vulkan/choices.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/testing/vk_guest_fixture.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::samplers_test {
namespace {

// Stage states are 32-bit words, so a float state goes in as its bit pattern: 0.5f is stored as
// 0x3F000000, where a plain cast would store 0.
uint32_t FloatBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// Texture-stage states by number, stage 0 unless named.
void SetStage(DeviceState& state, uint32_t index, uint32_t value, uint32_t stage = 0) {
  // The stages lie one after another in a flat array, so an index of kTextureStageStateCount or
  // more would land in the next stage's block.
  state.texture_stages[stage * kTextureStageStateCount + index] = value;
}

class VkSamplers : public testing::VkGuestFixture {
 protected:
  // Asks for stage 0 in every case. The order differs from StageSamplerInfo's, so that most calls
  // can leave the texture kind and the binding at their defaults.
  VkSamplerCreateInfo Info(const DeviceState& state, bool unit = false, float extra = 0.0f,
                           bool enlarge = false, StageTextureInfo kind = {1, 0, 0, 0},
                           VkSamplerBinding binding = {}) {
    return backend_->texture_cache.StageSamplerInfo(state, 0, kind, binding, unit, extra, enlarge);
  }
};

TEST_F(VkSamplers, DescriptionsFollowTheStageStates) {
  DeviceState state;
  SetStage(state, 3, 1);  // point enlargement
  SetStage(state, 4, 2);  // linear reduction
  // Above 576 lines: the enlargement becomes linear, once logged; at 540 it stays.
  EXPECT_EQ(Info(state, false, 0.0f, true).magFilter, VK_FILTER_LINEAR);
  // The same request again: the rule applies each time, while the count below shows that its
  // message is written once.
  EXPECT_EQ(Info(state, false, 0.0f, true).magFilter, VK_FILTER_LINEAR);
  EXPECT_EQ(log_.Count("vulkan: textures the game enlarges unfiltered are enlarged smoothly "
                       "(above 576 lines)\n"),
            1u);
  EXPECT_EQ(Info(state, false, 0.0f, false).magFilter, VK_FILTER_NEAREST);
  // Never for a render target or a smooth 2D picture's own rule.
  EXPECT_EQ(Info(state, false, 0.0f, true, {1, 0, 0, 0}, {true, 1, VK_FORMAT_UNDEFINED}).magFilter,
            VK_FILTER_NEAREST);

  // Point both ways with the alpha test on a one-bit-alpha texture: both linear.
  DeviceState keyed;
  SetStage(keyed, 3, 1);
  SetStage(keyed, 4, 1);
  // The register is named by its byte offset, hence the division by four. The texture address set
  // next must equal the key in the guest's surface map, or the format would not be found.
  keyed.regs[0x300 / 4] = 1;
  keyed.textures[0] = 0x200000;
  testing::Guest().surfaces[0x200000] = {64, 64, 0x0C, false};
  VkSamplerCreateInfo info = Info(keyed, false, 0.0f, true);
  EXPECT_EQ(info.magFilter, VK_FILTER_LINEAR);
  EXPECT_EQ(info.minFilter, VK_FILTER_LINEAR);
  // Only the format changes, and both filters fall back to the stage's point setting. Enlarge is
  // still true here, so that flag alone does not make a texture linear.
  testing::Guest().surfaces[0x200000].format = 0x06;
  EXPECT_EQ(Info(keyed, false, 0.0f, true).magFilter, VK_FILTER_NEAREST);

  // Wrap with the unit bit clamps U and V only.
  DeviceState wrap;
  // States 0, 1 and 2 are the U, V and W addressing; the value 1 is wrap.
  for (uint32_t i = 0; i < 3; ++i) SetStage(wrap, i, 1);
  info = Info(wrap, true);
  EXPECT_EQ(info.addressModeU, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
  EXPECT_EQ(info.addressModeV, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
  EXPECT_EQ(info.addressModeW, VK_SAMPLER_ADDRESS_MODE_REPEAT);
  const struct {
    uint32_t value;
    VkSamplerAddressMode mode;
  } modes[] = {{2, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT},
               {3, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE},
               {4, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER},
               {5, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE},
               {9, VK_SAMPLER_ADDRESS_MODE_REPEAT}};
  // The unit bit is set throughout, yet only a stated wrap is clamped by it: mirror and border
  // keep their modes, and the unknown value 9 gives repeat rather than clamp.
  for (const auto& m : modes) {
    DeviceState s;
    SetStage(s, 1, m.value);
    EXPECT_EQ(Info(s, true).addressModeV, m.mode) << m.value;
  }

  // The bias: clamped, then rounded to sixty-fourths away from zero; the extra bias is left
  // out for render targets.
  const struct {
    // 0.0078125 is 1/128, half a step of 1/64, so it rounds outwards to 0.015625, and its negative
    // to -0.015625. With a state of 0.5 and an extra of 1.0 the sum is 1.5, but a render target
    // keeps 0.5.
    float state, extra;
    bool target;
    float bias;
  } biases[] = {{-20.0f, 0, false, -15.0f},
                {0.0078125f, 0, false, 0.015625f},
                {-0.0078125f, 0, false, -0.015625f},
                {0.5f, 1.0f, false, 1.5f},
                {0.5f, 1.0f, true, 0.5f}};
  for (const auto& b : biases) {
    DeviceState s;
    SetStage(s, 6, FloatBits(b.state));
    EXPECT_FLOAT_EQ(
        Info(s, false, b.extra, false, {1, 0, 0, 0}, {b.target, 1, VK_FORMAT_UNDEFINED}).mipLodBias,
        b.bias)
        << b.state << " " << b.extra;
  }

  // Level range: without a mip filter the range is the one level.
  DeviceState levels;
  // State 7 is the lowest level. State 5, the mip filter, is still 0 here, so both ends of the
  // range are 2; once it is set the upper end opens to 1000.
  SetStage(levels, 7, 2);
  info = Info(levels);
  EXPECT_FLOAT_EQ(info.minLod, 2.0f);
  EXPECT_FLOAT_EQ(info.maxLod, 2.0f);
  SetStage(levels, 5, 1);
  EXPECT_FLOAT_EQ(Info(levels).maxLod, 1000.0f);
  EXPECT_EQ(Info(levels).mipmapMode, VK_SAMPLER_MIPMAP_MODE_NEAREST);
  SetStage(levels, 5, 2);
  EXPECT_EQ(Info(levels).mipmapMode, VK_SAMPLER_MIPMAP_MODE_LINEAR);

  // An arbitrary colour is reduced to one of three fixed borders. A top byte of 0x7F gives
  // transparent black whatever follows; with 0x80 on top, the next byte decides in these rows:
  // 0x80 gives white and 0x7F black, even with 0xFF in the two bytes below.
  const struct {
    uint32_t colour;
    VkBorderColor border;
  } borders[] = {{0x7FFFFFFF, VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK},
                 {0x80808080, VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE},
                 {0x807FFFFF, VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK}};
  for (const auto& b : borders) {
    DeviceState s;
    SetStage(s, 29, b.colour);
    EXPECT_EQ(Info(s).borderColor, b.border) << std::hex << b.colour;
  }
}

TEST_F(VkSamplers, ShadowCompareAnisotropyAndSmoothPictures) {
  const VkSamplerBinding plain{};
  // The third member being 1 makes the stage a depth comparison.
  const StageTextureInfo depth{1, 0, 1, 0};
  const struct {
    uint32_t func;
    VkCompareOp op;
  } funcs[] = {{0x201, VK_COMPARE_OP_GREATER},
               {0x203, VK_COMPARE_OP_GREATER_OR_EQUAL},
               {0x300, VK_COMPARE_OP_ALWAYS},
               {0x208, VK_COMPARE_OP_ALWAYS}};
  for (const auto& f : funcs) {
    DeviceState s;
    s.render_states[156] = f.func;
    // These states ask for a linear mip filter from level 1, but a compare sampler overrides much
    // of it: nearest mip, a white border in U and V, and a range that ends at level 1 instead of
    // 1000.
    SetStage(s, 4, 2);
    SetStage(s, 5, 2);
    SetStage(s, 7, 1);
    const VkSamplerCreateInfo info = Info(s, false, 0, false, depth, plain);
    EXPECT_EQ(info.compareEnable, VK_TRUE);
    EXPECT_EQ(info.compareOp, f.op) << std::hex << f.func;
    EXPECT_EQ(info.magFilter, VK_FILTER_LINEAR);
    EXPECT_EQ(info.minFilter, VK_FILTER_LINEAR);
    EXPECT_EQ(info.mipmapMode, VK_SAMPLER_MIPMAP_MODE_NEAREST);
    EXPECT_EQ(info.addressModeU, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER);
    EXPECT_EQ(info.addressModeV, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER);
    EXPECT_EQ(info.addressModeW, VK_SAMPLER_ADDRESS_MODE_REPEAT);
    EXPECT_EQ(info.borderColor, VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE);
    EXPECT_FLOAT_EQ(info.maxLod, 1.0f);
  }

  const bool offered = backend_->sampler_anisotropy_on;
  DeviceState aniso;
  // Reduction value 3 asks for anisotropy, with the degree in state 8. It also brings linear
  // enlargement and linear mips, though states 3 and 5 are unset, and does so even where the
  // device offers no anisotropy.
  SetStage(aniso, 4, 3);
  SetStage(aniso, 8, 8);
  VkSamplerCreateInfo info = Info(aniso);
  EXPECT_EQ(info.magFilter, VK_FILTER_LINEAR);
  EXPECT_EQ(info.mipmapMode, VK_SAMPLER_MIPMAP_MODE_LINEAR);
  EXPECT_EQ(info.anisotropyEnable, offered ? VK_TRUE : VK_FALSE);
  if (offered) {
    EXPECT_FLOAT_EQ(info.maxAnisotropy, 8.0f);
  }

  // The setting: for a filtered, mipmapped texture of two levels or more, never for compare.
  settings::Get().graphics_anisotropic_filtering = 16;
  DeviceState mipped;
  SetStage(mipped, 4, 2);
  SetStage(mipped, 5, 1);
  EXPECT_EQ(
      Info(mipped, false, 0, false, {1, 0, 0, 0}, {false, 1, VK_FORMAT_UNDEFINED}).anisotropyEnable,
      VK_FALSE);
  // The binding's second member is the level count: with 1 the setting was ignored, with 4 it
  // applies.
  info = Info(mipped, false, 0, false, {1, 0, 0, 0}, {false, 4, VK_FORMAT_UNDEFINED});
  EXPECT_EQ(info.anisotropyEnable, offered ? VK_TRUE : VK_FALSE);
  if (offered) {
    EXPECT_FLOAT_EQ(info.maxAnisotropy, 16.0f);
  }
  EXPECT_EQ(Info(mipped, false, 0, false, depth, {false, 4, VK_FORMAT_UNDEFINED}).anisotropyEnable,
            VK_FALSE);
  // A smooth 2D picture: linear, no mip blend, no anisotropy, and no enlarge rule.
  info = Info(mipped, false, 0, true, {1, 0, 0, 0x10}, {false, 4, VK_FORMAT_UNDEFINED});
  // The 0x10 in the kind's fourth member marks the smooth picture; it overrides the anisotropy
  // that the same state and level count received above.
  EXPECT_EQ(info.magFilter, VK_FILTER_LINEAR);
  EXPECT_EQ(info.minFilter, VK_FILTER_LINEAR);
  EXPECT_EQ(info.mipmapMode, VK_SAMPLER_MIPMAP_MODE_NEAREST);
  EXPECT_EQ(info.anisotropyEnable, VK_FALSE);
  // The setting is shared by the whole process, so a value left at 16 would change the samplers of
  // later tests.
  settings::Get().graphics_anisotropic_filtering = 0;
}

TEST_F(VkSamplers, TheCacheIsRemadeAtItsThresholdAndFallsBackAtTheLimit) {
  VkBackend& b = *backend_;
  // Later checks compare handles with these two, and a null fallback would let a request that
  // returned nothing pass.
  ASSERT_NE(b.texture_cache.fallback_sampler(), VK_NULL_HANDLE);
  ASSERT_NE(b.texture_cache.fallback_compare_sampler(), VK_NULL_HANDLE);
  DeviceState state;
  const auto request = [&](uint32_t bias_steps, StageTextureInfo k = {1, 0, 0, 0}) {
    // Whole sixty-fourths survive the rounding of the bias unchanged, so each new number is a new
    // description and needs its own sampler.
    SetStage(state, 6, FloatBits(static_cast<float>(bias_steps) / 64.0f));
    return b.texture_cache.StageSampler(state, 0, k, {}, false, 0.0f, false);
  };
  // The start's numbers from the device's limit.
  EXPECT_EQ(SamplerLimitsFor(4000).budget, 3936u);
  // The budget is the limit less 64, but at least 64, and two thirds of it is kept: 4000 gives
  // 3936 and 2624, while 100 gives 64 and 42.
  EXPECT_EQ(SamplerLimitsFor(4000).kept, 2624u);
  EXPECT_EQ(SamplerLimitsFor(100).budget, 64u);
  EXPECT_EQ(SamplerLimitsFor(100).kept, 42u);
  b.texture_cache.SetSamplerLimits(4, 2);
  const VkSampler first = request(1);
  EXPECT_EQ(request(1), first);
  request(2);
  EXPECT_EQ(b.texture_cache.SamplersForTest().size(), 2u);
  // At the threshold the cache goes to the old list; one more is made beside them.
  request(3);
  EXPECT_TRUE(
      log_.Has("vulkan: 2 samplers made: made again from here (the old ones freed when "
               "the GPU is done with them)\n"))
      << log_.Text();
  EXPECT_EQ(b.retired_samplers.size(), 2u);
  EXPECT_EQ(b.texture_cache.SamplersForTest().size(), 1u);
  // Two retired and two live samplers now make up the budget of four.
  request(4);
  // Old and new together reach the budget: no second remake while the old ones wait.
  EXPECT_EQ(request(5), b.texture_cache.fallback_sampler());
  EXPECT_EQ(request(6, {1, 0, 1, 0}), b.texture_cache.fallback_compare_sampler());
  EXPECT_EQ(request(7), b.texture_cache.fallback_sampler());
  EXPECT_EQ(log_.Count("vulkan: sampler limit reached, a plain (filtered) sampler is used\n"), 2u);
  EXPECT_EQ(b.texture_cache.SamplersForTest().size(), 2u);

  // The old generation goes when a slot starts after the GPU passed it.
  b.FrameCommands();
  SubmitAndWaitForTheGpu();
  b.FrameCommands();
  EXPECT_TRUE(b.retired_samplers.empty());
  EXPECT_NE(request(8), b.texture_cache.fallback_sampler());

  // A failed creation gives the fallback too, and nothing is cached.
  static PFN_vkCreateSampler real = nullptr;
  real = Vk().vkCreateSampler;
  Vk().vkCreateSampler = +[](VkDevice, const VkSamplerCreateInfo*, const VkAllocationCallbacks*,
                             VkSampler*) { return VK_ERROR_OUT_OF_DEVICE_MEMORY; };
  // Request 8 found two live samplers, retired them and made one, so three of four places are
  // taken. The fallback below therefore comes from the failed creation, not from the limit.
  const size_t cached = b.texture_cache.SamplersForTest().size();
  EXPECT_EQ(request(9), b.texture_cache.fallback_sampler());
  EXPECT_EQ(b.texture_cache.SamplersForTest().size(), cached);
  Vk().vkCreateSampler = real;
}

TEST_F(VkSamplers, DepthViewsAreNotFilteredWhereTheFormatCannot) {
  VkBackend& b = *backend_;
  // The expected filter and comparison follow the depth format's own features, so the test holds
  // on devices that support either, both or neither.
  const VkFormatFeatureFlags2 features = b.texture_cache.FormatFeatures(b.depth_format);
  const bool linear = (features & VK_FORMAT_FEATURE_2_SAMPLED_IMAGE_FILTER_LINEAR_BIT) != 0;
  const bool compares = (features & VK_FORMAT_FEATURE_2_SAMPLED_IMAGE_DEPTH_COMPARISON_BIT) != 0;
  DeviceState state;
  SetStage(state, 3, 2);
  SetStage(state, 4, 2);
  SetStage(state, 5, 2);
  const VkSamplerBinding on_depth{true, 1, b.depth_format};
  VkSamplerCreateInfo info = Info(state, false, 0, false, {1, 0, 1, 0}, on_depth);
  EXPECT_EQ(info.magFilter, linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST);
  EXPECT_EQ(info.compareEnable, compares ? VK_TRUE : VK_FALSE);
  // A colour view keeps its filters.
  EXPECT_EQ(
      Info(state, false, 0, false, {1, 0, 0, 0}, {true, 1, VK_FORMAT_B8G8R8A8_UNORM}).magFilter,
      VK_FILTER_LINEAR);

  // Sampling the depth target through the sampler of such a stage stays valid.
  VkTarget* colour = b.FindTarget(Surface(0x200010, 64, 64), false);
  VkTarget* depth = b.FindTarget(Surface(0x300010, 64, 64, true), true);
  ASSERT_NE(colour, nullptr);
  ASSERT_NE(depth, nullptr);
  ASSERT_NE(b.texture_cache.StageSampler(state, 0, {1, 0, 1, 0}, on_depth, false, 0, false),
            VK_NULL_HANDLE);
  const VkSampler plain =
      b.texture_cache.StageSampler(state, 0, {1, 0, 0, 0}, on_depth, false, 0, false);
  ASSERT_NE(plain, VK_NULL_HANDLE);
  b.SetImageLayout(depth->image, true, &depth->layout,
                   VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
  VkPicture source;
  source.view = depth->depth_view;
  source.layout = depth->layout;
  // Must come before the swap: MakePassSamplers creates only while a handle is null, so later
  // calls leave the swapped one in place.
  ASSERT_TRUE(b.MakePassSamplers());
  const VkSampler pass_linear = b.pass_linear_sampler;
  b.pass_linear_sampler = plain;
  ScreenPassParams params;
  MakeScreenPassParams(params, 64, 64, false, false);
  EXPECT_TRUE(DrawScreenPass(*colour, source, params, false, 0));
  b.Submit(true);
  b.pass_linear_sampler = pass_linear;
  // The draw may succeed even with a filter the format does not allow; the validation messages are
  // what would show it.
  EXPECT_TRUE(ValidationErrors().empty());
}

}  // namespace
}  // namespace qv::gpu::samplers_test
