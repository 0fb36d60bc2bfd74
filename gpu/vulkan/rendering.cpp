// Rendering scopes: one open at a time, on the single-sample or the multisample images of a
// colour and depth pair, kept open across draws of the same pair and mode. Before a
// multisample scope, content that reached the single-sample image is carried over by a
// full-screen pass.

#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/shadergen/pass_texts.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/pass_pipeline.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

log::LineBudget carry_pipeline_failures{2};
log::LineBudget depth_carries{2};

// Bytes each pass draw takes from the slot's upload ring. The parameters fill the first 32, the
// rest stays zero.
constexpr VkDeviceSize kBlockBytes = 128;

// Rounds up by division, so the alignment need not be a power of two: 130 at 64 gives (130 + 63) /
// 64 = 3, times 64 = 192. An alignment of 0 or 1 returns the value as it is, which also keeps zero
// out of the division.
VkDeviceSize AlignUp(VkDeviceSize value, VkDeviceSize alignment) {
  if (alignment <= 1) return value;
  return (value + alignment - 1) / alignment * alignment;
}

VkRenderingAttachmentInfo Attachment(VkImageView view, uint32_t layout) {
  VkRenderingAttachmentInfo attachment{};
  attachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
  attachment.imageView = view;
  attachment.imageLayout = static_cast<VkImageLayout>(layout);
  // Load and store together let a scope be closed and opened again without losing what was drawn;
  // with clear or don't-care, each change of pair would drop the image's content.
  attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
  attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  return attachment;
}

}  // namespace

// Puts the parameters into the slot's ring and binds one descriptor set for a full-screen pass.
// params must have 32 readable bytes; views may be null as a whole or per entry, and layouts is
// read only where a view is given. On false nothing was bound, so the caller must not draw.
bool VkBackend::BindPassImages(const VkImageView* views, const uint32_t* layouts,
                               const void* params) {
  if (!MakePassSamplers()) return false;
  VkCommandBuffer commands = FrameCommands();
  if (commands == VK_NULL_HANDLE) return false;
  VkFrameSlot& slot = slots[current_slot];
  const VkDeviceSize offset = AlignUp(slot.upload_offset, upload_alignment);
  // A block that does not fit is refused, not wrapped to the start, where data of earlier draws in
  // this frame may still be waiting for the GPU.
  if (slot.upload_mapped == nullptr || offset + kBlockBytes > kUploadRingSize) return false;
  // The ring still holds bytes of earlier use, so the whole block is zeroed before the 32 are
  // copied in.
  std::memset(slot.upload_mapped + offset, 0, kBlockBytes);
  std::memcpy(slot.upload_mapped + offset, params, 32);
  // With upload_offset 300 and an alignment of 256 the block sits at 512 and the next free byte is
  // 640. The space stays used even if no descriptor set can be had below.
  slot.upload_offset = offset + kBlockBytes;
  const VkPicture& dummy = empty_textures[0];
  VkImageView bound[4];
  uint32_t bound_layouts[4];
  // Entries without a view get the first empty texture, and the fourth always does, so the set is
  // filled with four views however few the pass needs.
  for (int i = 0; i < 3; ++i) {
    const bool given = views != nullptr && views[i] != VK_NULL_HANDLE;
    bound[i] = given ? views[i] : dummy.view;
    bound_layouts[i] = given ? layouts[i] : dummy.layout;
  }
  bound[3] = dummy.view;
  bound_layouts[3] = dummy.layout;
  const VkSampler samplers[4] = {pass_linear_sampler, pass_point_sampler, pass_point_sampler,
                                 pass_point_sampler};
  const VkDeviceSize ranges[2] = {kBlockBytes, kBlockBytes};
  const VkDescriptorSet set = PassDescriptorSet(ranges, bound, bound_layouts, samplers);
  if (set == VK_NULL_HANDLE) return false;
  // Both dynamic ranges start at the same offset, so both bindings read the same 128 bytes.
  const uint32_t offsets[2] = {static_cast<uint32_t>(offset), static_cast<uint32_t>(offset)};
  Vk().vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_layout, 0, 1,
                               &set, 2, offsets);
  return true;
}

namespace {

// Carries one target's single-sample content into its multisample image.
void Carry(VkBackend& backend, VkTarget& target) {
  VkCommandBuffer commands = backend.FrameCommands();
  if (commands == VK_NULL_HANDLE) return;
  VkFunctionTable& vk = Vk();
  const uint32_t kind = target.depth ? 1 : 0;
  // A reference into the backend's array, 0 for colour and 1 for depth, so the pipeline made below
  // is kept for the next carry.
  VkPipeline& pipeline = backend.carry_pipelines[kind];
  if (pipeline == VK_NULL_HANDLE) {
    const char* text = target.depth ? DepthCarryHlsl() : ColourCarryHlsl();
    PassPipelineDesc desc;
    desc.vertex = backend.ShaderModule(CarryShaderKey(kind, false), text, 0, "vs");
    desc.pixel = backend.ShaderModule(CarryShaderKey(kind, true), text, 1, "psmain");
    // Sample count and attachment format must match the image the pass draws into, hence one
    // pipeline for each kind with only one format set.
    desc.samples = backend.samples;
    if (target.depth)
      desc.depth_format = backend.depth_format;
    else
      desc.colour_format = VK_FORMAT_B8G8R8A8_UNORM;
    desc.layout = backend.pipeline_layout;
    if (desc.vertex != VK_NULL_HANDLE && desc.pixel != VK_NULL_HANDLE)
      pipeline = MakePassPipeline(backend, desc);
    if (pipeline == VK_NULL_HANDLE) {
      if (carry_pipeline_failures.Take())
        log::Write(log::Severity::kInfo, "vulkan: anti-aliasing pass %d could not be made",
                   static_cast<int>(kind));
      // single_sample_newer stays set on this way out, so the next multisample scope tries the
      // carry again.
      return;
    }
  }
  // Layout changes may not be recorded inside an open scope, and scopes do not nest.
  backend.EndRendering();
  if (target.depth && depth_carries.Take())
    log::Write(log::Severity::kInfo,
               "vulkan: anti-aliasing: depth %08X written outside a draw, carried over without "
               "its stencil",
               target.address);
  backend.SetImageLayout(target.image, target.depth, &target.layout,
                         target.depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                      : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  backend.FlushWrites();
  const uint32_t attachment_layout = target.depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
                                                  : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  backend.SetImageLayout(target.msaa_image, target.depth, &target.msaa_layout, attachment_layout);
  // Asked for and checked again after the calls above, not assumed to be the buffer from the top.
  commands = backend.FrameCommands();
  if (commands == VK_NULL_HANDLE) return;
  const VkRenderingAttachmentInfo attachment = Attachment(target.msaa_view, attachment_layout);
  VkRenderingInfo rendering{};
  rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
  rendering.renderArea = {{0, 0}, {target.drawn_width, target.drawn_height}};
  rendering.layerCount = 1;
  if (target.depth) {
    rendering.pDepthAttachment = &attachment;
    // Depth and stencil share one image, so both point at the same attachment. Stencil is loaded
    // and stored too, which keeps the multisample image's own stencil where the pass does not
    // write it.
    rendering.pStencilAttachment = &attachment;
  } else {
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &attachment;
  }
  vk.vkCmdBeginRenderingKHR(commands, &rendering);
  const VkViewport viewport{
      0, 0, static_cast<float>(target.drawn_width), static_cast<float>(target.drawn_height), 0, 1};
  const VkRect2D scissor{{0, 0}, {target.drawn_width, target.drawn_height}};
  vk.vkCmdSetViewport(commands, 0, 1, &viewport);
  vk.vkCmdSetScissor(commands, 0, 1, &scissor);
  vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
  const VkImageView views[3] = {target.depth ? target.depth_view : target.attachment_view,
                                VK_NULL_HANDLE, VK_NULL_HANDLE};
  // Read after SetImageLayout was handed this field, so the descriptor names the layout the image
  // is now in.
  const uint32_t layouts[3] = {target.layout, 0, 0};
  const uint8_t params[32] = {};
  if (backend.BindPassImages(views, layouts, params)) {
    vk.vkCmdDraw(commands, 3, 1, 0, 0);
    // Cleared only once the draw is recorded. If binding failed, the scope closes empty and the
    // content is still due to be carried.
    target.single_sample_newer = false;
  }
  vk.vkCmdEndRenderingKHR(commands);
  // The pass has just written the multisample image; BeginRendering flushes after its carries and
  // needs to know.
  backend.writes_pending = true;
  // The pass replaced the bound pipeline, descriptor set, viewport and scissor, so nothing may
  // rely on those of the draw before it.
  backend.repeat_valid = false;
}

}  // namespace

// True means a scope for the pair is open, newly begun or kept. On false past the EndRendering
// call, the earlier scope is already closed. Everything that needs barriers or a pass of its own
// (carry, resolve, layouts, query reset) happens between closing the old scope and beginning the
// new one.
bool VkBackend::BeginRendering(VkTarget* colour, VkTarget* depth, bool multisample) {
  VkFunctionTable& vk = Vk();
  if (!dynamic_rendering_on || vk.vkCmdBeginRenderingKHR == nullptr) return false;
  if (colour == nullptr && depth == nullptr) return false;
  // A depth target of another size is dropped and the colour drawn without it. The scope then
  // remembers null for depth, so asking again for the same mismatched pair still finds its scope
  // open.
  if (colour != nullptr && depth != nullptr &&
      (colour->drawn_width != depth->drawn_width || colour->drawn_height != depth->drawn_height))
    depth = nullptr;
  // All attachments of a scope need one sample count, so multisampling is used only if each target
  // given has a multisample image. A colour with one and a depth without one are both drawn
  // single-sample, whatever was asked.
  bool mode = false;
  if (colour != nullptr) {
    if (colour->msaa_image != VK_NULL_HANDLE)
      mode = depth != nullptr ? multisample && depth->msaa_image != VK_NULL_HANDLE : multisample;
  } else {
    mode = multisample && depth->msaa_image != VK_NULL_HANDLE;
  }
  if (scope.open && scope.colour == colour && scope.depth == depth && scope.multisample == mode)
    return true;
  EndRendering();
  if (FrameCommands() == VK_NULL_HANDLE) return false;
  VkTarget* pair[2] = {colour, depth};
  if (mode) {
    // While a multisample clear is under way, the old content is not carried over first. Otherwise
    // each carry opens and closes its own scope, so it has to come before the layouts below are
    // set.
    if (!clears.clearing_multisample()) {
      for (VkTarget* target : pair)
        if (target != nullptr && target->msaa_image != VK_NULL_HANDLE &&
            target->single_sample_newer)
          Carry(*this, *target);
    }
    FlushWrites();
    if (colour != nullptr)
      SetImageLayout(colour->msaa_image, false, &colour->msaa_layout,
                     VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    if (depth != nullptr)
      SetImageLayout(depth->msaa_image, true, &depth->msaa_layout,
                     VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    // From here the multisample image holds drawing that the single-sample one lacks.
    if (!clears.clearing_multisample())
      for (VkTarget* target : pair)
        if (target != nullptr) target->unresolved_drawing = true;
  } else {
    FlushWrites();
    for (VkTarget* target : pair) {
      if (target == nullptr) continue;
      // Multisample drawing has to reach the single-sample image before anything new is drawn
      // there; resolved later, it would cover the newer drawing.
      if (!clears.clearing_multisample()) ResolveTarget(*target);
      SetImageLayout(target->image, target->depth, &target->layout,
                     target->depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
                                   : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
      // Makes the next multisample scope carry this content over. A single-sample draw sets the
      // flag; the next multisample draw on the target runs Carry, which clears it, and then sets
      // unresolved_drawing.
      if (target->msaa_image != VK_NULL_HANDLE && !clears.clearing_multisample())
        target->single_sample_newer = true;
    }
    // Flushed a second time for what the resolves in the loop may have written since the first.
    FlushWrites();
  }
  writes_pending = true;
  VkCommandBuffer commands = FrameCommands();
  if (commands == VK_NULL_HANDLE) return false;

  // rendering keeps pointers to these two, so they must live until vkCmdBeginRenderingKHR is
  // called.
  VkRenderingAttachmentInfo colour_attachment{};
  VkRenderingAttachmentInfo depth_attachment{};
  VkRenderingInfo rendering{};
  rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
  rendering.layerCount = 1;
  if (colour != nullptr) {
    colour_attachment = Attachment(mode ? colour->msaa_view : colour->attachment_view,
                                   VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &colour_attachment;
  }
  if (depth != nullptr) {
    depth_attachment = Attachment(mode ? depth->msaa_view : depth->attachment_view,
                                  VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    rendering.pDepthAttachment = &depth_attachment;
    rendering.pStencilAttachment = &depth_attachment;
  }
  // Either target would do when both are there, since a depth of another size was dropped above.
  const VkTarget* area = colour != nullptr ? colour : depth;
  rendering.renderArea = {{0, 0}, {area->drawn_width, area->drawn_height}};
  // Query resets cannot be recorded inside a scope.
  visibility.ResetQueries(commands);
  vk.vkCmdBeginRenderingKHR(commands, &rendering);
  scope.open = true;
  scope.colour = colour;
  scope.depth = depth;
  scope.multisample = mode;
  // Marked only when a scope is begun; draws that keep the open scope return before this.
  for (VkTarget* target : pair) {
    if (target == nullptr) continue;
    target->drawn = true;
    target->last_drawn = presented_serial;
  }
  // A query begun inside a scope must also end inside it, so it starts after the scope does.
  visibility.BeginQuery(commands);
  return true;
}

}  // namespace qv::gpu
