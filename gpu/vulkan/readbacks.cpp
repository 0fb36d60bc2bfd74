// What the GPU drew, brought back into guest memory when the game reads a target: at once,
// waiting for the GPU, or late, from a copy started on an earlier request, so that the game
// seldom waits. Late copies go to two buffers per address in turn; a finished one may be
// delivered from any thread.

#include "gpu/vulkan/readbacks.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/core/draw_constants.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/picture_commands.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

// Each budget is shared by all addresses, so a busy target can use up the lines of the others.
log::LineBudget still_lines{8};
log::LineBudget skipped_lines{8};
log::LineBudget read_lines{4};

// Presents without a draw sampling the target after which it counts as unused.
constexpr uint64_t kUnusedPresents = 8;
// A late copy recorded more presents ago than this is too old to deliver.
constexpr uint64_t kLateCopyPresents = 3;
// Nanoseconds, so two seconds. A wait that runs out is not a failure: FinishLate simply waits
// again.
constexpr uint64_t kWaitSlice = 2000000000ull;

// Packed rows to guest memory at the 32-bit surface pitch; the padding is left alone.
bool WriteRows(uint32_t address, uint32_t width, uint32_t height, const uint8_t* rows) {
  const VkGuestServices& guest = ShellServices().guest;
  if (width == 0 || height == 0 || rows == nullptr || guest.writable_bytes == nullptr) return false;
  // The last row counts without its padding. A picture 40 wide has rows of 160 bytes at a pitch of
  // 192, so 8 rows span 192 * 7 + 160 = 1504 bytes. The sum is done in 64 bits because the guest
  // call takes a 32-bit size, and a larger span is refused rather than cut short.
  const uint32_t pitch = AlignedPitch32(width);
  const uint64_t span = uint64_t{pitch} * (height - 1) + uint64_t{width} * 4;
  if (span > 0xFFFFFFFFu) return false;
  uint8_t* out = guest.writable_bytes(address, static_cast<uint32_t>(span));
  if (out == nullptr) return false;
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(out + size_t{y} * pitch, rows + size_t{y} * width * 4, size_t{width} * 4);
  return true;
}

// Gives 0 when the shell offers no hash.
uint64_t GuestHash(uint32_t address, uint32_t size) {
  const VkGuestServices& guest = ShellServices().guest;
  return guest.hash != nullptr ? guest.hash(address, size) : 0;
}

// Tells FinishLate whether a record has anything to wait for and destroy before its size changes.
bool HasBuffers(const VkLateReadback& record) {
  return record.buffers[0].buffer != VK_NULL_HANDLE || record.buffers[1].buffer != VK_NULL_HANDLE;
}

}  // namespace

// The pointer leads into core_.targets itself, so it is good only as long as that entry stays in
// the table.
VkTarget* VkReadbacks::ColourTargetAt(uint32_t address) {
  const auto found = core_.targets.find(TargetKey(address, false, 0, 0, 0, 0));
  return found != core_.targets.end() ? &found->second : nullptr;
}

// A target never sampled counts as sampled at 0, so it is in use for the first 8 presents. At
// present 30 a last sample at 22 is 8 presents back and still in use, while one at 21 is 9 back
// and unused. The first comparison keeps the unsigned subtraction from wrapping when the sample is
// newer than the serial.
bool VkReadbacks::UnusedForAWhile(uint32_t address) const {
  const auto found = sampled_.find(address);
  const uint64_t used = found != sampled_.end() ? found->second : 0;
  return core_.presented_serial > used && core_.presented_serial - used > kUnusedPresents;
}

// The buffer must hold width * height * 4 bytes of the guest size. A target drawn at that size is
// copied directly; one drawn larger, such as 80 wide for a guest width of 40, is first scaled into
// guest_size_picture_. The copy is merely recorded here, so the bytes arrive once the recording
// has been submitted and the GPU has run it.
bool VkReadbacks::CopyTargetToBuffer(VkTarget& target, VkBuffer buffer) {
  VkImage image = target.image;
  if (target.drawn_width == target.width && target.drawn_height == target.height) {
    core_.PrepareTarget(target, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  } else {
    if (!GuestSizeCopy(target)) return false;
    image = guest_size_picture_.image;
  }
  VkCommandBuffer commands = core_.FrameCommands();
  if (commands == VK_NULL_HANDLE) return false;
  CopyPictureToBuffer(commands, image, target.width, target.height, buffer);
  return true;
}

// Copies through the shared read-back buffer and waits for the GPU, so the pixels are in guest
// memory on return. byte_count matters only for a target unused for a while: LateReadBack passes
// 0, which can't match the target's size, and such a target is then skipped.
void VkReadbacks::ReadBack(uint32_t data_address, uint32_t byte_count) {
  NotePresent(core_.presented_serial);
  VkTarget* target = ColourTargetAt(data_address);
  // When drawn is false, nothing new was drawn since the last read-back, and copying again would
  // overwrite what the game has written there since.
  if (target == nullptr || !target->drawn || core_.device_lost || core_.device == VK_NULL_HANDLE)
    return;
  // Vulkan allows no image-to-buffer copy inside a rendering scope.
  core_.EndRendering();
  if (UnusedForAWhile(data_address)) {
    const VkGuestServices& guest = ShellServices().guest;
    const uint64_t writes = guest.write_count != nullptr ? guest.write_count(data_address) : 0;
    // All three must hold to show that the game has not put the memory to another use: the request
    // covers the whole target, no write was counted since, and the bytes still hash as they did.
    // The cheap tests come first, so the hash is taken only when they pass.
    if (byte_count == target->byte_size && writes <= target->write_count_seen &&
        GuestHash(data_address, target->byte_size) == target->hash_seen) {
      if (still_lines.Take())
        log::Write(log::Severity::kInfo,
                   "vulkan: read-back of %08X after a while unused (its memory untouched: still "
                   "its pixels)",
                   data_address);
    } else {
      if (skipped_lines.Take())
        log::Write(log::Severity::kInfo,
                   "vulkan: read-back of %08X skipped: unused for a while and its memory written "
                   "since",
                   data_address);
      // The target stays marked as drawn, so a later request can still fetch it once a draw has
      // sampled it again.
      return;
    }
  }
  const uint32_t guest_width = target->width, guest_height = target->height;
  if (guest_width == 0 || guest_height == 0 ||
      !core_.ReserveReadbackBuffer(VkDeviceSize{guest_width} * guest_height * 4))
    return;
  if (!CopyTargetToBuffer(*target, core_.readback_buffer)) return;
  // Submits the recorded copy and waits. The mapped bytes mean nothing before this, and the wait
  // itself can reveal a lost device, hence the second check of device_lost.
  core_.Submit(true);
  if (core_.device_lost || core_.readback_mapped == nullptr) return;
  // The submit waited: the target is still the one found.
  if (!WriteRows(data_address, guest_width, guest_height, core_.readback_mapped)) return;
  // The snapshot counts pixels of 4 bytes, so the copy needs the factor of 4 and the resize does
  // not.
  target->snapshot.resize(size_t{guest_width} * guest_height);
  std::memcpy(target->snapshot.data(), core_.readback_mapped, target->snapshot.size() * 4);
  // Reached only after the rows were written: a failed write leaves drawn set. The hash must also
  // come after the write, so that it covers the delivered pixels and the padding between rows.
  target->drawn = false;
  target->hash_seen = GuestHash(data_address, target->byte_size);
  if (read_lines.Take())
    log::Write(log::Severity::kInfo, "vulkan: read back %08X (%ux%u)", data_address, guest_width,
               guest_height);
}

// Delivers a finished late copy if there is one and otherwise reads at once, so the first request
// for an address waits. FinishLate comes last because it hashes the guest memory, which must
// already hold what was delivered.
void VkReadbacks::LateReadBack(uint32_t data_address) {
  NotePresent(core_.presented_serial);
  if (!LateReady(data_address)) ReadBack(data_address, 0);
  FinishLate(data_address);
}

bool VkReadbacks::LateReady(uint32_t data_address) {
  std::lock_guard<std::mutex> lock(late_mutex_);
  // The table is emptied under this lock before the teardown destroys the semaphore.
  const auto found = late_.find(data_address);
  if (found == late_.end() || core_.timeline == VK_NULL_HANDLE) return false;
  VkLateReadback& record = found->second;
  uint64_t completed = 0;
  VkFunctionTable& vk = Vk();
  if (vk.vkGetSemaphoreCounterValue == nullptr ||
      vk.vkGetSemaphoreCounterValue(core_.device, core_.timeline, &completed) != VK_SUCCESS)
    return false;
  const uint64_t presents = present_count_.load();
  // A value of 0 means no copy yet, and a value above completed means the GPU has not finished it.
  // A copy recorded at present 5 can be delivered up to present 8 and is too old at 9. The test
  // for presents <= buffer.present comes first so that the subtraction can't wrap.
  const auto usable = [&](const VkLateBuffer& buffer) {
    return buffer.value != 0 && buffer.value <= completed && buffer.mapped != nullptr &&
           (presents <= buffer.present || presents - buffer.present <= kLateCopyPresents);
  };
  const bool first = usable(record.buffers[0]);
  const bool second = usable(record.buffers[1]);
  if (!first && !second) return false;
  // Timeline values grow with each submission, so with 7 and 9 both finished, 9 is the newer
  // picture.
  VkLateBuffer& chosen = second && (!first || record.buffers[1].value > record.buffers[0].value)
                             ? record.buffers[1]
                             : record.buffers[0];
  // A copy is written out once. Writing it again would undo what the game has stored there since,
  // yet the request still counts as served.
  if (chosen.value > record.delivered) {
    // The buffer's memory need not be host coherent, so without this the CPU could read stale
    // cached bytes.
    if (core_.allocator != nullptr)
      core_.allocator->Invalidate(chosen.allocation, 0, VK_WHOLE_SIZE);
    WriteRows(data_address, record.width, record.height, chosen.mapped);
    record.delivered = chosen.value;
  }
  return true;
}

// Records a copy of the target into the buffer whose turn it is, without waiting unless the guest
// size has changed. Where the copy can't be started it returns quietly, and the next request tries
// again.
void VkReadbacks::FinishLate(uint32_t data_address) {
  NotePresent(core_.presented_serial);
  if (core_.timeline == VK_NULL_HANDLE || core_.device_lost || core_.device == VK_NULL_HANDLE)
    return;
  VkTarget* target = ColourTargetAt(data_address);
  if (target == nullptr || UnusedForAWhile(data_address)) return;
  const uint32_t guest_width = target->width, guest_height = target->height;
  if (guest_width == 0 || guest_height == 0) return;
  // The memory as it stands now, with any copy just delivered, becomes what later checks compare
  // against. The snapshot goes, because a late copy can be older than the target's pixels.
  target->hash_seen = GuestHash(data_address, target->byte_size);
  target->snapshot.clear();

  VkFunctionTable& vk = Vk();
  std::lock_guard<std::mutex> lock(late_mutex_);
  // The first request for an address makes an empty record here. Its size of 0 differs from the
  // target's, so it takes the branch below, where there are no buffers to wait for.
  VkLateReadback& record = late_[data_address];
  if (record.width != guest_width || record.height != guest_height) {
    if (HasBuffers(record)) {
      // The old copies may still be on their way into the buffers.
      const uint64_t needed = std::max(record.buffers[0].value, record.buffers[1].value);
      // The newest copy may still sit in the open recording: with timeline_value at 11 it carries
      // 12. Waiting for 12 before submitting would never end.
      if (needed > core_.timeline_value.load()) core_.Submit(true);
      // Not submitted even now: only a lost device leaves a copy so.
      if (core_.device_lost || needed > core_.timeline_value.load()) return;
      VkSemaphoreWaitInfo wait{};
      wait.sType = VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO;
      wait.semaphoreCount = 1;
      wait.pSemaphores = &core_.timeline;
      wait.pValues = &needed;
      for (;;) {
        const VkResult result = vk.vkWaitSemaphores != nullptr
                                    ? vk.vkWaitSemaphores(core_.device, &wait, kWaitSlice)
                                    : vk.vkQueueWaitIdle(core_.queue);
        if (result == VK_SUCCESS) break;
        if (result != VK_TIMEOUT) {
          core_.DeviceLost("read-back wait", result);
          return;
        }
      }
      for (VkLateBuffer& buffer : record.buffers)
        if (core_.allocator != nullptr)
          core_.allocator->DestroyBuffer(buffer.buffer, buffer.allocation);
    }
    // Starts over with no buffers, value 0 in both and nothing delivered, so no old copy can be
    // taken for one of the new size.
    record = VkLateReadback{};
    record.width = guest_width;
    record.height = guest_height;
  }

  VkLateBuffer& buffer = record.buffers[record.next];
  uint64_t completed = 0;
  if (vk.vkGetSemaphoreCounterValue(core_.device, core_.timeline, &completed) != VK_SUCCESS) return;
  // The GPU may still be writing this buffer. Skipping leaves record.next as it is, so the same
  // buffer is tried at the next request.
  if (buffer.value > completed) return;
  if (buffer.buffer == VK_NULL_HANDLE) {
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = VkDeviceSize{guest_width} * guest_height * 4;
    info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBufferMemory memory;
    memory.required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    // The CPU reads every pixel from this memory, which is slow when it is uncached.
    memory.preferred = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
    memory.mapped = true;
    if (core_.allocator == nullptr ||
        core_.allocator->CreateBuffer(info, memory, &buffer.buffer, &buffer.allocation) !=
            VK_SUCCESS ||
        buffer.allocation->mapped == nullptr) {
      if (core_.allocator != nullptr)
        core_.allocator->DestroyBuffer(buffer.buffer, buffer.allocation);
      // An empty entry makes the next request try the creation again.
      buffer = VkLateBuffer{};
      return;
    }
    buffer.mapped = static_cast<uint8_t*>(buffer.allocation->mapped);
  }
  core_.EndRendering();
  if (!CopyTargetToBuffer(*target, buffer.buffer)) return;
  // The copy goes with the recording now open, which the next submit carries.
  buffer.value = core_.timeline_value.load() + 1;
  buffer.present = core_.presented_serial;
  // The turn passes only after a copy was recorded, so a failure above keeps the same buffer next.
  record.next = 1 - record.next;
}

// Nothing here waits for the GPU, so it must be done with the late buffers and the picture
// beforehand. Emptying the table under the lock means a LateReady on another thread either
// finishes first or finds no record.
void VkReadbacks::Release() {
  {
    std::lock_guard<std::mutex> lock(late_mutex_);
    for (auto& [address, record] : late_)
      for (VkLateBuffer& buffer : record.buffers)
        if (core_.allocator != nullptr)
          core_.allocator->DestroyBuffer(buffer.buffer, buffer.allocation);
    late_.clear();
  }
  core_.ReleasePicture(guest_size_picture_);
  sampled_.clear();
}

// 0 stands for never sampled as well as for a sample in frame 0.
uint64_t VkReadbacks::LastSampled(uint32_t address) const {
  const auto found = sampled_.find(address);
  return found != sampled_.end() ? found->second : 0;
}

void VkBackend::ReadBack(uint32_t data_address, uint32_t byte_count) {
  readbacks.ReadBack(data_address, byte_count);
}

void VkBackend::LateReadBack(uint32_t data_address) {
  readbacks.LateReadBack(data_address);
}

bool VkBackend::LateReadBackReady(uint32_t data_address) {
  return readbacks.LateReady(data_address);
}

void VkBackend::FinishLateReadBack(uint32_t data_address) {
  readbacks.FinishLate(data_address);
}

}  // namespace qv::gpu
