#pragma once
// Device memory for the Vulkan renderer: large blocks per memory type, handed out first
// fit and joined again when freed, images and buffers in pools of their own (so no
// image-buffer granularity is needed), large requests in memory of their own. All calls go
// through the function table; one mutex makes it safe from any thread.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <vulkan/vulkan.h>

namespace qv::gpu {

struct VkMemoryBlock;

// A piece of memory the allocator handed out; owned by the allocator until freed.
struct VkAllocation {
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkDeviceSize offset = 0;
  VkDeviceSize size = 0;
  uint32_t memory_type = 0;
  // Where a mapped allocation starts in host memory; null when not mapped.
  void* mapped = nullptr;
  // Private to the allocator.
  VkMemoryBlock* block = nullptr;
  VkDeviceSize range_start = 0;
  VkDeviceSize range_size = 0;
  uint32_t maps = 0;
};

struct VkBufferMemory {
  // Fails when no memory type has every required property.
  VkMemoryPropertyFlags required = 0;
  // Taken when a memory type has them besides the required ones.
  VkMemoryPropertyFlags preferred = 0;
  // Mapped at creation and kept mapped until freed.
  bool mapped = false;
};

class VkAllocator {
 public:
  VkAllocator(VkPhysicalDevice physical_device, VkDevice device);
  VkAllocator(const VkAllocator&) = delete;
  VkAllocator& operator=(const VkAllocator&) = delete;
  // Frees every block still held.
  ~VkAllocator();

  // Memory for the image (device-local where there is some) bound to it.
  VkResult AllocateImageMemory(VkImage image, VkAllocation** allocation);
  VkResult CreateBuffer(const VkBufferCreateInfo& info, const VkBufferMemory& memory,
                        VkBuffer* buffer, VkAllocation** allocation);
  // Destroys the buffer, then frees its memory; either may be null.
  void DestroyBuffer(VkBuffer buffer, VkAllocation* allocation);
  // Null is ignored.
  void Free(VkAllocation* allocation);

  VkResult Map(VkAllocation* allocation, void** data);
  void Unmap(VkAllocation* allocation);
  // Ranges inside the allocation, widened to the device's atom size; nothing to do for
  // coherent memory. VK_WHOLE_SIZE: to the allocation's end.
  VkResult Flush(VkAllocation* allocation, VkDeviceSize offset, VkDeviceSize size);
  VkResult Invalidate(VkAllocation* allocation, VkDeviceSize offset, VkDeviceSize size);

  // Each block's memory size; requests above half of it get memory of their own.
  static constexpr VkDeviceSize kBlockSize = VkDeviceSize{64} << 20;
  // Blocks held now, and allocations of their own.
  size_t BlockCount();
  size_t DedicatedCount();
  const VkPhysicalDeviceMemoryProperties& memory_properties() const { return properties_; }

 private:
  enum class Pool { kImage, kBuffer };
  VkResult Allocate(const VkMemoryRequirements& needs, VkMemoryPropertyFlags required,
                    VkMemoryPropertyFlags preferred, Pool pool, VkAllocation** allocation);
  int32_t MemoryType(uint32_t type_bits, VkMemoryPropertyFlags required,
                     VkMemoryPropertyFlags preferred) const;
  VkResult MapLocked(VkAllocation* allocation, void** data);
  void FreeLocked(VkAllocation* allocation);
  VkResult SyncRange(VkAllocation* allocation, VkDeviceSize offset, VkDeviceSize size, bool flush);

  VkDevice device_;
  VkPhysicalDeviceMemoryProperties properties_{};
  VkDeviceSize atom_size_ = 1;
  std::mutex mutex_;
  std::vector<std::unique_ptr<VkMemoryBlock>> blocks_;
  size_t dedicated_ = 0;
};

// The allocator of the device, or null when it cannot be made (the table lacks an entry
// it calls).
std::unique_ptr<VkAllocator> MakeVkAllocator(VkInstance instance, VkPhysicalDevice physical_device,
                                             VkDevice device);

}  // namespace qv::gpu
