/*
 * Sends hand-made triangles through VkBackend::Draw and checks the recorded commands, counters,
 * log lines and resulting pixels. A test sets the device state, plants the vertices, plants the
 * shaders that fit both, and then draws. Command counting works by swapping entries of the Vulkan
 * function table for wrappers that share one global counter, and the fixture restores the table
 * afterwards. The first suite runs at render scales 1 and 2 and the derived one at scale 1, while
 * the last tests call the scissor, sampling and constant helpers without a backend.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/settings/settings.h"
#include "gpu/vulkan/draw_pipelines.h"
#include "gpu/vulkan/draw_recording.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/testing/draw_pair.h"
#include "gpu/vulkan/testing/vk_guest_fixture.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::draws_test {
namespace {

using testing::PairVertex;

// These are pixel addresses. The depth-copy test places a surface record 0x10 bytes below one of
// them.
constexpr uint32_t kColour = 0x200010;
constexpr uint32_t kDepth = 0x300010;
constexpr uint32_t kOtherDepth = 0x380010;
constexpr uint32_t kTriangleList = testing::kPairTriangleList;

// Counts of the recording commands a test looks at, through the function table.
struct Counts {
  int pipelines = 0, sets = 0, viewports = 0, draws = 0, vertex_buffers = 0;
};
// Global because the table holds plain function pointers, which cannot carry a fixture. Each test
// starts from zero, and some zero it again between draws.
Counts counts;
// The table as it was before a test swapped entries. The wrappers must forward through this copy,
// since going through Vk() would call themselves again.
VkFunctionTable real_table;

void CountPipeline(VkCommandBuffer c, VkPipelineBindPoint p, VkPipeline pipeline) {
  ++counts.pipelines;
  real_table.vkCmdBindPipeline(c, p, pipeline);
}
void CountSets(VkCommandBuffer c, VkPipelineBindPoint p, VkPipelineLayout l, uint32_t first,
               uint32_t n, const VkDescriptorSet* sets, uint32_t offsets_n,
               const uint32_t* offsets) {
  ++counts.sets;
  real_table.vkCmdBindDescriptorSets(c, p, l, first, n, sets, offsets_n, offsets);
}
void CountViewport(VkCommandBuffer c, uint32_t first, uint32_t n, const VkViewport* v) {
  ++counts.viewports;
  real_table.vkCmdSetViewport(c, first, n, v);
}
void CountDraw(VkCommandBuffer c, uint32_t v, uint32_t i, uint32_t fv, uint32_t fi) {
  ++counts.draws;
  real_table.vkCmdDraw(c, v, i, fv, fi);
}
void CountVertexBuffers(VkCommandBuffer c, uint32_t first, uint32_t n, const VkBuffer* b,
                        const VkDeviceSize* o) {
  ++counts.vertex_buffers;
  real_table.vkCmdBindVertexBuffers(c, first, n, b, o);
}
// Outside a rendering a draw may only be counted.
void CountDrawOnly(VkCommandBuffer, uint32_t, uint32_t, uint32_t, uint32_t) {
  ++counts.draws;
}
// Fails as an exhausted pool does and leaves the output handles untouched.
VkResult NoSets(VkDevice, const VkDescriptorSetAllocateInfo*, VkDescriptorSet*) {
  return VK_ERROR_OUT_OF_POOL_MEMORY;
}

class VkDraws : public testing::VkGuestFixture, public ::testing::WithParamInterface<float> {
 protected:
  // The base fixture runs first because the backend is needed for the scale. The log budgets are
  // reset so that lines spent by an earlier test can appear again here.
  void SetUp() override {
    testing::VkGuestFixture::SetUp();
    ResetDrawLinesForTest();
    ResetDrawFlowLinesForTest();
    ResetDepthCopyLinesForTest();
    backend_->render_scale = GetParam();
    real_table = Vk();
    counts = Counts{};
  }
  void TearDown() override {
    Vk() = real_table;
    testing::VkGuestFixture::TearDown();
  }

  // A test that wants a different entry, such as CountDrawOnly, must set it after this call, which
  // would otherwise overwrite it.
  void CountCommands() {
    Vk().vkCmdBindPipeline = &CountPipeline;
    Vk().vkCmdBindDescriptorSets = &CountSets;
    Vk().vkCmdSetViewport = &CountViewport;
    Vk().vkCmdDraw = &CountDraw;
    Vk().vkCmdBindVertexBuffers = &CountVertexBuffers;
  }

  // One triangle in guest pixels at depth z, in one stream.
  void Plant(float x0, float y0, float x1, float y1, float x2, float y2, float z, uint32_t colour) {
    vertices_ = {
        {x0, y0, z, 1, colour, 0, 0}, {x1, y1, z, 1, colour, 1, 0}, {x2, y2, z, 1, colour, 0, 1}};
    testing::PlantPairRecord(vertices_, record_);
  }

  // The test pair under the live keys the draw asks for.
  void PlantShaders() { ASSERT_TRUE(testing::PlantPairShaders(*backend_, state_, record_)); }

  // The record is handed over as prepared, so vertex assembly from guest memory is skipped and the
  // draw uses exactly what Plant and the test put into it.
  void Draw() {
    backend_->Draw(&state_, {.primitive = kTriangleList,
                             .count = 3,
                             .same_state = same_state_,
                             .prepared = &record_,
                             .prepared_ok = true});
  }

  // A colour target bound, depth and stencil off, full-target viewport and colour mask.
  void BindColour() {
    state_.color_target = Surface(kColour, 640, 480);
    state_.regs[0x358 / 4] = 0x01010101;
  }
  void DepthTestOn(const SurfaceRef& depth) {
    state_.depth_target = depth;
    state_.render_states[143] = 1;
    state_.regs[0x35C / 4] = 1;      // depth writes
    state_.regs[0x354 / 4] = 0x207;  // always
  }

  // Both address and kind must match, since the same guest memory can be named as colour and as
  // depth, as the depth-copy test does. Null means that the draw path has made no such target.
  VkTarget* Target(uint32_t pixels, bool depth) {
    for (auto& [key, target] : backend_->targets)
      if (target.address == pixels && target.depth == depth) return &target;
    return nullptr;
  }

  // The drawn size changes with the scale, so each scale compares against a golden picture of its
  // own.
  std::string Name(const char* base) const {
    return std::string(base) + (GetParam() == 1.0f ? "_x1" : "_x2");
  }

  DeviceState state_;
  AssembledVertices record_;
  // The next draw's same-state flag.
  bool same_state_ = false;
  std::vector<PairVertex> vertices_;
};

// A depth surface is bound but its tests are off, so beyond being left out of the rendering it
// must not even become a target.
TEST_P(VkDraws, WithoutDepthTestsTheTriangleIsDrawnWithoutTheBoundDepth) {
  VkBackend& b = *backend_;
  BindColour();
  state_.depth_target = Surface(kDepth, 640, 480, true);
  Plant(64, 48, 576, 96, 320, 432, 0.5f, 0xFF20C040);
  PlantShaders();
  Draw();
  EXPECT_TRUE(log_.Has("vulkan: the first draw was recorded")) << log_.Text();
  EXPECT_EQ(b.draw_path.stats().draws, 1u);
  EXPECT_TRUE(b.scope.open);
  EXPECT_EQ(b.scope.depth, nullptr);
  EXPECT_EQ(Target(kDepth, true), nullptr);
  VkTarget* colour = Target(kColour, false);
  ASSERT_NE(colour, nullptr);
  testing::ExpectGolden(Name("draw_triangle").c_str(), ReadColour(*colour), colour->drawn_width,
                        colour->drawn_height, 2);
}

// Both surfaces are scaled alike, so 640x480 against 1280x960 differs at either scale. The draw
// must still complete, which the valid repeat flag shows.
TEST_P(VkDraws, ADepthTargetOfAnotherDrawnSizeIsLeftOut) {
  VkBackend& b = *backend_;
  BindColour();
  DepthTestOn(Surface(kDepth, 1280, 960, true));
  Plant(64, 48, 576, 96, 320, 432, 0.5f, 0xFF2040C0);
  PlantShaders();
  Draw();
  ASSERT_TRUE(b.scope.open);
  EXPECT_NE(b.scope.colour, nullptr);
  EXPECT_EQ(b.scope.depth, nullptr);
  EXPECT_TRUE(b.repeat_valid);
}

TEST_P(VkDraws, WithoutAColourSurfaceTheDrawWritesDepthAlone) {
  VkBackend& b = *backend_;
  state_.regs[0x358 / 4] = 0x01010101;
  DepthTestOn(Surface(kDepth, 640, 480, true));
  // The long edge runs from (1280, 0) to (0, 960) and passes through (640, 480), so this one
  // triangle covers the whole target and any pixel read back holds its depth.
  Plant(0, 0, 1280, 0, 0, 960, 0.25f, 0xFFFFFFFF);
  PlantShaders();
  Draw();
  ASSERT_TRUE(b.scope.open);
  EXPECT_EQ(b.scope.colour, nullptr);
  VkTarget* depth = Target(kDepth, true);
  ASSERT_NE(depth, nullptr);
  EXPECT_NEAR(ReadDepth(*depth), 0.25f, 1e-4f);
}

// The first draw binds everything once. The second may add one vertex buffer bind and one draw
// call, which is the whole point of the repeat path.
TEST_P(VkDraws, ASecondDrawOfTheSameStateRecordsOnlyItsVerticesAndTheDraw) {
  VkBackend& b = *backend_;
  BindColour();
  Plant(64, 48, 576, 96, 320, 432, 0.5f, 0xFF20C040);
  PlantShaders();
  CountCommands();
  Draw();
  EXPECT_EQ(counts.pipelines, 1);
  EXPECT_EQ(counts.sets, 1);
  EXPECT_EQ(counts.viewports, 1);
  EXPECT_EQ(counts.vertex_buffers, 1);
  EXPECT_EQ(counts.draws, 1);

  // New vertices, same layout: a repeat.
  Plant(64, 240, 320, 240, 64, 470, 0.5f, 0xFFC02020);
  counts = Counts{};
  // The flag only permits a repeat; the draw path still compares targets, placement and layout. It
  // stays set for the third draw, so the changed input offset alone forces the full path there.
  same_state_ = true;
  Draw();
  EXPECT_EQ(counts.pipelines, 0);
  EXPECT_EQ(counts.sets, 0);
  EXPECT_EQ(counts.viewports, 0);
  EXPECT_EQ(counts.vertex_buffers, 1);
  EXPECT_EQ(counts.draws, 1);
  EXPECT_EQ(b.draw_path.stats().draws, 2u);
  EXPECT_EQ(b.draw_path.stats().repeats, 1u);

  // Another vertex layout is drawn in full.
  record_.inputs[9].offset = 24;
  counts = Counts{};
  Draw();
  EXPECT_EQ(counts.pipelines, 1);
  EXPECT_EQ(b.draw_path.stats().repeats, 1u);
  // A closed rendering ends the memo.
  b.EndRendering();
  EXPECT_FALSE(b.repeat_valid);

  VkTarget* colour = Target(kColour, false);
  ASSERT_NE(colour, nullptr);
  testing::ExpectGolden(Name("draw_repeat").c_str(), ReadColour(*colour), colour->drawn_width,
                        colour->drawn_height, 2);
}

TEST_P(VkDraws, ADepthBufferDrawnAsColourIntoAnotherIsCopiedDepthToDepth) {
  VkBackend& b = *backend_;
  // Two depth targets, the source cleared to 0.25 by a depth-only draw.
  state_.regs[0x358 / 4] = 0x01010101;
  DepthTestOn(Surface(kOtherDepth, 640, 480, true));
  Plant(0, 0, 1280, 0, 0, 960, 0.25f, 0xFFFFFFFF);
  PlantShaders();
  Draw();
  DepthTestOn(Surface(kDepth, 640, 480, true));
  // The same triangle goes into the second depth target, so both now hold 0.25.
  Draw();
  VkTarget* source = Target(kOtherDepth, true);
  VkTarget* destination = Target(kDepth, true);
  ASSERT_NE(source, nullptr);
  ASSERT_NE(destination, nullptr);
  EXPECT_NEAR(ReadDepth(*destination), 0.25f, 1e-4f);
  b.EndRendering();
  // Write 1.0 again into the destination, then copy the source over it.
  Plant(0, 0, 1280, 0, 0, 960, 1.0f, 0xFFFFFFFF);
  // The destination already held 0.25, the same as the source. Without overwriting it with 1.0
  // first, the final check would pass even if nothing had been copied.
  Draw();
  ASSERT_NEAR(ReadDepth(*destination), 1.0f, 1e-4f);

  // Texture 0 is the source's memory in a colour format; the colour surface is the
  // destination's memory.
  const uint32_t texture = 0x3C0000;
  testing::Guest().surfaces[texture] = {640, 480, 0x12, false};
  *testing::GuestPixels(texture + 4) = kOtherDepth;
  state_.textures[0] = texture;
  // The surface record sits at kDepth - 0x10 and its pixels at kDepth, so the colour target names
  // the memory of the destination depth buffer.
  state_.color_target = {kDepth - 0x10, kDepth, 0, 0};
  testing::Guest().surfaces[kDepth - 0x10] = {640, 480, 0x12, false};
  // With depth testing off the ordinary path would look up no depth target, so a changed depth
  // value can only come from the copy.
  state_.render_states[143] = 0;
  CountCommands();
  // A copy records a real draw command but returns before the game-draw counter, so counts.draws
  // rises while this number stays the same.
  const uint64_t draws = b.draw_path.stats().draws;
  Draw();
  EXPECT_EQ(counts.draws, 1);
  EXPECT_EQ(counts.pipelines, 1);
  EXPECT_EQ(b.draw_path.stats().draws, draws);
  EXPECT_EQ(log_.Count("copied into depth"), 1u) << log_.Text();
  EXPECT_NEAR(ReadDepth(*destination), 0.25f, 1e-4f);
  // Each draw after a copy tests again: the message stops at two.
  Draw();
  Draw();
  EXPECT_EQ(counts.draws, 3);
  EXPECT_EQ(log_.Count("vulkan: depth 00380010 copied into depth 00300010"), 2u);
}

// The draw path leaves before it looks up targets or counts the draw, hence the empty target map
// and the zero. No shaders are planted because none are reached.
TEST_P(VkDraws, WithoutDynamicRenderingDrawsAreLeftOutWithOneLine) {
  VkBackend& b = *backend_;
  BindColour();
  Plant(64, 48, 576, 96, 320, 432, 0.5f, 0xFF20C040);
  b.dynamic_rendering_on = false;
  Draw();
  Draw();
  // Switched back before the checks, so that teardown sees the backend as it was set up.
  b.dynamic_rendering_on = true;
  EXPECT_EQ(log_.Count("vulkan: draws need dynamic rendering (render passes are a later step)"),
            1u);
  EXPECT_EQ(b.draw_path.stats().draws, 0u);
  EXPECT_TRUE(b.targets.empty());
}

INSTANTIATE_TEST_SUITE_P(Scales, VkDraws, ::testing::Values(1.0f, 2.0f));

// A suite name of its own lets these tests run at scale 1 alone.
class VkDrawRecording : public VkDraws {};

// The same-state flag stays off, so each draw here is a full one. Reuse of the offsets therefore
// comes from the comparison of uploaded bytes and not from the repeat path.
TEST_P(VkDrawRecording, IdenticalConstantsReuseBothOffsets) {
  VkBackend& b = *backend_;
  BindColour();
  Plant(64, 48, 576, 96, 320, 432, 0.5f, 0xFF20C040);
  PlantShaders();
  Draw();
  const VkDeviceSize vertex_offset = b.draw_path.VertexConstantsOffset();
  const VkDeviceSize draw_offset = b.draw_path.DrawConstantsOffset();
  // The ring's fill after the first draw. The second may add at most 16 bytes of alignment and
  // three vertices; another copy of either constant block would pass that bound.
  const VkDeviceSize filled = b.slots[b.current_slot].upload_offset;
  Draw();
  EXPECT_EQ(b.draw_path.VertexConstantsOffset(), vertex_offset);
  EXPECT_EQ(b.draw_path.DrawConstantsOffset(), draw_offset);
  // Only the vertices went up.
  EXPECT_LE(b.slots[b.current_slot].upload_offset, filled + 16 + 3 * sizeof(PairVertex));
  // One changed vertex constant moves that block to a new offset, while the draw block, whose
  // bytes are the same, keeps its old one.
  state_.vertex_constants[5] = {1, 2, 3, 4};
  Draw();
  EXPECT_NE(b.draw_path.VertexConstantsOffset(), vertex_offset);
  EXPECT_EQ(b.draw_path.DrawConstantsOffset(), draw_offset);
}

// The viewport ends at (320, 240) and the scissor starts at (400, 300), so nothing is left.
// Visibility is decided after the pipeline and set are bound, which is why those counts are 1 and
// the draw count is 0.
TEST_P(VkDrawRecording, AScissorOutsideTheViewportBindsButDrawsNothing) {
  VkBackend& b = *backend_;
  BindColour();
  state_.viewport = {0, 0, 320, 240, 0, 1};
  state_.scissor_count = 1;
  state_.scissors[0] = {400, 300, 600, 400};
  Plant(64, 48, 576, 96, 320, 432, 0.5f, 0xFF20C040);
  PlantShaders();
  CountCommands();
  Draw();
  EXPECT_EQ(counts.pipelines, 1);
  EXPECT_EQ(counts.sets, 1);
  EXPECT_EQ(counts.draws, 0);
  EXPECT_FALSE(b.repeat_valid);
}

TEST_P(VkDrawRecording, AVertexFormatWithoutAVulkanFormatLeavesTheDrawOut) {
  BindColour();
  Plant(64, 48, 576, 96, 320, 432, 0.5f, 0xFF20C040);
  // Changed before PlantShaders, so the shaders are planted for the record that is actually drawn.
  record_.inputs[3].format = 20;
  PlantShaders();
  CountCommands();
  Draw();
  EXPECT_EQ(counts.draws, 0);
  EXPECT_TRUE(log_.Has("vulkan: vertex format 20 has no Vulkan format yet")) << log_.Text();
}

TEST_P(VkDrawRecording, ADrawFindingNoDescriptorSetIsLeftOutWithTwoLines) {
  BindColour();
  Plant(64, 48, 576, 96, 320, 432, 0.5f, 0xFF20C040);
  PlantShaders();
  CountCommands();
  // Set after CountCommands and put back before the checks. Each of the three draws gets as far as
  // asking for a set and stops before a rendering begins; the budget allows two lines.
  Vk().vkAllocateDescriptorSets = &NoSets;
  for (int i = 0; i < 3; ++i) {
    state_.vertex_constants[0][0] = static_cast<float>(i);
    Draw();
  }
  Vk().vkAllocateDescriptorSets = real_table.vkAllocateDescriptorSets;
  EXPECT_EQ(counts.draws, 0);
  EXPECT_EQ(log_.Count("vulkan: the frame ran out of descriptor sets (more than 32768 draws)"), 2u);
}

TEST_P(VkDrawRecording, AStreamOfExactlyTheRoomLeftIsTakenAndOneByteMoreIsNot) {
  VkBackend& b = *backend_;
  VkCommandBuffer commands = b.FrameCommands();
  ASSERT_NE(commands, VK_NULL_HANDLE);
  // One byte more than the first stream needs, so the size of 4097 below still lies inside the
  // vector.
  std::vector<uint8_t> bytes(4096 + 1);
  AssembledVertices record;
  record.buffer_count = 1;
  record.draw_count = 0;
  record.buffers[0] = {bytes.data(), 4096, 16};
  VkFrameSlot& slot = b.slots[b.current_slot];
  slot.upload_offset = kUploadRingSize - 4096 - 8;  // aligned up to the exact room
  CountCommands();
  Vk().vkCmdDraw = &CountDrawOnly;
  EXPECT_TRUE(b.draw_path.DrawAssembled(commands, record));
  EXPECT_EQ(slot.upload_offset, kUploadRingSize);
  // The accepted stream moved the offset to the end of the ring. Without setting it back, the
  // second call would fail for lack of any room and say nothing about the one extra byte.
  slot.upload_offset = kUploadRingSize - 4096 - 8;
  record.buffers[0].size = 4097;
  EXPECT_FALSE(b.draw_path.DrawAssembled(commands, record));
  EXPECT_TRUE(log_.Has("vulkan: a draw's vertices did not fit the upload ring")) << log_.Text();
  EXPECT_EQ(counts.draws, 1);
  slot.upload_offset = 0;
}

// Global because the hook is a plain function pointer. Changing it between draws moves the
// placement without replacing the hook.
float hook_offset = 0.0f;
void Placement(const DeviceState&, float* scale, float* offset) {
  *scale = 0.75f;
  *offset = hook_offset;
}

TEST_P(VkDrawRecording, TheAspectHookPlacesDrawsAndAnotherPlacementIsNoRepeat) {
  VkBackend& b = *backend_;
  BindColour();
  Plant(64, 48, 576, 96, 320, 432, 0.5f, 0xFF20C040);
  PlantShaders();
  hook_offset = 0.125f;
  aspect_hook = &Placement;
  Draw();
  EXPECT_EQ(b.placement_scale, 0.75f);
  EXPECT_EQ(b.placement_offset, 0.125f);
  same_state_ = true;
  Draw();
  EXPECT_EQ(b.draw_path.stats().repeats, 1u);
  hook_offset = 0.25f;
  Draw();
  // The hook is process-wide, so it is cleared here or it would place the draws of later tests
  // too.
  aspect_hook = nullptr;
  EXPECT_EQ(b.draw_path.stats().repeats, 1u);
  EXPECT_EQ(b.draw_path.stats().draws, 3u);
  EXPECT_TRUE(b.repeat_valid);
  EXPECT_EQ(b.draw_path.memo().placement_offset, 0.25f);
}

INSTANTIATE_TEST_SUITE_P(Scale1, VkDrawRecording, ::testing::Values(1.0f));

// The drawn size is 1.5 times the guest size, so a 320x240 viewport becomes 480x360 drawn pixels.
TEST(VkDrawPieces, TheScissorFollowsTheDrawnScaleAndTheGameScissor) {
  VkTarget target;
  target.width = 640;
  target.height = 480;
  target.drawn_width = 960;
  target.drawn_height = 720;
  DeviceState state;
  state.viewport = {0, 0, 320, 240, 0, 1};
  VkRect2D scissor{};
  ASSERT_TRUE(DrawScissor(state, target, &scissor));
  EXPECT_EQ(scissor.offset.x, 0);
  EXPECT_EQ(scissor.offset.y, 0);
  EXPECT_EQ(scissor.extent.width, 480u);
  EXPECT_EQ(scissor.extent.height, 360u);

  state.scissor_count = 1;
  // The four values are left, top, right and bottom. The top edge 50 becomes 75, and the right and
  // bottom edges stop at 960 and 720, leaving 809 by 645 pixels.
  state.scissors[0] = {101, 50, 1000, 1000};  // 151.5 cut to 151; the right edge clamped
  state.viewport = {0, 0, 640, 480, 0, 1};
  ASSERT_TRUE(DrawScissor(state, target, &scissor));
  EXPECT_EQ(scissor.offset.x, 151);
  EXPECT_EQ(scissor.offset.y, 75);
  EXPECT_EQ(scissor.extent.width, 960u - 151u);
  EXPECT_EQ(scissor.extent.height, 720u - 75u);

  state.scissors[0] = {700, 500, 800, 600};
  EXPECT_FALSE(DrawScissor(state, target, &scissor));

  // The flip starts at the bottom edge with a negative height, so y runs from 720 back to 0.
  const VkViewport viewport = DrawViewport(target);
  EXPECT_EQ(viewport.y, 720.0f);
  EXPECT_EQ(viewport.height, -720.0f);
  EXPECT_EQ(viewport.width, 960.0f);
}

// Both limits are exclusive: 480 lines still give no bias, and 576 lines still give no smoothing.
TEST(VkDrawPieces, TheMipBiasFollowsTheLinesWithConsoleTextures) {
  EXPECT_NEAR(DrawMipBias(720, true), std::log2(1.5f), 1e-6f);
  EXPECT_EQ(DrawMipBias(720, false), 0.0f);
  EXPECT_EQ(DrawMipBias(480, true), 0.0f);
  EXPECT_FALSE(SmoothEnlargement(576));
  EXPECT_TRUE(SmoothEnlargement(577));
}

TEST(VkDrawPieces, TheConstantBlockHoldsTheStateAtTheShadersOffsets) {
  DeviceState state;
  state.depth_scale = 65535.0f;
  state.regs[0x340 / 4] = 0x180;  // low byte 0x80
  state.regs[0x300 / 4] = 1;
  state.regs[0x33C / 4] = 0x204;
  state.render_states[156] = 0x203;
  state.render_states[103] = 1;
  state.render_states[138] = 0xFF804020;
  state.render_states[116] = 0;  // point size 0 becomes 1
  state.render_states[118] = 1;  // sprites
  const float bump = 0.5f;
  // The stage array holds raw words, so the float goes in by its bits. Each stage takes 32 words,
  // which makes this word 22 of stage 2; it is read back at 432 + 32, since stages lie 16 bytes
  // apart in the block.
  std::memcpy(&state.texture_stages[32 * 2 + 22], &bump, 4);
  StageConstants stages[4];
  // Stage 1 alone has a texture: 256 by 128, a render target, enlarged twice. Its values are
  // therefore checked 16 bytes past each stage array's start, with stage 0 as the empty case.
  stages[1] = {256, 128, true, 2.0f};
  const VertexShaderKey key{};
  // Filled with 0xEE instead of zero, so a field that should be 0 passes only if it was really
  // written.
  std::vector<uint8_t> block(kDrawBlockBytes, 0xEE);
  FillDrawConstants(state, key, 640, 480, 1.0f, 0.0f, stages, false, block.data());
  const auto f = [&](size_t offset) {
    float value;
    std::memcpy(&value, block.data() + offset, 4);
    return value;
  };
  EXPECT_EQ(f(0), 640.0f);
  EXPECT_EQ(f(4), 480.0f);
  EXPECT_EQ(f(8), 1.0f / 65535.0f);
  EXPECT_EQ(f(12), 0.0f);
  EXPECT_NEAR(f(32), 128.0f / 255.0f, 1e-6f);  // fog colour red
  EXPECT_EQ(f(44), 1.0f);                      // fog colour alpha
  EXPECT_EQ(f(48), 128.0f);                    // alpha reference
  EXPECT_EQ(f(52), 4.0f);                      // alpha function
  EXPECT_EQ(f(56), 3.0f);                      // shadow function
  EXPECT_EQ(f(60), 1.0f);
  EXPECT_EQ(f(368 + 16), 256.0f);
  EXPECT_EQ(f(372 + 16), 128.0f);
  EXPECT_EQ(f(376 + 16), -0.5f / 256.0f);
  EXPECT_EQ(f(368), 0.0f);  // no texture on stage 0
  EXPECT_EQ(f(432 + 32), 0.5f);
  EXPECT_EQ(f(648 + 16), 3.0f);  // n = ceil(1.5 x 2)
  EXPECT_EQ(f(640 + 16), 3.0f / (256.0f * 3.0f));
  for (size_t offset = 1184; offset < 1228; offset += 4) EXPECT_EQ(f(offset), 0.0f) << offset;
  EXPECT_EQ(f(2128), 1.0f);
  EXPECT_EQ(f(2136), 64.0f);
  EXPECT_EQ(f(2156), 1.0f);
}

}  // namespace
}  // namespace qv::gpu::draws_test
