#pragma once
// The read-backs, a component of the Vulkan backend: what the GPU drew brought back into guest
// memory when the game reads a target, at once (waiting for the GPU) or late, from a copy
// started on an earlier request, which any thread may deliver.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include <vulkan/vulkan.h>

#include "gpu/vulkan/vk_picture.h"

namespace qv::gpu {

class VkBackend;
struct VkAllocation;
struct VkTarget;

// One of the two buffers of a late read-back: the timeline value of the submission that
// carries its copy (0: none yet) and the present count when the copy was recorded.
struct VkLateBuffer {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkAllocation* allocation = nullptr;
  uint8_t* mapped = nullptr;
  uint64_t value = 0;
  uint64_t present = 0;
};

// The late read-backs of one guest address: copies go to the two buffers in turn.
struct VkLateReadback {
  VkLateBuffer buffers[2];
  uint32_t next = 0;
  // The guest size the buffers were made for.
  uint32_t width = 0, height = 0;
  uint64_t delivered = 0;
};

class VkReadbacks {
 public:
  explicit VkReadbacks(VkBackend& core) : core_(core) {}
  VkReadbacks(const VkReadbacks&) = delete;
  VkReadbacks& operator=(const VkReadbacks&) = delete;

  // The backend's read-back calls.
  void ReadBack(uint32_t data_address, uint32_t byte_count);
  void LateReadBack(uint32_t data_address);
  // Delivers the newest finished late copy of the address into guest memory; true when one
  // existed, also when it had been delivered before. Safe from any thread.
  bool LateReady(uint32_t data_address);
  // Starts the next late copy of the address; it is submitted with the frame's other work.
  void FinishLate(uint32_t data_address);
  // The presented-frame serial for other threads; the present and the read-backs store it.
  void NotePresent(uint64_t serial) { present_count_.store(serial); }
  uint64_t present_count() const { return present_count_.load(); }
  // A draw sampled the target at the address in the frame; a target no draw has sampled for
  // more than 8 presents is read back only while its memory is untouched.
  void NoteSampled(uint32_t address, uint64_t frame) { sampled_[address] = frame; }
  void ForgetSampled() { sampled_.clear(); }
  // The teardown step: late buffers under the lock, the guest-size picture, the samples.
  void Release();

  // What tests look at and plant.
  uint64_t LastSampled(uint32_t address) const;
  const VkPicture& GuestSizePictureForTest() const { return guest_size_picture_; }
  std::unordered_map<uint32_t, VkLateReadback>& LateForTest() { return late_; }

 private:
  // The colour target whose pixels start at the virtual address, or null.
  VkTarget* ColourTargetAt(uint32_t address);
  bool UnusedForAWhile(uint32_t address) const;
  // Draws the target at its guest size into the readable picture, left for a transfer.
  bool GuestSizeCopy(VkTarget& target);
  // Records the target's pixels at guest size into the buffer, rows packed; false when the
  // scaled picture could not be had.
  bool CopyTargetToBuffer(VkTarget& target, VkBuffer buffer);

  VkBackend& core_;
  // Guest address to the frame number of the last draw that sampled the target.
  std::unordered_map<uint32_t, uint64_t> sampled_;
  std::atomic<uint64_t> present_count_{0};
  // The picture guest-size copies are drawn into, at the size of the last one.
  VkPicture guest_size_picture_;
  std::mutex late_mutex_;
  std::unordered_map<uint32_t, VkLateReadback> late_;
};

}  // namespace qv::gpu
