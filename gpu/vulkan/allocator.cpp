/*
 * Sub-allocates Vulkan device memory for images and buffers and keeps host mappings counted. A
 * request passes through MemoryType to pick a type, then Allocate carves a range from a matching
 * block, adds a new block, or gives a big request its own memory; the public methods then bind it
 * and, for buffers, may map it. FreeLocked undoes all of this, down to returning an emptied block.
 * The block list, the free ranges and the counters change under mutex_, so Allocate, MapLocked and
 * FreeLocked expect the caller to hold it.
 */
#include "gpu/vulkan/allocator.h"

#include <algorithm>

#include "gpu/vulkan/function_table.h"

namespace qv::gpu {

// One VkDeviceMemory of kBlockSize bytes and its free ranges (offset to size), joined with
// their neighbours whenever one is freed.
struct VkMemoryBlock {
  VkDeviceMemory memory = VK_NULL_HANDLE;
  // Allocate compares this and images with the request; only a block that matches both is
  // searched.
  uint32_t memory_type = 0;
  bool images = false;
  // Ranges never overlap or touch, because GiveRange merges touching ones. A new block starts with
  // the single range 0 to kBlockSize.
  std::map<VkDeviceSize, VkDeviceSize> free;
  // Start of the mapping of the whole block, non-null just while maps is above zero.
  void* mapped = nullptr;
  // Sum of the map counts of the allocations inside, so the block stays mapped until the last of
  // them lets go.
  uint32_t maps = 0;
  // Live allocations inside; the block is freed when this returns to zero.
  uint32_t used = 0;
};

namespace {

// Rounds up by integer division, so the alignment need not be a power of two: 100 with alignment
// 64 gives 163 / 64 * 64 = 128. The early return also keeps an alignment of zero out of the
// division.
VkDeviceSize AlignUp(VkDeviceSize value, VkDeviceSize alignment) {
  if (alignment <= 1) return value;
  return (value + alignment - 1) / alignment * alignment;
}

// A first-fit place for the request in the block; false when none is big enough.
bool TakeRange(VkMemoryBlock& block, VkDeviceSize size, VkDeviceSize alignment, VkDeviceSize* start,
               VkDeviceSize* range_start, VkDeviceSize* range_size) {
  for (auto it = block.free.begin(); it != block.free.end(); ++it) {
    const VkDeviceSize begin = it->first;
    const VkDeviceSize end = it->first + it->second;
    const VkDeviceSize aligned = AlignUp(begin, alignment);
    // The second test catches a sum that wraps past the 64-bit range and would otherwise look
    // small enough to fit.
    if (aligned + size > end || aligned + size < aligned) continue;
    // The erase invalidates the iterator, so what follows relies on the copies in begin and end.
    // Taking 200 bytes at alignment 64 from 100..1000 starts at 128 and leaves 100..128 and
    // 328..1000 free.
    block.free.erase(it);
    // The gap in front of an aligned start stays free; the allocation owns only its bytes.
    if (aligned > begin) block.free.emplace(begin, aligned - begin);
    if (aligned + size < end) block.free.emplace(aligned + size, end - (aligned + size));
    *start = aligned;
    *range_start = aligned;
    *range_size = size;
    return true;
  }
  return false;
}

// Returns a range that must not be free already. With 0..100 and 300..400 free, giving back
// 100..300 first absorbs the range behind it (size becomes 300), then extends the one in front,
// leaving a single 0..400.
void GiveRange(VkMemoryBlock& block, VkDeviceSize start, VkDeviceSize size) {
  auto next = block.free.lower_bound(start);
  if (next != block.free.end() && start + size == next->first) {
    size += next->second;
    // The erase yields the following entry, so the one before it is still the range in front of
    // start.
    next = block.free.erase(next);
  }
  if (next != block.free.begin()) {
    auto previous = std::prev(next);
    if (previous->first + previous->second == start) {
      previous->second += size;
      return;
    }
  }
  block.free.emplace(start, size);
}

}  // namespace

VkAllocator::VkAllocator(VkPhysicalDevice physical_device, VkDevice device) : device_(device) {
  VkFunctionTable& vk = Vk();
  vk.vkGetPhysicalDeviceMemoryProperties(physical_device, &properties_);
  VkPhysicalDeviceProperties device_properties{};
  vk.vkGetPhysicalDeviceProperties(physical_device, &device_properties);
  // At least 1, since SyncRange divides by it.
  atom_size_ = std::max<VkDeviceSize>(1, device_properties.limits.nonCoherentAtomSize);
}

VkAllocator::~VkAllocator() {
  VkFunctionTable& vk = Vk();
  for (const std::unique_ptr<VkMemoryBlock>& block : blocks_) {
    if (block->mapped != nullptr) vk.vkUnmapMemory(device_, block->memory);
    vk.vkFreeMemory(device_, block->memory, nullptr);
  }
}

// Returns the lowest index with all required and all preferred flags, else the lowest with the
// required ones, else -1. If type 1 is host-visible and type 2 also coherent, asking for visible
// and preferring coherent notes 1 as the fallback and returns 2. With no preferred flags the first
// type that meets the requirements wins.
int32_t VkAllocator::MemoryType(uint32_t type_bits, VkMemoryPropertyFlags required,
                                VkMemoryPropertyFlags preferred) const {
  int32_t fallback = -1;
  for (uint32_t i = 0; i < properties_.memoryTypeCount; ++i) {
    if ((type_bits & (1u << i)) == 0) continue;
    const VkMemoryPropertyFlags flags = properties_.memoryTypes[i].propertyFlags;
    if ((flags & required) != required) continue;
    if ((flags & preferred) == preferred) return static_cast<int32_t>(i);
    if (fallback < 0) fallback = static_cast<int32_t>(i);
  }
  return fallback;
}

// The caller holds mutex_. On failure *allocation stays null and the unique_ptr drops the
// half-filled record, so no list or counter has changed.
VkResult VkAllocator::Allocate(const VkMemoryRequirements& needs, VkMemoryPropertyFlags required,
                               VkMemoryPropertyFlags preferred, Pool pool,
                               VkAllocation** allocation) {
  *allocation = nullptr;
  const int32_t type = MemoryType(needs.memoryTypeBits, required, preferred);
  if (type < 0) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
  VkFunctionTable& vk = Vk();
  auto piece = std::make_unique<VkAllocation>();
  piece->memory_type = static_cast<uint32_t>(type);
  piece->size = needs.size;
  // Exactly half a block (32 MiB) still goes into a block. This limit is also what guarantees that
  // a new block can hold the request.
  if (needs.size > kBlockSize / 2) {
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.allocationSize = needs.size;
    info.memoryTypeIndex = piece->memory_type;
    const VkResult result = vk.vkAllocateMemory(device_, &info, nullptr, &piece->memory);
    if (result != VK_SUCCESS) return result;
    ++dedicated_;
    // A null block marks memory of its own; offset stays 0 and the range spans the whole memory.
    piece->range_size = needs.size;
    *allocation = piece.release();
    return VK_SUCCESS;
  }
  const bool images = pool == Pool::kImage;
  const VkDeviceSize alignment = std::max<VkDeviceSize>(1, needs.alignment);
  for (const std::unique_ptr<VkMemoryBlock>& block : blocks_) {
    if (block->memory_type != piece->memory_type || block->images != images) continue;
    if (TakeRange(*block, needs.size, alignment, &piece->offset, &piece->range_start,
                  &piece->range_size)) {
      piece->block = block.get();
      break;
    }
  }
  if (piece->block == nullptr) {
    auto block = std::make_unique<VkMemoryBlock>();
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.allocationSize = kBlockSize;
    info.memoryTypeIndex = piece->memory_type;
    const VkResult result = vk.vkAllocateMemory(device_, &info, nullptr, &block->memory);
    if (result != VK_SUCCESS) return result;
    block->memory_type = piece->memory_type;
    block->images = images;
    block->free.emplace(0, kBlockSize);
    // The result needs no check: the block is one free range from 0, which suits every alignment,
    // and the size is at most half of it.
    TakeRange(*block, needs.size, alignment, &piece->offset, &piece->range_start,
              &piece->range_size);
    piece->block = block.get();
    // Moving the unique_ptr leaves the block at its address, so the pointer in the allocation
    // stays valid, also when the vector grows later.
    blocks_.push_back(std::move(block));
  }
  piece->memory = piece->block->memory;
  ++piece->block->used;
  *allocation = piece.release();
  return VK_SUCCESS;
}

VkResult VkAllocator::AllocateImageMemory(VkImage image, VkAllocation** allocation) {
  VkFunctionTable& vk = Vk();
  VkMemoryRequirements needs{};
  vk.vkGetImageMemoryRequirements(device_, image, &needs);
  std::lock_guard<std::mutex> lock(mutex_);
  // Nothing is required, so any type the image allows will do, and device-local only decides
  // between them.
  VkResult result =
      Allocate(needs, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, Pool::kImage, allocation);
  if (result != VK_SUCCESS) return result;
  result = vk.vkBindImageMemory(device_, image, (*allocation)->memory, (*allocation)->offset);
  if (result != VK_SUCCESS) {
    // Free would lock mutex_ a second time, which std::mutex does not permit.
    FreeLocked(*allocation);
    *allocation = nullptr;
  }
  return result;
}

// Yields both a bound buffer and its memory, or neither: a failure at any step undoes the earlier
// ones and nulls both outputs.
VkResult VkAllocator::CreateBuffer(const VkBufferCreateInfo& info, const VkBufferMemory& memory,
                                   VkBuffer* buffer, VkAllocation** allocation) {
  VkFunctionTable& vk = Vk();
  *buffer = VK_NULL_HANDLE;
  *allocation = nullptr;
  VkResult result = vk.vkCreateBuffer(device_, &info, nullptr, buffer);
  if (result != VK_SUCCESS) return result;
  VkMemoryRequirements needs{};
  vk.vkGetBufferMemoryRequirements(device_, *buffer, &needs);
  std::lock_guard<std::mutex> lock(mutex_);
  result = Allocate(needs, memory.required, memory.preferred, Pool::kBuffer, allocation);
  if (result == VK_SUCCESS)
    result = vk.vkBindBufferMemory(device_, *buffer, (*allocation)->memory, (*allocation)->offset);
  if (result == VK_SUCCESS && memory.mapped) {
    void* data = nullptr;
    // This takes one map count that no Unmap here gives back; FreeLocked drops it with the
    // allocation.
    result = MapLocked(*allocation, &data);
  }
  if (result != VK_SUCCESS) {
    // Also reached when Allocate failed; the allocation is then null and FreeLocked ignores it.
    FreeLocked(*allocation);
    *allocation = nullptr;
    vk.vkDestroyBuffer(device_, *buffer, nullptr);
    *buffer = VK_NULL_HANDLE;
  }
  return result;
}

void VkAllocator::DestroyBuffer(VkBuffer buffer, VkAllocation* allocation) {
  if (buffer != VK_NULL_HANDLE) Vk().vkDestroyBuffer(device_, buffer, nullptr);
  Free(allocation);
}

void VkAllocator::Free(VkAllocation* allocation) {
  std::lock_guard<std::mutex> lock(mutex_);
  FreeLocked(allocation);
}

// The caller holds mutex_. Deletes the VkAllocation record too, so the pointer is dead afterwards.
void VkAllocator::FreeLocked(VkAllocation* allocation) {
  if (allocation == nullptr) return;
  VkFunctionTable& vk = Vk();
  std::unique_ptr<VkAllocation> piece(allocation);
  VkMemoryBlock* block = piece->block;
  if (block == nullptr) {
    if (piece->mapped != nullptr) vk.vkUnmapMemory(device_, piece->memory);
    vk.vkFreeMemory(device_, piece->memory, nullptr);
    --dedicated_;
    return;
  }
  if (piece->maps > 0) {
    // Gives back the maps the allocation still holds, so a mapped one can be freed without Unmap.
    // With 3 on the block and 1 here, 2 remain and the neighbours' pointers stay valid.
    block->maps -= std::min(block->maps, piece->maps);
    if (block->maps == 0 && block->mapped != nullptr) {
      vk.vkUnmapMemory(device_, block->memory);
      block->mapped = nullptr;
    }
  }
  GiveRange(*block, piece->range_start, piece->range_size);
  // An empty block goes back to the device, so memory that is no longer used is returned.
  if (--block->used == 0) {
    if (block->mapped != nullptr) vk.vkUnmapMemory(device_, block->memory);
    vk.vkFreeMemory(device_, block->memory, nullptr);
    // Destroys the VkMemoryBlock itself, so it has to come after the last use of block.
    blocks_.erase(std::find_if(
        blocks_.begin(), blocks_.end(),
        [block](const std::unique_ptr<VkMemoryBlock>& b) { return b.get() == block; }));
  }
}

VkResult VkAllocator::Map(VkAllocation* allocation, void** data) {
  std::lock_guard<std::mutex> lock(mutex_);
  return MapLocked(allocation, data);
}

// The caller holds mutex_. Maps nest: with one allocation mapped twice and a neighbour once, their
// counts are 2 and 1 and the block's is 3. A failed call changes no count and needs no Unmap.
VkResult VkAllocator::MapLocked(VkAllocation* allocation, void** data) {
  VkFunctionTable& vk = Vk();
  if (allocation->maps > 0) {
    ++allocation->maps;
    if (allocation->block != nullptr) ++allocation->block->maps;
    *data = allocation->mapped;
    return VK_SUCCESS;
  }
  VkMemoryBlock* block = allocation->block;
  if (block == nullptr) {
    const VkResult result =
        vk.vkMapMemory(device_, allocation->memory, 0, VK_WHOLE_SIZE, 0, &allocation->mapped);
    if (result != VK_SUCCESS) return result;
  } else {
    // A block is mapped whole once: Vulkan allows one mapping of a memory object at a time.
    if (block->mapped == nullptr) {
      const VkResult result =
          vk.vkMapMemory(device_, block->memory, 0, VK_WHOLE_SIZE, 0, &block->mapped);
      if (result != VK_SUCCESS) return result;
    }
    ++block->maps;
    allocation->mapped = static_cast<uint8_t*>(block->mapped) + allocation->offset;
  }
  allocation->maps = 1;
  *data = allocation->mapped;
  return VK_SUCCESS;
}

// Undoes one Map; the host pointer stays valid until the count reaches zero. A call without a
// matching Map does nothing.
void VkAllocator::Unmap(VkAllocation* allocation) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (allocation == nullptr || allocation->maps == 0) return;
  VkFunctionTable& vk = Vk();
  if (--allocation->maps > 0) {
    if (allocation->block != nullptr) --allocation->block->maps;
    return;
  }
  VkMemoryBlock* block = allocation->block;
  if (block == nullptr) {
    vk.vkUnmapMemory(device_, allocation->memory);
  } else if (--block->maps == 0) {
    vk.vkUnmapMemory(device_, block->memory);
    block->mapped = nullptr;
  }
  allocation->mapped = nullptr;
}

// Reads only the allocation and values fixed at construction, so it takes no lock. Vulkan requires
// the memory to be mapped here.
VkResult VkAllocator::SyncRange(VkAllocation* allocation, VkDeviceSize offset, VkDeviceSize size,
                                bool flush) {
  if (allocation == nullptr) return VK_SUCCESS;
  const VkMemoryPropertyFlags flags =
      properties_.memoryTypes[allocation->memory_type].propertyFlags;
  if ((flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0) return VK_SUCCESS;
  // Also keeps the subtraction below from wrapping.
  if (offset >= allocation->size) return VK_SUCCESS;
  if (size == VK_WHOLE_SIZE || size > allocation->size - offset) size = allocation->size - offset;
  const VkDeviceSize memory_size =
      allocation->block != nullptr ? kBlockSize : allocation->range_size;
  // The device wants whole atoms; a range may reach into a neighbour, never past the memory.
  VkDeviceSize begin = allocation->offset + offset;
  VkDeviceSize end = begin + size;
  begin = begin / atom_size_ * atom_size_;
  // With atom 64 and memory ending at 1000, bytes 970..990 widen to 960..1024 and are cut to
  // 960..1000.
  end = std::min(AlignUp(end, atom_size_), memory_size);
  VkMappedMemoryRange range{};
  range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
  range.memory = allocation->memory;
  range.offset = begin;
  // Vulkan accepts a size that is not a multiple of the atom only at the end of the memory, and
  // VK_WHOLE_SIZE covers that case.
  range.size = end == memory_size ? VK_WHOLE_SIZE : end - begin;
  VkFunctionTable& vk = Vk();
  return flush ? vk.vkFlushMappedMemoryRanges(device_, 1, &range)
               : vk.vkInvalidateMappedMemoryRanges(device_, 1, &range);
}

// For after host writes, so that the device can see them; Invalidate is for before the host reads
// what the device wrote.
VkResult VkAllocator::Flush(VkAllocation* allocation, VkDeviceSize offset, VkDeviceSize size) {
  return SyncRange(allocation, offset, size, true);
}

VkResult VkAllocator::Invalidate(VkAllocation* allocation, VkDeviceSize offset, VkDeviceSize size) {
  return SyncRange(allocation, offset, size, false);
}

size_t VkAllocator::BlockCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return blocks_.size();
}

size_t VkAllocator::DedicatedCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return dedicated_;
}

// Checking the entries once here lets the methods call through the table without null checks. The
// instance is only tested, not passed on.
std::unique_ptr<VkAllocator> MakeVkAllocator(VkInstance instance, VkPhysicalDevice physical_device,
                                             VkDevice device) {
  VkFunctionTable& vk = Vk();
  const bool complete =
      instance != VK_NULL_HANDLE && physical_device != VK_NULL_HANDLE && device != VK_NULL_HANDLE &&
      vk.vkGetPhysicalDeviceProperties != nullptr &&
      vk.vkGetPhysicalDeviceMemoryProperties != nullptr && vk.vkAllocateMemory != nullptr &&
      vk.vkFreeMemory != nullptr && vk.vkMapMemory != nullptr && vk.vkUnmapMemory != nullptr &&
      vk.vkFlushMappedMemoryRanges != nullptr && vk.vkInvalidateMappedMemoryRanges != nullptr &&
      vk.vkBindBufferMemory != nullptr && vk.vkBindImageMemory != nullptr &&
      vk.vkGetBufferMemoryRequirements != nullptr && vk.vkGetImageMemoryRequirements != nullptr &&
      vk.vkCreateBuffer != nullptr && vk.vkDestroyBuffer != nullptr;
  if (!complete) return nullptr;
  return std::make_unique<VkAllocator>(physical_device, device);
}

}  // namespace qv::gpu
