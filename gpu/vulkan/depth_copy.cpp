// The console lets a game alias a depth buffer's memory with a colour surface and draw
// another depth buffer into it as a colour texture. The draw recognises that case and
// copies depth into depth instead, which the game's own draw could not do here.

#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/vulkan/draw_recording.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/pass_pipeline.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

// The budgets last as long as the process, so tests reset them to see the lines again.
log::LineBudget pass_failures{1};
log::LineBudget copies{2};
log::LineBudget no_set{2};

// Both stages come from one source text, so each passes a key of its own.
constexpr uint64_t kDepthCopyVertexKey = 3734487217;
constexpr uint64_t kDepthCopyPixelKey = 3734487218;
// After a copy the next draw tests again.
constexpr uint64_t kTestAgain = ~uint64_t{0};

// Vertices 0, 1 and 2 get uv (0, 0), (2, 0) and (0, 2), which become positions (-1, 1), (3, 1) and
// (-1, -3). This one triangle covers the whole target with uv from 0 to 1 and needs no vertex
// buffer. The pixel shader writes the sampled value as depth.
constexpr char kDepthCopyHlsl[] =
    "Texture2D<float> img : register(t0);\n"
    "SamplerState ps : register(s1);\n"
    "struct O {\n"
    "    float4 pos : SV_Position;\n"
    "    float2 uv : TEXCOORD0;\n"
    "};\n"
    "O vs(uint id : SV_VertexID) {\n"
    "    O o;\n"
    "    o.uv = float2((id << 1) & 2, id & 2);\n"
    "    o.pos = float4(o.uv * float2(2, -2) + float2(-1, 1), 0, 1);\n"
    "    return o;\n"
    "}\n"
    "float psmain(O i) : SV_Depth {\n"
    "    return img.SampleLevel(ps, i.uv, 0);\n"
    "}\n";

// Surface addresses are translated before the lookup because targets are keyed by virtual address.
// Without the service the address is used as it is.
uint32_t Virtual(uint32_t physical) {
  const VkGuestServices& guest = ShellServices().guest;
  return guest.physical_to_virtual != nullptr ? guest.physical_to_virtual(physical) : physical;
}

}  // namespace

void ResetDepthCopyLinesForTest() {
  pass_failures.ResetForTest();
  copies.ResetForTest();
  no_set.ResetForTest();
}

// Returns true only when the copy has been recorded. Most draws are no such copy, so the tests run
// from cheap to costly and the pipeline is made when a first match is found.
bool VkDrawPath::DepthCopy(const DeviceState& state) {
  const uint32_t texture = state.textures[0];
  const uint32_t colour_data = state.color_target.data;
  // A draw with the same texture, colour surface and number of targets as the last one tested gets
  // the same no. The count matters because a new target can turn a no into a match: with 5 targets
  // the answer stands, with a sixth the tests run again.
  if (texture == depth_copy_texture_ && colour_data == depth_copy_colour_ &&
      core_.targets.size() == depth_copy_targets_)
    return false;
  // Stored ahead of the tests, so that a draw which fails them is turned away by the check above
  // next time.
  depth_copy_texture_ = texture;
  depth_copy_colour_ = colour_data;
  depth_copy_targets_ = core_.targets.size();

  const VkGuestServices& guest = ShellServices().guest;
  if (texture == 0 || state.color_target.surface == 0 || guest.decode_surface == nullptr ||
      guest.bytes == nullptr)
    return false;
  VkGuestSurface source_desc;
  // The aliased memory is described as a plain colour texture, so depth formats, cubes and
  // textures with several slices are ruled out.
  if (!guest.decode_surface(texture, &source_desc) || source_desc.depth || source_desc.cube ||
      source_desc.slices != 1)
    return false;
  // The second word of the texture header holds the address of its data.
  const uint8_t* data_word = guest.bytes(texture + 4, 4);
  if (data_word == nullptr) return false;
  uint32_t source_data = 0;
  std::memcpy(&source_data, data_word, 4);
  VkGuestSurface colour_desc;
  if (!guest.decode_surface(state.color_target.surface, &colour_desc)) return false;
  // The key asks for a depth target at the colour surface's address and size. Finding one is what
  // shows that the two share memory.
  const auto destination_found =
      core_.targets.find(TargetKey(Virtual(colour_data), true, colour_desc.width,
                                   colour_desc.height, core_.width, core_.height));
  const auto source_found =
      core_.targets.find(TargetKey(Virtual(source_data), true, source_desc.width,
                                   source_desc.height, core_.width, core_.height));
  // Source and destination must be two different targets, as one image cannot be sampled while
  // this pass writes to it.
  if (destination_found == core_.targets.end() || source_found == core_.targets.end() ||
      destination_found == source_found)
    return false;
  VkTarget& destination = destination_found->second;
  VkTarget& source = source_found->second;

  if (depth_copy_pipeline_ == VK_NULL_HANDLE) {
    PassPipelineDesc desc;
    desc.vertex = core_.ShaderModule(kDepthCopyVertexKey, kDepthCopyHlsl, 0, "vs");
    desc.pixel = core_.ShaderModule(kDepthCopyPixelKey, kDepthCopyHlsl, 1, "psmain");
    desc.depth_format = core_.depth_format;
    desc.layout = core_.pipeline_layout;
    if (desc.vertex != VK_NULL_HANDLE && desc.pixel != VK_NULL_HANDLE)
      depth_copy_pipeline_ = MakePassPipeline(core_, desc);
    if (depth_copy_pipeline_ == VK_NULL_HANDLE) {
      if (pass_failures.Take())
        log::Write(log::Severity::kInfo, "vulkan: the depth copy pass could not be made");
      // The next draw tries again.
      depth_copy_targets_ = kTestAgain;
      return false;
    }
  }

  core_.EnsureFrameRoom(1);
  if (core_.FrameCommands() == VK_NULL_HANDLE) return false;
  // No real count equals this value, so the same pair is copied again on the next draw, also when
  // recording stops early below.
  depth_copy_targets_ = kTestAgain;
  if (core_.frame_capture.Running())
    core_.frame_capture.CaptureDepthCopy(source.address, destination.address);
  // The layout changes and the flush are recorded between scopes: the source becomes readable by
  // the shader, the destination writable, and earlier writes finish before either is used.
  core_.EndRendering();
  core_.PrepareTarget(source, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
  core_.PrepareTarget(destination, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
  core_.FlushWrites();
  // Asked for again rather than kept from the check above, as the calls in between may also need
  // the command buffer.
  VkCommandBuffer commands = core_.FrameCommands();
  if (commands == VK_NULL_HANDLE) return false;
  VkFunctionTable& vk = Vk();

  VkRenderingAttachmentInfo attachment{};
  attachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
  attachment.imageView = destination.attachment_view;
  attachment.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
  // The shader puts out depth alone. Loading and storing keeps the stencil values, which share
  // this attachment.
  attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
  attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  VkRenderingInfo rendering{};
  rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
  rendering.renderArea = {{0, 0}, {destination.drawn_width, destination.drawn_height}};
  rendering.layerCount = 1;
  rendering.pDepthAttachment = &attachment;
  rendering.pStencilAttachment = &attachment;
  vk.vkCmdBeginRenderingKHR(commands, &rendering);
  // The viewport spans the destination's drawn size, so a source drawn at another size is
  // stretched to fit.
  const VkViewport viewport = DrawViewport(destination);
  vk.vkCmdSetViewport(commands, 0, 1, &viewport);
  const VkRect2D scissor{{0, 0}, {destination.drawn_width, destination.drawn_height}};
  vk.vkCmdSetScissor(commands, 0, 1, &scissor);
  vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, depth_copy_pipeline_);
  const VkDescriptorSet set = DrawSet(source.depth_view);
  // Rendering has already begun here, so the scope must be ended before leaving, and its
  // attachment store still counts as a pending write.
  if (set == VK_NULL_HANDLE) {
    vk.vkCmdEndRenderingKHR(commands);
    core_.writes_pending = true;
    if (no_set.Take())
      log::Write(log::Severity::kInfo,
                 "vulkan: a depth copy could not be drawn (no room for its set)");
    return false;
  }
  // Vulkan wants one offset for each dynamic buffer in the set. This shader reads no buffer, so
  // zero serves for both.
  const uint32_t offsets[2] = {0, 0};
  vk.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, core_.pipeline_layout, 0, 1,
                             &set, 2, offsets);
  vk.vkCmdDraw(commands, 3, 1, 0, 0);
  vk.vkCmdEndRenderingKHR(commands);
  core_.writes_pending = true;
  // The game's draws bound other state.
  core_.repeat_valid = false;
  // The new depth exists only on the GPU, so the destination counts as drawn, and as used in the
  // current frame.
  destination.drawn = true;
  destination.last_drawn = core_.presented_serial;
  if (copies.Take())
    log::Write(log::Severity::kInfo, "vulkan: depth %08X copied into depth %08X", source.address,
               destination.address);
  return true;
}

// The device must still exist and have finished with these objects. Clearing the handles makes a
// second call harmless and lets DepthCopy build its pipeline anew.
void VkDrawPath::Release() {
  VkFunctionTable& vk = Vk();
  if (depth_copy_pipeline_ != VK_NULL_HANDLE)
    vk.vkDestroyPipeline(core_.device, depth_copy_pipeline_, nullptr);
  depth_copy_pipeline_ = VK_NULL_HANDLE;
  if (depth_copy_sampler_ != VK_NULL_HANDLE)
    vk.vkDestroySampler(core_.device, depth_copy_sampler_, nullptr);
  depth_copy_sampler_ = VK_NULL_HANDLE;
}

}  // namespace qv::gpu
