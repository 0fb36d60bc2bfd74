// The start step that makes what every draw shares: each slot's first upload ring and
// descriptor pool, the one set layout and pipeline layout, the pipeline cache, the empty
// stage textures and the two fixed samplers.

#include "base/log.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {

// Takes the failures that come without a VkResult; those with one go to Fail. Returning false lets
// a caller log and leave in one statement.
bool VkBackend::SharedObjectsFailed(const char* reason) {
  error = reason;
  log::Write(log::Severity::kAlways, "vulkan: %s", error.c_str());
  return false;
}

// Stops at the first failure and leaves what was already made in place. The device must be done
// with the slots' extra rings and pools, since they are destroyed here. depth_format has to be
// chosen before the call.
bool VkBackend::MakeSharedObjects() {
  VkFunctionTable& vk = Vk();
  for (VkFrameSlot& slot : slots) {
    // Ring 0 is kept and later ones go: a slot with three rings loses 1 and 2. For an empty slot,
    // resize(1) adds a blank ring that is filled below.
    for (size_t i = 1; i < slot.rings.size(); ++i) DestroyUploadRing(slot.rings[i]);
    slot.rings.resize(1);
    for (size_t i = 1; i < slot.pools.size(); ++i)
      if (slot.pools[i] != VK_NULL_HANDLE)
        vk.vkDestroyDescriptorPool(device, slot.pools[i], nullptr);
    // An empty list gains one null handle, which the test further down turns into a real pool.
    slot.pools.resize(1, VK_NULL_HANDLE);
    if (slot.rings[0].buffer == VK_NULL_HANDLE && !MakeUploadRing(&slot.rings[0]))
      return SharedObjectsFailed("the upload ring could not be made");
    slot.ring_index = 0;
    // These fields mirror ring 0, so they are copied after it is sure to exist.
    slot.upload_buffer = slot.rings[0].buffer;
    slot.upload_memory = slot.rings[0].memory;
    slot.upload_mapped = slot.rings[0].mapped;
    slot.upload_offset = 0;
    if (slot.pools[0] == VK_NULL_HANDLE && !MakeDescriptorPool(&slot.pools[0]))
      return SharedObjectsFailed("vkCreateDescriptorPool");
    slot.pool_index = 0;
    slot.descriptor_pool = slot.pools[0];
    slot.sets_allocated = 0;
  }

  // Ten entries: two uniform buffers, four images and four samplers. Another binding needs a
  // larger array.
  VkDescriptorSetLayoutBinding bindings[10]{};
  uint32_t count = 0;
  // Dynamic buffers take their offset when the set is bound, so one set can serve constants at
  // different places in a buffer.
  for (uint32_t binding : {0u, 1u}) {
    bindings[count++] = {binding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1,
                         VK_SHADER_STAGE_ALL_GRAPHICS, nullptr};
  }
  // Images take bindings 8 to 11 and samplers 16 to 19, so image 2 is binding 10 and its sampler
  // 18. Shaders must use the same numbers.
  for (uint32_t stage = 0; stage < 4; ++stage) {
    bindings[count++] = {8 + stage, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1,
                         VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
  }
  for (uint32_t stage = 0; stage < 4; ++stage) {
    bindings[count++] = {16 + stage, VK_DESCRIPTOR_TYPE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT,
                         nullptr};
  }
  VkDescriptorSetLayoutCreateInfo layout{};
  layout.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  layout.bindingCount = count;
  layout.pBindings = bindings;
  VkResult result = vk.vkCreateDescriptorSetLayout(device, &layout, nullptr, &set_layout);
  if (result != VK_SUCCESS) {
    // Vulkan does not define the output handle after an error, so it is reset to null.
    set_layout = VK_NULL_HANDLE;
    Fail("vkCreateDescriptorSetLayout", result);
    return false;
  }

  VkPipelineLayoutCreateInfo pipeline{};
  pipeline.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  pipeline.setLayoutCount = 1;
  pipeline.pSetLayouts = &set_layout;
  result = vk.vkCreatePipelineLayout(device, &pipeline, nullptr, &pipeline_layout);
  if (result != VK_SUCCESS) {
    pipeline_layout = VK_NULL_HANDLE;
    Fail("vkCreatePipelineLayout", result);
    return false;
  }

  // No result is looked at here, so the start goes on whatever the cache load did.
  LoadPipelineCache();

  struct EmptyTexture {
    VkImageType type;
    VkImageViewType view;
    VkFormat format;
    uint32_t layers;
  };
  // The row number is the index in empty_textures: 2D, cube with six layers, volume, depth.
  const EmptyTexture empties[4] = {
      {VK_IMAGE_TYPE_2D, VK_IMAGE_VIEW_TYPE_2D, VK_FORMAT_B8G8R8A8_UNORM, 1},
      {VK_IMAGE_TYPE_2D, VK_IMAGE_VIEW_TYPE_CUBE, VK_FORMAT_B8G8R8A8_UNORM, 6},
      {VK_IMAGE_TYPE_3D, VK_IMAGE_VIEW_TYPE_3D, VK_FORMAT_B8G8R8A8_UNORM, 1},
      {VK_IMAGE_TYPE_2D, VK_IMAGE_VIEW_TYPE_2D, depth_format, 1},
  };
  for (size_t i = 0; i < 4; ++i) {
    if (!MakeEmptyImage(empty_textures[i], empties[i].type, empties[i].view, empties[i].format,
                        empties[i].layers))
      return SharedObjectsFailed("the empty stage textures could not be made");
  }

  VkSamplerCreateInfo sampler{};
  sampler.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  sampler.magFilter = VK_FILTER_LINEAR;
  sampler.minFilter = VK_FILTER_LINEAR;
  sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
  sampler.addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT;
  sampler.addressModeV = VK_SAMPLER_ADDRESS_MODE_REPEAT;
  sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
  sampler.minLod = 0.0f;
  // Far above the level count of any real mip chain, so the level is not clamped at the top.
  sampler.maxLod = 1000.0f;
  result = vk.vkCreateSampler(device, &sampler, nullptr, &linear_sampler);
  if (result != VK_SUCCESS) {
    linear_sampler = VK_NULL_HANDLE;
    Fail("vkCreateSampler", result);
    return false;
  }
  // The same struct is reused, so repeat addressing and the level range carry over to the
  // comparison sampler.
  sampler.magFilter = VK_FILTER_NEAREST;
  sampler.minFilter = VK_FILTER_NEAREST;
  sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
  sampler.compareEnable = VK_TRUE;
  // The reference passes when it is at most the stored depth: 0.5 against a stored 1.0 gives 1.
  sampler.compareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
  result = vk.vkCreateSampler(device, &sampler, nullptr, &comparison_sampler);
  if (result != VK_SUCCESS) {
    comparison_sampler = VK_NULL_HANDLE;
    Fail("vkCreateSampler", result);
    return false;
  }
  return true;
}

}  // namespace qv::gpu
