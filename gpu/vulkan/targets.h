#pragma once
// The GPU images that stand for the game's colour and depth surfaces, and their keys and
// sizes (targets.cpp).

#include <cstdint>
#include <vector>

#include <vulkan/vulkan.h>

#include "gpu/vulkan/vk_picture.h"

namespace qv::gpu {

struct VkAllocation;

// The GPU image that stands for one of the game's colour or depth surfaces, drawn at the
// render scale, with an optional multisample image beside it.
struct VkTarget {
  VkImage image = VK_NULL_HANDLE;
  VkAllocation* memory = nullptr;
  VkImageView attachment_view = VK_NULL_HANDLE;
  uint32_t layout = 0;
  bool depth = false;
  // Guest surface size and image size.
  uint32_t width = 0, height = 0;
  uint32_t drawn_width = 0, drawn_height = 0;
  // Virtual address of the guest pixels and their byte count.
  uint32_t address = 0;
  uint32_t byte_size = 0;
  uint64_t write_count_seen = 0;
  uint64_t hash_seen = 0;
  // The GPU has drawn into it since the last read-back into guest memory.
  bool drawn = false;
  // What the last read-back left in guest memory, width x height, row after row.
  std::vector<uint32_t> snapshot;
  uint64_t last_drawn = 0;
  // Depth targets: the depth aspect alone, for sampling.
  VkImageView depth_view = VK_NULL_HANDLE;
  VkPicture sampling_picture;
  VkImage msaa_image = VK_NULL_HANDLE;
  VkAllocation* msaa_memory = nullptr;
  VkImageView msaa_view = VK_NULL_HANDLE;
  uint32_t msaa_layout = 0;
  // The multisample image holds drawing the single-sample one lacks, or the other way round.
  bool unresolved_drawing = false;
  bool single_sample_newer = false;

  // True when the CPU wrote the guest bytes since the last look; the state seen is kept.
  bool CpuWroteMemory();
};

// The target key: the address twice, plus 1 for depth; a depth surface of another size than
// the device's carries its size too.
uint64_t TargetKey(uint32_t address, bool depth, uint32_t width, uint32_t height,
                   uint32_t device_width, uint32_t device_height);
// The guest size times the scale, rounded half away from zero, at least 1.
uint32_t DrawnSize(uint32_t size, float scale);
// Width x 4 rounded up to 64 bytes: the guest row pitch of a 32-bit surface.
uint32_t GuestPitch32(uint32_t width);

}  // namespace qv::gpu
