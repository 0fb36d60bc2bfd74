// The screen pass that puts one picture onto the open scope, its default parameter block,
// the two samplers every internal pass shares and the per-slot cache of their descriptor
// sets.

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "base/settings/settings.h"
#include "gpu/shadergen/hash.h"
#include "gpu/shadergen/pass_texts.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/pass_pipeline.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

// Shared by all formats and blend modes, so many failing pipelines do not flood the log.
log::LineBudget pipeline_failures{2};

// The size bound for each uniform range and the step taken in the upload ring. ScreenPassParams
// must fit in it, since ScreenPass copies the whole struct but reserves only this much.
constexpr VkDeviceSize kBlockBytes = 128;

// Rounds up to a multiple, which need not be a power of two: 130 with 64 gives 192. An alignment
// of 0 or 1 returns the value as it is, which also avoids a division by zero.
VkDeviceSize AlignUp(VkDeviceSize value, VkDeviceSize alignment) {
  if (alignment <= 1) return value;
  return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

// Resets the whole block before filling it, so a caller that wants other values must set them
// after this call. The width and height serve only to give the size of one pixel step.
void MakeScreenPassParams(ScreenPassParams& params, uint32_t width, uint32_t height, bool gamma,
                          bool look) {
  params = ScreenPassParams{};
  const settings::Settings& current = settings::Get();
  const VkShellServices& shell = ShellServices();
  // The shell's pointers may be null; a missing switch counts as sharpening not being turned off.
  const bool sharpening_off = shell.sharpening_off != nullptr && shell.sharpening_off->load();
  const float sharpening =
      sharpening_off ? 0.0f
                     : static_cast<float>(std::clamp(current.graphics_sharpening, 0, 100)) / 100.0f;
  // The clamp keeps the table index within 0 to 3 whatever the shell stores, and a missing pointer
  // selects row 0.
  const int32_t colour_look =
      shell.colour_look != nullptr ? std::clamp(shell.colour_look->load(), 0, 3) : 0;
  const ColourLookRow& row = ColourLookTable[static_cast<size_t>(colour_look)];
  // With the look not wanted, or row 0 chosen, only the strength becomes zero; the row's other
  // numbers are still copied.
  const float strength =
      look && colour_look != 0
          ? static_cast<float>(std::clamp(current.graphics_look_strength, 0, 100)) / 100.0f
          : 0.0f;
  const float uvrect[4] = {0, 0, 1, 1};
  const float opts[4] = {gamma ? 1.0f : 0.0f, 0, 1, 1};
  // A zero width or height counts as 1, so the step stays finite; a width of 64 gives 0.015625.
  const float sharp[4] = {sharpening, 1.0f / static_cast<float>(std::max(width, 1u)),
                          1.0f / static_cast<float>(std::max(height, 1u)), 0};
  const float look_block[4] = {row[0], 0.3f, row[2], row[3]};
  const float look2[4] = {row[4], strength, 0, 0};
  const float shade[4] = {row[5], row[6], row[7], 0};
  const float light[4] = {row[8], row[9], row[10], 0};
  std::memcpy(params.uvrect, uvrect, sizeof(uvrect));
  std::memcpy(params.opts, opts, sizeof(opts));
  std::memcpy(params.sharp, sharp, sizeof(sharp));
  std::memcpy(params.look, look_block, sizeof(look_block));
  std::memcpy(params.look2, look2, sizeof(look2));
  std::memcpy(params.shade, shade, sizeof(shade));
  std::memcpy(params.light, light, sizeof(light));
}

// Cheap to call before every pass, since it returns at once when both samplers exist. If the
// second creation fails, the first is kept and the next call tries only the missing one.
bool VkBackend::MakePassSamplers() {
  if (pass_linear_sampler != VK_NULL_HANDLE && pass_point_sampler != VK_NULL_HANDLE) return true;
  if (device == VK_NULL_HANDLE) return false;
  VkFunctionTable& vk = Vk();
  VkSamplerCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  // Left at its zero default, this would hold sampling at the base level.
  info.maxLod = 1000.0f;
  if (pass_linear_sampler == VK_NULL_HANDLE) {
    info.magFilter = VK_FILTER_LINEAR;
    info.minFilter = VK_FILTER_LINEAR;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    if (vk.vkCreateSampler(device, &info, nullptr, &pass_linear_sampler) != VK_SUCCESS) {
      // A null handle is what marks a sampler as not made, so it is restored after a failure.
      pass_linear_sampler = VK_NULL_HANDLE;
      return false;
    }
  }
  info.magFilter = VK_FILTER_NEAREST;
  info.minFilter = VK_FILTER_NEAREST;
  info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
  if (vk.vkCreateSampler(device, &info, nullptr, &pass_point_sampler) != VK_SUCCESS) {
    pass_point_sampler = VK_NULL_HANDLE;
    return false;
  }
  return true;
}

// Returns a set for these views, layouts and samplers, reusing one already written for the current
// slot. The block's offset is not part of the key because it is given at bind time, so one set
// serves many draws. On failure it returns null and caches nothing.
VkDescriptorSet VkBackend::PassDescriptorSet(const VkDeviceSize* ranges, const VkImageView* views,
                                             const uint32_t* layouts, const VkSampler* samplers) {
  // Two ranges, then four views, four layouts and four samplers: 14 words of 8 bytes, 112 in all.
  // Storing the layouts as 64-bit words leaves no padding, whose stray bytes would change the
  // hash.
  uint64_t record[14];
  record[0] = ranges[0];
  record[1] = ranges[1];
  for (int i = 0; i < 4; ++i) {
    record[2 + i] = reinterpret_cast<uint64_t>(views[i]);
    record[6 + i] = layouts[i];
    record[10 + i] = reinterpret_cast<uint64_t>(samplers[i]);
  }
  static_assert(sizeof(record) == 112);
  const uint64_t hash = Hash64(record, sizeof(record), kHashSeed);
  // The set comes from this slot's pool and points at this slot's upload buffer, so it must not be
  // looked up from another slot.
  VkFrameSlot& slot = slots[current_slot];
  const auto found = slot.set_cache.find(hash);
  if (found != slot.set_cache.end()) return found->second;
  if (slot.descriptor_pool == VK_NULL_HANDLE || slot.upload_buffer == VK_NULL_HANDLE)
    return VK_NULL_HANDLE;
  VkFunctionTable& vk = Vk();
  VkDescriptorSetAllocateInfo allocate{};
  allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  allocate.descriptorPool = slot.descriptor_pool;
  allocate.descriptorSetCount = 1;
  allocate.pSetLayouts = &set_layout;
  VkDescriptorSet set = VK_NULL_HANDLE;
  if (vk.vkAllocateDescriptorSets(device, &allocate, &set) != VK_SUCCESS) return VK_NULL_HANDLE;
  ++slot.sets_allocated;
  // The base offsets are 0 because the dynamic offsets are added when the set is bound.
  VkDescriptorBufferInfo buffers[2] = {{slot.upload_buffer, 0, ranges[0]},
                                       {slot.upload_buffer, 0, ranges[1]}};
  VkDescriptorImageInfo images[4]{};
  VkDescriptorImageInfo sampler_infos[4]{};
  for (int i = 0; i < 4; ++i) {
    images[i].imageView = views[i];
    images[i].imageLayout = static_cast<VkImageLayout>(layouts[i]);
    sampler_infos[i].sampler = samplers[i];
  }
  VkWriteDescriptorSet writes[10]{};
  // The index is split into three groups that must agree with set_layout: 0 and 1 are the uniform
  // blocks, 2 to 5 the images at bindings 8 to 11, and 6 to 9 the samplers at 16 to 19. For
  // example, 4 writes images[2] to binding 10.
  for (uint32_t i = 0; i < 10; ++i) {
    writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    writes[i].dstSet = set;
    writes[i].descriptorCount = 1;
    if (i < 2) {
      writes[i].dstBinding = i;
      writes[i].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
      writes[i].pBufferInfo = &buffers[i];
    } else if (i < 6) {
      writes[i].dstBinding = 8 + (i - 2);
      writes[i].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
      writes[i].pImageInfo = &images[i - 2];
    } else {
      writes[i].dstBinding = 16 + (i - 6);
      writes[i].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
      writes[i].pImageInfo = &sampler_infos[i - 6];
    }
  }
  vk.vkUpdateDescriptorSets(device, 10, writes, 0, nullptr);
  slot.set_cache.emplace(hash, set);
  return set;
}

// Draws into the rendering scope the caller has already opened, whose colour format must be the
// one given. On false no command has been recorded.
bool VkBackend::ScreenPass(VkImageView source, uint32_t source_layout,
                           const ScreenPassParams& params, VkFormat format, bool blend,
                           uint32_t sampler) {
  // Bit 31 is free in the format values, so it can carry the blend flag: format 44 gives 0x2C, or
  // 0x8000002C with blending.
  const uint32_t key = static_cast<uint32_t>(format) | (blend ? 1u << 31 : 0u);
  VkPipeline pipeline = VK_NULL_HANDLE;
  const auto found = screen_pipelines.find(key);
  if (found != screen_pipelines.end()) {
    pipeline = found->second;
    // A stored null means an earlier attempt failed, and it is not repeated. A missing shader
    // module returns before anything is stored, so that case is tried again.
    if (pipeline == VK_NULL_HANDLE) return false;
  } else {
    const VkShaderModule vertex = ShaderModule(kScreenPassVertexKey, ScreenPassHlsl(), 0, "vs");
    const VkShaderModule pixel = ShaderModule(kScreenPassPixelKey, ScreenPassHlsl(), 1, "psmain");
    if (vertex == VK_NULL_HANDLE || pixel == VK_NULL_HANDLE) return false;
    PassPipelineDesc desc;
    desc.vertex = vertex;
    desc.pixel = pixel;
    desc.colour_format = format;
    desc.blend = blend;
    desc.layout = pipeline_layout;
    pipeline = MakePassPipeline(*this, desc);
    if (pipeline == VK_NULL_HANDLE && pipeline_failures.Take())
      log::Write(log::Severity::kInfo, "vulkan: the screen pass's pipeline could not be made");
    screen_pipelines.emplace(key, pipeline);
    if (pipeline == VK_NULL_HANDLE) return false;
  }
  if (!MakePassSamplers()) return false;
  VkCommandBuffer commands = slots[current_slot].command_buffer;
  if (!recording || commands == VK_NULL_HANDLE || device_lost) return false;
  VkFrameSlot& slot = slots[current_slot];
  const VkDeviceSize offset = AlignUp(slot.upload_offset, upload_alignment);
  // A full ring refuses the pass rather than wrapping, as earlier blocks may still be waiting for
  // the GPU.
  if (slot.upload_mapped == nullptr || offset + kBlockBytes > kUploadRingSize) return false;
  std::memcpy(slot.upload_mapped + offset, &params, sizeof(params));
  // Moves on by the whole 128 bytes, not by the struct's size, so the next block cannot overlap
  // the bound range.
  slot.upload_offset = offset + kBlockBytes;

  const VkPicture& dummy = empty_textures[0];
  // The gamma table is used only when it is already readable by shaders, as no layout change is
  // made here; otherwise the dummy picture takes its place and the binding stays filled.
  const bool gamma_on = gamma.table().view != VK_NULL_HANDLE &&
                        gamma.table().layout == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
  const VkImageView views[4] = {source, gamma_on ? gamma.table().view : dummy.view, dummy.view,
                                dummy.view};
  const uint32_t layouts[4] = {source_layout, gamma_on ? gamma.table().layout : dummy.layout,
                               dummy.layout, dummy.layout};
  // Zero selects the linear sampler for the source and any other value the point one; the
  // remaining three are point.
  const VkSampler samplers[4] = {sampler == 0 ? pass_linear_sampler : pass_point_sampler,
                                 pass_point_sampler, pass_point_sampler, pass_point_sampler};
  const VkDeviceSize ranges[2] = {kBlockBytes, kBlockBytes};
  const VkDescriptorSet set = PassDescriptorSet(ranges, views, layouts, samplers);
  if (set == VK_NULL_HANDLE) return false;
  VkFunctionTable& vk = Vk();
  // Both uniform bindings read the same block, but each dynamic binding needs its own offset.
  const uint32_t offsets[2] = {static_cast<uint32_t>(offset), static_cast<uint32_t>(offset)};
  vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
  vk.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_layout, 0, 1, &set,
                             2, offsets);
  vk.vkCmdDraw(commands, 3, 1, 0, 0);
  return true;
}

}  // namespace qv::gpu
