// SMAA in the Vulkan present on lavapipe: with small tables and a small text the three passes
// and the shown blend target are checked value by value; with gpu/smaa's text and tables a
// stair edge comes out blended; the failure paths keep the picture as it was drawn.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/settings/settings.h"
#include "gpu/core/frame_stats.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/testing/vk_guest_fixture.h"
#include "gpu/vulkan/vk_backend.h"
#include "platform/testing/xvfb.h"

namespace qv::gpu::smaa_step_test {
namespace {

using testing::Guest;
using testing::GuestPixels;

// The tests drive SMAA either through whole presents of a front buffer in fake guest memory or by
// calling Step directly on a picture of a chosen size. Most plant a tiny shader text and tables
// whose output can be worked out by hand, then read the blend target back. Failures are provoked
// by swapping entries of the Vulkan function table, which the fixture copies beforehand and puts
// back afterwards. Sources have to be planted before the first present, and hooks go in once the
// pictures a test still needs are made.
constexpr uint32_t kFrontPixels = testing::kFakeGuestBase + 0x10000;
constexpr uint32_t kWidth = 640, kHeight = 480;

// The passes of the small text: edges keeps the source's red and half of rtm.z / 640; weights
// gathers that with the two tables; blend swaps it into the picture, so each value on the
// screen comes from one step.
constexpr char kTestText[] = R"(
Texture2D t0 : register(t0);
Texture2D t1 : register(t1);
Texture2D t2 : register(t2);
SamplerState LinearSampler : register(s0);
SamplerState PointSampler : register(s1);
cbuffer B : register(b1) { float4 rtm; float4 pad; };
struct O { float4 p : SV_Position; float2 uv : TEXCOORD0; };
O vs(uint id : SV_VertexID) {
  O o;
  o.uv = float2((id << 1) & 2, id & 2);
  o.p = float4(o.uv * float2(2, -2) + float2(-1, 1), 0, 1);
  return o;
}
float4 edges(O i) : SV_Target {
  return float4(t0.SampleLevel(PointSampler, i.uv, 0).r, rtm.z * rtm.y * 0.375, 0, 0);
}
float4 weights(O i) : SV_Target {
  float2 e = t0.SampleLevel(PointSampler, i.uv, 0).rg;
  return float4(e.r, t1.SampleLevel(PointSampler, i.uv, 0).r,
                t2.SampleLevel(PointSampler, i.uv, 0).r, e.g);
}
float4 blend(O i) : SV_Target {
  float4 w = t1.SampleLevel(PointSampler, i.uv, 0);
  return float4(w.b, w.g, w.r, w.a * t0.SampleLevel(PointSampler, i.uv, 0).a);
}
)";

// Area 2 x 2 of (100, 7); search 2 x 2 of 200 in rows of 4 bytes whose padding is never read.
const uint8_t kTestArea[8] = {100, 7, 100, 7, 100, 7, 100, 7};
// The 9s catch a wrong row length: were the rows taken as tightly packed, the second would be read
// as 9, 9 and the bottom of the picture would lose its 200.
const uint8_t kTestSearch[8] = {200, 200, 9, 9, 200, 200, 9, 9};

VkFunctionTable real_table;

// Every one-channel image fails: the search table.
VkResult FailOneChannelImages(VkDevice device, const VkImageCreateInfo* info,
                              const VkAllocationCallbacks* callbacks, VkImage* image) {
  // The area table has two channels and still succeeds, so the failure comes with one table
  // already made.
  if (info->format == VK_FORMAT_R8_UNORM) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
  return real_table.vkCreateImage(device, info, callbacks, image);
}

// The weights pass's pipeline (its four-channel target) cannot be made.
VkResult FailWeightsPipeline(VkDevice device, VkPipelineCache cache, uint32_t count,
                             const VkGraphicsPipelineCreateInfo* infos,
                             const VkAllocationCallbacks* callbacks, VkPipeline* pipelines) {
  // Relies on the rendering info being first in the pNext chain, as the attachment format is read
  // from there.
  const auto* rendering = static_cast<const VkPipelineRenderingCreateInfo*>(infos[0].pNext);
  if (count == 1 && rendering != nullptr && rendering->colorAttachmentCount == 1 &&
      rendering->pColorAttachmentFormats[0] == VK_FORMAT_R8G8B8A8_UNORM) {
    // The output is nulled as Vulkan does for a pipeline that failed, so no stale handle can pass
    // for a real one.
    pipelines[0] = VK_NULL_HANDLE;
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
  }
  return real_table.vkCreateGraphicsPipelines(device, cache, count, infos, callbacks, pipelines);
}

// Starts each test with SMAA on, no movie playing and the real function table saved.
class SmaaStep : public testing::VkGuestFixture {
 protected:
  void SetUp() override {
    settings::ResetForTest();
    VkGuestFixture::SetUp();
    if (HasFatalFailure()) return;
    settings::Get().graphics_smaa = true;
    hooks::MoviePlaying = false;
    // Copied after the base set-up, when the table has its functions, and before a test hooks any
    // of them.
    real_table = Vk();
  }
  void TearDown() override {
    // The hooks go before the base tear-down, so that it runs on the real functions.
    Vk() = real_table;
    hooks::MoviePlaying = false;
    VkGuestFixture::TearDown();
  }

  // The sources keep a pointer to the text, so the fixture holds its own copy for as long as the
  // backend may read it. Both tables have rows of 4 bytes: two R8G8 texels for the area, two R8
  // texels and two of padding for the search.
  void UseTestSources(const std::string& text) {
    text_ = text;
    VkSmaa::Sources& sources = backend_->smaa.SourcesForTest();
    sources.text = &text_;
    sources.area = {kTestArea, 2, 2, 4};
    sources.search = {kTestSearch, 2, 2, 4};
  }

  // A front buffer of the pixels the function gives, its target made and its memory written.
  template <typename Pixel>
  SurfaceRef FrontBuffer(Pixel pixel) {
    const SurfaceRef front = Surface(kFrontPixels, kWidth, kHeight);
    EXPECT_NE(backend_->FindTarget(front, false), nullptr);
    uint32_t* pixels = GuestPixels(kFrontPixels);
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) pixels[y * kWidth + x] = pixel(x, y);
    // The pixels were stored straight into the fake guest's memory, so the write is counted by
    // hand.
    Guest().writes[kFrontPixels] += 1;
    return front;
  }

  // Reads four bytes a texel, so it suits the weights and blend targets but not the two-channel
  // edges. An empty result means there was nothing to read, which callers check before indexing.
  std::vector<uint32_t> ReadPicture(VkPicture& picture) {
    std::vector<uint8_t> bytes =
        ReadImage(picture.image, &picture.layout, VK_IMAGE_ASPECT_COLOR_BIT, picture.width,
                  picture.height, 4);
    std::vector<uint32_t> pixels(bytes.size() / 4);
    if (!bytes.empty()) std::memcpy(pixels.data(), bytes.data(), bytes.size());
    return pixels;
  }

  // With true it counts the pipelines that exist, with false the null entries left by failed
  // builds; a pass that was never reached is in neither.
  size_t Pipelines(bool made) const {
    size_t count = 0;
    for (const auto& [key, pipeline] : backend_->smaa.Pipelines())
      count += (pipeline != VK_NULL_HANDLE) == made;
    return count;
  }

  std::string text_;
};

// Compares channel by channel, so a small difference cannot carry into the next one: 0x80C86440
// and 0x7FC86440 are near at tolerance 1, though as whole numbers they are far apart.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
        tolerance)
      return false;
  }
  return true;
}

TEST_F(SmaaStep, ThreePassesRunAndTheBlendTargetIsShown) {
  UseTestSources(kTestText);
  VkBackend& b = *backend_;
  const SurfaceRef front = FrontBuffer([](uint32_t, uint32_t) { return 0xFF405060u; });
  b.Present(&front);
  ASSERT_EQ(b.presented_serial, 1u);
  EXPECT_EQ(Pipelines(true), 3u);
  EXPECT_EQ(b.smaa.width(), kWidth);
  EXPECT_EQ(b.smaa.height(), kHeight);
  for (int i = 0; i < 3; ++i) {
    const VkPicture& target = b.smaa.TargetForTest(i);
    EXPECT_EQ(target.width, kWidth);
    EXPECT_EQ(target.height, kHeight);
  }
  // Blue from the source's red, green from the area table, red from the search table, alpha
  // from rtm (640 x 1/480 x 0.375 = 0.5).
  constexpr uint32_t kBlended = 0x80C86440u;
  // The blend target is B8G8R8A8, so a pixel read as a little-endian word is 0xAARRGGBB. Alpha is
  // 127.5 before rounding and may land on 127 or 128, hence the tolerance of 1.
  const std::vector<uint32_t> blend = ReadPicture(b.smaa.TargetForTest(2));
  ASSERT_EQ(blend.size(), size_t{kWidth} * kHeight);
  EXPECT_TRUE(Near(blend[0], kBlended, 1)) << std::hex << blend[0];
  // The last pixel samples the bottom row of each table, the first one the top row.
  EXPECT_TRUE(Near(blend[blend.size() - 1], kBlended, 1)) << std::hex << blend.back();

  const unsigned long shown =
      platform::testing::WaitForShownWindow(server_.display(), "Vulkan test", 5000);
  ASSERT_NE(shown, 0u);
  // Kept outside the lambda so that a timeout can print the last colour seen.
  uint32_t middle = 0;
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> pixels;
  EXPECT_TRUE(platform::testing::WaitForWindowPixels(
      server_.display(), shown,
      [&](const std::vector<uint32_t>& p, uint32_t pw, uint32_t ph) {
        // The window's alpha is not compared, so it is forced to full here and in the expected
        // value. Other sizes are skipped until the window has the picture's.
        if (pw == kWidth && ph == kHeight) middle = p[size_t{240} * pw + 320] | 0xFF000000u;
        return Near(middle, kBlended | 0xFF000000u, 2);
      },
      &w, &h, &pixels))
      << std::hex << middle;
  // All three failure lines of SMAA contain this text, so one check covers them.
  EXPECT_FALSE(log_.Has("SMAA's"));
}

// Has the 640 x 480 surface drawn at 1280 x 960.
float DoubleScale(uint32_t) {
  return 2.0f;
}

TEST_F(SmaaStep, RunsOnThePictureAsShrunkForItsPlace) {
  VkShellServices services = ShellServices();
  services.render_scale = &DoubleScale;
  InstallVulkanBackend(services);
  UseTestSources(kTestText);
  VkBackend& b = *backend_;
  // The new scale drops this frame and makes the targets again, drawn at 1280 x 960.
  b.Present(nullptr);
  const SurfaceRef front = FrontBuffer([](uint32_t, uint32_t) { return 0xFF405060u; });
  ASSERT_EQ(b.FindTarget(front, false)->drawn_width, 1280u);
  b.Present(&front);
  // The sizes are what show that SMAA ran after the shrinking. The colour could not, since 1280 /
  // 960 and 640 / 480 give the same alpha.
  EXPECT_EQ(b.presentation.DownscalePictureForTest().width, kWidth);
  EXPECT_EQ(b.smaa.width(), kWidth);
  EXPECT_EQ(b.smaa.height(), kHeight);
  const std::vector<uint32_t> blend = ReadPicture(b.smaa.TargetForTest(2));
  ASSERT_FALSE(blend.empty());
  EXPECT_TRUE(Near(blend[0], 0x80C86440u, 1)) << std::hex << blend[0];
}

TEST_F(SmaaStep, TheTargetsFollowTheSourceSize) {
  UseTestSources(kTestText);
  VkBackend& b = *backend_;
  struct Case {
    uint32_t w, h;
  };
  // The repeated 32 x 16 takes the path that keeps the targets; 48 x 32 then replaces them.
  for (const Case c : {Case{32, 16}, Case{32, 16}, Case{48, 32}}) {
    SCOPED_TRACE(c.w);
    VkPicture source = Source(std::vector<uint32_t>(size_t{c.w} * c.h, 0xFF405060u), c.w, c.h);
    VkImageView view = source.view;
    uint32_t w = c.w, h = c.h;
    ASSERT_TRUE(b.smaa.Step(&view, &w, &h));
    EXPECT_EQ(view, b.smaa.TargetForTest(2).view);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    for (int i = 0; i < 3; ++i) {
      const VkPicture& target = b.smaa.TargetForTest(i);
      EXPECT_EQ(target.width, c.w);
      EXPECT_EQ(target.height, c.h);
    }
    // rtm of this size: alpha 0.375 x w / h.
    const std::vector<uint32_t> blend = ReadPicture(b.smaa.TargetForTest(2));
    ASSERT_FALSE(blend.empty());
    // 32 x 16 gives 0.75, which is 191; 48 x 32 gives 0.5625, which is 143. A stale size in the
    // constants would therefore show.
    const uint32_t alpha = static_cast<uint32_t>(0.375 * c.w / c.h * 255.0 + 0.5);
    EXPECT_TRUE(Near(blend[0], (alpha << 24) | 0xC86440u, 1)) << std::hex << blend[0];
    // Released later because the commands just recorded have sampled it.
    b.ReleaseLater(source);
  }
  // Made once and kept: the pipelines of the three passes.
  EXPECT_EQ(b.smaa.Pipelines().size(), 3u);
}

TEST_F(SmaaStep, AFailingPipelineSwitchesSmaaOffOnce) {
  UseTestSources(kTestText);
  Vk().vkCreateGraphicsPipelines = &FailWeightsPipeline;
  VkBackend& b = *backend_;
  const SurfaceRef front = FrontBuffer([](uint32_t, uint32_t) { return 0xFF405060u; });
  // The first present finds the null pipeline and turns SMAA off. The other two return at the top
  // of Step, so the line is logged once while the picture is still presented.
  for (int i = 0; i < 3; ++i) b.Present(&front);
  EXPECT_EQ(b.presented_serial, 3u);
  EXPECT_TRUE(b.smaa.Off());
  EXPECT_EQ(log_.Count("vulkan: SMAA's shaders did not compile; SMAA off"), 1u);
  // Edges was built, weights is the null entry, and blend was never tried because the passes stop
  // at the first that does not draw.
  EXPECT_EQ(Pipelines(false), 1u);
  EXPECT_EQ(Pipelines(true), 1u);
}

TEST_F(SmaaStep, MissingTablesAreReportedTwiceAndTriedEveryFrame) {
  UseTestSources(kTestText);
  VkBackend& b = *backend_;
  const SurfaceRef front = FrontBuffer([](uint32_t, uint32_t) { return 0xFF405060u; });
  Vk().vkCreateImage = &FailOneChannelImages;
  for (int i = 0; i < 3; ++i) b.Present(&front);
  EXPECT_EQ(b.presented_serial, 3u);
  // Three frames failed but the budget allows two lines.
  EXPECT_EQ(log_.Count("vulkan: SMAA's tables could not be made this frame"), 2u);
  // The area table was made each time and then dropped along with the missing search table. The
  // targets come after the tables in Step, so none was made either.
  EXPECT_EQ(b.smaa.AreaTable().image, VK_NULL_HANDLE);
  EXPECT_EQ(b.smaa.SearchTable().image, VK_NULL_HANDLE);
  EXPECT_EQ(b.smaa.TargetForTest(0).image, VK_NULL_HANDLE);
  EXPECT_FALSE(b.smaa.Off());
  // Once images can be made again, so can the tables.
  Vk() = real_table;
  b.Present(&front);
  EXPECT_NE(b.smaa.SearchTable().image, VK_NULL_HANDLE);
  EXPECT_NE(b.smaa.TargetForTest(2).image, VK_NULL_HANDLE);
  EXPECT_EQ(log_.Count("vulkan: SMAA's tables could not be made this frame"), 2u);
}

TEST_F(SmaaStep, TargetsThatCannotBeMadeAreReportedOnce) {
  UseTestSources(kTestText);
  VkBackend& b = *backend_;
  // The tables first, then every further image fails.
  const SurfaceRef front = FrontBuffer([](uint32_t, uint32_t) { return 0xFF405060u; });
  b.Present(&front);
  ASSERT_NE(b.smaa.AreaTable().image, VK_NULL_HANDLE);
  // Made before the hook goes in, since this picture needs an image of its own.
  VkPicture source = Source(std::vector<uint32_t>(64, 0xFF405060u), 8, 8);
  Vk().vkCreateImage = [](VkDevice, const VkImageCreateInfo*, const VkAllocationCallbacks*,
                          VkImage*) { return VK_ERROR_OUT_OF_DEVICE_MEMORY; };
  // The first call drops the 640 x 480 targets and fails on the edges target; the second finds the
  // size already stored and tries that target again. Only the first is logged, and both leave the
  // caller's view alone.
  for (int i = 0; i < 2; ++i) {
    VkImageView view = source.view;
    uint32_t w = 8, h = 8;
    EXPECT_FALSE(b.smaa.Step(&view, &w, &h));
    EXPECT_EQ(view, source.view);
  }
  EXPECT_EQ(log_.Count("vulkan: SMAA's targets could not be made at 8x8"), 1u);
  EXPECT_FALSE(b.smaa.Off());
  Vk() = real_table;
  b.ReleaseLater(source);
}

TEST_F(SmaaStep, NoneRunsWhileAMoviePlaysOrWithTheSettingOff) {
  UseTestSources(kTestText);
  VkBackend& b = *backend_;
  const SurfaceRef front = FrontBuffer([](uint32_t, uint32_t) { return 0xFF405060u; });
  // Each present is blocked by one condition alone: first the movie with the setting on, then the
  // setting with no movie.
  hooks::MoviePlaying = true;
  b.Present(&front);
  hooks::MoviePlaying = false;
  settings::Get().graphics_smaa = false;
  b.Present(&front);
  EXPECT_EQ(b.presented_serial, 2u);
  // Step returns before it makes anything, so a blocked frame costs no images or pipelines.
  EXPECT_EQ(b.smaa.AreaTable().image, VK_NULL_HANDLE);
  EXPECT_EQ(b.smaa.TargetForTest(2).image, VK_NULL_HANDLE);
  EXPECT_TRUE(b.smaa.Pipelines().empty());
  // The setting is read at each call, so SMAA starts on the next present without a new backend.
  settings::Get().graphics_smaa = true;
  b.Present(&front);
  EXPECT_NE(b.smaa.TargetForTest(2).image, VK_NULL_HANDLE);
}

TEST_F(SmaaStep, ARealStairEdgeIsBlendedAndFlatAreasKept) {
  constexpr uint32_t kDark = 0xFF282828u, kLight = 0xFFDCDCDCu;
  // A 45-degree stair through the middle: light where x - y >= 80.
  const auto picture = [](uint32_t x, uint32_t y) {
    return static_cast<int>(x) - static_cast<int>(y) >= 80 ? kLight : kDark;
  };
  // No sources are planted, so Step falls back to the real text and tables.
  VkBackend& b = *backend_;
  const SurfaceRef front = FrontBuffer(picture);
  b.Present(&front);
  ASSERT_EQ(b.presented_serial, 1u);
  EXPECT_FALSE(log_.Has("vulkan: SMAA's tables could not be made this frame"));
  EXPECT_FALSE(log_.Has("SMAA off"));
  ASSERT_EQ(Pipelines(true), 3u);
  const std::vector<uint32_t> out = ReadPicture(b.smaa.TargetForTest(2));
  ASSERT_EQ(out.size(), size_t{kWidth} * kHeight);
  int edge = 0, blended = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      // Zero is the first light pixel of a row and -1 the last dark one; row 0 changes at x = 80.
      const int d = static_cast<int>(x) - static_cast<int>(y) - 80;
      const uint32_t p = out[size_t{y} * kWidth + x];
      // Only the two pixels on either side of the step may change; the rest must match the input
      // exactly.
      if (d < -2 || d > 1) {
        ASSERT_EQ(p, picture(x, y)) << x << "," << y;
      } else if ((d == -1 || d == 0) && x > 16 && x + 16 < kWidth && y > 16 && y + 16 < kHeight) {
        // Leaves out a border of 16 pixels. That keeps rows 17 to 463 with two pixels each, 894 in
        // all, so more than 600 shows that the loop really met the edge.
        ++edge;
        const int green = (p >> 8) & 0xFF;
        // Blended means more than 4 away from both flat colours: green from 45 to 215, between 40
        // and 220.
        blended += green > 0x28 + 4 && green < 0xDC - 4;
      }
    }
  }
  EXPECT_GT(edge, 600);
  EXPECT_GE(blended, edge * 9 / 10) << blended << " of " << edge;
  // A piece of the edge as the golden.
  std::vector<uint32_t> piece;
  // The stair runs along this square's diagonal, from x = 288 at y = 208 to x = 351 at y = 271.
  for (uint32_t y = 208; y < 272; ++y)
    for (uint32_t x = 288; x < 352; ++x) piece.push_back(out[size_t{y} * kWidth + x]);
  testing::ExpectGolden("smaa_stair_edge", piece, 64, 64, 2);
}

}  // namespace
}  // namespace qv::gpu::smaa_step_test
