/*
 * Exercises the allocator in two settings: on a started backend with real images and buffers, and
 * on a function table filled with fakes that make memory type, atom size and requirements
 * predictable. The backend tests compare block counts with those taken at the start, because the
 * backend already holds memory of its own. The fake tests record the flushed ranges in a global
 * list and check their exact offsets. Both reach Vulkan through the table Vk() returns, which the
 * fake fixture resets when a test ends.
 */
#include "gpu/vulkan/allocator.h"

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/testing/vk_fixture.h"

namespace qv::gpu::allocator_test {
namespace {

class AllocatorOnLavapipe : public testing::VkFixture {
 protected:
  void SetUp() override {
    VkFixture::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use backend_
    // without checking it.
    ASSERT_TRUE(StartBackend()) << backend_->error;
  }
};

// Checks the free-range bookkeeping from outside: live ranges must not overlap, and after frees in
// shuffled order the block count must be back where it began, which needs every image block added
// here to have been emptied.
TEST_F(AllocatorOnLavapipe, ImagesFreedInRandomOrderNeverOverlapAndReturnEveryBlock) {
  VkFunctionTable& vk = Vk();
  VkDevice device = backend_->device;
  VkAllocator& allocator = *backend_->allocator;
  // The blocks of what the start made (the empty stage textures).
  const size_t held = allocator.BlockCount();
  struct Made {
    VkImage image;
    VkAllocation* allocation;
  };
  std::vector<Made> made;
  // The fixed seed repeats the same sequence of sizes on each run.
  std::mt19937 random(29);
  for (int i = 0; i < 2000; ++i) {
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = VK_FORMAT_R8G8B8A8_UNORM;
    // Each side is 4 shifted by 0 to 5, so 4 to 128 texels, and the mix of sizes leaves gaps of
    // differing length.
    info.extent = {4u << (random() % 6), 4u << (random() % 6), 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    VkImage image = VK_NULL_HANDLE;
    ASSERT_EQ(vk.vkCreateImage(device, &info, nullptr, &image), VK_SUCCESS);
    VkAllocation* allocation = nullptr;
    ASSERT_EQ(allocator.AllocateImageMemory(image, &allocation), VK_SUCCESS);
    made.push_back({image, allocation});
  }
  // Offsets only compare within one VkDeviceMemory, so the ranges are grouped by it first.
  std::map<VkDeviceMemory, std::vector<std::pair<VkDeviceSize, VkDeviceSize>>> ranges;
  for (const Made& m : made)
    ranges[m.allocation->memory].push_back({m.allocation->offset, m.allocation->size});
  for (auto& [memory, list] : ranges) {
    // Sorted by offset, it is enough to compare neighbours: each range has to end at or before the
    // start of the next. Touching ranges are allowed.
    std::sort(list.begin(), list.end());
    for (size_t i = 1; i < list.size(); ++i)
      ASSERT_LE(list[i - 1].first + list[i - 1].second, list[i].first);
  }
  EXPECT_GE(allocator.BlockCount(), 1u);
  // Freeing out of order makes ranges join in front, behind, on both sides or not at all.
  std::shuffle(made.begin(), made.end(), random);
  for (const Made& m : made) {
    // The image goes before its memory, so no live image is left bound to a range that may be
    // handed out again.
    vk.vkDestroyImage(device, m.image, nullptr);
    allocator.Free(m.allocation);
  }
  EXPECT_EQ(allocator.BlockCount(), held);
}

TEST_F(AllocatorOnLavapipe, ALargeBufferHasMemoryOfItsOwnAndSmallOnesAreMapped) {
  VkAllocator& allocator = *backend_->allocator;
  // The blocks of what the start made (the empty stage textures).
  const size_t held = allocator.BlockCount();
  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  // 4096 bytes above half a block, just over the limit for sharing one, so the dedicated count
  // rises and the block count does not.
  info.size = VkAllocator::kBlockSize / 2 + 4096;
  info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
  VkBuffer large = VK_NULL_HANDLE;
  VkAllocation* large_memory = nullptr;
  ASSERT_EQ(allocator.CreateBuffer(info, {}, &large, &large_memory), VK_SUCCESS);
  EXPECT_EQ(allocator.DedicatedCount(), 1u);
  EXPECT_EQ(allocator.BlockCount(), held);

  info.size = 1000;
  // Host-visible is required, coherent only preferred, and the buffers are mapped from creation
  // on.
  const VkBufferMemory mapped{VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                              VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, true};
  VkBuffer a = VK_NULL_HANDLE, b = VK_NULL_HANDLE;
  VkAllocation *a_memory = nullptr, *b_memory = nullptr;
  ASSERT_EQ(allocator.CreateBuffer(info, mapped, &a, &a_memory), VK_SUCCESS);
  ASSERT_EQ(allocator.CreateBuffer(info, mapped, &b, &b_memory), VK_SUCCESS);
  ASSERT_NE(a_memory->mapped, nullptr);
  ASSERT_NE(b_memory->mapped, nullptr);
  // Both small buffers share one memory object, so the second mapping has to reuse the block's.
  EXPECT_EQ(a_memory->memory, b_memory->memory);
  std::fill_n(static_cast<uint8_t*>(a_memory->mapped), 1000, 0xAA);
  std::fill_n(static_cast<uint8_t*>(b_memory->mapped), 1000, 0xBB);
  // The last byte of the first buffer survives filling the second, so the two mapped pointers do
  // not overlap.
  EXPECT_EQ(static_cast<uint8_t*>(a_memory->mapped)[999], 0xAA);
  // On a coherent memory type this returns success without calling the device.
  EXPECT_EQ(allocator.Flush(a_memory, 0, VK_WHOLE_SIZE), VK_SUCCESS);
  // Two buffers but one more block: they go into a buffer block, apart from the image blocks held
  // since the start.
  EXPECT_EQ(allocator.BlockCount(), held + 1);
  allocator.DestroyBuffer(a, a_memory);
  allocator.DestroyBuffer(b, b_memory);
  allocator.DestroyBuffer(large, large_memory);
  EXPECT_EQ(allocator.BlockCount(), held);
  EXPECT_EQ(allocator.DedicatedCount(), 0u);
}

// Non-coherent memory with a 64-byte atom, all through fakes.
std::vector<VkMappedMemoryRange> flushed;
// Source of distinct, non-null handles for the fakes; nothing dereferences them.
uintptr_t next_handle = 0x100;

// The fakes are captureless lambdas turned into plain function pointers by the unary plus, so what
// they share has to be global or static.
class AllocatorOnFakes : public ::testing::Test {
 protected:
  void SetUp() override {
    VkFunctionTable& vk = Vk();
    vk.vkGetPhysicalDeviceMemoryProperties =
        +[](VkPhysicalDevice, VkPhysicalDeviceMemoryProperties* p) {
          *p = {};
          p->memoryTypeCount = 1;
          // Visible but not coherent, so SyncRange goes on to the device call instead of returning
          // early.
          p->memoryTypes[0].propertyFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
          p->memoryHeapCount = 1;
          p->memoryHeaps[0].size = VkDeviceSize{1} << 30;
        };
    vk.vkGetPhysicalDeviceProperties = +[](VkPhysicalDevice, VkPhysicalDeviceProperties* p) {
      *p = {};
      // Small enough to check the rounding by hand, and not a divisor of the 100-byte buffers, so
      // their edges fall inside atoms.
      p->limits.nonCoherentAtomSize = 64;
    };
    vk.vkAllocateMemory = +[](VkDevice, const VkMemoryAllocateInfo*, const VkAllocationCallbacks*,
                              VkDeviceMemory* memory) {
      *memory = reinterpret_cast<VkDeviceMemory>(next_handle++);
      return VK_SUCCESS;
    };
    vk.vkFreeMemory = +[](VkDevice, VkDeviceMemory, const VkAllocationCallbacks*) {};
    vk.vkMapMemory =
        +[](VkDevice, VkDeviceMemory, VkDeviceSize, VkDeviceSize, VkMemoryMapFlags, void** data) {
          static uint8_t page[16];
          *data = page;
          return VK_SUCCESS;
        };
    vk.vkUnmapMemory = +[](VkDevice, VkDeviceMemory) {};
    vk.vkFlushMappedMemoryRanges = +[](VkDevice, uint32_t count, const VkMappedMemoryRange* r) {
      // Copies the ranges, since the array belongs to the caller and is gone after the call.
      flushed.insert(flushed.end(), r, r + count);
      return VK_SUCCESS;
    };
    vk.vkCreateBuffer =
        +[](VkDevice, const VkBufferCreateInfo*, const VkAllocationCallbacks*, VkBuffer* buffer) {
          *buffer = reinterpret_cast<VkBuffer>(next_handle++);
          return VK_SUCCESS;
        };
    vk.vkGetBufferMemoryRequirements = +[](VkDevice, VkBuffer, VkMemoryRequirements* needs) {
      *needs = {100, 4, 1};
    };
    vk.vkBindBufferMemory =
        +[](VkDevice, VkBuffer, VkDeviceMemory, VkDeviceSize) { return VK_SUCCESS; };
    vk.vkDestroyBuffer = +[](VkDevice, VkBuffer, const VkAllocationCallbacks*) {};
    device_ = reinterpret_cast<VkDevice>(uintptr_t{0x10});
  }
  // Clears the fakes out of the shared table so later tests do not call them. The test's allocator
  // is a local and is already destroyed by then, so its destructor still finds the entries.
  void TearDown() override { Vk() = VkFunctionTable{}; }
  VkDevice device_ = VK_NULL_HANDLE;
};

// Places two 100-byte buffers side by side in one block, so the second starts off an atom boundary
// and widening has to reach beyond it.
TEST_F(AllocatorOnFakes, FlushesWholeAtomsInsideTheMemory) {
  VkAllocator allocator(reinterpret_cast<VkPhysicalDevice>(uintptr_t{0x20}), device_);
  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = 100;
  VkBuffer a = VK_NULL_HANDLE, b = VK_NULL_HANDLE;
  VkAllocation *a_memory = nullptr, *b_memory = nullptr;
  ASSERT_EQ(
      allocator.CreateBuffer(info, {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 0, true}, &a, &a_memory),
      VK_SUCCESS);
  ASSERT_EQ(
      allocator.CreateBuffer(info, {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 0, true}, &b, &b_memory),
      VK_SUCCESS);
  EXPECT_EQ(a_memory->offset, 0u);
  // 100 is already a multiple of 4, so the second buffer follows the first without a gap.
  EXPECT_EQ(b_memory->offset, 100u);
  // The second buffer at 100..200: 10 bytes at 130 become the atom 128..192.
  ASSERT_EQ(allocator.Flush(b_memory, 30, 10), VK_SUCCESS);
  // The whole buffer, 100..200, widens to 64..256: it starts inside the first buffer and ends in
  // free space, well before the block's end, so the size is a plain 192 and not VK_WHOLE_SIZE.
  ASSERT_EQ(allocator.Flush(b_memory, 0, VK_WHOLE_SIZE), VK_SUCCESS);
  ASSERT_EQ(flushed.size(), 2u);
  EXPECT_EQ(flushed[0].offset, 128u);
  EXPECT_EQ(flushed[0].size, 64u);
  EXPECT_EQ(flushed[1].offset, 64u);
  EXPECT_EQ(flushed[1].size, 256u - 64u);
  // Past the allocation: nothing to flush.
  ASSERT_EQ(allocator.Flush(b_memory, 100, 1), VK_SUCCESS);
  EXPECT_EQ(flushed.size(), 2u);
  allocator.DestroyBuffer(a, a_memory);
  allocator.DestroyBuffer(b, b_memory);
  // Freeing the second buffer empties the block, which is then given back.
  EXPECT_EQ(allocator.BlockCount(), 0u);
}

TEST(MakeVkAllocator, NullWithoutTheEntriesItCalls) {
  // The null instance alone settles the result, as the chain of checks stops at its first false
  // term.
  EXPECT_EQ(MakeVkAllocator(VK_NULL_HANDLE, VK_NULL_HANDLE, VK_NULL_HANDLE), nullptr);
}

}  // namespace
}  // namespace qv::gpu::allocator_test
