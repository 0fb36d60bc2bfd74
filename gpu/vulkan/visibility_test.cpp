/*
 * Runs the backend's visibility tests on a live device: quads of known size are drawn inside a
 * test and the reported guest pixels are compared with the size worked out by hand. A case usually
 * begins a test, draws, ends it under an index, then calls Finished, which submits, waits for the
 * GPU and asks for the answer. A query belongs to a rendering scope, so several cases end the
 * scope themselves to control how many queries a test takes. The pipelines are made on first use
 * and kept by the fixture until its teardown.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/pass_pipeline.h"
#include "gpu/vulkan/testing/vk_guest_fixture.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::visibility_test {
namespace {

// One full-scope triangle in white; the scissor makes the quad.
constexpr char kSolidHlsl[] = R"(
float4 vs(uint id : SV_VertexID) : SV_Position {
  float2 t = float2((id << 1) & 2, id & 2);
  return float4(t * float2(2, -2) + float2(-1, 1), 0, 1);
}
float4 psmain() : SV_Target { return float4(1, 1, 1, 1); }
)";

// Inside this namespace the name means the fixture and hides the component's class of the same
// name; the component is reached through the backend's visibility member.
class VkVisibility : public testing::VkGuestFixture {
 protected:
  // The submit comes first because recorded commands may still refer to the pipelines. They are
  // destroyed before the base teardown because that needs the device to be alive.
  void TearDown() override {
    if (backend_ != nullptr && backend_->device != VK_NULL_HANDLE) {
      backend_->Submit(true);
      for (VkPipeline pipeline : pipelines_)
        if (pipeline != VK_NULL_HANDLE) Vk().vkDestroyPipeline(backend_->device, pipeline, nullptr);
    }
    VkGuestFixture::TearDown();
  }

  // Slot 0 holds the single-sample pipeline and slot 1 the multisampled one. Every count above 1
  // shares slot 1, so one test case has to keep to a single multisampled count.
  VkPipeline Solid(uint32_t samples) {
    VkPipeline& pipeline = pipelines_[samples > 1 ? 1 : 0];
    if (pipeline != VK_NULL_HANDLE) return pipeline;
    VkBackend& b = *backend_;
    PassPipelineDesc desc;
    desc.vertex = b.ShaderModule(0x7E570001, kSolidHlsl, 0, "vs");
    desc.pixel = b.ShaderModule(0x7E570002, kSolidHlsl, 1, "psmain");
    desc.samples = samples;
    desc.colour_format = VK_FORMAT_B8G8R8A8_UNORM;
    desc.layout = b.pipeline_layout;
    pipeline = MakePassPipeline(b, desc);
    return pipeline;
  }

  // A w x h rectangle of drawn pixels at (x, y) in the target's scope.
  void DrawQuad(VkTarget& target, bool multisample, uint32_t x, uint32_t y, uint32_t w,
                uint32_t h) {
    VkBackend& b = *backend_;
    // A failed assertion leaves only this helper, and the calling test goes on. The scope stays
    // open on return, so two calls in a row may share one unless the caller ends it.
    ASSERT_TRUE(b.BeginRendering(&target, nullptr, multisample));
    // The sample count follows the scope that really opened, not the argument, since a pipeline
    // has to match the samples of the scope it draws in.
    const VkPipeline pipeline = Solid(b.scope.multisample ? b.samples : 1);
    ASSERT_NE(pipeline, VK_NULL_HANDLE);
    VkCommandBuffer commands = b.FrameCommands();
    // The viewport clips the triangle to the quad: a scissor alone is not exact in every
    // driver's sample counts.
    const VkViewport viewport{static_cast<float>(x),
                              static_cast<float>(y),
                              static_cast<float>(w),
                              static_cast<float>(h),
                              0,
                              1};
    const VkRect2D scissor{{static_cast<int32_t>(x), static_cast<int32_t>(y)}, {w, h}};
    Vk().vkCmdSetViewport(commands, 0, 1, &viewport);
    Vk().vkCmdSetScissor(commands, 0, 1, &scissor);
    Vk().vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    // No vertex buffer is bound: ids 0, 1 and 2 become (-1, 1), (3, 1) and (-1, -3), a triangle
    // that covers the whole viewport.
    Vk().vkCmdDraw(commands, 3, 1, 0, 0);
  }

  // The answer once the GPU is done; UINT32_MAX when there is none.
  uint32_t Finished(uint32_t index) {
    VkBackend& b = *backend_;
    SubmitAndWaitForTheGpu();
    uint32_t pixels = 0;
    return b.visibility.Result(index, &pixels) ? pixels : UINT32_MAX;
  }

  VkPipeline pipelines_[2] = {VK_NULL_HANDLE, VK_NULL_HANDLE};
};

// The expected answer stays 100 while the raw samples differ. At scale 2 the quad is 20 x 20, so
// 400 samples weigh a quarter each; with four samples per pixel, 10 x 10 x 4 is 400 again.
TEST_F(VkVisibility, ATenByTenQuadCountsItsGuestPixelsAtEveryScale) {
  VkBackend& b = *backend_;
  struct Case {
    float scale;
    uint32_t samples;
    uint32_t width, height;
  };
  // The address moves on by 0x100000 for each case, so no case asks for the surface of another
  // scale or sample count.
  uint32_t address = 0x200010;
  for (const Case& c : {Case{1.0f, 1, 64, 64}, Case{2.0f, 1, 64, 64}, Case{1.0f, 4, 640, 480}}) {
    b.render_scale = c.scale;
    b.samples = c.samples;
    VkTarget* target = b.FindTarget(Surface(address, c.width, c.height), false);
    address += 0x100000;
    ASSERT_NE(target, nullptr);
    b.BeginVisibilityTest();
    const uint32_t side = static_cast<uint32_t>(10 * c.scale);
    DrawQuad(*target, c.samples > 1, 3, 5, side, side);
    EXPECT_EQ(b.scope.multisample, c.samples > 1);
    b.EndVisibilityTest(1);
    EXPECT_EQ(Finished(1), 100u) << "scale " << c.scale << ", samples " << c.samples;
  }
  EXPECT_TRUE(b.OcclusionAvailable());
  // Three tests have run by now, yet the line may appear only once per backend.
  EXPECT_EQ(log_.Count("vulkan: visibility tests on ("), 1u);
  EXPECT_TRUE(log_.Has(b.precise_occlusion_on ? "vulkan: visibility tests on (exact counts)\n"
                                              : "vulkan: visibility tests on (rough counts)\n"))
      << log_.Text();
  EXPECT_TRUE(log_.Has("vulkan: visibility test 1: 100 pixels (1 renderings)\n")) << log_.Text();

  // Begun inside an open scope with no reset query ready: the scope ends, and the next one
  // counts.
  b.render_scale = 1.0f;
  b.samples = 1;
  VkTarget* target = b.FindTarget(Surface(0x200010, 64, 64), false);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(b.BeginRendering(target, nullptr, false));
  // Queries can't be reset inside a rendering scope, so with none ready the open scope has to
  // close before the test can count.
  b.visibility.DropReadyQueriesForTest();
  b.BeginVisibilityTest();
  EXPECT_FALSE(b.scope.open);
  DrawQuad(*target, false, 0, 0, 10, 10);
  b.EndVisibilityTest(2);
  EXPECT_EQ(Finished(2), 100u);
}

// Each rendering adds 100 pixels, so 18 or 17 of them would read 1800 or 1700 if the limit of
// sixteen didn't hold.
TEST_F(VkVisibility, OnlyTheFirstSixteenRenderingsOfATestCount) {
  VkBackend& b = *backend_;
  VkTarget* target = b.FindTarget(Surface(0x200010, 64, 64), false);
  ASSERT_NE(target, nullptr);
  for (const uint32_t renderings : {18u, 17u}) {
    b.BeginVisibilityTest();
    for (uint32_t i = 0; i < renderings; ++i) {
      DrawQuad(*target, false, 0, 0, 10, 10);
      // Closing the scope makes the next quad open a new one, which takes a query of its own.
      b.EndRendering();
    }
    b.EndVisibilityTest(3);
    EXPECT_EQ(Finished(3), 1600u) << renderings;
  }
  // Two lines for two tests: the run of 18 goes over by two renderings and still logs once.
  EXPECT_EQ(log_.Count("vulkan: a visibility test drawn in more than 16 renderings, the rest not "
                       "counted\n"),
            2u)
      << log_.Text();
  EXPECT_TRUE(log_.Has("vulkan: visibility test 3: 1600 pixels (16 renderings)\n"));
}

TEST_F(VkVisibility, AResultBeforeTheGpuIsDoneGivesThePreviousAnswer) {
  VkBackend& b = *backend_;
  VkTarget* target = b.FindTarget(Surface(0x200010, 64, 64), false);
  ASSERT_NE(target, nullptr);
  uint32_t pixels = 0;
  b.BeginVisibilityTest();
  DrawQuad(*target, false, 0, 0, 10, 10);
  b.EndVisibilityTest(5);
  // Index 5 has no earlier answer to fall back on, so the call has to return false.
  EXPECT_FALSE(b.visibility.Result(5, &pixels));
  EXPECT_EQ(Finished(5), 100u);

  b.BeginVisibilityTest();
  DrawQuad(*target, false, 0, 0, 5, 5);
  b.EndVisibilityTest(5);
  // The 5 x 5 test has ended but hasn't been waited for, so the answer is still the 100 of the
  // test before; after the wait it becomes 25.
  ASSERT_TRUE(b.visibility.Result(5, &pixels));
  EXPECT_EQ(pixels, 100u);
  EXPECT_EQ(Finished(5), 25u);
  // Another index has its own answers.
  EXPECT_FALSE(b.visibility.Result(6, &pixels));
  // Indices run from 0 to 255, so 256 is the first one out of range and must be refused.
  EXPECT_FALSE(b.visibility.Result(256, &pixels));
}

// The 2 x 2 test would read 4, but nobody asks before its queries are taken again. The answer must
// then be the stored 100, not a count made from another test's samples.
TEST_F(VkVisibility, ATestWhoseQueriesWereUsedAgainGivesTheStoredAnswer) {
  VkBackend& b = *backend_;
  VkTarget* target = b.FindTarget(Surface(0x200010, 64, 64), false);
  ASSERT_NE(target, nullptr);
  b.BeginVisibilityTest();
  DrawQuad(*target, false, 0, 0, 10, 10);
  b.EndVisibilityTest(6);
  EXPECT_EQ(Finished(6), 100u);
  b.BeginVisibilityTest();
  DrawQuad(*target, false, 0, 0, 2, 2);
  b.EndVisibilityTest(6);
  b.Submit(true);
  // 2048 further queries, sixteen renderings a test.
  for (uint32_t test = 0; test < kVisibilityQueries / kQueriesPerTest; ++test) {
    // 2048 / 16 gives 128 tests, enough to go once round the whole pool. Their scopes draw
    // nothing, which is why index 7 reads 0 at the end.
    b.BeginVisibilityTest();
    for (uint32_t i = 0; i < kQueriesPerTest; ++i) {
      ASSERT_TRUE(b.BeginRendering(target, nullptr, false));
      b.EndRendering();
    }
    b.EndVisibilityTest(7);
    if (test % 16 == 15) b.Submit(true);
  }
  EXPECT_EQ(Finished(6), 100u);
  EXPECT_EQ(Finished(7), 0u);
}

TEST_F(VkVisibility, WeightedSamplesRoundHalfAwayFromZeroAndStopAtTheTop) {
  struct Case {
    double sum;
    uint32_t pixels;
  };
  // 4294967294.6 reaches the top by rounding alone, while 1e15 has to be cut down to it; a
  // negative sum gives 0.
  for (const Case& c : {Case{2.5, 3}, Case{2.49, 2}, Case{0.0, 0}, Case{-3.0, 0},
                        Case{4294967294.6, 4294967295u}, Case{1e15, 4294967295u}})
    EXPECT_EQ(VisibilityPixels(c.sum), c.pixels) << c.sum;

  // Ten samples at render scale 2 are 2.5 guest pixels.
  VkBackend& b = *backend_;
  b.render_scale = 2.0f;
  VkTarget* target = b.FindTarget(Surface(0x200010, 64, 64), false);
  ASSERT_NE(target, nullptr);
  b.BeginVisibilityTest();
  DrawQuad(*target, false, 0, 0, 10, 1);
  b.EndVisibilityTest(9);
  EXPECT_EQ(Finished(9), 3u);
}

// The second quad is as large as the first, so a count that ignored the suppression would read
// 200.
TEST_F(VkVisibility, ASuppressedScopeAddsNothing) {
  VkBackend& b = *backend_;
  VkTarget* target = b.FindTarget(Surface(0x200010, 64, 64), false);
  ASSERT_NE(target, nullptr);
  b.BeginVisibilityTest();
  DrawQuad(*target, false, 0, 0, 10, 10);
  b.EndRendering();
  // As a channel clear draws inside a test.
  b.visibility.set_suppressed(true);
  DrawQuad(*target, false, 20, 20, 10, 10);
  b.EndRendering();
  b.visibility.set_suppressed(false);
  b.EndVisibilityTest(8);
  EXPECT_EQ(Finished(8), 100u);
}

TEST_F(VkVisibility, WithoutQueryPoolsEveryTestReadsAsFullyVisible) {
  static PFN_vkCreateQueryPool real = nullptr;
  real = Vk().vkCreateQueryPool;
  struct Case {
    PFN_vkCreateQueryPool create;
    bool logged;
  };
  const Case cases[] = {
      {nullptr, false},
      {+[](VkDevice, const VkQueryPoolCreateInfo*, const VkAllocationCallbacks*, VkQueryPool*) {
         return VK_ERROR_OUT_OF_DEVICE_MEMORY;
       },
       true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(StartBackend());
    VkBackend& b = *backend_;
    // Swapping the pointer after the start still takes effect because the pool is only created
    // when a test begins.
    Vk().vkCreateQueryPool = c.create;
    b.BeginVisibilityTest();
    EXPECT_FALSE(b.OcclusionAvailable());
    // With the real function back, a second attempt could succeed, so the checks below show that
    // none is made. The table is also shared with later tests.
    Vk().vkCreateQueryPool = real;
    // Final for the backend's life.
    b.EndVisibilityTest(1);
    b.BeginVisibilityTest();
    EXPECT_FALSE(b.OcclusionAvailable());
    EXPECT_EQ(b.visibility.pool(), VK_NULL_HANDLE);
    uint32_t pixels = 0;
    EXPECT_FALSE(b.visibility.Result(1, &pixels));
    // A missing function leaves no log line; a call that fails does.
    EXPECT_EQ(log_.Has("vulkan: occlusion queries unavailable, visibility tests read as fully "
                       "visible\n"),
              c.logged)
        << log_.Text();
  }
}

TEST_F(VkVisibility, FlushRunsWhatWasRecorded) {
  VkBackend& b = *backend_;
  ASSERT_NE(b.FrameCommands(), VK_NULL_HANDLE);
  ASSERT_TRUE(b.recording);
  const uint64_t waited = b.waited_submits;
  const uint32_t slot = b.current_slot;
  b.Flush();
  EXPECT_FALSE(b.recording);
  EXPECT_EQ(b.waited_submits, waited + 1);
  EXPECT_EQ(b.current_slot, slot);
  // A timeout of 0 only polls the fence, so success means the work had finished before Flush
  // returned.
  EXPECT_EQ(Vk().vkWaitForFences(b.device, 1, &b.slots[slot].fence, VK_TRUE, 0), VK_SUCCESS);
}

}  // namespace
}  // namespace qv::gpu::visibility_test
