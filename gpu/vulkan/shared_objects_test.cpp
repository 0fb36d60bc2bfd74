/*
 * Starts a real backend through the fixture and checks the objects its start leaves behind.
 * Handles and per-slot state are looked at first, then the empty textures are copied back and
 * their bytes compared. The read-back takes a pointer to each picture's layout, so the layouts are
 * checked before it.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/vulkan/testing/vk_fixture.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::shared_objects_test {
namespace {

using VkSharedObjects = testing::VkFixture;

TEST_F(VkSharedObjects, EachSlotHasOneRingAndPoolAndTheEmptyTexturesReadAsZeroAndFarDepth) {
  ASSERT_TRUE(StartBackend()) << backend_->error;
  VkBackend& b = *backend_;
  for (const VkFrameSlot& slot : b.slots) {
    ASSERT_EQ(slot.rings.size(), 1u);
    ASSERT_EQ(slot.pools.size(), 1u);
    EXPECT_EQ(slot.upload_buffer, slot.rings[0].buffer);
    EXPECT_NE(slot.upload_mapped, nullptr);
    EXPECT_EQ(slot.descriptor_pool, slot.pools[0]);
  }
  EXPECT_NE(b.set_layout, VK_NULL_HANDLE);
  EXPECT_NE(b.pipeline_layout, VK_NULL_HANDLE);
  EXPECT_NE(b.pipeline_cache, VK_NULL_HANDLE);
  EXPECT_NE(b.linear_sampler, VK_NULL_HANDLE);
  EXPECT_NE(b.comparison_sampler, VK_NULL_HANDLE);
  // Six layers for the cube at index 1, one for the others.
  const uint32_t layers[4] = {1, 6, 1, 1};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NE(b.empty_textures[i].view, VK_NULL_HANDLE) << i;
    EXPECT_EQ(b.empty_textures[i].layers, layers[i]) << i;
    EXPECT_EQ(b.empty_textures[i].layout, uint32_t{VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}) << i;
  }

  for (size_t i = 0; i < 3; ++i) {
    VkPicture& picture = b.empty_textures[i];
    EXPECT_EQ(ReadImage(picture.image, &picture.layout, VK_IMAGE_ASPECT_COLOR_BIT, 1, 1, 4),
              std::vector<uint8_t>(4, 0))
        << i;
  }
  // The 24-bit mask below holds for this depth format alone.
  ASSERT_EQ(b.depth_format, VK_FORMAT_D24_UNORM_S8_UINT);
  VkPicture& depth = b.empty_textures[3];
  const std::vector<uint8_t> far =
      ReadImage(depth.image, &depth.layout, VK_IMAGE_ASPECT_DEPTH_BIT, 1, 1, 4);
  ASSERT_EQ(far.size(), 4u);
  uint32_t value = 0;
  std::memcpy(&value, far.data(), 4);
  // Depth fills the low 24 bits of the copied word and the top byte is undefined, so it is masked
  // off. All ones is depth 1.0, the far plane.
  EXPECT_EQ(value & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(ReadImage(depth.image, &depth.layout, VK_IMAGE_ASPECT_STENCIL_BIT, 1, 1, 1),
            std::vector<uint8_t>{0});
}

}  // namespace
}  // namespace qv::gpu::shared_objects_test
