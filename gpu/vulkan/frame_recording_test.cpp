/*
 * Drives the backend's slots, rings, pools and retire lists on a live device. To reach a limit
 * cheaply, the tests write a slot's offsets and counts by hand, call a room check, an upload or a
 * submit, and then read the backend's fields. Three driver entries are swapped for wrappers that
 * note each call and pass it on, which shows what was submitted, waited for or destroyed.
 * FrameCommands starts the current slot when it isn't recording; Submit(false) goes on to the
 * other slot, while Submit(true) waits and stays on the same one.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/testing/vk_fixture.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::frame_recording_test {
namespace {

// The entries the tests watch, wrapped around the driver's.
PFN_vkWaitForFences real_wait = nullptr;
PFN_vkQueueSubmit real_submit = nullptr;
PFN_vkDestroyImage real_destroy_image = nullptr;
// Every fence handed to a wait, in call order, so a test can tell which slot was waited for.
std::vector<VkFence> waited;
int submits = 0;
std::vector<VkImage> destroyed;

VKAPI_ATTR VkResult VKAPI_CALL CountedWait(VkDevice device, uint32_t count, const VkFence* fences,
                                           VkBool32 all, uint64_t timeout) {
  waited.insert(waited.end(), fences, fences + count);
  return real_wait(device, count, fences, all, timeout);
}

VKAPI_ATTR VkResult VKAPI_CALL CountedSubmit(VkQueue queue, uint32_t count,
                                             const VkSubmitInfo* submit, VkFence fence) {
  ++submits;
  return real_submit(queue, count, submit, fence);
}

VKAPI_ATTR void VKAPI_CALL WatchedDestroyImage(VkDevice device, VkImage image,
                                               const VkAllocationCallbacks* callbacks) {
  // Only the handle's value is kept; the tests compare it and never use the image again.
  destroyed.push_back(image);
  real_destroy_image(device, image, callbacks);
}

class VkRecording : public testing::VkFixture {
 protected:
  // The wrappers go in after the backend has started, so the start's own submits and waits are not
  // counted.
  void SetUp() override {
    VkFixture::SetUp();
    ASSERT_TRUE(StartBackend()) << backend_->error;
    VkFunctionTable& vk = Vk();
    // The driver's pointers have to be saved before the table is overwritten, or each wrapper
    // would end up calling itself.
    real_wait = vk.vkWaitForFences;
    real_submit = vk.vkQueueSubmit;
    real_destroy_image = vk.vkDestroyImage;
    vk.vkWaitForFences = &CountedWait;
    vk.vkQueueSubmit = &CountedSubmit;
    vk.vkDestroyImage = &WatchedDestroyImage;
  }
  // The table outlives the fixture, so the driver's entries go back before the base class takes
  // the backend down.
  void TearDown() override {
    VkFunctionTable& vk = Vk();
    vk.vkWaitForFences = real_wait;
    vk.vkQueueSubmit = real_submit;
    vk.vkDestroyImage = real_destroy_image;
    VkFixture::TearDown();
  }

  // Looked up afresh on each call: a submit can change current_slot, and a reference kept across
  // it would still name the earlier slot.
  VkFrameSlot& Slot() { return backend_->slots[backend_->current_slot]; }

  // A small sampled colour image with memory and a view.
  VkPicture MakePicture() {
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = VK_FORMAT_B8G8R8A8_UNORM;
    info.extent = {4, 4, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    // The transfer bit is what allows the layout test to ask for the transfer destination layout.
    info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    VkPicture picture;
    // EXPECT, because ASSERT cannot be used in a function that returns a value; callers check
    // picture.image themselves.
    EXPECT_TRUE(
        backend_->MakeImage(picture, info, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT));
    return picture;
  }

  // Moves the current slot past the ring's move offset and checks the room.
  void FillRing() {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(backend_->FrameCommands(), VK_NULL_HANDLE);
    // One byte past the offset is the least that causes a move, and it spares the test from really
    // uploading 48 MiB.
    Slot().upload_offset = kUploadRingMoveOffset + 1;
    backend_->EnsureFrameRoom(1);
  }
};

TEST_F(VkRecording, SlotsAlternateAndEachStartWaitsForItsOwnFence) {
  // The start left slot 0 recording the empty textures' clears.
  ASSERT_TRUE(backend_->recording);
  EXPECT_EQ(backend_->current_slot, 0u);
  // Slot 0 was recording before the wrappers went in, so its start is missing from the waits
  // checked below.
  backend_->Submit(false);
  EXPECT_EQ(backend_->current_slot, 1u);
  ASSERT_NE(backend_->FrameCommands(), VK_NULL_HANDLE);
  backend_->Submit(false);
  EXPECT_EQ(backend_->current_slot, 0u);
  EXPECT_EQ(submits, 2);
  ASSERT_NE(backend_->FrameCommands(), VK_NULL_HANDLE);
  // Slot 1 was started first and slot 0 second, which gives the fences in this order.
  EXPECT_EQ(waited, (std::vector<VkFence>{backend_->slots[1].fence, backend_->slots[0].fence}));
  // The timeline went up once a submit.
  EXPECT_EQ(backend_->timeline_value.load(), 2u);
  // A waiting submit keeps the slot and counts.
  backend_->Submit(true);
  EXPECT_EQ(backend_->current_slot, 0u);
  EXPECT_EQ(backend_->waited_submits, 1u);
  EXPECT_FALSE(backend_->recording);
}

// ReleaseLater takes the handles over into the current slot's list and sets the caller's record
// back to its defaults, which is why the width reads 1 afterwards.
TEST_F(VkRecording, APictureReleasedLaterLivesUntilItsSlotStartsAgain) {
  VkPicture picture = MakePicture();
  ASSERT_NE(picture.image, VK_NULL_HANDLE);
  const VkImage image = picture.image;
  backend_->ReleaseLater(picture);
  EXPECT_EQ(picture.image, VK_NULL_HANDLE);
  EXPECT_EQ(picture.allocation, nullptr);
  EXPECT_EQ(picture.width, 1u);
  ASSERT_EQ(backend_->slots[0].release_list.size(), 1u);
  backend_->Submit(false);
  ASSERT_NE(backend_->FrameCommands(), VK_NULL_HANDLE);  // slot 1
  // The picture is on slot 0's list, so the start of slot 1 must leave it alone: the GPU may still
  // be using it for slot 0's frame.
  EXPECT_TRUE(destroyed.empty());
  backend_->Submit(false);
  ASSERT_NE(backend_->FrameCommands(), VK_NULL_HANDLE);  // slot 0 again
  EXPECT_EQ(destroyed, std::vector<VkImage>{image});
  EXPECT_TRUE(backend_->slots[0].release_list.empty());
  // An empty record is ignored.
  VkPicture empty;
  backend_->ReleaseLater(empty);
  EXPECT_TRUE(Slot().release_list.empty());
}

TEST_F(VkRecording, UploadsFitTheRingOrFail) {
  // Starts at 1 so that the 0 expected below proves the call wrote it.
  VkDeviceSize offset = 1;
  uint8_t* pointer = nullptr;
  // Exactly a ring into an empty slot.
  ASSERT_TRUE(backend_->UploadAlloc(kUploadRingSize, 256, false, &offset, &pointer));
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(pointer, Slot().upload_mapped);
  backend_->Submit(false);
  // One byte more never fits: no submit.
  EXPECT_FALSE(backend_->UploadAlloc(kUploadRingSize + 1, 256, true, &offset, &pointer));
  // The one submit is the explicit call above; even with leave to submit, a request larger than an
  // empty ring is refused at once.
  EXPECT_EQ(submits, 1);
  // Behind earlier bytes, aligned.
  ASSERT_TRUE(backend_->UploadAlloc(1000, 256, false, &offset, &pointer));
  ASSERT_TRUE(backend_->UploadAlloc(16, 256, false, &offset, &pointer));
  // 1000 bytes are in use, the next multiple of 256 is 1024, and 16 more bytes bring the offset to
  // 1040.
  EXPECT_EQ(offset, 1024u);
  EXPECT_EQ(Slot().upload_offset, 1040u);
  // Without leave to submit a request that does not fit fails and leaves the offset.
  EXPECT_FALSE(backend_->UploadAlloc(kUploadRingSize - 1000, 16, false, &offset, &pointer));
  // 1040 is already a multiple of 16, and 1040 + (67108864 - 1000) is 67108904, 40 bytes past the
  // ring's end.
  EXPECT_EQ(Slot().upload_offset, 1040u);
  EXPECT_EQ(submits, 1);
  // With it, the slot is submitted, waited for and started again.
  const uint32_t slot = backend_->current_slot;
  ASSERT_TRUE(backend_->UploadAlloc(kUploadRingSize - 1000, 16, true, &offset, &pointer));
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(submits, 2);
  EXPECT_EQ(backend_->waited_submits, 1u);
  EXPECT_EQ(backend_->current_slot, slot);
}

TEST_F(VkRecording, TheRingMovesOnlyPastItsMoveOffset) {
  ASSERT_NE(backend_->FrameCommands(), VK_NULL_HANDLE);
  const VkBuffer first = Slot().upload_buffer;
  // Exactly at the move offset the slot stays on its ring; the comparison is strict.
  Slot().upload_offset = kUploadRingMoveOffset;
  backend_->EnsureFrameRoom(1);
  EXPECT_EQ(Slot().ring_index, 0u);
  EXPECT_EQ(Slot().rings.size(), 1u);
  EXPECT_EQ(Slot().upload_offset, kUploadRingMoveOffset);
  const uint64_t generation = backend_->upload_generation;
  // Set by hand so that the move can be seen to clear it.
  backend_->repeat_valid = true;
  Slot().upload_offset = kUploadRingMoveOffset + 1;
  backend_->EnsureFrameRoom(1);
  EXPECT_EQ(Slot().ring_index, 1u);
  EXPECT_EQ(Slot().rings.size(), 2u);
  EXPECT_EQ(Slot().upload_offset, 0u);
  EXPECT_NE(Slot().upload_buffer, first);
  EXPECT_NE(Slot().upload_mapped, nullptr);
  EXPECT_EQ(backend_->upload_generation, generation + 1);
  EXPECT_FALSE(backend_->repeat_valid);
  // Moving to another ring goes on in the same command buffer, without a submit.
  EXPECT_EQ(submits, 0);
}

// From offset 0 a ring takes 49 uploads of 1 MiB: at exactly 48 MiB the check still stays, and at
// 49 MiB it moves. Four rings hold 196 of the 200, and the last four land in the fifth ring, index
// 4.
TEST_F(VkRecording, AHeavyFrameAddsRingsAndLogsTheFirstFourAdditions) {
  VkDeviceSize offset = 0;
  uint8_t* pointer = nullptr;
  for (int i = 0; i < 200; ++i) {
    backend_->EnsureFrameRoom(1);
    ASSERT_TRUE(backend_->UploadAlloc(VkDeviceSize{1} << 20, 256, true, &offset, &pointer));
  }
  EXPECT_EQ(Slot().ring_index, 4u);
  EXPECT_EQ(Slot().rings.size(), 5u);
  EXPECT_EQ(submits, 0);
  // The number in the line is the ring count after the addition, so the four additions log 2 to 5.
  for (int count = 2; count <= 5; ++count) {
    EXPECT_TRUE(log_.Has("vulkan: a frame filled its upload ring: ring " + std::to_string(count) +
                         " added (as Direct3D 12's overflow)\n"))
        << count;
  }
  // The fifth addition is not logged.
  FillRing();
  // The sixth ring is still made; only its log line is held back.
  EXPECT_EQ(Slot().rings.size(), 6u);
  EXPECT_EQ(log_.Count("a frame filled its upload ring"), 4u);
}

TEST_F(VkRecording, EightFullRingsSubmitAndGoOnAtRingZero) {
  // Seven moves lead from ring 0 to ring 7, the last of the eight allowed.
  for (int i = 0; i < 7; ++i) FillRing();
  EXPECT_EQ(Slot().ring_index, 7u);
  EXPECT_EQ(Slot().rings.size(), kMaxUploadRings);
  EXPECT_EQ(submits, 0);
  // No further ring may be added, so the room check submits and waits instead, and leaves the slot
  // not recording.
  FillRing();
  EXPECT_EQ(submits, 1);
  EXPECT_EQ(backend_->waited_submits, 1u);
  EXPECT_FALSE(backend_->recording);
  ASSERT_NE(backend_->FrameCommands(), VK_NULL_HANDLE);
  EXPECT_EQ(Slot().ring_index, 0u);
  EXPECT_EQ(Slot().upload_buffer, Slot().rings[0].buffer);
  // The rings are kept for reuse; the new start only goes back to the first.
  EXPECT_EQ(Slot().rings.size(), kMaxUploadRings);
}

TEST_F(VkRecording, APoolTooFullForTheRequestIsFollowedByAnother) {
  ASSERT_NE(backend_->FrameCommands(), VK_NULL_HANDLE);
  // A pool has 32768 sets. With 32766 taken the request still fits; with 32767 taken it does not,
  // so a single free set is not enough.
  Slot().sets_allocated = kDescriptorPoolSets - 2;
  backend_->EnsureFrameRoom(1);
  EXPECT_EQ(Slot().pool_index, 0u);
  EXPECT_EQ(Slot().pools.size(), 1u);
  Slot().sets_allocated = kDescriptorPoolSets - 1;
  // A planted entry, to show that the cache is emptied with the pool change: its sets belong to
  // the pool left behind.
  Slot().set_cache[1] = VK_NULL_HANDLE;
  backend_->EnsureFrameRoom(1);
  EXPECT_EQ(Slot().pool_index, 1u);
  ASSERT_EQ(Slot().pools.size(), 2u);
  EXPECT_EQ(Slot().descriptor_pool, Slot().pools[1]);
  EXPECT_EQ(Slot().sets_allocated, 0u);
  EXPECT_TRUE(Slot().set_cache.empty());
  EXPECT_EQ(submits, 0);
}

TEST_F(VkRecording, ExtrasGoAfterThreeHundredQuietStartsAndABusyFrameResetsTheCount) {
  // A waiting submit keeps the slot, so every restart counts on the same slot's idle_starts.
  const auto restart = [&] {
    backend_->Submit(true);
    ASSERT_NE(backend_->FrameCommands(), VK_NULL_HANDLE);
  };
  // Pushes the slot off both ring 0 and pool 0. On the second use the extra ring and pool already
  // exist and are taken again, so the sizes stay at 2.
  const auto busy = [&] {
    FillRing();
    Slot().sets_allocated = kDescriptorPoolSets;
    backend_->EnsureFrameRoom(1);
  };
  busy();
  ASSERT_EQ(Slot().rings.size(), 2u);
  ASSERT_EQ(Slot().pools.size(), 2u);
  restart();  // the busy frame's own start
  for (int i = 0; i < 150; ++i) restart();
  busy();
  restart();
  // Runs 299 times, one short of the limit. With the 150 earlier quiet starts that makes 449, so
  // nothing being given back here shows that only an unbroken run counts.
  for (uint32_t i = 1; i < kQuietStartsBeforeShrink; ++i) restart();
  EXPECT_EQ(Slot().rings.size(), 2u);
  EXPECT_EQ(Slot().pools.size(), 2u);
  // The 300th quiet start in a row gives the extras back.
  restart();
  EXPECT_EQ(Slot().rings.size(), 1u);
  EXPECT_EQ(Slot().pools.size(), 1u);
  EXPECT_EQ(Slot().upload_buffer, Slot().rings[0].buffer);
  EXPECT_EQ(Slot().descriptor_pool, Slot().pools[0]);
}

TEST_F(VkRecording, ConstantsAreCopiedOncePerRing) {
  std::vector<uint8_t> block(3072, 0x5A);
  VkConstantUpload record;
  // Different starting values, so the two can only match if the calls wrote them.
  VkDeviceSize first = 1, again = 2;
  ASSERT_TRUE(backend_->UploadConstants(block.data(), block.size(), record, &first));
  const VkDeviceSize used = Slot().upload_offset;
  EXPECT_EQ(std::memcmp(Slot().upload_mapped + first, block.data(), block.size()), 0);
  ASSERT_TRUE(backend_->UploadConstants(block.data(), block.size(), record, &again));
  EXPECT_EQ(again, first);
  // An unchanged offset shows that the second call found the same bytes through the record and
  // copied nothing.
  EXPECT_EQ(Slot().upload_offset, used);
  // Other bytes are copied, at an aligned offset.
  block[7] = 1;
  ASSERT_TRUE(backend_->UploadConstants(block.data(), block.size(), record, &again));
  EXPECT_GT(again, first);
  EXPECT_EQ(again % backend_->upload_alignment, 0u);

  // A ring move copies the same bytes again.
  FillRing();
  ASSERT_EQ(Slot().ring_index, 1u);
  ASSERT_TRUE(backend_->UploadConstants(block.data(), block.size(), record, &again));
  // The new ring is empty, so the copy lands at 0 and the offset becomes the block's 3072 bytes.
  EXPECT_EQ(again, 0u);
  EXPECT_EQ(Slot().upload_offset, block.size());
  // So does a slot start, even one whose ring offset matches.
  backend_->Submit(true);
  ASSERT_TRUE(backend_->UploadConstants(block.data(), block.size(), record, &again));
  EXPECT_EQ(again, 0u);
  // The returned offset is 0 with or without a copy, so only the ring's offset, 3072 and not 0,
  // proves that the bytes were written again.
  EXPECT_EQ(Slot().upload_offset, block.size());

  // Past the ring's end: false, and no submit.
  const int before = submits;
  // Changed bytes rule out reuse through the record, so the call has to ask for room, and 100
  // bytes are too few for 3072.
  block[0] = 2;
  Slot().upload_offset = kUploadRingSize - 100;
  EXPECT_FALSE(backend_->UploadConstants(block.data(), block.size(), record, &again));
  EXPECT_EQ(submits, before);
  EXPECT_EQ(Slot().upload_offset, kUploadRingSize - 100);
}

TEST_F(VkRecording, TheReadbackBufferOnlyGrows) {
  ASSERT_TRUE(backend_->ReserveReadbackBuffer(4096));
  const VkBuffer first = backend_->readback_buffer;
  ASSERT_NE(first, VK_NULL_HANDLE);
  EXPECT_NE(backend_->readback_mapped, nullptr);
  EXPECT_EQ(backend_->readback_capacity, 4096u);
  // A smaller request is met by the buffer already there, and the capacity does not shrink.
  ASSERT_TRUE(backend_->ReserveReadbackBuffer(100));
  EXPECT_EQ(backend_->readback_buffer, first);
  EXPECT_EQ(backend_->readback_capacity, 4096u);
  ASSERT_TRUE(backend_->ReserveReadbackBuffer(1 << 20));
  EXPECT_EQ(backend_->readback_capacity, 1u << 20);
  EXPECT_NE(backend_->readback_mapped, nullptr);
  // Writes the last byte, to show that the mapping covers the whole new capacity.
  backend_->readback_mapped[(1 << 20) - 1] = 7;
}

TEST_F(VkRecording, ALayoutAskedAgainRecordsNothingButATransferWriteIsCovered) {
  VkPicture picture = MakePicture();
  ASSERT_NE(picture.image, VK_NULL_HANDLE);
  // Covers whatever was pending before, so that the flag starts out false and later changes come
  // from the calls below.
  backend_->FlushWrites();
  EXPECT_FALSE(backend_->writes_pending);
  backend_->SetImageLayout(picture.image, false, &picture.layout,
                           VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  EXPECT_EQ(picture.layout, uint32_t{VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
  EXPECT_FALSE(backend_->writes_pending);
  backend_->SetImageLayout(picture.image, false, &picture.layout,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  EXPECT_TRUE(backend_->writes_pending);
  backend_->FlushWrites();
  EXPECT_FALSE(backend_->writes_pending);
  // The same transfer layout again: the next write is marked.
  backend_->SetImageLayout(picture.image, false, &picture.layout,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  // The layout did not change, yet a second write to the image still has to be ordered after the
  // first, so the call marks a write as pending.
  EXPECT_TRUE(backend_->writes_pending);
  backend_->SetImageLayout(picture.image, false, &picture.layout,
                           VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  // The command buffer names the image, so the GPU has to be done with it before the image is
  // released.
  backend_->Submit(true);
  backend_->ReleasePicture(picture);
  EXPECT_EQ(picture.image, VK_NULL_HANDLE);
  // The record is empty by now; a second release has to accept that.
  backend_->ReleasePicture(picture);
}

TEST_F(VkRecording, RetiredSamplersGoOnceTheGpuHasPassedTheirSubmit) {
  VkSamplerCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  info.maxLod = 1.0f;
  // The sampler belongs to the backend once it is retired; the test never destroys it.
  const auto retire = [&] {
    VkSampler sampler = VK_NULL_HANDLE;
    ASSERT_EQ(Vk().vkCreateSampler(backend_->device, &info, nullptr, &sampler), VK_SUCCESS);
    backend_->RetireSampler(sampler);
  };
  // With the timeline: kept while its value is not reached, gone after the waited submit.
  retire();
  // The next submit raises the timeline by one, and that value is the first to show that the GPU
  // is past any use of the sampler.
  EXPECT_EQ(backend_->retired_samplers_after, backend_->timeline_value.load() + 1);
  SubmitAndWaitForTheGpu();
  ASSERT_NE(backend_->FrameCommands(), VK_NULL_HANDLE);
  EXPECT_TRUE(backend_->retired_samplers.empty());

  // Without one, only a queue that went idle lets them go.
  retire();
  const VkSemaphore timeline = backend_->timeline;
  // Taken away by hand to reach the path for devices without a timeline; the handle is put back at
  // the end so the backend owns it again.
  backend_->timeline = VK_NULL_HANDLE;
  VkFunctionTable& vk = Vk();
  const PFN_vkQueueWaitIdle real_idle = vk.vkQueueWaitIdle;
  // A failed idle wait proves nothing about the GPU, so the sampler must survive the next start.
  vk.vkQueueWaitIdle = [](VkQueue) { return VK_ERROR_OUT_OF_HOST_MEMORY; };
  backend_->Submit(true);
  ASSERT_NE(backend_->FrameCommands(), VK_NULL_HANDLE);
  EXPECT_EQ(backend_->retired_samplers.size(), 1u);
  vk.vkQueueWaitIdle = real_idle;
  backend_->Submit(true);
  ASSERT_NE(backend_->FrameCommands(), VK_NULL_HANDLE);
  EXPECT_TRUE(backend_->retired_samplers.empty());
  backend_->timeline = timeline;
}

TEST_F(VkRecording, AFailedSubmitMarksTheDeviceLostAndLogsTheFirstFour) {
  // Replaces the counting wrapper as well, so these submits don't add to the count.
  Vk().vkQueueSubmit = [](VkQueue, uint32_t, const VkSubmitInfo*, VkFence) -> VkResult {
    return VK_ERROR_OUT_OF_HOST_MEMORY;
  };
  backend_->Submit(false);
  EXPECT_TRUE(backend_->device_lost);
  EXPECT_TRUE(log_.Has("vulkan: vkQueueSubmit failed (VK_ERROR_OUT_OF_HOST_MEMORY)\n"));
  // Nothing is recorded or submitted after.
  EXPECT_EQ(backend_->FrameCommands(), VK_NULL_HANDLE);
  VkDeviceSize offset = 0;
  uint8_t* pointer = nullptr;
  EXPECT_FALSE(backend_->UploadAlloc(16, 16, true, &offset, &pointer));
  // Four more failures, without a command buffer to end.
  VkFunctionTable& vk = Vk();
  const PFN_vkEndCommandBuffer real_end = vk.vkEndCommandBuffer;
  const PFN_vkResetFences real_reset = vk.vkResetFences;
  // No command buffer is being recorded in the loop below, so ending one must not reach the
  // driver.
  vk.vkEndCommandBuffer = [](VkCommandBuffer) -> VkResult { return VK_SUCCESS; };
  vk.vkResetFences = [](VkDevice, uint32_t, const VkFence*) -> VkResult { return VK_SUCCESS; };
  for (int i = 0; i < 4; ++i) {
    // A failed submit marks the device lost, so both flags are set back by hand to make Submit try
    // again.
    backend_->recording = true;
    backend_->device_lost = false;
    backend_->Submit(false);
  }
  // Five submits failed in all, one above and four in the loop, but only four lines are written.
  EXPECT_EQ(log_.Count("vkQueueSubmit failed"), 4u);
  vk.vkEndCommandBuffer = real_end;
  vk.vkResetFences = real_reset;
  vk.vkQueueSubmit = real_submit;
}

}  // namespace
}  // namespace qv::gpu::frame_recording_test
