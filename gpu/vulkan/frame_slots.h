#pragma once
// The two frames in flight with their upload rings and descriptor pools, and the rendering
// scope open on the current one (frame_slots.cpp, frame_recording.cpp).

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <vulkan/vulkan.h>

#include "gpu/vulkan/vk_picture.h"

namespace qv::gpu {

struct VkTarget;

// 64 MiB of host-visible, host-coherent memory, mapped for its whole life.
struct VkUploadRing {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  uint8_t* mapped = nullptr;
};

// One of the two frames in flight.
struct VkFrameSlot {
  VkCommandPool command_pool = VK_NULL_HANDLE;
  VkCommandBuffer command_buffer = VK_NULL_HANDLE;
  // Made signalled.
  VkFence fence = VK_NULL_HANDLE;
  VkSemaphore image_acquired = VK_NULL_HANDLE;
  // The current ring, copied from rings[ring_index]; the offset counts its bytes used.
  VkBuffer upload_buffer = VK_NULL_HANDLE;
  VkDeviceMemory upload_memory = VK_NULL_HANDLE;
  uint8_t* upload_mapped = nullptr;
  VkDeviceSize upload_offset = 0;
  std::vector<VkUploadRing> rings;
  uint32_t ring_index = 0;
  std::vector<VkDescriptorPool> pools;
  uint32_t pool_index = 0;
  VkDescriptorPool descriptor_pool = VK_NULL_HANDLE;
  uint32_t sets_allocated = 0;
  // Refers to the current ring and pool: emptied whenever either changes.
  std::unordered_map<uint64_t, VkDescriptorSet> set_cache;
  // Destroyed when the slot starts again, after its fence.
  std::vector<VkPicture> release_list;
  // Starts in a row on ring 0 and pool 0.
  uint32_t idle_starts = 0;
};

// The dynamic rendering open on the current slot's command buffer, if any.
struct VkRenderingScope {
  bool open = false;
  VkTarget* colour = nullptr;
  VkTarget* depth = nullptr;
  bool multisample = false;
};

constexpr VkDeviceSize kUploadRingSize = VkDeviceSize{64} << 20;
// Past this offset the slot moves to its next ring at the next room check.
constexpr VkDeviceSize kUploadRingMoveOffset = 0x3000000;
constexpr size_t kMaxUploadRings = 8;
constexpr uint32_t kDescriptorPoolSets = 32768;
// Extra rings and pools are given back on this many quiet slot starts in a row.
constexpr uint32_t kQuietStartsBeforeShrink = 300;

}  // namespace qv::gpu
