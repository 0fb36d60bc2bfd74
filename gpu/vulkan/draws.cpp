// One game draw turned into one recorded Vulkan draw: the targets and their anti-aliasing
// images, the repeat path for runs of draws whose state does not change, and the full
// draw with shaders, pipeline, constants, descriptor set and dynamic state.

#include "gpu/vulkan/draws.h"

#include <array>
#include <chrono>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "base/settings/settings.h"
#include "gpu/core/draw_constants.h"
#include "gpu/core/vertex_shader_key.h"
#include "gpu/vulkan/draw_pipelines.h"
#include "gpu/vulkan/draw_recording.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/perf.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

// Each budget is the number of times its line may reach the log: three draws that find no
// descriptor set write their message twice, and the first-draw line appears once.
log::LineBudget no_dynamic_rendering{1};
log::LineBudget constants_unfit{2};
log::LineBudget draw_constants_unfit{2};
log::LineBudget no_descriptor_set{2};
log::LineBudget first_draw{1};

// These two index render_states directly. The two below are byte offsets of registers and go
// through Register, which turns 0x34C into word 211 and 0x368 into word 218.
constexpr int kDepthTestState = 143;
constexpr int kStencilEnableState = 144;
constexpr uint32_t kBlendColour = 0x34C;
constexpr uint32_t kStencilReference = 0x368;

// The mask drops the two low bits and everything from 0x2000 up, so any method value lands on a
// whole word with an index of at most 2047.
uint32_t Register(const DeviceState& state, uint32_t method) {
  return state.regs[(method & 0x1FFC) / 4];
}

}  // namespace

void ResetDrawFlowLinesForTest() {
  for (log::LineBudget* budget : {&no_dynamic_rendering, &constants_unfit, &draw_constants_unfit,
                                  &no_descriptor_set, &first_draw})
    budget->ResetForTest();
}

void VkBackend::Draw(const DeviceState* state, const DrawCall& call) {
  if (state == nullptr) return;
  if (!PerfStatsOn()) {
    draw_path.RecordGameDraw(*state, call);
    return;
  }
  const auto began = std::chrono::steady_clock::now();
  draw_path.RecordGameDraw(*state, call);
  draw_path.AddDrawTime(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
}

void VkDrawPath::RecordGameDraw(const DeviceState& state, const DrawCall& call) {
  if (core_.device_lost || core_.device == VK_NULL_HANDLE) return;
  if (!core_.dynamic_rendering_on) {
    if (no_dynamic_rendering.Take())
      log::Write(log::Severity::kInfo,
                 "vulkan: draws need dynamic rendering (render passes are a later step)");
    return;
  }
  // The capture comes ahead of the depth copy, so it also sees a draw that the copy then replaces.
  if (core_.frame_capture.Running()) core_.frame_capture.CaptureDrawStart(state, call.count);
  if (DepthCopy(state)) return;

  // Prepared vertices are used where the caller holds them, without reading guest memory.
  // Otherwise the streams are gathered into assembled_, one member reused by each draw that brings
  // none.
  const AssembledVertices* vertices = &assembled_;
  if (call.prepared != nullptr) {
    if (!call.prepared_ok) return;
    vertices = call.prepared;
  } else {
    const uint8_t* mem = GuestBase();
    if (mem == nullptr || !AssembleVertices(mem, state, call.primitive, call.start, call.count,
                                            call.IndexBytes(mem), assembled_))
      return;
  }

  // Both go back to the neutral placement before the hook runs, so without a hook, or with one
  // that writes nothing, an earlier draw's placement does not stay in force.
  core_.placement_scale = 1.0f;
  core_.placement_offset = 0.0f;
  if (aspect_hook != nullptr) aspect_hook(state, &core_.placement_scale, &core_.placement_offset);
  core_.EnsureFrameRoom(1);

  VkTarget* colour = core_.FindTarget(state.color_target, false);
  VkTarget* depth = nullptr;
  // With both tests off the bound depth surface is not even looked up, and the draw runs on colour
  // alone.
  if (state.render_states[kDepthTestState] != 0 || state.render_states[kStencilEnableState] != 0)
    depth = core_.FindTarget(state.depth_target, true);
  // The sizes compared are drawn pixels. A 640x480 colour surface with a 1280x960 depth surface at
  // the same scale keeps the colour and goes on without depth.
  if (colour != nullptr && depth != nullptr &&
      (colour->drawn_width != depth->drawn_width || colour->drawn_height != depth->drawn_height))
    depth = nullptr;
  if (colour == nullptr && depth == nullptr) return;
  if (colour != nullptr && colour->CpuWroteMemory())
    core_.DrawCpuPixels(*colour, state.color_target.surface);
  // Each target in use needs an MSAA image; one without it makes the whole draw single-sampled. In
  // the else branch depth cannot be null, since a draw with neither target has returned above.
  bool multisample = false;
  if (colour != nullptr)
    multisample = colour->msaa_image != VK_NULL_HANDLE &&
                  (depth == nullptr || depth->msaa_image != VK_NULL_HANDLE);
  else
    multisample = depth->msaa_image != VK_NULL_HANDLE;

  // Draws that left above are not counted, while a full draw that fails further on still is.
  ++stats_.draws;
  const bool small_2d = vertices->vertex_count < 7 && state.render_states[kDepthTestState] == 0;

  // The first reason that applies is the one counted.
  int miss = -1;
  // The caller's same_state is not enough alone. A repeat rebinds no pipeline, set or dynamic
  // state, so the rendering must still be open on the same targets, and the memo must agree on
  // targets, placement and vertex layout.
  if (!call.same_state)
    miss = static_cast<int>(VkRepeatMiss::kStateChanged);
  else if (!core_.repeat_valid || core_.frame_capture.Running())
    miss = static_cast<int>(VkRepeatMiss::kNoDraw);
  else if (!core_.scope.open || core_.scope.colour != colour || core_.scope.depth != depth ||
           core_.scope.multisample != multisample || memo_.colour != colour ||
           memo_.depth != depth || memo_.multisample != multisample)
    miss = static_cast<int>(VkRepeatMiss::kOtherRendering);
  else if (memo_.placement_scale != core_.placement_scale ||
           memo_.placement_offset != core_.placement_offset || !SameAsLastDraw(*vertices, small_2d))
    miss = static_cast<int>(VkRepeatMiss::kOtherLayout);
  if (miss < 0) {
    VkCommandBuffer commands = core_.FrameCommands();
    if (commands == VK_NULL_HANDLE || !DrawAssembled(commands, *vertices)) {
      core_.repeat_valid = false;
      return;
    }
    ++stats_.repeats;
    return;
  }
  if (PerfStatsOn()) ++stats_.misses[miss];
  // Cleared before the full draw, so each early return in there leaves the flag off and the next
  // draw is recorded in full too.
  core_.repeat_valid = false;
  RecordFullDraw(state, call.primitive, *vertices, colour, depth, multisample, small_2d);
}

// The steps that can fail or close the open rendering come first: modules, textures, pipeline,
// uploads and set. Binding starts only after BeginRendering, so a failure before it leaves no
// half-bound draw behind. The caller ensures that at least one target is not null.
bool VkDrawPath::RecordFullDraw(const DeviceState& state, uint32_t primitive,
                                const AssembledVertices& vertices, VkTarget* colour,
                                VkTarget* depth, bool multisample, bool small_2d) {
  VertexShaderKey vertex_key;
  const VkShaderModule vertex =
      core_.pipelines.VertexModule(state, vertices, primitive, &vertex_key);
  if (vertex == VK_NULL_HANDLE) return false;

  // Textures may upload, copy targets and end the open rendering: all before it begins.
  core_.texture_cache.set_checked_this_draw(false);
  std::array<VkStageTexture, kTextureStageCount> textures_drawn;
  std::array<StageTextureInfo, kTextureStageCount> stage_textures{};
  std::array<StageConstants, kTextureStageCount> stage_constants{};
  VkStageBinding bindings[kTextureStageCount];
  // Only the images are settled here. The samplers are filled in further down, once the
  // unit-coordinate mask, the mip bias and the smoothing choice are known.
  for (uint32_t s = 0; s < kTextureStageCount; ++s) {
    const VkStageTexture& texture = textures_drawn[s] =
        core_.texture_cache.StageTexture(state, s, colour, depth);
    stage_textures[s] = texture.bytes;
    bindings[s] = DrawStageImage(texture);
    StageConstants& constants = stage_constants[s];
    constants.width = texture.guest_width;
    constants.height = texture.guest_height;
    constants.render_target = texture.render_target;
    if ((texture.bytes.flags & 0x04) != 0) constants.enlarged_ratio = texture.ratio;
  }
  core_.EnsureFrameRoom(1);

  const VkShaderModule pixel =
      core_.pipelines.PixelModule(state, stage_textures.data(), vertex_key.edge_unstretch != 0);
  if (pixel == VK_NULL_HANDLE) return false;
  VkPipelineKey key;
  if (!core_.pipelines.MakeKey(state, vertices, vertex, pixel, colour != nullptr, depth != nullptr,
                               multisample, depth != nullptr ? depth->drawn_width : 0,
                               depth != nullptr ? depth->width : 0, &key))
    return false;
  const VkPipeline pipeline = core_.pipelines.Pipeline(key, vertex, pixel);
  if (pipeline == VK_NULL_HANDLE) return false;

  // Constants.
  VkDeviceSize vertex_offset = 0, draw_offset = 0;
  // The upload remembers its last bytes and offset, so a full draw with unchanged constants gets
  // the earlier offset back instead of using more of the ring.
  if (!core_.UploadConstants(state.vertex_constants.data(), kVertexConstantBytes, vertex_constants_,
                             &vertex_offset)) {
    if (constants_unfit.Take())
      log::Write(log::Severity::kInfo, "vulkan: a draw's constants did not fit the upload ring");
    return false;
  }
  const VkTarget& area = colour != nullptr ? *colour : *depth;
  alignas(16) uint8_t block[kDrawBlockBytes];
  // The constants take the target's guest size, while the viewport and scissor below work in its
  // drawn pixels.
  FillDrawConstants(state, vertex_key, area.width, area.height, core_.placement_scale,
                    core_.placement_offset, stage_constants.data(), false, block);
  if (!core_.UploadConstants(block, kDrawBlockBytes, draw_constants_, &draw_offset)) {
    if (draw_constants_unfit.Take())
      log::Write(log::Severity::kInfo, "vulkan: a draw's constants did not fit the upload ring");
    return false;
  }
  if (core_.frame_capture.Running())
    core_.frame_capture.CaptureDraw(state, primitive, vertices, key, block, depth != nullptr,
                                    textures_drawn.data(), stage_textures.data(), vertex_key);

  // Samplers and the set.
  const uint32_t unit_mask = StagesWithUnitTexCoords(state, vertices);
  // The picture's line count is the drawn height of the target drawn into.
  const uint32_t lines = area.drawn_height;
  const bool two_dimensional =
      two_dimensional_draw_hook != nullptr && two_dimensional_draw_hook(state);
  // At 720 lines with console textures on the bias is log2(720 / 480), about 0.585; at 480 lines,
  // or for a draw marked two-dimensional, it is 0.
  const float mip_bias =
      two_dimensional ? 0.0f : DrawMipBias(lines, settings::Get().graphics_console_textures);
  const bool smooth = !two_dimensional && SmoothEnlargement(lines);
  for (uint32_t s = 0; s < kTextureStageCount; ++s)
    bindings[s].sampler =
        DrawStageSampler(state, s, textures_drawn[s], (unit_mask >> s) & 1, mip_bias, smooth);
  const VkDescriptorSet set = DrawSet(kVertexConstantBytes, kDrawBlockBytes, bindings);
  if (set == VK_NULL_HANDLE) {
    if (no_descriptor_set.Take())
      log::Write(log::Severity::kInfo,
                 "vulkan: the frame ran out of descriptor sets (more than %u draws)",
                 kDescriptorPoolSets);
    return false;
  }

  if (!core_.BeginRendering(colour, depth, multisample)) return false;
  VkCommandBuffer commands = core_.FrameCommands();
  if (commands == VK_NULL_HANDLE) return false;
  VkFunctionTable& vk = Vk();
  vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
  // Vulkan assigns dynamic offsets in binding order, so the vertex constants' offset has to stay
  // ahead of the draw block's.
  const uint32_t offsets[2] = {static_cast<uint32_t>(vertex_offset),
                               static_cast<uint32_t>(draw_offset)};
  vk.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, core_.pipeline_layout, 0, 1,
                             &set, 2, offsets);
  const VkViewport viewport = DrawViewport(area);
  vk.vkCmdSetViewport(commands, 0, 1, &viewport);
  VkRect2D scissor{};
  // An empty intersection still sets a zero-sized scissor and the remaining state, then returns
  // without a draw call. The memo is not updated and repeat_valid stays off.
  const bool visible = DrawScissor(state, area, &scissor);
  if (!visible) scissor = VkRect2D{{0, 0}, {0, 0}};
  vk.vkCmdSetScissor(commands, 0, 1, &scissor);
  Vec4 blend;
  ColorToFloat4(Register(state, kBlendColour), blend);
  vk.vkCmdSetBlendConstants(commands, blend.data());
  vk.vkCmdSetStencilReference(commands, VK_STENCIL_FACE_FRONT_AND_BACK,
                              Register(state, kStencilReference) & 0xFF);
  if (!visible) return false;
  if (!DrawAssembled(commands, vertices)) return false;

  // The memo is set only once the draw call is recorded, so it describes what is really bound in
  // the command buffer.
  RememberDraw(vertices, colour, depth, multisample, small_2d);
  // A texture checked on every draw must be checked by the next draw too.
  core_.repeat_valid = !core_.texture_cache.checked_this_draw();
  if (first_draw.Take()) log::Write(log::Severity::kInfo, "vulkan: the first draw was recorded");
  return true;
}

}  // namespace qv::gpu
