// The last stage of a full draw and the repeat path's helpers: the constant block, the
// stage bindings and their descriptor sets, the dynamic state, the vertex uploads with the
// draw call, and the memo a repeat is compared with.

#include "gpu/vulkan/draw_recording.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/core/draw_constants.h"
#include "gpu/shadergen/hash.h"
#include "gpu/vulkan/draw_pipelines.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/vk_backend.h"
#include "runtime/cpu.h"

namespace qv::gpu {

VkTwoDimensionalDrawHook two_dimensional_draw_hook = nullptr;
VkAspectHook aspect_hook = nullptr;

namespace {

// Vertices and indices have separate budgets, so repeated misses of one kind can't use up the log
// lines of the other.
log::LineBudget vertices_unfit{2};
log::LineBudget indices_unfit{2};

// The mask works only when alignment is a power of two. With alignment 16, an offset of 35 becomes
// 50 and is masked down to 48, while 48 stays 48.
VkDeviceSize AlignUp(VkDeviceSize value, VkDeviceSize alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

// A game rectangle edge in drawn pixels, cut towards zero and kept inside the target.
int64_t ScaledEdge(int64_t value, double ratio, uint32_t limit) {
  // At a ratio of 1.5 an edge at 101 gives 151.5 and is cut to 151. Clamping happens in 64 bits,
  // so the result fits the narrower scissor fields later, and a negative edge becomes 0.
  const int64_t scaled = cpu::TruncateToInt<int64_t>(static_cast<double>(value) * ratio);
  return std::clamp<int64_t>(scaled, 0, limit);
}

}  // namespace

void ResetDrawLinesForTest() {
  vertices_unfit.ResetForTest();
  indices_unfit.ResetForTest();
}

// The viewport starts at the bottom edge and has a negative height, which turns Vulkan's downward
// y axis over. For a target drawn 720 high, clip y = +1 lands on row 0 and -1 on row 720. It spans
// the whole drawn target; the game's own viewport takes effect through DrawScissor.
VkViewport DrawViewport(const VkTarget& target) {
  const float w = static_cast<float>(target.drawn_width);
  const float h = static_cast<float>(target.drawn_height);
  return VkViewport{0.0f, h, w, -h, 0.0f, 1.0f};
}

// Intersects the game's viewport with its first scissor rectangle, if there is one, then scales
// the result to drawn pixels. Returns false when nothing is left to draw, and then leaves *scissor
// unwritten.
bool DrawScissor(const DeviceState& state, const VkTarget& target, VkRect2D* scissor) {
  // The edges are held in 64 bits so that adding the width or height can't overflow.
  int64_t left = state.viewport.x, top = state.viewport.y;
  int64_t right = left + int64_t{state.viewport.width};
  int64_t bottom = top + int64_t{state.viewport.height};
  if (state.scissor_count != 0) {
    const Rect& cut = state.scissors[0];
    left = std::max<int64_t>(left, cut.x1);
    top = std::max<int64_t>(top, cut.y1);
    right = std::min<int64_t>(right, cut.x2);
    bottom = std::min<int64_t>(bottom, cut.y2);
  }
  // With a 640 wide target drawn at 1920 the ratio is 3, so a cut from 100 to 200 becomes 300 to
  // 600. The lower limit of 1 avoids a division by zero.
  const double x_ratio =
      static_cast<double>(target.drawn_width) / std::max<uint32_t>(target.width, 1);
  const double y_ratio =
      static_cast<double>(target.drawn_height) / std::max<uint32_t>(target.height, 1);
  const int64_t x1 = ScaledEdge(left, x_ratio, target.drawn_width);
  const int64_t y1 = ScaledEdge(top, y_ratio, target.drawn_height);
  const int64_t x2 = ScaledEdge(right, x_ratio, target.drawn_width);
  const int64_t y2 = ScaledEdge(bottom, y_ratio, target.drawn_height);
  // This must come before the unsigned casts below: rectangles that don't overlap give right <
  // left, and the negative difference would wrap to a huge extent.
  if (x2 <= x1 || y2 <= y1) return false;
  scissor->offset = {static_cast<int32_t>(x1), static_cast<int32_t>(y1)};
  scissor->extent = {static_cast<uint32_t>(x2 - x1), static_cast<uint32_t>(y2 - y1)};
  return true;
}

// The bias makes a taller picture pick the mip levels it would pick at 480 lines: 960 lines give
// 1.0, one level smaller, and 1080 give about 1.17. The early return also keeps zero lines away
// from the logarithm.
float DrawMipBias(uint32_t lines, bool console_textures) {
  if (!console_textures || lines <= 480) return 0.0f;
  return std::log2(static_cast<float>(lines) / 480.0f);
}

// The sampler is left null in both results, so the caller has to fill it in, as from
// DrawStageSampler.
VkStageBinding VkDrawPath::DrawStageImage(const VkStageTexture& texture) {
  if (texture.view != VK_NULL_HANDLE)
    return VkStageBinding{VK_NULL_HANDLE, texture.view, texture.layout};
  const StageTextureInfo& info = texture.bytes;
  const VkPicture* empty = &core_.empty_textures[0];
  // The depth kind is tested before the dimension, so a missing depth texture gets the depth entry
  // whatever its dimension says.
  if (info.depthKind != 0)
    empty = &core_.empty_textures[3];
  else if (info.dimension == 3)
    empty = &core_.empty_textures[1];
  else if (info.dimension == 2)
    empty = &core_.empty_textures[2];
  return VkStageBinding{VK_NULL_HANDLE, empty->view, empty->layout};
}

VkSampler VkDrawPath::DrawStageSampler(const DeviceState& state, uint32_t stage,
                                       const VkStageTexture& texture, bool unit_coordinates,
                                       float mip_bias, bool smooth_enlargement) {
  VkSamplerBinding binding = StageBindingOf(texture);
  // DrawStageImage binds an empty texture in this same case, so the sampler must be chosen for
  // that one and not for the missing texture. Only the depth format is carried over.
  if (texture.view == VK_NULL_HANDLE) {
    binding = VkSamplerBinding{};
    if (texture.bytes.depthKind != 0) binding.format = core_.depth_format;
  }
  return core_.texture_cache.StageSampler(state, stage, texture.bytes, binding, unit_coordinates,
                                          mip_bias, smooth_enlargement);
}

// Splits the bindings into the parallel arrays that PassDescriptorSet takes. The pointer must lead
// to four entries, as all four are read.
VkDescriptorSet VkDrawPath::DrawSet(VkDeviceSize vertex_constant_size,
                                    VkDeviceSize draw_constant_size,
                                    const VkStageBinding* bindings) {
  const VkDeviceSize ranges[2] = {vertex_constant_size, draw_constant_size};
  VkImageView views[4];
  uint32_t layouts[4];
  VkSampler samplers[4];
  for (int i = 0; i < 4; ++i) {
    views[i] = bindings[i].view;
    layouts[i] = bindings[i].layout;
    samplers[i] = bindings[i].sampler;
  }
  return core_.PassDescriptorSet(ranges, views, layouts, samplers);
}

// Builds the set for copying a depth picture. The sampler is made on the first call and kept in
// depth_copy_sampler_; a null result means it could not be made.
VkDescriptorSet VkDrawPath::DrawSet(VkImageView depth_view) {
  VkFunctionTable& vk = Vk();
  if (depth_copy_sampler_ == VK_NULL_HANDLE) {
    // Depth formats may lack linear filtering of sampled images; nearest then, which
    // gives the same picture where both targets have one drawn size.
    VkFormatProperties properties{};
    vk.vkGetPhysicalDeviceFormatProperties(core_.physical_device, core_.depth_format, &properties);
    const bool linear =
        (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) != 0;
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.minFilter = info.magFilter;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.maxLod = 0.0f;
    if (vk.vkCreateSampler(core_.device, &info, nullptr, &depth_copy_sampler_) != VK_SUCCESS) {
      // Resetting the handle lets the next call try again instead of using whatever a failed
      // creation left there.
      depth_copy_sampler_ = VK_NULL_HANDLE;
      return VK_NULL_HANDLE;
    }
  }
  // All four slots get a real view and sampler first, then the copy's own are put over them.
  const VkPicture& dummy = core_.empty_textures[0];
  VkStageBinding bindings[4];
  for (VkStageBinding& binding : bindings)
    binding = {core_.linear_sampler, dummy.view, dummy.layout};
  // The depth view goes in slot 0 but its sampler in slot 1, since images and samplers are indexed
  // separately. The image must be in this read-only layout when the copy runs.
  bindings[0].view = depth_view;
  bindings[0].layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
  // The copy's shader reads s1.
  bindings[1].sampler = depth_copy_sampler_;
  return DrawSet(16, 16, bindings);
}

// Copies all streams and indices into the frame slot's upload buffer before recording any bind or
// draw. A false return therefore leaves no draw recorded here, though ring space taken by earlier
// streams stays taken.
bool VkDrawPath::DrawAssembled(VkCommandBuffer commands, const AssembledVertices& vertices) {
  VkFunctionTable& vk = Vk();
  VkDeviceSize offsets[kVertexStreamCount] = {};
  VkBuffer buffers[kVertexStreamCount] = {};
  const uint32_t streams = std::min<uint32_t>(vertices.buffer_count, kVertexStreamCount);
  for (uint32_t i = 0; i < streams; ++i) {
    if (core_.FrameCommands() == VK_NULL_HANDLE) return false;
    VkFrameSlot& slot = core_.slots[core_.current_slot];
    const VertexBufferView& view = vertices.buffers[i];
    const VkDeviceSize at = AlignUp(slot.upload_offset, 16);
    // Data may end exactly at kUploadRingSize. There is no wrap to the start, as earlier draws of
    // the frame may still need what lies there.
    if (slot.upload_mapped == nullptr || at + view.size > kUploadRingSize) {
      if (vertices_unfit.Take())
        log::Write(log::Severity::kInfo, "vulkan: a draw's vertices did not fit the upload ring");
      return false;
    }
    if (view.size != 0) std::memcpy(slot.upload_mapped + at, view.data, view.size);
    slot.upload_offset = at + view.size;
    offsets[i] = at;
    buffers[i] = slot.upload_buffer;
  }
  VkFrameSlot& slot = core_.slots[core_.current_slot];
  VkDeviceSize index_offset = 0;
  if (vertices.indices != nullptr) {
    // The count is widened before the multiplication, so a large 32-bit count can't overflow. Six
    // 16-bit indices take 12 bytes.
    const VkDeviceSize bytes = VkDeviceSize{vertices.index_count} * (vertices.indices16 ? 2 : 4);
    // Vulkan wants the offset to be a multiple of the index size; 4 suits both sizes.
    const VkDeviceSize at = AlignUp(slot.upload_offset, 4);
    if (slot.upload_mapped == nullptr || at + bytes > kUploadRingSize) {
      if (indices_unfit.Take())
        log::Write(log::Severity::kInfo, "vulkan: a draw's indices did not fit the upload ring");
      return false;
    }
    if (bytes != 0) std::memcpy(slot.upload_mapped + at, vertices.indices, bytes);
    slot.upload_offset = at + bytes;
    index_offset = at;
  }
  // Vulkan doesn't allow a bind of zero buffers.
  if (streams != 0) vk.vkCmdBindVertexBuffers(commands, 0, streams, buffers, offsets);
  if (vertices.indices != nullptr) {
    vk.vkCmdBindIndexBuffer(commands, slot.upload_buffer, index_offset,
                            vertices.indices16 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
    vk.vkCmdDrawIndexed(commands, vertices.index_count, 1, 0, vertices.base_vertex, 0);
  } else if (vertices.topology == kTopologySquares) {
    // Each square is one instance of six vertices, so draw_count counts squares here: 10 squares
    // run 60 vertices.
    vk.vkCmdDraw(commands, 6, vertices.draw_count, 0, 0);
  } else {
    vk.vkCmdDraw(commands, vertices.draw_count, 1, 0, 0);
  }
  return true;
}

// Compares only the vertex layout and draw kind. The targets, multisampling and placement that
// RememberDraw also stores are not checked here.
bool VkDrawPath::SameAsLastDraw(const AssembledVertices& vertices, bool small_2d) const {
  if (memo_.attribute_mask != vertices.attribute_mask ||
      memo_.input_kinds != vertices.input_kinds || memo_.topology != vertices.topology ||
      memo_.strip != vertices.strip || memo_.pretransformed != vertices.pretransformed ||
      memo_.small_2d != small_2d || memo_.stream_count != vertices.buffer_count)
    return false;
  for (uint32_t i = 0; i < memo_.stream_count && i < kVertexStreamCount; ++i)
    if (memo_.strides[i] != vertices.buffers[i].stride) return false;
  // This is a byte comparison, so a difference in any byte of the inputs counts as a mismatch.
  return std::memcmp(memo_.inputs.data(), vertices.inputs.data(), sizeof(memo_.inputs)) == 0;
}

// Any field added to SameAsLastDraw's comparison must be stored here too, or it is compared with
// an older draw.
void VkDrawPath::RememberDraw(const AssembledVertices& vertices, VkTarget* colour, VkTarget* depth,
                              bool multisample, bool small_2d) {
  memo_.colour = colour;
  memo_.depth = depth;
  memo_.multisample = multisample;
  // Placement comes from core_, not from the arguments, so this must run while core_ still holds
  // the values of the draw being remembered.
  memo_.placement_scale = core_.placement_scale;
  memo_.placement_offset = core_.placement_offset;
  memo_.attribute_mask = vertices.attribute_mask;
  memo_.input_kinds = vertices.input_kinds;
  memo_.topology = vertices.topology;
  memo_.strip = vertices.strip;
  memo_.pretransformed = vertices.pretransformed;
  memo_.small_2d = small_2d;
  memo_.stream_count = vertices.buffer_count;
  // Unused strides are cleared so none survive from a draw with more streams.
  for (uint32_t i = 0; i < kVertexStreamCount; ++i)
    memo_.strides[i] = i < vertices.buffer_count ? vertices.buffers[i].stride : 0;
  memo_.inputs = vertices.inputs;
}

}  // namespace qv::gpu
