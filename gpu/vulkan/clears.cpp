// The game's clears on the targets: whole attachments with vkCmdClearAttachments inside a
// rendering scope, some colour channels with a full-target triangle whose write mask is the
// channel mask. A target with a multisample image is cleared in both images, with the
// clearing-multisample mode on so that neither image is carried or resolved into the other.

#include "gpu/vulkan/clears.h"

#include <algorithm>
#include <vector>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/pass_pipeline.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/vk_backend.h"
#include "runtime/cpu.h"

namespace qv::gpu {
namespace {

// Counted over the whole run, so a clear repeated in every frame does not fill the log.
log::LineBudget no_rendering_lines{1};
log::LineBudget channel_clear_lines{2};

// Both stages come from the same HLSL text, so each module needs a key of its own.
constexpr uint64_t kClearVertexKey = 0xC1EA5000;
constexpr uint64_t kClearPixelKey = 0xC1EA5001;
// One bit for each colour channel, red lowest as in Vulkan's write mask. Flags 0x31 mean red and
// green (mask 3) and depth.
constexpr uint32_t kColourBits = 0xF0;
constexpr uint32_t kDepthBit = 0x01;
constexpr uint32_t kStencilBit = 0x02;

// Vertices 0, 1 and 2 land at (-1,-1), (3,-1) and (-1,3): one triangle that covers the whole
// viewport without a vertex buffer. The scissor cuts it to each rectangle.
constexpr char kClearHlsl[] =
    "struct ClearColour {\n"
    "    float4 colour;\n"
    "};\n"
    "[[vk::push_constant]] ConstantBuffer<ClearColour> pc;\n"
    "float4 vs(uint id : SV_VertexID) : SV_Position {\n"
    "    float2 p = float2((id << 1) & 2, id & 2);\n"
    "    return float4(p * 2 - 1, 0, 1);\n"
    "}\n"
    "float4 ps() : SV_Target {\n"
    "    return pc.colour;\n"
    "}\n";

// Alpha is the top byte and blue the lowest: 0x80FF0000 becomes red 1, green 0, blue 0 and alpha
// about 0.5.
void ColourFloats(uint32_t argb, float* rgba) {
  rgba[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
  rgba[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
  rgba[2] = static_cast<float>(argb & 0xFF) / 255.0f;
  rgba[3] = static_cast<float>(argb >> 24) / 255.0f;
}

// Truncated toward zero and clamped to 0..limit; NaN gives 0. 64 bits, so that a scaled
// game coordinate past 2^31 still clamps to the edge it lies beyond.
int64_t Edge(float value, int64_t limit) {
  return std::clamp<int64_t>(cpu::TruncateToInt<int64_t>(value), 0, limit);
}

void LogNoRendering(const VkBackend& backend) {
  // A lost device says so itself.
  if (!backend.device_lost && no_rendering_lines.Take())
    log::Write(log::Severity::kWarn,
               "vulkan: clears need dynamic rendering (render passes are a later step)");
}

bool SameDrawnSize(const VkTarget& a, const VkTarget& b) {
  return a.drawn_width == b.drawn_width && a.drawn_height == b.drawn_height;
}

// The write mask and the sample count are fixed in a pipeline, so each pair of them needs one of
// its own.
VkPipeline MakeClearPipeline(const VkBackend& backend, VkPipelineLayout layout,
                             VkShaderModule vertex, VkShaderModule pixel, uint32_t mask,
                             uint32_t samples) {
  PassPipelineDesc desc;
  desc.vertex = vertex;
  desc.pixel = pixel;
  desc.pixel_entry = "ps";
  desc.samples = samples;
  desc.colour_format = VK_FORMAT_B8G8R8A8_UNORM;
  desc.layout = layout;
  desc.write_mask = mask;
  return MakePassPipeline(backend, desc);
}

}  // namespace

// Fills `out` with the areas to clear, scaled from the target's own size to the size it is drawn
// at and cut to its edges. A 1280-wide target drawn 2560 wide turns x 100..200 into 200..400. The
// areas come from the given list or, without one, from the viewport.
void VkClears::MakeRects(const DeviceState* state, const VkTarget& target, uint32_t rect_count,
                         const uint8_t* rects, bool placement, std::vector<VkClearRect>* out) {
  // ClearAttachments passes the same vector twice, so the first target's areas must go.
  out->clear();
  const int64_t drawn_width = target.drawn_width;
  const int64_t drawn_height = target.drawn_height;
  // The max keeps a target of width 0 from dividing by zero.
  const float scale_x =
      static_cast<float>(target.drawn_width) / static_cast<float>(std::max(target.width, 1u));
  const float scale_y =
      static_cast<float>(target.drawn_height) / static_cast<float>(std::max(target.height, 1u));
  const auto add = [&](int64_t left, int64_t top, int64_t right, int64_t bottom) {
    out->push_back({{{static_cast<int32_t>(left), static_cast<int32_t>(top)},
                     {static_cast<uint32_t>(right - left), static_cast<uint32_t>(bottom - top)}},
                    0,
                    1});
  };

  if (rect_count > 0 && rects != nullptr) {
    for (uint32_t i = 0; i < rect_count; ++i) {
      const Rect rect = ListElement<Rect>(rects, i);
      const int64_t left = Edge(static_cast<float>(rect.x1) * scale_x, drawn_width);
      const int64_t top = Edge(static_cast<float>(rect.y1) * scale_y, drawn_height);
      const int64_t right = Edge(static_cast<float>(rect.x2) * scale_x, drawn_width);
      const int64_t bottom = Edge(static_cast<float>(rect.y2) * scale_y, drawn_height);
      // An empty or reversed rectangle is dropped: Vulkan forbids a zero extent here, and a
      // negative one would wrap to a huge unsigned size.
      if (left < right && top < bottom) add(left, top, right, bottom);
    }
    // A given list is final. When all its rectangles fall away, nothing is cleared, and the
    // viewport does not step in.
    return;
  }

  if (state == nullptr) return;
  const Viewport& viewport = state->viewport;
  int64_t left = Edge(static_cast<float>(viewport.x) * scale_x, drawn_width);
  const int64_t top = Edge(static_cast<float>(viewport.y) * scale_y, drawn_height);
  // Added in 64 bits, so a viewport whose position and size pass 2^32 does not wrap round to a
  // small edge.
  int64_t right =
      Edge(static_cast<float>(uint64_t{viewport.x} + viewport.width) * scale_x, drawn_width);
  const int64_t bottom =
      Edge(static_cast<float>(uint64_t{viewport.y} + viewport.height) * scale_y, drawn_height);
  if (left >= right || top >= bottom) return;
  const float f = core_.placement_scale, m = core_.placement_offset;
  // A viewport over the full width stays as it is, so whole-target clears still reach both sides.
  // Otherwise, with width 1000, scale 0.75 and offset 0, the span 0..500 becomes 125..500.
  if (placement && !(f == 1.0f && m == 0.0f) && (left > 0 || right < drawn_width)) {
    // As a draw's positions move: through clip space and back.
    const float w = static_cast<float>(drawn_width);
    const auto move = [&](int64_t x) {
      return cpu::TruncateToInt<int64_t>(
          ((static_cast<float>(x) / w * 2.0f - 1.0f) * f + m + 1.0f) * 0.5f * w);
    };
    // A negative scale would swap the two edges, so they are sorted again before the cut.
    const int64_t a = move(left), b = move(right);
    left = std::clamp<int64_t>(std::min(a, b), 0, drawn_width);
    right = std::clamp<int64_t>(std::max(a, b), 0, drawn_width);
    if (right - left <= 0) return;
  }
  add(left, top, right, bottom);
}

// Clears colour and depth in one scope when both are drawn at the same size, else in two.
// `multisample` chooses which of a target's images is meant. Either target may be null.
void VkClears::ClearAttachments(const DeviceState* state, VkTarget* colour, VkTarget* depth,
                                bool multisample, uint32_t rect_count, const uint8_t* rects,
                                uint32_t flags, uint32_t colour_value, float z, uint32_t stencil) {
  if (core_.device_lost || core_.device == VK_NULL_HANDLE) return;
  // A multisample clear of a target without that image would clear its other image twice.
  if (multisample && colour != nullptr && colour->msaa_image == VK_NULL_HANDLE) colour = nullptr;
  if (multisample && depth != nullptr && depth->msaa_image == VK_NULL_HANDLE) depth = nullptr;
  VkImageAspectFlags depth_aspects = 0;
  if ((flags & kDepthBit) != 0) depth_aspects |= VK_IMAGE_ASPECT_DEPTH_BIT;
  if ((flags & kStencilBit) != 0) depth_aspects |= VK_IMAGE_ASPECT_STENCIL_BIT;
  // Without depth or stencil in the flags there is no aspect to clear, and Vulkan does not accept
  // an empty aspect mask.
  if (depth_aspects == 0) depth = nullptr;
  if (colour == nullptr && depth == nullptr) return;

  std::vector<VkClearRect> clear_rects;
  MakeRects(state, colour != nullptr ? *colour : *depth, rect_count, rects, true, &clear_rects);
  // With two targets an empty list does not settle it yet: a depth target of another size gets its
  // own rectangles further down.
  if ((colour == nullptr || depth == nullptr) && clear_rects.empty()) return;

  VkClearAttachment colour_attachment{};
  colour_attachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
  colour_attachment.colorAttachment = 0;
  ColourFloats(colour_value, colour_attachment.clearValue.color.float32);
  VkClearAttachment depth_attachment{};
  depth_attachment.aspectMask = depth_aspects;
  // Written so that NaN clears to 0 too: the value must lie in 0..1.
  depth_attachment.clearValue.depthStencil.depth = !(z > 0.0f) ? 0.0f : z > 1.0f ? 1.0f : z;
  // Only the low eight bits count, so 0x1FF clears to 0xFF.
  depth_attachment.clearValue.depthStencil.stencil = stencil & 0xFF;

  VkFunctionTable& vk = Vk();
  // One call applies the same rectangles to all its attachments, so targets of two drawn sizes
  // cannot share it. Colour is cleared here in its own scope and then dropped, and the rest of the
  // method clears depth alone with new rectangles.
  if (colour != nullptr && depth != nullptr && !SameDrawnSize(*colour, *depth)) {
    if (!clear_rects.empty()) {
      if (!core_.BeginRendering(colour, nullptr, multisample)) {
        LogNoRendering(core_);
        return;
      }
      vk.vkCmdClearAttachments(core_.FrameCommands(), 1, &colour_attachment,
                               static_cast<uint32_t>(clear_rects.size()), clear_rects.data());
    }
    colour = nullptr;
    MakeRects(state, *depth, rect_count, rects, true, &clear_rects);
  }
  if (clear_rects.empty()) return;
  if (!core_.BeginRendering(colour, depth, multisample)) {
    LogNoRendering(core_);
    return;
  }
  // Packed from the front, so a lone depth clear is entry 0 with a count of 1.
  VkClearAttachment attachments[2];
  uint32_t count = 0;
  if (colour != nullptr) attachments[count++] = colour_attachment;
  if (depth != nullptr) attachments[count++] = depth_attachment;
  vk.vkCmdClearAttachments(core_.FrameCommands(), count, attachments,
                           static_cast<uint32_t>(clear_rects.size()), clear_rects.data());
}

// vkCmdClearAttachments writes whole attachments and ignores write masks, so keeping some channels
// takes a draw. The layout and the pipelines are made at first use and kept until they are
// released.
void VkClears::ClearChannels(const DeviceState* state, VkTarget* colour, uint32_t rect_count,
                             const uint8_t* rects, uint32_t colour_value, uint32_t mask,
                             bool multisample) {
  // Keeps the mask within 0..15, as it becomes an index into `pipelines_`.
  mask &= 0xF;
  if (colour == nullptr || mask == 0 || !core_.dynamic_rendering_on || core_.device_lost ||
      core_.device == VK_NULL_HANDLE)
    return;
  if (multisample && colour->msaa_image == VK_NULL_HANDLE) return;
  // The pipeline, viewport and scissor bound below are not the draw path's.
  core_.repeat_valid = false;
  VkFunctionTable& vk = Vk();
  if (layout_ == VK_NULL_HANDLE) {
    // 16 bytes are the shader's one float4 and the `push` array below; the three have to change
    // together.
    const VkPushConstantRange range{VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16};
    VkPipelineLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.pushConstantRangeCount = 1;
    info.pPushConstantRanges = &range;
    if (vk.vkCreatePipelineLayout(core_.device, &info, nullptr, &layout_) != VK_SUCCESS) {
      // Left null, so the next clear tries again.
      layout_ = VK_NULL_HANDLE;
      return;
    }
  }
  // Entries 0 to 15 are for the plain image and 16 to 31 for the multisample one: mask 5 uses 5 or
  // 21. Being a reference, it stores a new pipeline in the table, and a failed one stays null and
  // is tried again.
  VkPipeline& pipeline = pipelines_[mask + (multisample ? 16 : 0)];
  if (pipeline == VK_NULL_HANDLE) {
    const VkShaderModule vertex = core_.ShaderModule(kClearVertexKey, kClearHlsl, 0, "vs");
    const VkShaderModule pixel = core_.ShaderModule(kClearPixelKey, kClearHlsl, 1, "ps");
    if (vertex == VK_NULL_HANDLE || pixel == VK_NULL_HANDLE) return;
    pipeline =
        MakeClearPipeline(core_, layout_, vertex, pixel, mask, multisample ? core_.samples : 1);
    if (pipeline == VK_NULL_HANDLE) return;
  }

  std::vector<VkClearRect> clear_rects;
  MakeRects(state, *colour, rect_count, rects, false, &clear_rects);
  if (clear_rects.empty()) return;
  // A scope opened before this point may be counting for a visibility test. It is closed so that
  // the clear gets one opened with counting suppressed.
  if (core_.visibility.active() && core_.scope.open) core_.EndRendering();
  // The clear's pixels are not the game's: no test counts them.
  const bool suppressed = core_.visibility.suppressed();
  core_.visibility.set_suppressed(true);
  const bool opened = core_.BeginRendering(colour, nullptr, multisample);
  // The earlier value comes back before `opened` is looked at, so a failure does not leave the
  // tests suppressed.
  core_.visibility.set_suppressed(suppressed);
  if (!opened) return;
  VkCommandBuffer commands = core_.FrameCommands();
  if (commands == VK_NULL_HANDLE) return;
  float push[4];
  ColourFloats(colour_value, push);
  vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
  vk.vkCmdPushConstants(commands, layout_, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(push), push);
  // The viewport spans everything drawn, so the triangle covers the whole target and the scissor
  // alone limits each draw.
  const VkViewport viewport{
      0, 0, static_cast<float>(colour->drawn_width), static_cast<float>(colour->drawn_height),
      0, 1};
  vk.vkCmdSetViewport(commands, 0, 1, &viewport);
  // One triangle for each rectangle: three rectangles make three draws.
  for (const VkClearRect& rect : clear_rects) {
    vk.vkCmdSetScissor(commands, 0, 1, &rect.rect);
    vk.vkCmdDraw(commands, 3, 1, 0, 0);
  }
  // Closed so that the game's next draw does not land in a scope opened with counting suppressed.
  if (core_.visibility.active()) core_.EndRendering();
  if (channel_clear_lines.Take())
    log::Write(log::Severity::kInfo, "vulkan: a clear of colour channels %X drawn", mask);
}

// Finds the targets the flags name, brings CPU-written pixels in, then clears the plain images and
// after them the multisample ones. A target that is not named or not found stays null, which both
// clearing methods accept.
void VkClears::Clear(const DeviceState* state, const ClearRects& given, uint32_t flags,
                     uint32_t color, float depth, uint32_t stencil) {
  if (state == nullptr || core_.device_lost || core_.device == VK_NULL_HANDLE) return;
  const uint8_t* rects = given.Bytes(GuestBase());
  const uint32_t rect_count = given.count;
  if (core_.frame_capture.Running()) core_.frame_capture.CaptureClear(*state, flags, color, depth);
  VkTarget* colour_target =
      (flags & kColourBits) != 0 ? core_.FindTarget(state->color_target, false) : nullptr;
  VkTarget* depth_target = (flags & (kDepthBit | kStencilBit)) != 0
                               ? core_.FindTarget(state->depth_target, true)
                               : nullptr;
  // A partial clear keeps what the CPU wrote around it.
  if (colour_target != nullptr && colour_target->CpuWroteMemory())
    core_.DrawCpuPixels(*colour_target, state->color_target.surface);
  const auto has_msaa = [](const VkTarget* target) {
    return target != nullptr && target->msaa_image != VK_NULL_HANDLE;
  };
  const bool mode = has_msaa(colour_target) || has_msaa(depth_target);
  // Set before the first scope opens and taken back only after the last one is closed, so it holds
  // for all the scopes of this clear.
  clearing_multisample_ = mode;
  const uint32_t mask = (flags >> 4) & 0xF;
  // Flags 0x71 give mask 7: red, green and blue are drawn, alpha is kept, and depth is cleared
  // separately. Mask 0 has no colour target and mask 15 needs no channel mask, so both take the
  // simpler path.
  if (mask != 0 && mask != 0xF) {
    ClearChannels(state, colour_target, rect_count, rects, color, mask, false);
    if (has_msaa(colour_target))
      ClearChannels(state, colour_target, rect_count, rects, color, mask, true);
    if (depth_target != nullptr) {
      ClearAttachments(state, nullptr, depth_target, false, rect_count, rects, flags, color, depth,
                       stencil);
      if (has_msaa(depth_target))
        ClearAttachments(state, nullptr, depth_target, true, rect_count, rects, flags, color, depth,
                         stencil);
    }
  } else {
    ClearAttachments(state, colour_target, depth_target, false, rect_count, rects, flags, color,
                     depth, stencil);
    // Targets without a multisample image drop out here; two sizes are cleared apart.
    if (mode)
      ClearAttachments(state, colour_target, depth_target, true, rect_count, rects, flags, color,
                       depth, stencil);
  }
  // The next draw chooses its own scope, on whichever images it draws into.
  if (mode) core_.EndRendering();
  // No path returns between setting this and here. An early return added above would have to reset
  // it as well.
  clearing_multisample_ = false;
}

// Entries 16 to 31 were built for `core_.samples` and do not fit another count; the plain ones do
// not depend on it and stay. The null entries are built again at the next use. The GPU must have
// finished with the pipelines.
void VkClears::DestroyMultisamplePipelines() {
  VkFunctionTable& vk = Vk();
  for (uint32_t i = 16; i < 32; ++i) {
    if (pipelines_[i] != VK_NULL_HANDLE) vk.vkDestroyPipeline(core_.device, pipelines_[i], nullptr);
    pipelines_[i] = VK_NULL_HANDLE;
  }
}

// Needs the device still alive and no submitted work using the pipelines. The handles are set to
// null, so a second call does nothing and a later clear would build them anew.
void VkClears::Release() {
  VkFunctionTable& vk = Vk();
  for (VkPipeline& pipeline : pipelines_) {
    if (pipeline != VK_NULL_HANDLE) vk.vkDestroyPipeline(core_.device, pipeline, nullptr);
    pipeline = VK_NULL_HANDLE;
  }
  if (layout_ != VK_NULL_HANDLE) vk.vkDestroyPipelineLayout(core_.device, layout_, nullptr);
  layout_ = VK_NULL_HANDLE;
}

void VkBackend::Clear(const DeviceState* state, const ClearRects& given, uint32_t flags,
                      uint32_t color, float depth, uint32_t stencil) {
  clears.Clear(state, given, flags, color, depth, stencil);
}

}  // namespace qv::gpu
