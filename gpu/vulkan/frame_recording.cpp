// Recording into the two frame slots: starting a slot, submitting it, the upload rings
// and descriptor pools every command takes its data and sets from, the read-back buffer,
// deferred releases, and the coarse barriers.

#include <chrono>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/vulkan/choices.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/perf.h"
#include "gpu/vulkan/report.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

log::LineBudget submit_failures{4};
log::LineBudget rings_added{4};

// The mask only works for powers of two: 100 aligned to 256 gives (100 + 255) & ~255 = 256, and
// 256 stays 256. An alignment of 0 or 1 returns the value untouched.
VkDeviceSize AlignUp(VkDeviceSize value, VkDeviceSize alignment) {
  if (alignment <= 1) return value;
  return (value + alignment - 1) & ~(alignment - 1);
}

// The slot keeps copies of the chosen ring's handles, so they have to be refreshed here whenever
// the ring changes. An index past the end, as with a slot that has no rings, leaves upload_mapped
// null, and UploadAlloc and UploadConstants test for that before they write.
void UseRing(VkFrameSlot& slot, uint32_t index) {
  slot.ring_index = index;
  slot.upload_offset = 0;
  if (index < slot.rings.size()) {
    slot.upload_buffer = slot.rings[index].buffer;
    slot.upload_memory = slot.rings[index].memory;
    slot.upload_mapped = slot.rings[index].mapped;
  } else {
    slot.upload_buffer = VK_NULL_HANDLE;
    slot.upload_memory = VK_NULL_HANDLE;
    slot.upload_mapped = nullptr;
  }
}

// Every access written before against every access after, all commands on both sides.
void FullMemoryBarrier(VkCommandBuffer commands) {
  VkMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
  Vk().vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                            VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &barrier, 0, nullptr, 0,
                            nullptr);
}

}  // namespace

// Must be recorded outside a rendering scope, because a layout change is not allowed inside one;
// SetImageLayout ends the scope first. The range is used as given, so the caller picks the
// aspects, mips and layers.
void RecordImageBarrier(VkCommandBuffer commands, VkImage image,
                        const VkImageSubresourceRange& range, uint32_t old_layout,
                        uint32_t new_layout) {
  VkImageMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
  barrier.oldLayout = static_cast<VkImageLayout>(old_layout);
  barrier.newLayout = static_cast<VkImageLayout>(new_layout);
  // Both families ignored means no queue ownership transfer, only the layout change and the memory
  // dependency.
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = image;
  barrier.subresourceRange = range;
  Vk().vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                            VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0, nullptr, 1,
                            &barrier);
}

// Opens the current slot on first use and returns the same command buffer until Submit closes it,
// so other methods call it freely. Null means nothing can be recorded: the device is lost or
// absent, the slot has no command buffer, or the fence wait failed.
VkCommandBuffer VkBackend::FrameCommands() {
  if (device_lost || device == VK_NULL_HANDLE) return VK_NULL_HANDLE;
  VkFrameSlot& slot = slots[current_slot];
  if (slot.command_buffer == VK_NULL_HANDLE) return VK_NULL_HANDLE;
  if (recording) return slot.command_buffer;
  // The pool reset, the upload offset reset and the releases in StartSlot all touch things the
  // slot's previous submit may still be using on the GPU, so the fence wait has to precede all of
  // them.
  if (!WaitFence(slot.fence, "frame slot")) return VK_NULL_HANDLE;
  VkFunctionTable& vk = Vk();
  vk.vkResetCommandPool(device, slot.command_pool, 0);

  // Retired samplers are destroyed only when the GPU is past the last submit that could use them.
  // With a threshold of 8, a counter at 7 keeps the whole list for a later slot start and 8 frees
  // it.
  if (!retired_samplers.empty()) {
    bool passed = false;
    if (timeline != VK_NULL_HANDLE) {
      uint64_t value = 0;
      if (vk.vkGetSemaphoreCounterValue != nullptr &&
          vk.vkGetSemaphoreCounterValue(device, timeline, &value) != VK_SUCCESS)
        value = 0;
      passed = value >= retired_samplers_after;
    } else {
      // Without a timeline there is no counter to compare, so the whole queue has to drain. No
      // recording is open at this point, so idle covers every earlier use.
      passed = vk.vkQueueWaitIdle(queue) == VK_SUCCESS;
    }
    if (passed) {
      for (VkSampler sampler : retired_samplers) vk.vkDestroySampler(device, sampler, nullptr);
      retired_samplers.clear();
    }
  }

  StartSlot(slot);
  ++slot_starts;

  VkCommandBufferBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vk.vkBeginCommandBuffer(slot.command_buffer, &begin);
  recording = true;
  return slot.command_buffer;
}

// Runs only after the slot's fence has been waited on, as it recycles everything the last
// recording used: ring space, descriptor sets and queued pictures.
void VkBackend::StartSlot(VkFrameSlot& slot) {
  VkFunctionTable& vk = Vk();
  slot.upload_offset = 0;
  // A new generation makes every VkConstantUpload record miss, since the offsets they hold point
  // at data that is about to be overwritten.
  ++upload_generation;
  // Both indices still describe the slot's previous recording here, so this asks whether it got by
  // with its first ring and first pool. The test must stay ahead of the lines below that set them
  // back to 0.
  if (slot.ring_index == 0 && slot.pool_index == 0)
    ++slot.idle_starts;
  else
    slot.idle_starts = 0;
  // After enough quiet starts in a row the extra rings and pools are given back. One recording
  // that needs a second ring or pool sets the count back to 0, so a load that comes and goes
  // doesn't create and destroy them each time.
  if (slot.idle_starts >= kQuietStartsBeforeShrink) {
    for (size_t i = 1; i < slot.rings.size(); ++i) DestroyUploadRing(slot.rings[i]);
    if (slot.rings.size() > 1) slot.rings.resize(1);
    for (size_t i = 1; i < slot.pools.size(); ++i)
      vk.vkDestroyDescriptorPool(device, slot.pools[i], nullptr);
    if (slot.pools.size() > 1) slot.pools.resize(1);
  }
  UseRing(slot, 0);
  // Pools past pool_index weren't used by the last recording, so only those up to it are reset.
  // The size check covers a slot with no pools.
  for (size_t i = 0; i <= slot.pool_index && i < slot.pools.size(); ++i)
    if (slot.pools[i] != VK_NULL_HANDLE) vk.vkResetDescriptorPool(device, slot.pools[i], 0);
  slot.pool_index = 0;
  slot.descriptor_pool = slot.pools.empty() ? VK_NULL_HANDLE : slot.pools[0];
  slot.sets_allocated = 0;
  // Resetting a pool frees all its sets, so cached ones would be dangling handles.
  slot.set_cache.clear();
  for (VkPicture& picture : slot.release_list) ReleasePicture(picture);
  slot.release_list.clear();
}

// Closes the open recording and hands it to the queue; with nothing recorded it does nothing. With
// wait set it blocks until the GPU is done and stays on the same slot, otherwise it moves on to
// the other slot at once.
void VkBackend::Submit(bool wait) {
  if (!recording || device_lost) return;
  VkFunctionTable& vk = Vk();
  VkFrameSlot& slot = slots[current_slot];
  // The open scope has to be ended while the command buffer still accepts commands.
  EndRendering();
  vk.vkEndCommandBuffer(slot.command_buffer);
  recording = false;
  // The reset comes right before the submit that signals the fence again. If that submit fails the
  // fence stays unsignaled, but device_lost then makes FrameCommands return before it would wait
  // on it.
  vk.vkResetFences(device, 1, &slot.fence);

  VkSubmitInfo submit{};
  submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &slot.command_buffer;
  // With timeline_value at 41 this submit signals 42. The stored value moves on only after the
  // queue accepts the submit, so it never names a value that nothing will signal.
  const uint64_t next = timeline_value.load() + 1;
  VkTimelineSemaphoreSubmitInfo values{};
  values.sType = VK_STRUCTURE_TYPE_TIMELINE_SEMAPHORE_SUBMIT_INFO;
  if (timeline != VK_NULL_HANDLE) {
    values.signalSemaphoreValueCount = 1;
    values.pSignalSemaphoreValues = &next;
    submit.pNext = &values;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &timeline;
  }
  const VkResult result = vk.vkQueueSubmit(queue, 1, &submit, slot.fence);
  if (result != VK_SUCCESS) {
    if (result == VK_ERROR_DEVICE_LOST) DeviceLost("queue submit", result);
    device_lost = true;
    if (submit_failures.Take())
      log::Write(log::Severity::kError, "vulkan: vkQueueSubmit failed (%s)", VkResultName(result));
    return;
  }
  if (timeline != VK_NULL_HANDLE) timeline_value.exchange(next);
  if (!wait) {
    // Flips between slots 0 and 1. The next FrameCommands waits on the other slot's fence, which
    // limits how far recording runs ahead of the GPU.
    current_slot ^= 1;
    return;
  }
  ++waited_submits;
  if (!PerfStatsOn()) {
    WaitFence(slot.fence, "submit");
    return;
  }
  const auto before = std::chrono::steady_clock::now();
  WaitFence(slot.fence, "submit");
  wait_milliseconds +=
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
}

// Takes space from the current ring; the offset is relative to slot.upload_buffer. On false
// neither output is written. With may_submit the call may submit and start a new recording, so
// handles, sets and a rendering scope from before it can no longer be relied on.
bool VkBackend::UploadAlloc(VkDeviceSize size, VkDeviceSize alignment, bool may_submit,
                            VkDeviceSize* offset, uint8_t** pointer) {
  if (FrameCommands() == VK_NULL_HANDLE) return false;
  VkFrameSlot* slot = &slots[current_slot];
  if (slot->upload_mapped == nullptr) return false;
  VkDeviceSize at = AlignUp(slot->upload_offset, alignment);
  if (at + size > kUploadRingSize) {
    // A size larger than a whole ring can't be helped by a submit, so it fails straight away.
    if (size > kUploadRingSize || !may_submit) return false;
    // The waited submit keeps the same slot, and FrameCommands then restarts it on ring 0 with an
    // empty offset. That is why 0 can be used without aligning it.
    Submit(true);
    if (FrameCommands() == VK_NULL_HANDLE) return false;
    slot = &slots[current_slot];
    if (slot->upload_mapped == nullptr) return false;
    at = 0;
  }
  *offset = at;
  *pointer = slot->upload_mapped + at;
  slot->upload_offset = at + size;
  return true;
}

// Grows only: after a request for 1000 bytes, one for 800 reuses the buffer and one for 1200
// replaces it. Replacing drops the old contents and makes earlier readback_mapped pointers
// invalid.
bool VkBackend::ReserveReadbackBuffer(VkDeviceSize size) {
  if (readback_capacity >= size && readback_buffer != VK_NULL_HANDLE)
    return readback_mapped != nullptr;
  if (device == VK_NULL_HANDLE) return false;
  VkFunctionTable& vk = Vk();
  if (readback_buffer != VK_NULL_HANDLE) vk.vkDestroyBuffer(device, readback_buffer, nullptr);
  if (readback_memory != VK_NULL_HANDLE) vk.vkFreeMemory(device, readback_memory, nullptr);
  // Cleared before anything is created, so that a failure further down leaves an empty state and
  // the next call tries again.
  readback_buffer = VK_NULL_HANDLE;
  readback_memory = VK_NULL_HANDLE;
  readback_mapped = nullptr;
  readback_capacity = 0;

  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = size;
  info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  if (vk.vkCreateBuffer(device, &info, nullptr, &readback_buffer) != VK_SUCCESS) {
    readback_buffer = VK_NULL_HANDLE;
    return false;
  }
  VkMemoryRequirements needs{};
  vk.vkGetBufferMemoryRequirements(device, readback_buffer, &needs);
  const int32_t type = ReadbackMemoryType(memory_properties, needs.memoryTypeBits);
  VkMemoryAllocateInfo allocate{};
  allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  allocate.allocationSize = needs.size;
  allocate.memoryTypeIndex = static_cast<uint32_t>(type);
  void* mapped = nullptr;
  // A negative type means no memory type fits. It is tested first, so the cast value above never
  // reaches the allocation.
  if (type < 0 || vk.vkAllocateMemory(device, &allocate, nullptr, &readback_memory) != VK_SUCCESS) {
    readback_memory = VK_NULL_HANDLE;
  } else if (vk.vkBindBufferMemory(device, readback_buffer, readback_memory, 0) != VK_SUCCESS ||
             vk.vkMapMemory(device, readback_memory, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS) {
    vk.vkFreeMemory(device, readback_memory, nullptr);
    readback_memory = VK_NULL_HANDLE;
  }
  // All the failures above meet here with the memory already freed and null, leaving just the
  // buffer to destroy.
  if (readback_memory == VK_NULL_HANDLE) {
    vk.vkDestroyBuffer(device, readback_buffer, nullptr);
    readback_buffer = VK_NULL_HANDLE;
    return false;
  }
  readback_mapped = static_cast<uint8_t*>(mapped);
  readback_capacity = size;
  return true;
}

// Takes the picture over and empties the caller's copy, so a second call returns at the null
// check. The release itself happens in StartSlot, the next time this slot starts and its fence has
// been waited on.
void VkBackend::ReleaseLater(VkPicture& picture) {
  if (picture.image == VK_NULL_HANDLE) return;
  if (frame_capture.Running()) {
    frame_capture.Hold(picture);
    return;
  }
  slots[current_slot].release_list.push_back(picture);
  picture = VkPicture{};
}

// One threshold serves the whole list, so each newly retired sampler also delays those already
// waiting. With timeline_value at 7 the open recording will signal 8, and 8 becomes the threshold.
void VkBackend::RetireSampler(VkSampler sampler) {
  if (sampler == VK_NULL_HANDLE) return;
  retired_samplers.push_back(sampler);
  // The recording now open may still use it: its submit signals the next value.
  retired_samplers_after = timeline_value.load() + 1;
}

// The pool is made without the flag for freeing single sets, so sets come back only when StartSlot
// resets the whole pool. The sizes count descriptors over all sets together, not per set.
bool VkBackend::MakeDescriptorPool(VkDescriptorPool* pool) {
  const VkDescriptorPoolSize sizes[] = {
      {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 65536},
      {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 131072},
      {VK_DESCRIPTOR_TYPE_SAMPLER, 131072},
  };
  VkDescriptorPoolCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  info.maxSets = kDescriptorPoolSets;
  info.poolSizeCount = 3;
  info.pPoolSizes = sizes;
  if (Vk().vkCreateDescriptorPool(device, &info, nullptr, pool) == VK_SUCCESS) return true;
  *pool = VK_NULL_HANDLE;
  return false;
}

// Makes room ahead of the work that needs it, by moving to a further ring or pool and, failing
// that, by a waited submit. After that submit no recording is open, and the next FrameCommands
// call starts one.
void VkBackend::EnsureFrameRoom(uint32_t sets) {
  if (FrameCommands() == VK_NULL_HANDLE) return;
  VkFrameSlot& slot = slots[current_slot];
  const bool ring_full = slot.upload_offset > kUploadRingMoveOffset;
  // Widened to 64 bits so that a large count can't wrap around and look small.
  const bool pool_full = uint64_t{slot.sets_allocated} + sets >= kDescriptorPoolSets;
  if (!ring_full && !pool_full) return;
  bool submit = false;
  if (ring_full) {
    const size_t next = size_t{slot.ring_index} + 1;
    // Rings left from earlier recordings are used before a new one is made: at index 0 with three
    // rings the slot just moves to 1. A new ring is made only from the last one, up to
    // kMaxUploadRings.
    if (next == slot.rings.size() && slot.rings.size() < kMaxUploadRings) {
      VkUploadRing ring;
      if (MakeUploadRing(&ring)) {
        slot.rings.push_back(ring);
        if (rings_added.Take()) {
          log::Write(log::Severity::kInfo,
                     "vulkan: a frame filled its upload ring: ring %zu added (as Direct3D 12's "
                     "overflow)",
                     slot.rings.size());
        }
      }
    }
    if (next < slot.rings.size()) {
      UseRing(slot, static_cast<uint32_t>(next));
      // Offsets in constant records and sets in the cache refer to the old ring's buffer. Without
      // these three resets a draw could pair an old offset or set with the new buffer.
      ++upload_generation;
      slot.set_cache.clear();
      repeat_valid = false;
    } else {
      submit = true;
    }
  }
  if (pool_full) {
    const size_t next = size_t{slot.pool_index} + 1;
    if (next == slot.pools.size()) {
      VkDescriptorPool pool = VK_NULL_HANDLE;
      if (MakeDescriptorPool(&pool)) slot.pools.push_back(pool);
    }
    if (next < slot.pools.size()) {
      slot.pool_index = static_cast<uint32_t>(next);
      slot.descriptor_pool = slot.pools[next];
      // The count is per pool, so it starts again with the new one.
      slot.sets_allocated = 0;
      slot.set_cache.clear();
    } else {
      submit = true;
    }
  }
  // Left to the end so that one submit serves both a full ring and a full pool.
  if (submit) Submit(true);
}

// Skips the copy when the same bytes already sit in the current ring, and returns their earlier
// offset. It never submits: if the bytes don't fit it returns false, and EnsureFrameRoom is the
// method that moves to another ring.
bool VkBackend::UploadConstants(const void* bytes, size_t length, VkConstantUpload& record,
                                VkDeviceSize* offset) {
  // The slot starts first: a start moves the generation on, so bytes of the last frame's
  // ring are never taken for this one's.
  if (FrameCommands() == VK_NULL_HANDLE) return false;
  // The generation has to match as well as the bytes, as equal bytes from before a ring change or
  // slot start lie at an offset that no longer holds them. The length test keeps memcmp off a null
  // pointer when there is nothing to compare.
  if (record.generation == upload_generation && record.bytes.size() == length &&
      (length == 0 || std::memcmp(record.bytes.data(), bytes, length) == 0)) {
    *offset = record.offset;
    return true;
  }
  VkFrameSlot& slot = slots[current_slot];
  const VkDeviceSize at = AlignUp(slot.upload_offset, upload_alignment);
  if (slot.upload_mapped == nullptr || at + length > kUploadRingSize) return false;
  if (length > 0) std::memcpy(slot.upload_mapped + at, bytes, length);
  slot.upload_offset = at + length;
  const auto* first = static_cast<const uint8_t*>(bytes);
  record.bytes.assign(first, first + length);
  record.generation = upload_generation;
  record.offset = at;
  *offset = at;
  return true;
}

// Builds one mapped ring or leaves it empty and returns false. It stays mapped for its whole life,
// so uploads are plain memory writes.
bool VkBackend::MakeUploadRing(VkUploadRing* ring) {
  *ring = VkUploadRing{};
  if (device == VK_NULL_HANDLE) return false;
  VkFunctionTable& vk = Vk();
  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = kUploadRingSize;
  // One ring feeds copies, constants, indices and vertices alike, so the buffer needs all four
  // usages.
  info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT |
               VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  if (vk.vkCreateBuffer(device, &info, nullptr, &ring->buffer) != VK_SUCCESS) {
    *ring = VkUploadRing{};
    return false;
  }
  VkMemoryRequirements needs{};
  vk.vkGetBufferMemoryRequirements(device, ring->buffer, &needs);
  const int32_t type =
      FirstMemoryType(memory_properties, needs.memoryTypeBits,
                      VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
  VkMemoryAllocateInfo allocate{};
  allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  allocate.allocationSize = needs.size;
  allocate.memoryTypeIndex = static_cast<uint32_t>(type);
  void* mapped = nullptr;
  bool made = type >= 0;
  if (made && vk.vkAllocateMemory(device, &allocate, nullptr, &ring->memory) != VK_SUCCESS) {
    ring->memory = VK_NULL_HANDLE;
    made = false;
  }
  made = made && vk.vkBindBufferMemory(device, ring->buffer, ring->memory, 0) == VK_SUCCESS &&
         vk.vkMapMemory(device, ring->memory, 0, VK_WHOLE_SIZE, 0, &mapped) == VK_SUCCESS;
  if (!made) {
    // Works on a half-built ring too, because handles that were never made are null and get
    // skipped.
    DestroyUploadRing(*ring);
    return false;
  }
  ring->mapped = static_cast<uint8_t*>(mapped);
  return true;
}

// The ring is emptied afterwards, so destroying it twice does nothing the second time. The GPU
// must be done with it; StartSlot calls this only after the fence wait.
void VkBackend::DestroyUploadRing(VkUploadRing& ring) {
  VkFunctionTable& vk = Vk();
  if (device != VK_NULL_HANDLE) {
    if (ring.buffer != VK_NULL_HANDLE) vk.vkDestroyBuffer(device, ring.buffer, nullptr);
    // Freeing mapped memory unmaps it.
    if (ring.memory != VK_NULL_HANDLE) vk.vkFreeMemory(device, ring.memory, nullptr);
  }
  ring = VkUploadRing{};
}

// Does nothing without an open scope, so methods that need to be outside one call it
// unconditionally.
void VkBackend::EndRendering() {
  if (!scope.open) return;
  VkFunctionTable& vk = Vk();
  VkCommandBuffer commands = slots[current_slot].command_buffer;
  // A query begun inside a rendering scope must also end inside it, so this goes before the end
  // command.
  visibility.EndQuery(commands);
  vk.vkCmdEndRenderingKHR(commands);
  scope = VkRenderingScope{};
  // The draw path's bound state belonged to the scope.
  repeat_valid = false;
}

// Moves an image to a new layout and keeps the caller's tracked layout in step. Even when the
// layout already matches, transfer layouts need work, because copies can't be recorded inside a
// rendering scope.
void VkBackend::SetImageLayout(VkImage image, bool depth, uint32_t* layout, uint32_t new_layout) {
  if (*layout == new_layout) {
    if (new_layout != VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL &&
        new_layout != VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL)
      return;
    EndRendering();
    if (new_layout == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL) {
      // Two copies into the same image need a barrier between them although the layout doesn't
      // change. Earlier pending writes are flushed here, then the flag is set again for the copy
      // about to follow.
      FlushWrites();
      writes_pending = true;
    }
    return;
  }
  EndRendering();
  VkCommandBuffer commands = FrameCommands();
  // Returning before the update keeps the tracked layout at what the image really has, since no
  // barrier was recorded.
  if (commands == VK_NULL_HANDLE) return;
  const VkImageSubresourceRange range{
      depth ? VkImageAspectFlags{VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT}
            : VkImageAspectFlags{VK_IMAGE_ASPECT_COLOR_BIT},
      0, 1, 0, 1};
  RecordImageBarrier(commands, image, range, *layout, new_layout);
  *layout = new_layout;
  // These layouts are the ones written through, so a later FlushWrites must record a barrier
  // before those results are used.
  if (new_layout == VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL ||
      new_layout == VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL ||
      new_layout == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL)
    writes_pending = true;
}

// Records one barrier for all writes since the last flush, and none if nothing is pending. If no
// command buffer is available the flag stays set, so the barrier is still owed.
void VkBackend::FlushWrites() {
  if (!writes_pending) return;
  EndRendering();
  VkCommandBuffer commands = FrameCommands();
  if (commands == VK_NULL_HANDLE) return;
  FullMemoryBarrier(commands);
  writes_pending = false;
}

}  // namespace qv::gpu
