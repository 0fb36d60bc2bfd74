/*
 * Drives the Vulkan backend through the guest fixture and compares pixels, log lines and compile
 * counts with values worked out on the CPU. The cases cover shader compiles that bring warnings,
 * the screen pass with several taps and with HDR output, and when pixels written by the CPU
 * replace a target's contents. Those that draw close the rendering scope before they read the
 * image back. The shader case shares good_words and real_create_module with a replaced Vulkan
 * entry point, so it must fill both before the hook is installed and put the real function back at
 * the end.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <spirv-tools/libspirv.h>

#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/spirv_compiler.h"
#include "gpu/vulkan/testing/vk_guest_fixture.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::targets_more_test {
namespace {

class VkTargetsMore : public testing::VkGuestFixture {};

// A texture passed to a function: legalised, and so able to bring a warning.
constexpr char kPassesATexture[] = R"(
Texture2D t : register(t0);
SamplerState s : register(s0);
float4 Fetch(Texture2D tex, SamplerState smp, float2 uv) { return tex.Sample(smp, uv); }
float4 psmain(float4 p : SV_Position) : SV_Target { return Fetch(t, s, p.xy * 0.5); }
)";
constexpr char kPlain[] = "float4 psmain() : SV_Target { return float4(0, 0.5, 1, 1); }\n";

std::vector<uint32_t> good_words;
PFN_vkCreateShaderModule real_create_module = nullptr;

// The module of a shader whose legalisation "failed" would be one Vulkan refuses: a valid
// one stands in for it, as only the compile and its message are under test.
VkResult CreateGoodModule(VkDevice device, const VkShaderModuleCreateInfo* info,
                          const VkAllocationCallbacks* allocator, VkShaderModule* module) {
  // Copying the caller's structure keeps its other fields; only the code is swapped. Vulkan counts
  // codeSize in bytes, hence the factor of 4.
  VkShaderModuleCreateInfo good = *info;
  good.pCode = good_words.data();
  good.codeSize = good_words.size() * 4;
  return real_create_module(device, &good, allocator, module);
}

// Ten compiles bring the message, five in each run, yet only four lines may appear. The log's
// limit must therefore hold across a restart of the backend.
TEST_F(VkTargetsMore, AShaderWithWarningsIsCompiledOnEveryRunAndLoggedFourTimes) {
  std::string message;
  ASSERT_TRUE(spirv::Compile(kPlain, "psmain", spirv::Stage::kPixel, good_words, message));
  const std::vector<std::pair<int, std::string>> warning{{SPV_MSG_ERROR, "a warning"}};
  real_create_module = Vk().vkCreateShaderModule;
  Vk().vkCreateShaderModule = &CreateGoodModule;
  spirv::SetLegalisationFailureForTest(&warning);
  for (int run = 0; run < 2; ++run) {
    const uint64_t before = spirv::CompilesForTest();
    // Five different keys, so that none of them can be answered from an earlier one in the same
    // run.
    for (uint64_t key = 0; key < 5; ++key)
      EXPECT_NE(backend_->ShaderModule(0x7100 + key, kPassesATexture, 1, "psmain"), VK_NULL_HANDLE);
    EXPECT_EQ(spirv::CompilesForTest() - before, 5u) << "run " << run;
    // A clean shader goes to the disk cache: the next run takes it from there.
    EXPECT_NE(backend_->ShaderModule(0x7200, kPlain, 1, "psmain"), VK_NULL_HANDLE);
    // The first run compiles 5 + 1 shaders. The second compiles the five with warnings again but
    // not the clean one, which shows that a shader with warnings is not kept on disk.
    EXPECT_EQ(spirv::CompilesForTest() - before, run == 0 ? 6u : 5u) << "run " << run;
    ASSERT_TRUE(StartBackend());
  }
  // The pointer refers to a local of this test and the function table outlives it, so both are put
  // back before the test ends.
  spirv::SetLegalisationFailureForTest(nullptr);
  Vk().vkCreateShaderModule = real_create_module;
  EXPECT_EQ(log_.Count("vulkan: a pixel shader: "), 4u) << log_.Text();
  EXPECT_TRUE(log_.Has("a warning")) << log_.Text();
}

TEST_F(VkTargetsMore, SupersamplingAveragesEachPixelsSamplesAndZeroActsAsOne) {
  VkBackend& b = *backend_;
  std::vector<uint32_t> pattern(64);
  // Red steps by 37 and wraps, blue steps by 4 and green stays 0: entry 1 is 0xFF250004.
  // Neighbours differ enough for a tap in the wrong place to show.
  for (uint32_t i = 0; i < 64; ++i) pattern[i] = 0xFF000000u | ((i * 37) % 256) << 16 | (i * 4);
  VkPicture large = Source(pattern, 8, 8);
  VkPicture small = Source(std::vector<uint32_t>(pattern.begin(), pattern.begin() + 16), 4, 4);
  VkTarget* target = b.FindTarget(Surface(0x200010, 4, 4), false);
  ASSERT_NE(target, nullptr);
  // Draws the source over the whole target with the given number of taps a side, passed in
  // opts[2], and returns the pixels read back.
  const auto draw = [&](const VkPicture& source, uint32_t size, float taps) {
    ScreenPassParams params;
    MakeScreenPassParams(params, size, size, false, false);
    params.sharp[0] = 0;
    params.opts[2] = taps;
    EXPECT_TRUE(DrawScreenPass(*target, source, params, false, 0));
    b.EndRendering();
    return ReadColour(*target);
  };
  // Two taps a side land on the source texels' centres: the mean of each 2 x 2 block.
  std::vector<uint32_t> read = draw(large, 8, 2);
  ASSERT_EQ(read.size(), 16u);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      for (int c = 0; c < 3; ++c) {
        float sum = 0;
        for (uint32_t dy = 0; dy < 2; ++dy)
          for (uint32_t dx = 0; dx < 2; ++dx)
            sum += static_cast<float>((pattern[(2 * y + dy) * 8 + 2 * x + dx] >> (8 * c)) & 0xFF);
        const int got = static_cast<int>((read[y * 4 + x] >> (8 * c)) & 0xFF);
        // Pixel 0,0 takes entries 0, 1, 8 and 9: blue is (0 + 4 + 32 + 36) / 4 = 18, red (0 + 37 +
        // 40 + 77) / 4 = 38.5. The tolerance of 1 leaves room for rounding such halves either way.
        EXPECT_NEAR(got, sum / 4, 1) << x << "," << y << " channel " << c;
      }
    }
  }
  // With source and target the same size, one tap must copy every pixel exactly, and zero taps
  // must give the same picture.
  const std::vector<uint32_t> one = draw(small, 4, 1);
  EXPECT_EQ(draw(small, 4, 0), one);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(one[i], pattern[i]) << i;
  b.ReleasePicture(large);
  b.ReleasePicture(small);
}

// Decodes 5 exponent bits with a bias of 15 and 10 mantissa bits. 0x3C00 has exponent 15 and gives
// 1024 x 2^-10 = 1; 0x4100 gives 1280 x 2^-9 = 2.5. Exponent 0 has no implied leading bit.
// Infinity and NaN are not told apart, which is enough here, as the largest value expected is 10.
float HalfToFloat(uint16_t half) {
  const int exponent = (half >> 10) & 0x1F;
  const int mantissa = half & 0x3FF;
  float value = exponent == 0 ? std::ldexp(static_cast<float>(mantissa), -24)
                              : std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
  return (half & 0x8000) != 0 ? -value : value;
}

TEST_F(VkTargetsMore, HdrIntoAHalfFloatTargetFollowsTheReference) {
  VkBackend& b = *backend_;
  constexpr uint32_t kWidth = 5;
  const std::vector<uint32_t> colours = {0xFF000000, 0xFF204060, 0xFF808080, 0xFFF0E0D0,
                                         0xFFFFFFFF};
  VkPicture source = Source(colours, kWidth, 1);
  VkPicture picture;
  VkImageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = VK_FORMAT_R16G16B16A16_SFLOAT;
  info.extent = {kWidth, 1, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  ASSERT_TRUE(b.MakeImage(picture, info, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT));
  // A half-float picture standing as a target, as the HDR swapchain's picture does.
  VkTarget target;
  // The target takes over the picture's image, memory and view. Only the target is released at the
  // end; releasing the picture too would free them twice.
  target.image = picture.image;
  target.memory = picture.allocation;
  target.attachment_view = picture.view;
  target.width = target.drawn_width = kWidth;
  target.height = target.drawn_height = 1;
  ASSERT_TRUE(b.BeginRendering(&target, nullptr, false));
  // The negative height flips the y axis: the viewport starts at the bottom edge, y = 1, and runs
  // up to 0.
  const VkViewport viewport{0, 1, static_cast<float>(kWidth), -1, 0, 1};
  const VkRect2D scissor{{0, 0}, {kWidth, 1}};
  Vk().vkCmdSetViewport(b.FrameCommands(), 0, 1, &viewport);
  Vk().vkCmdSetScissor(b.FrameCommands(), 0, 1, &scissor);
  ScreenPassParams params;
  MakeScreenPassParams(params, kWidth, 1, false, false);
  params.sharp[0] = 0;
  const float paper_white = 2.5f, peak = 4.0f;
  const float hdr[4] = {1, paper_white, peak, 0};
  std::memcpy(params.hdr, hdr, sizeof(hdr));
  ASSERT_TRUE(
      b.ScreenPass(source.view, source.layout, params, VK_FORMAT_R16G16B16A16_SFLOAT, false, 1));
  b.EndRendering();
  const std::vector<uint8_t> bytes =
      ReadImage(target.image, &target.layout, VK_IMAGE_ASPECT_COLOR_BIT, kWidth, 1, 8);
  ASSERT_EQ(bytes.size(), kWidth * 8u);
  for (uint32_t p = 0; p < kWidth; ++p) {
    float lin[3];
    for (int c = 0; c < 3; ++c)
      lin[c] = std::pow(static_cast<float>((colours[p] >> (16 - 8 * c)) & 0xFF) / 255.0f, 2.2f);
    // The boost starts where the brightest channel passes 0.6 and is full at 1. White gives s = 1
    // and 1 x (1 + 3) x 2.5 = 10, while grey 0x80 is about 0.22 when linear, so s = 0 and the
    // result about 0.55. One s serves all three channels, which keeps their ratio.
    const float s = std::clamp((std::max({lin[0], lin[1], lin[2]}) - 0.6f) / 0.4f, 0.0f, 1.0f);
    for (int c = 0; c < 4; ++c) {
      uint16_t half;
      std::memcpy(&half, bytes.data() + p * 8 + c * 2, 2);
      const float expected =
          c == 3 ? 1.0f : lin[c] * (1.0f + (peak - 1.0f) * s * s * s) * paper_white;
      // The relative part of the tolerance matters at the bright end, where half floats between 8
      // and 16 are 1/128 apart.
      EXPECT_NEAR(HalfToFloat(half), expected, 0.002f + expected * 0.002f)
          << "pixel " << p << ", channel " << c;
    }
  }
  b.ReleaseTarget(target);
  b.ReleasePicture(source);
}

TEST_F(VkTargetsMore, AfterAGpuDrawTheWholeSurfaceReplacesTheTarget) {
  VkBackend& b = *backend_;
  const uint32_t address = 0x200010;
  VkTarget* target = b.FindTarget(Surface(address, 8, 8), false);
  ASSERT_NE(target, nullptr);
  // In pixels: 64 / 4 = 16 per guest row, though only 8 are used. The changed pixel is thus entry
  // 37 in guest memory and entry 21 in the packed pattern.
  const uint32_t pitch = GuestPitch32(8) / 4;
  uint32_t* pixels = testing::GuestPixels(address);
  std::vector<uint32_t> pattern(64);
  for (uint32_t i = 0; i < 64; ++i) pattern[i] = 0xFF000000u | (i * 0x030507u);
  // The snapshot of the last read-back equals guest memory but for one pixel...
  target->snapshot = pattern;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) pixels[y * pitch + x] = pattern[y * 8 + x];
  pixels[2 * pitch + 5] = 0xFF00FF00;
  pattern[2 * 8 + 5] = 0xFF00FF00;
  // ...and the GPU has drawn since.
  VkPicture grey = Source(std::vector<uint32_t>(64, 0xFF808080), 8, 8);
  ScreenPassParams params;
  MakeScreenPassParams(params, 8, 8, false, false);
  ASSERT_TRUE(DrawScreenPass(*target, grey, params, false, 1));
  b.EndRendering();
  ASSERT_TRUE(target->drawn);
  // The second argument is the address of the surface's header, 0x10 bytes before its pixels.
  b.DrawCpuPixels(*target, address - 0x10);
  EXPECT_FALSE(log_.Has("vulkan: CPU pixels drawn over target")) << log_.Text();
  EXPECT_TRUE(log_.Has("vulkan: target 00200010 takes what the CPU wrote\n")) << log_.Text();
  // All 64 pixels must come from guest memory. Had only the changed one been taken over, the other
  // 63 would still be grey.
  EXPECT_EQ(ReadColour(*target), pattern);
  b.ReleasePicture(grey);
}

TEST_F(VkTargetsMore, ADepthSurfaceNeverTakesCpuPixels) {
  VkBackend& b = *backend_;
  const uint32_t address = 0x300010;
  VkTarget* depth = b.FindTarget(Surface(address, 16, 16, true), true);
  ASSERT_NE(depth, nullptr);
  uint32_t* pixels = testing::GuestPixels(address);
  for (uint32_t i = 0; i < 16 * 16; ++i) pixels[i] = 0x12345678;
  // The raised write count and the changed bytes would make a colour target report a CPU write, so
  // the refusal can only come from the target being depth.
  testing::Guest().writes[address] = 5;
  EXPECT_FALSE(depth->CpuWroteMemory());
  b.DrawCpuPixels(*depth, address - 0x10);
  // Nor does a colour target given a depth surface's header.
  VkTarget* colour = b.FindTarget(Surface(0x200010, 16, 16), false);
  ASSERT_NE(colour, nullptr);
  b.DrawCpuPixels(*colour, address - 0x10);
  EXPECT_FALSE(log_.Has("takes what the CPU wrote")) << log_.Text();
  // Refusing the pixels must not leave a rendering scope open either. The values read below are
  // those FindTarget cleared the images to, depth 1.0 and colour 0 with alpha 0.
  EXPECT_FALSE(b.recording && b.scope.open);
  EXPECT_FLOAT_EQ(ReadDepth(*depth), 1.0f);
  for (uint32_t pixel : ReadColour(*colour)) ASSERT_EQ(pixel, 0u);
}

}  // namespace
}  // namespace qv::gpu::targets_more_test
