// One game draw turned into one recorded Vulkan draw: the targets and their anti-aliasing
// images, the repeat path for runs of draws whose state does not change, and the full
// draw with shaders, pipeline, constants, descriptor set and dynamic state.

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

log::LineBudget no_dynamic_rendering{1};
log::LineBudget constants_unfit{2};
log::LineBudget draw_constants_unfit{2};
log::LineBudget no_descriptor_set{2};
log::LineBudget first_draw{1};

constexpr int kDepthTestState = 143;
constexpr int kStencilEnableState = 144;
constexpr uint32_t kBlendColour = 0x34C;
constexpr uint32_t kStencilReference = 0x368;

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
    RecordGameDraw(*state, call);
    return;
  }
  const auto began = std::chrono::steady_clock::now();
  RecordGameDraw(*state, call);
  draw_stats.draw_seconds +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

void VkBackend::RecordGameDraw(const DeviceState& state, const DrawCall& call) {
  if (device_lost || device == VK_NULL_HANDLE) return;
  if (!dynamic_rendering_on) {
    if (no_dynamic_rendering.Take())
      log::Write(log::Severity::kInfo,
                 "vulkan: draws need dynamic rendering (render passes are a later step)");
    return;
  }
  if (capture_file != nullptr) CaptureDrawStart(state, call.count);
  if (DepthCopy(state)) return;

  const AssembledVertices* vertices = &assembled;
  if (call.prepared != nullptr) {
    if (!call.prepared_ok) return;
    vertices = call.prepared;
  } else {
    const uint8_t* mem = GuestBase();
    if (mem == nullptr || !AssembleVertices(mem, state, call.primitive, call.start, call.count,
                                            call.IndexBytes(mem), assembled))
      return;
  }

  placement_scale = 1.0f;
  placement_offset = 0.0f;
  if (aspect_hook != nullptr) aspect_hook(state, &placement_scale, &placement_offset);
  EnsureFrameRoom(1);

  VkTarget* colour = FindTarget(state.color_target, false);
  VkTarget* depth = nullptr;
  if (state.render_states[kDepthTestState] != 0 || state.render_states[kStencilEnableState] != 0)
    depth = FindTarget(state.depth_target, true);
  if (colour != nullptr && depth != nullptr &&
      (colour->drawn_width != depth->drawn_width || colour->drawn_height != depth->drawn_height))
    depth = nullptr;
  if (colour == nullptr && depth == nullptr) return;
  if (colour != nullptr && colour->CpuWroteMemory())
    DrawCpuPixels(*colour, state.color_target.surface);
  bool multisample = false;
  if (colour != nullptr)
    multisample = colour->msaa_image != VK_NULL_HANDLE &&
                  (depth == nullptr || depth->msaa_image != VK_NULL_HANDLE);
  else
    multisample = depth->msaa_image != VK_NULL_HANDLE;

  ++draw_stats.draws;
  const bool small_2d = vertices->vertex_count < 7 && state.render_states[kDepthTestState] == 0;

  // The first reason that applies is the one counted.
  int miss = -1;
  if (!call.same_state)
    miss = static_cast<int>(VkRepeatMiss::kStateChanged);
  else if (!repeat_valid || capture_file != nullptr)
    miss = static_cast<int>(VkRepeatMiss::kNoDraw);
  else if (!scope.open || scope.colour != colour || scope.depth != depth ||
           scope.multisample != multisample || memo.colour != colour || memo.depth != depth ||
           memo.multisample != multisample)
    miss = static_cast<int>(VkRepeatMiss::kOtherRendering);
  else if (memo.placement_scale != placement_scale || memo.placement_offset != placement_offset ||
           !SameAsLastDraw(*vertices, small_2d))
    miss = static_cast<int>(VkRepeatMiss::kOtherLayout);
  if (miss < 0) {
    VkCommandBuffer commands = FrameCommands();
    if (commands == VK_NULL_HANDLE || !DrawAssembled(commands, *vertices)) {
      repeat_valid = false;
      return;
    }
    ++draw_stats.repeats;
    return;
  }
  if (PerfStatsOn()) ++draw_stats.misses[miss];
  repeat_valid = false;
  RecordFullDraw(state, call.primitive, *vertices, colour, depth, multisample, small_2d);
}

bool VkBackend::RecordFullDraw(const DeviceState& state, uint32_t primitive,
                               const AssembledVertices& vertices, VkTarget* colour, VkTarget* depth,
                               bool multisample, bool small_2d) {
  VertexShaderKey vertex_key;
  const VkShaderModule vertex = DrawVertexModule(state, vertices, primitive, &vertex_key);
  if (vertex == VK_NULL_HANDLE) return false;

  // Textures may upload, copy targets and end the open rendering: all before it begins.
  texture_checked_this_draw = false;
  std::array<VkStageTexture, kTextureStageCount> textures_drawn;
  std::array<StageTextureInfo, kTextureStageCount> stage_textures{};
  std::array<VkStageConstants, kTextureStageCount> stage_constants{};
  VkStageBinding bindings[kTextureStageCount];
  for (uint32_t s = 0; s < kTextureStageCount; ++s) {
    const VkStageTexture& texture = textures_drawn[s] = StageTexture(state, s, colour, depth);
    stage_textures[s] = texture.bytes;
    bindings[s] = DrawStageImage(texture);
    VkStageConstants& constants = stage_constants[s];
    constants.width = texture.guest_width;
    constants.height = texture.guest_height;
    constants.render_target = texture.render_target;
    if ((texture.bytes.flags & 0x04) != 0) constants.enlarged_ratio = texture.ratio;
  }
  EnsureFrameRoom(1);

  const VkShaderModule pixel =
      DrawPixelModule(state, stage_textures.data(), vertex_key.edge_unstretch != 0);
  if (pixel == VK_NULL_HANDLE) return false;
  VkPipelineKey key;
  if (!MakePipelineKey(state, vertices, vertex, pixel, colour != nullptr, depth != nullptr,
                       multisample, depth != nullptr ? depth->drawn_width : 0,
                       depth != nullptr ? depth->width : 0, &key))
    return false;
  const VkPipeline pipeline = DrawPipeline(key, vertex, pixel);
  if (pipeline == VK_NULL_HANDLE) return false;

  // Constants.
  VkDeviceSize vertex_offset = 0, draw_offset = 0;
  if (!UploadConstants(state.vertex_constants.data(), kVertexConstantBytes, vertex_constants_upload,
                       &vertex_offset)) {
    if (constants_unfit.Take())
      log::Write(log::Severity::kInfo, "vulkan: a draw's constants did not fit the upload ring");
    return false;
  }
  const VkTarget& area = colour != nullptr ? *colour : *depth;
  alignas(16) uint8_t block[kDrawBlockBytes];
  FillDrawConstants(state, vertex_key, area.width, area.height, placement_scale, placement_offset,
                    stage_constants.data(), block);
  if (!UploadConstants(block, kDrawBlockBytes, draw_constants_upload, &draw_offset)) {
    if (draw_constants_unfit.Take())
      log::Write(log::Severity::kInfo, "vulkan: a draw's constants did not fit the upload ring");
    return false;
  }
  if (capture_file != nullptr)
    CaptureDraw(state, primitive, vertices, key, block, depth != nullptr, textures_drawn.data(),
                stage_textures.data(), vertex_key);

  // Samplers and the set.
  const uint32_t unit_mask = StagesWithUnitTexCoords(state, vertices);
  // The picture's line count is the drawn height of the target drawn into.
  const uint32_t lines = area.drawn_height;
  const bool two_dimensional =
      two_dimensional_draw_hook != nullptr && two_dimensional_draw_hook(state);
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

  if (!BeginRendering(colour, depth, multisample)) return false;
  VkCommandBuffer commands = FrameCommands();
  if (commands == VK_NULL_HANDLE) return false;
  VkFunctionTable& vk = Vk();
  vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
  const uint32_t offsets[2] = {static_cast<uint32_t>(vertex_offset),
                               static_cast<uint32_t>(draw_offset)};
  vk.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_layout, 0, 1, &set,
                             2, offsets);
  const VkViewport viewport = DrawViewport(area);
  vk.vkCmdSetViewport(commands, 0, 1, &viewport);
  VkRect2D scissor{};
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

  RememberDraw(vertices, colour, depth, multisample, small_2d);
  // A texture checked on every draw must be checked by the next draw too.
  repeat_valid = !texture_checked_this_draw;
  if (first_draw.Take()) log::Write(log::Severity::kInfo, "vulkan: the first draw was recorded");
  return true;
}

}  // namespace qv::gpu
