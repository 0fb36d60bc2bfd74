// The menu renderer: Dear ImGui's draw data recorded inside a dynamic rendering of its own.

#include "gpu/vulkan/menu_renderer.h"

#include <algorithm>
#include <cstring>

#include <imgui.h>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/picture_commands.h"
#include "gpu/vulkan/pipeline_desc.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

// Record copies index buffers unchanged and binds them as VK_INDEX_TYPE_UINT16, so a Dear ImGui
// built with 32-bit indices must not compile here.
static_assert(sizeof(ImDrawIdx) == 2, "the menu renderer records 16-bit indices");
// Position 8 bytes, texture coordinate 8 and packed colour 4: this is the stride the pipeline
// reads, with nothing between vertices.
static_assert(sizeof(ImDrawVert) == 20);

// Record can fail on frame after frame, so the message about it draws on a small budget.
log::LineBudget upload_failures{2};

constexpr uint32_t kMenuImageBinding = 8;
constexpr uint32_t kMenuSamplerBinding = 16;

// One source for both stages, compiled by Start with the entry points vs and ps. Placement must
// keep matching the four floats that Record pushes, and the vertex locations must match the
// attribute table in Start. The pixel stage multiplies the vertex colour by the texture, so
// untextured shapes need a white texel in the font atlas.
constexpr char kMenuHlsl[] =
    "struct Placement {\n"
    "    float2 scale;\n"
    "    float2 offset;\n"
    "};\n"
    "[[vk::push_constant]] ConstantBuffer<Placement> place;\n"
    "Texture2D tex : register(t0);\n"
    "SamplerState smp : register(s0);\n"
    "struct VIn {\n"
    "    [[vk::location(0)]] float2 pos : POSITION;\n"
    "    [[vk::location(1)]] float2 uv : TEXCOORD0;\n"
    "    [[vk::location(2)]] float4 col : COLOR0;\n"
    "};\n"
    "struct VOut {\n"
    "    float4 pos : SV_Position;\n"
    "    [[vk::location(0)]] float4 col : COLOR0;\n"
    "    [[vk::location(1)]] float2 uv : TEXCOORD0;\n"
    "};\n"
    "VOut vs(VIn i) {\n"
    "    VOut o;\n"
    "    o.pos = float4(i.pos * place.scale + place.offset, 0, 1);\n"
    "    o.col = i.col;\n"
    "    o.uv = i.uv;\n"
    "    return o;\n"
    "}\n"
    "float4 ps(VOut i) : SV_Target {\n"
    "    return i.col * tex.Sample(smp, i.uv);\n"
    "}\n";

// What the renderer records with, by name as the lookup knows them.
#define QV_MENU_ENTRIES(X)        \
  X(vkCreateSampler)              \
  X(vkDestroySampler)             \
  X(vkCreateDescriptorSetLayout)  \
  X(vkDestroyDescriptorSetLayout) \
  X(vkCreatePipelineLayout)       \
  X(vkDestroyPipelineLayout)      \
  X(vkCreateGraphicsPipelines)    \
  X(vkDestroyPipeline)            \
  X(vkAllocateDescriptorSets)     \
  X(vkUpdateDescriptorSets)       \
  X(vkResetDescriptorPool)        \
  X(vkCmdCopyBufferToImage)       \
  X(vkCmdBeginRenderingKHR)       \
  X(vkCmdEndRenderingKHR)         \
  X(vkCmdBindPipeline)            \
  X(vkCmdBindDescriptorSets)      \
  X(vkCmdBindVertexBuffers)       \
  X(vkCmdBindIndexBuffer)         \
  X(vkCmdPushConstants)           \
  X(vkCmdSetViewport)             \
  X(vkCmdSetScissor)              \
  X(vkCmdDrawIndexed)

// Rounds up to a multiple of the alignment, which must not be zero: with 4, a value of 21 gives 24
// / 4 * 4 = 24, and 20 stays 20.
VkDeviceSize AlignUp(VkDeviceSize value, VkDeviceSize alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

const char* MenuRendererHlsl() {
  return kMenuHlsl;
}

// Each entry has to be filled in the function table and also be found by name through
// VkImGuiFunctionLookup. The first one missing ends the check with false, so later code can call
// the entries without testing them.
bool MenuFunctionsPresent(VkInstance instance) {
  const VkFunctionTable& vk = Vk();
// Expanded once for each name in QV_MENU_ENTRIES; a function added to that list is checked here
// with no further change.
#define QV_MENU_CHECK(name) \
  if (vk.name == nullptr || VkImGuiFunctionLookup(#name, instance) == nullptr) return false;
  QV_MENU_ENTRIES(QV_MENU_CHECK)
#undef QV_MENU_CHECK
  return true;
}

// Builds the sampler, set layout, pipeline layout, pipeline and font set in the order they depend
// on each other, then the font picture. It first shuts down what an earlier start left, so it also
// serves as a restart. Each failed step calls Shutdown, which drops the part already made; the
// colour format and image count stay stored even then.
bool VkMenuRenderer::Start(VkBackend& backend, VkFormat colour_format, uint32_t image_count) {
  Shutdown(backend);
  colour_format_ = colour_format;
  image_count_ = std::max(image_count, 2u);
  VkFunctionTable& vk = Vk();
  VkDevice device = backend.device;
  // The descriptor pool belongs to the menu layer and must exist before the renderer starts, since
  // the font set comes from it.
  if (device == VK_NULL_HANDLE || backend.menu.DescriptorPool() == VK_NULL_HANDLE) return false;

  VkSamplerCreateInfo sampler{};
  sampler.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  sampler.magFilter = VK_FILTER_LINEAR;
  sampler.minFilter = VK_FILTER_LINEAR;
  sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
  sampler.addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT;
  sampler.addressModeV = VK_SAMPLER_ADDRESS_MODE_REPEAT;
  sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
  sampler.minLod = -1000.0f;
  sampler.maxLod = 1000.0f;
  if (vk.vkCreateSampler(device, &sampler, nullptr, &sampler_) != VK_SUCCESS) {
    // The handle's value after a failed create can't be relied on, so it is nulled before Shutdown
    // tests it. The layouts and the set below are handled the same way.
    sampler_ = VK_NULL_HANDLE;
    Shutdown(backend);
    return false;
  }

  // The shared HLSL rules put t0 and s0 at bindings 8 and 16: the texture's set fills the
  // image binding, the sampler binding holds the renderer's one sampler for good.
  VkDescriptorSetLayoutBinding bindings[2]{};
  bindings[0].binding = kMenuImageBinding;
  bindings[0].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
  bindings[0].descriptorCount = 1;
  bindings[0].stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
  bindings[1].binding = kMenuSamplerBinding;
  bindings[1].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
  bindings[1].descriptorCount = 1;
  bindings[1].stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
  // The layout keeps using this sampler, so sampler_ must live as long as set_layout_; Shutdown
  // destroys them in that order. It also means that only the image binding ever has to be written.
  bindings[1].pImmutableSamplers = &sampler_;
  VkDescriptorSetLayoutCreateInfo set_info{};
  set_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  set_info.bindingCount = 2;
  set_info.pBindings = bindings;
  if (vk.vkCreateDescriptorSetLayout(device, &set_info, nullptr, &set_layout_) != VK_SUCCESS) {
    set_layout_ = VK_NULL_HANDLE;
    Shutdown(backend);
    return false;
  }

  // 16 bytes, the two float2 members of Placement, seen by the vertex stage alone.
  const VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT, 0, 4 * sizeof(float)};
  VkPipelineLayoutCreateInfo layout_info{};
  layout_info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  layout_info.setLayoutCount = 1;
  layout_info.pSetLayouts = &set_layout_;
  layout_info.pushConstantRangeCount = 1;
  layout_info.pPushConstantRanges = &push;
  if (vk.vkCreatePipelineLayout(device, &layout_info, nullptr, &pipeline_layout_) != VK_SUCCESS) {
    pipeline_layout_ = VK_NULL_HANDLE;
    Shutdown(backend);
    return false;
  }

  // The renderer keeps no handle to the modules and Shutdown doesn't destroy them; they are the
  // backend's, asked for by key.
  const VkShaderModule vertex = backend.ShaderModule(kMenuVertexKey, kMenuHlsl, 0, "vs");
  const VkShaderModule pixel = backend.ShaderModule(kMenuPixelKey, kMenuHlsl, 1, "ps");
  if (vertex == VK_NULL_HANDLE || pixel == VK_NULL_HANDLE) {
    Shutdown(backend);
    return false;
  }
  const VkVertexInputBindingDescription vertex_binding{0, sizeof(ImDrawVert),
                                                       VK_VERTEX_INPUT_RATE_VERTEX};
  // Locations 0, 1 and 2 are those of VIn in the shader. The colour is four bytes that reach the
  // shader as values from 0 to 1, so 255 becomes 1.0.
  const VkVertexInputAttributeDescription attributes[3] = {
      {0, 0, VK_FORMAT_R32G32_SFLOAT, static_cast<uint32_t>(offsetof(ImDrawVert, pos))},
      {1, 0, VK_FORMAT_R32G32_SFLOAT, static_cast<uint32_t>(offsetof(ImDrawVert, uv))},
      {2, 0, VK_FORMAT_R8G8B8A8_UNORM, static_cast<uint32_t>(offsetof(ImDrawVert, col))}};
  PipelineDesc desc(vertex, "vs", pixel, "ps", pipeline_layout_);
  desc.SetVertexInput(&vertex_binding, 1, attributes, 3);
  desc.SetDepth(VK_FORMAT_UNDEFINED, true);
  // With dynamic rendering the pipeline itself names the attachment's format, so it fits only
  // targets of that format. That is why a new format needs another Start.
  desc.colour_format = colour_format_;
  // Dear ImGui's blending: straight alpha over the colour, the coverage added to the alpha.
  VkPipelineColorBlendAttachmentState& attachment = desc.attachment;
  // White at alpha 0.5 over an empty layer gives colour 0.5 * 1 + 0.5 * 0 = 0.5 and alpha 1 * 0.5
  // + 0.5 * 0 = 0.5. With SRC_ALPHA as the alpha's source factor it would be 0.25, and the layer
  // would cover too little when composited. Colours in a cleared layer thus end up already
  // multiplied by their coverage.
  attachment.blendEnable = VK_TRUE;
  attachment.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
  attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
  attachment.colorBlendOp = VK_BLEND_OP_ADD;
  attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
  attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
  attachment.alphaBlendOp = VK_BLEND_OP_ADD;
  pipeline_ = desc.Make(device, backend.pipeline_cache);
  if (pipeline_ == VK_NULL_HANDLE) {
    Shutdown(backend);
    return false;
  }

  VkDescriptorSetAllocateInfo allocate{};
  allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  allocate.descriptorPool = backend.menu.DescriptorPool();
  allocate.descriptorSetCount = 1;
  allocate.pSetLayouts = &set_layout_;
  if (vk.vkAllocateDescriptorSets(device, &allocate, &font_set_) != VK_SUCCESS) {
    font_set_ = VK_NULL_HANDLE;
    Shutdown(backend);
    return false;
  }

  // Without a context the start still succeeds, only without a font; NewFrame sets the name and
  // flag and makes the picture once there is one.
  if (ImGui::GetCurrentContext() != nullptr) {
    ImGuiIO& io = ImGui::GetIO();
    io.BackendRendererName = "qv_vulkan";
    // Allows Dear ImGui to give commands a vertex offset, which it needs for more than 65536
    // vertices in a list with 16-bit indices. Record adds that offset to each draw.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    if (!MakeFontPicture(backend)) {
      Shutdown(backend);
      return false;
    }
  }
  return true;
}

// Works on a renderer that is complete, half started or already shut down, since each handle is
// tested before use and nulled at the end. The io is cleaned first, while font_set_ still holds
// the value to compare with.
void VkMenuRenderer::Shutdown(VkBackend& backend) {
  VkFunctionTable& vk = Vk();
  VkDevice device = backend.device;
  if (ImGui::GetCurrentContext() != nullptr) {
    ImGuiIO& io = ImGui::GetIO();
    // The texture id is cleared only if it is this renderer's own set; an id set by someone else
    // stays.
    if (font_set_ != VK_NULL_HANDLE && io.Fonts->TexID == reinterpret_cast<ImTextureID>(font_set_))
      io.Fonts->SetTexID(ImTextureID{});
    if (started()) {
      io.BackendRendererName = nullptr;
      io.BackendFlags &= ~ImGuiBackendFlags_RendererHasVtxOffset;
    }
  }
  if (device != VK_NULL_HANDLE) {
    // The pipeline, layouts, sampler and set are destroyed at once below, so the device must have
    // finished all work submitted with them.
    if (pipeline_ != VK_NULL_HANDLE || font_image_ != VK_NULL_HANDLE) vk.vkDeviceWaitIdle(device);
    if (pipeline_ != VK_NULL_HANDLE) vk.vkDestroyPipeline(device, pipeline_, nullptr);
    if (pipeline_layout_ != VK_NULL_HANDLE)
      vk.vkDestroyPipelineLayout(device, pipeline_layout_, nullptr);
    if (set_layout_ != VK_NULL_HANDLE)
      vk.vkDestroyDescriptorSetLayout(device, set_layout_, nullptr);
    if (sampler_ != VK_NULL_HANDLE) vk.vkDestroySampler(device, sampler_, nullptr);
    // The pool is the menu's alone: its one set goes with a reset.
    if (font_set_ != VK_NULL_HANDLE && backend.menu.DescriptorPool() != VK_NULL_HANDLE)
      vk.vkResetDescriptorPool(device, backend.menu.DescriptorPool(), 0);
    // The open recording may still hold the font's upload.
    VkPicture font{font_image_, font_memory_, font_view_};
    backend.ReleaseLater(font);
  }
  // Nulled even when there was no device to destroy them with, so a later Start or Shutdown
  // doesn't touch stale handles.
  pipeline_ = VK_NULL_HANDLE;
  pipeline_layout_ = VK_NULL_HANDLE;
  set_layout_ = VK_NULL_HANDLE;
  sampler_ = VK_NULL_HANDLE;
  font_set_ = VK_NULL_HANDLE;
  font_image_ = VK_NULL_HANDLE;
  font_memory_ = nullptr;
  font_view_ = VK_NULL_HANDLE;
}

// Tells whether a menu frame can be drawn, and needs a current context once the renderer is
// started. The font picture is made again when it is missing, when the atlas is no longer built,
// or when the io's texture id is not this renderer's set, as after a change of context or fonts.
bool VkMenuRenderer::NewFrame(VkBackend& backend) {
  if (!started()) return false;
  ImGuiIO& io = ImGui::GetIO();
  io.BackendRendererName = "qv_vulkan";
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  if (font_view_ != VK_NULL_HANDLE && io.Fonts->IsBuilt() &&
      io.Fonts->TexID == reinterpret_cast<ImTextureID>(font_set_))
    return true;
  return MakeFontPicture(backend);
}

// Replaces the font picture and points the one font set at it. The upload goes into the frame's
// open recording, so the picture is ready for draws recorded after it. If it fails before the new
// picture is taken over, font_view_ stays null and the next NewFrame tries again.
bool VkMenuRenderer::MakeFontPicture(VkBackend& backend) {
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  // Builds the atlas if that hasn't happened yet. The pixels remain the atlas's property, so they
  // are copied out and not freed here.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  if (pixels == nullptr || width <= 0 || height <= 0) return false;
  VkFunctionTable& vk = Vk();
  // The set is rewritten below: nothing submitted may still draw with it.
  if (font_image_ != VK_NULL_HANDLE) vk.vkDeviceWaitIdle(backend.device);
  // The old picture is released later rather than now, because commands recorded in this frame but
  // not yet submitted may refer to it; the wait above covers only submitted work.
  VkPicture old{font_image_, font_memory_, font_view_};
  backend.ReleaseLater(old);
  font_image_ = VK_NULL_HANDLE;
  font_memory_ = nullptr;
  font_view_ = VK_NULL_HANDLE;

  const VkImageCreateInfo info = PictureInfo(
      VK_FORMAT_R8G8B8A8_UNORM, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
      VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
  VkPicture font;
  if (!backend.MakeImage(font, info, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT))
    return false;
  // Four bytes a pixel; starting with a VkDeviceSize keeps the whole product in 64 bits. An atlas
  // of 512 x 64 takes 131072 bytes.
  const VkDeviceSize bytes =
      VkDeviceSize{4} * static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
  VkDeviceSize offset = 0;
  uint8_t* target = nullptr;
  // The alignment of 16 also satisfies the buffer-to-image copy, whose offset must be a multiple
  // of the 4-byte texel.
  if (!backend.UploadAlloc(bytes, 16, false, &offset, &target)) {
    // Nothing recorded refers to the new picture yet, so it can go at once.
    backend.ReleasePicture(font);
    return false;
  }
  std::memcpy(target, pixels, static_cast<size_t>(bytes));
  backend.SetImageLayout(font.image, false, &font.layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  VkCommandBuffer commands = backend.FrameCommands();
  if (commands == VK_NULL_HANDLE) {
    backend.ReleasePicture(font);
    return false;
  }
  VkBufferImageCopy copy{};
  copy.bufferOffset = offset;
  copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  copy.imageExtent = info.extent;
  // The offset counts from the start of the current slot's upload buffer, so the copy has to name
  // that same buffer.
  vk.vkCmdCopyBufferToImage(commands, backend.slots[backend.current_slot].upload_buffer, font.image,
                            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
  // Must come before any draw that samples the font, and must end in the layout that the
  // descriptor write below declares.
  backend.SetImageLayout(font.image, false, &font.layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  // From here the members own the picture, and Shutdown or the next call of this method releases
  // it.
  font_image_ = font.image;
  font_memory_ = font.allocation;
  font_view_ = font.view;

  VkDescriptorImageInfo image{sampler_, font_view_, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  VkWriteDescriptorSet write{};
  write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  write.dstSet = font_set_;
  write.dstBinding = kMenuImageBinding;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
  write.pImageInfo = &image;
  vk.vkUpdateDescriptorSets(backend.device, 1, &write, 0, nullptr);
  // The set's handle serves as the texture id: Dear ImGui copies it into its draw commands and
  // Record casts it back.
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(font_set_));
  return true;
}

// Copies all vertices and indices into the upload buffer, then opens a rendering scope on the
// target, draws each command and closes the scope. A false result means that no scope was opened
// and nothing was drawn. The caller must not have a scope open, as scopes can't nest.
bool VkMenuRenderer::Record(VkBackend& backend, VkCommandBuffer commands, const ImDrawData& data,
                            const VkMenuTarget& target) {
  if (!started() || commands == VK_NULL_HANDLE || target.width == 0 || target.height == 0)
    return false;
  VkFunctionTable& vk = Vk();
  const VkDeviceSize vertex_bytes =
      VkDeviceSize{sizeof(ImDrawVert)} * static_cast<uint32_t>(std::max(data.TotalVtxCount, 0));
  const VkDeviceSize index_bytes =
      VkDeviceSize{sizeof(ImDrawIdx)} * static_cast<uint32_t>(std::max(data.TotalIdxCount, 0));
  VkDeviceSize vertex_offset = 0, index_offset = 0;
  uint8_t* vertices = nullptr;
  uint8_t* indices = nullptr;
  const bool drawn = vertex_bytes > 0 && index_bytes > 0;
  if (drawn) {
    // No submit here: the caller's command buffer stays the one recording.
    if (!backend.UploadAlloc(AlignUp(vertex_bytes, 4), 16, false, &vertex_offset, &vertices) ||
        !backend.UploadAlloc(index_bytes, 4, false, &index_offset, &indices)) {
      // Both allocations are settled before the scope opens, so a full ring leaves the command
      // buffer without a half-recorded menu.
      if (upload_failures.Take())
        log::Write(log::Severity::kInfo, "vulkan: the menu's vertices did not fit the upload ring");
      return false;
    }
    // The lists are packed one after another into a single vertex range and a single index range.
    // The indices are not rewritten and still count from the start of their own list; the draw
    // call makes up the difference.
    for (int n = 0; n < data.CmdListsCount; ++n) {
      const ImDrawList* list = data.CmdLists[n];
      const size_t vertex_size = sizeof(ImDrawVert) * static_cast<size_t>(list->VtxBuffer.Size);
      const size_t index_size = sizeof(ImDrawIdx) * static_cast<size_t>(list->IdxBuffer.Size);
      if (vertex_size > 0) std::memcpy(vertices, list->VtxBuffer.Data, vertex_size);
      if (index_size > 0) std::memcpy(indices, list->IdxBuffer.Data, index_size);
      vertices += vertex_size;
      indices += index_size;
    }
  }

  // Opened even when there is nothing to draw, so that a target that asked to be cleared is
  // cleared and doesn't keep the last frame's menu.
  BeginPictureScope(commands, target.view, target.width, target.height,
                    target.clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD, 0.0f);
  if (drawn) {
    const VkBuffer buffer = backend.slots[backend.current_slot].upload_buffer;
    vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_);
    vk.vkCmdBindVertexBuffers(commands, 0, 1, &buffer, &vertex_offset);
    vk.vkCmdBindIndexBuffer(commands, buffer, index_offset, VK_INDEX_TYPE_UINT16);
    const VkViewport viewport{
        0, 0, static_cast<float>(target.width), static_cast<float>(target.height), 0, 1};
    vk.vkCmdSetViewport(commands, 0, 1, &viewport);
    // At least 1, so that an empty display size doesn't divide by zero here or in the clip scale.
    const float display_w = std::max(data.DisplaySize.x, 1.0f);
    const float display_h = std::max(data.DisplaySize.y, 1.0f);
    // Maps display units to clip space. For a 160 x 80 display at position 0 the scale is 0.0125
    // and 0.025 and the offset -1, so x = 160 lands on 1 and y = 0 on -1. That is the top edge in
    // Vulkan, so the y axis needs no flip.
    const float place[4] = {2.0f / display_w, 2.0f / display_h,
                            -1.0f - data.DisplayPos.x * 2.0f / display_w,
                            -1.0f - data.DisplayPos.y * 2.0f / display_h};
    vk.vkCmdPushConstants(commands, pipeline_layout_, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(place),
                          place);
    // Clip rectangles are in display units; the target may have another size.
    const float clip_scale_x = static_cast<float>(target.width) / display_w;
    // A 1920 x 1080 display drawn into a 64 x 36 target scales by 1/30, so a clip edge at 960
    // lands on pixel 32.
    const float clip_scale_y = static_cast<float>(target.height) / display_h;
    // The set bound last, so runs of commands with the same texture bind it only once.
    VkDescriptorSet bound = VK_NULL_HANDLE;
    uint32_t list_vertex = 0, list_index = 0;
    for (int n = 0; n < data.CmdListsCount; ++n) {
      const ImDrawList* list = data.CmdLists[n];
      for (int c = 0; c < list->CmdBuffer.Size; ++c) {
        const ImDrawCmd& cmd = list->CmdBuffer[c];
        if (cmd.UserCallback != nullptr) {
          // The one callback Dear ImGui defines asks for the state to be set again.
          if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(list, &cmd);
          // A callback may have bound something else, so the next draw must bind its set again.
          bound = VK_NULL_HANDLE;
          continue;
        }
        // Clamped to the target, because Vulkan allows no negative scissor offset and the scissor
        // should stay inside the rendered area.
        const float x0 = std::max((cmd.ClipRect.x - data.DisplayPos.x) * clip_scale_x, 0.0f);
        const float y0 = std::max((cmd.ClipRect.y - data.DisplayPos.y) * clip_scale_y, 0.0f);
        const float x1 = std::min((cmd.ClipRect.z - data.DisplayPos.x) * clip_scale_x,
                                  static_cast<float>(target.width));
        const float y1 = std::min((cmd.ClipRect.w - data.DisplayPos.y) * clip_scale_y,
                                  static_cast<float>(target.height));
        // Compared after truncation, as the scissor is built from whole pixels: edges at 10.2 and
        // 10.9 both become 10 and leave nothing to draw. Skipping reversed edges also keeps the
        // unsigned width and height below from wrapping round.
        if (static_cast<int32_t>(x1) <= static_cast<int32_t>(x0) ||
            static_cast<int32_t>(y1) <= static_cast<int32_t>(y0) || cmd.ElemCount == 0)
          continue;
        const int32_t left = static_cast<int32_t>(x0), top = static_cast<int32_t>(y0);
        const VkRect2D scissor{{left, top},
                               {static_cast<uint32_t>(static_cast<int32_t>(x1) - left),
                                static_cast<uint32_t>(static_cast<int32_t>(y1) - top)}};
        vk.vkCmdSetScissor(commands, 0, 1, &scissor);
        VkDescriptorSet set = reinterpret_cast<VkDescriptorSet>(cmd.TextureId);
        // A command made while no texture id was set carries null and falls back to the font.
        if (set == VK_NULL_HANDLE) set = font_set_;
        if (set != bound) {
          vk.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_layout_, 0,
                                     1, &set, 0, nullptr);
          bound = set;
        }
        // Adds the list's place in the packed buffers to the command's own offsets. If the first
        // list has 100 vertices and 150 indices, a command of the second with IdxOffset 6 and
        // VtxOffset 0 starts at index 156 and adds 100 to each index it reads.
        vk.vkCmdDrawIndexed(commands, cmd.ElemCount, 1, list_index + cmd.IdxOffset,
                            static_cast<int32_t>(list_vertex + cmd.VtxOffset), 0);
      }
      // Moves on by the whole list, just as the copy loop did, even if some or all of its commands
      // were skipped; otherwise later lists would read the wrong vertices.
      list_vertex += static_cast<uint32_t>(list->VtxBuffer.Size);
      list_index += static_cast<uint32_t>(list->IdxBuffer.Size);
    }
  }
  vk.vkCmdEndRenderingKHR(commands);
  return true;
}

}  // namespace qv::gpu

#undef QV_MENU_ENTRIES
