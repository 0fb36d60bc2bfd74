/*
 * Draws known patterns into targets, reads them back at once or late, and compares guest memory
 * pixel by pixel. The fixture supplies the backend, the guest memory and the log; the helpers here
 * draw a target, set the present serial and replace the semaphore wait. Guest memory is filled
 * with a padding value before a read, so that a word nobody wrote can be told from a delivered
 * one. Late copies reach the GPU with a submit, so the tests submit and wait before they expect a
 * delivery, and look at the late table directly in between.
 */
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/settings/settings.h"
#include "gpu/shadergen/hash.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/testing/vk_copies_fixture.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::readbacks_test {
namespace {

constexpr uint32_t kAddress = 0x200010;
constexpr uint32_t kPadding = 0xCDCDCDCD;

// Each pixel depends on its place and the seed, so swapped rows, a wrong pitch or an older picture
// all show up. With seed 3, the pixel at x 1, y 0 has alpha FF, (29 + 3) = 20 hex in the next
// byte, then 0 and 3: 0xFF200003. Every third diagonal has alpha 40 instead, which shows whether
// alpha survives the copy.
std::vector<uint32_t> Pattern(uint32_t w, uint32_t h, uint32_t seed) {
  std::vector<uint32_t> pixels(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      pixels[y * w + x] = ((x + y) % 3 == 0 ? 0x40000000u : 0xFF000000u) |
                          ((x * 29 + seed) & 0xFF) << 16 | ((y * 41) & 0xFF) << 8 |
                          ((x * y + seed) & 0xFF);
  return pixels;
}

int semaphore_waits = 0;
PFN_vkWaitSemaphores real_wait = nullptr;
// Stands in for the table's wait and passes the call on. A Vulkan entry is a plain function
// pointer with no room for state, hence the globals.
VkResult CountedWait(VkDevice device, const VkSemaphoreWaitInfo* info, uint64_t timeout) {
  ++semaphore_waits;
  return real_wait(device, info, timeout);
}

class VkReadBacks : public testing::VkCopiesFixture {
 protected:
  // The real entry goes back before the fixture tears down, so that its work runs on the driver's
  // own wait. A null real_wait means the test replaced nothing.
  void TearDown() override {
    if (real_wait != nullptr) Vk().vkWaitSemaphores = real_wait;
    real_wait = nullptr;
    VkCopiesFixture::TearDown();
  }
  // A target of the size with the pattern drawn into it and its guest memory filled with
  // the padding value.
  VkTarget* Drawn(uint32_t w, uint32_t h, uint32_t seed, uint32_t address = kAddress) {
    // The fill comes after the target is found and before the painting, so guest memory holds
    // padding while the pattern exists only on the GPU.
    VkTarget* target = backend_->FindTarget(Surface(address, w, h), false);
    if (target == nullptr) return nullptr;
    Fill(address, w, h, kPadding);
    Paint(*target, Pattern(w, h, seed), w, h);
    return target;
  }
  // Sets the backend's serial and the atomic copy together. LateReady looks at the copy, which
  // would otherwise lag until the next ReadBack or FinishLate.
  void Present(uint64_t serial) {
    backend_->presented_serial = serial;
    backend_->readbacks.NotePresent(serial);
  }
};

TEST_F(VkReadBacks, AScaledTargetComesBackAtGuestSizeRowsAtTheSurfacePitch) {
  VkBackend& b = *backend_;
  // A colour look in force must not reach the read-back.
  static std::atomic<int32_t> look{2};
  VkShellServices services = ShellServices();
  services.colour_look = &look;
  InstallVulkanBackend(services);
  settings::Get().graphics_look_strength = 100;
  b.render_scale = 2.0f;
  VkTarget* target = Drawn(40, 8, 3);
  ASSERT_NE(target, nullptr);
  // A guest width of 40 at scale 2, so the read-back has to take the path through the scaled
  // picture.
  ASSERT_EQ(target->drawn_width, 80u);
  b.ReadBack(kAddress, target->byte_size);
  EXPECT_TRUE(log_.Has("vulkan: read back 00200010 (40x8)\n")) << log_.Text();
  const std::vector<uint32_t> pixels = Pattern(40, 8, 3);
  EXPECT_EQ(GuestRows(kAddress, 40, 8), pixels);
  testing::ExpectGolden("readback_scaled", GuestRows(kAddress, 40, 8), 40, 8, 0);
  // 160 bytes of a row, 192 of pitch: the padding stays as it was.
  const uint32_t* words = testing::GuestPixels(kAddress);
  // The pitch of 192 bytes is 48 words, so words 40 to 47 of each row are padding.
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 40; x < 48; ++x) ASSERT_EQ(words[y * 48 + x], kPadding) << x << "," << y;
  EXPECT_EQ(target->snapshot, pixels);
  EXPECT_FALSE(target->drawn);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words);
  EXPECT_EQ(target->hash_seen, Hash64(bytes, target->byte_size, kHashSeed));

  // Undrawn since: nothing to read.
  testing::GuestPixels(kAddress)[0] = 1;
  b.ReadBack(kAddress, target->byte_size);
  EXPECT_EQ(testing::GuestPixels(kAddress)[0], 1u);

  // One guest size keeps its readable picture; another replaces it.
  const VkImage picture = b.readbacks.GuestSizePictureForTest().image;
  ASSERT_NE(picture, VK_NULL_HANDLE);
  // Painting marks the target as drawn again; without it the next read would return early.
  Paint(*target, Pattern(40, 8, 5), 40, 8);
  b.ReadBack(kAddress, target->byte_size);
  EXPECT_EQ(b.readbacks.GuestSizePictureForTest().image, picture);
  EXPECT_EQ(GuestRows(kAddress, 40, 8), Pattern(40, 8, 5));
  VkTarget* other = Drawn(320, 240, 9, 0x300010);
  ASSERT_NE(other, nullptr);
  b.ReadBack(0x300010, other->byte_size);
  EXPECT_EQ(b.readbacks.GuestSizePictureForTest().width, 320u);
  EXPECT_EQ(b.readbacks.GuestSizePictureForTest().height, 240u);
  EXPECT_EQ(GuestRows(0x300010, 320, 240), Pattern(320, 240, 9));
}

TEST_F(VkReadBacks, TargetsUnusedForAWhileComeBackOnlyWhileTheirMemoryIsUntouched) {
  struct Case {
    const char* name;
    uint64_t present;
    int64_t sampled;  // -1: never
    bool game_wrote;
    bool whole_size;
    bool read;
    const char* line;
  };
  // With no sample, present 9 is more than 8 past 0 and counts as unused, while 8 does not. At
  // present 30 a sample at 22 is exactly 8 back and still in use, and one at 21 is 9 back. In the
  // cases still in use neither the game's write nor an unknown size stops the read.
  const Case cases[] = {
      {"untouched", 9, -1, false, true, true, "after a while unused (its memory untouched"},
      {"written", 9, -1, true, true, false, "skipped: unused for a while and its memory written"},
      {"written, size unknown", 9, -1, false, false, false, "skipped: unused"},
      {"the first 8 presents", 8, -1, true, true, true, nullptr},
      {"sampled lately", 30, 22, true, false, true, nullptr},
      {"sampled long ago", 30, 21, true, true, false, "skipped: unused"},
  };
  VkBackend& b = *backend_;
  uint32_t address = 0x200010;
  for (const Case& c : cases) {
    // A fresh address for each case, so no target, sample or log line of an earlier one counts.
    address += 0x10000;
    Present(0);
    VkTarget* target = Drawn(16, 4, 1, address);
    ASSERT_NE(target, nullptr) << c.name;
    // This first read stores the hash that the second one compares against, and it leaves pattern
    // 1 in guest memory.
    b.ReadBack(address, target->byte_size);
    ASSERT_EQ(GuestRows(address, 16, 4), Pattern(16, 4, 1)) << c.name;
    // Pattern 2 is on the GPU alone, so whichever pattern guest memory holds later tells whether
    // the second read took place.
    Paint(*target, Pattern(16, 4, 2), 16, 4);
    if (c.game_wrote) {
      testing::GuestPixels(address)[5] = 0x12345678;
      // The write count is raised by hand along with the word, as a write by the game would show
      // up in both the count and the hash.
      ++testing::Guest().writes[address];
    }
    Present(c.present);
    if (c.sampled >= 0) b.readbacks.NoteSampled(address, static_cast<uint64_t>(c.sampled));
    b.ReadBack(address, c.whole_size ? target->byte_size : 0);
    if (c.read) {
      EXPECT_EQ(GuestRows(address, 16, 4), Pattern(16, 4, 2)) << c.name;
      EXPECT_FALSE(target->drawn) << c.name;
    } else {
      // After a skip the word is what it was before the call: the game's value, or pattern 1 where
      // the game wrote nothing.
      EXPECT_EQ(testing::GuestPixels(address)[5], c.game_wrote ? 0x12345678u : Pattern(16, 4, 1)[5])
          << c.name;
      EXPECT_TRUE(target->drawn) << c.name;
    }
    char prefix[64];
    std::snprintf(prefix, sizeof(prefix), "vulkan: read-back of %08X ", address);
    if (c.line != nullptr) {
      EXPECT_TRUE(log_.Has(std::string(prefix) + c.line)) << c.name << "\n" << log_.Text();
    } else {
      EXPECT_FALSE(log_.Has(prefix)) << c.name;
    }
  }
}

// Follows both buffers through their turns: copy 1 is recorded, delivered and kept from a second
// delivery, then copy 2 takes over and finally grows too old.
TEST_F(VkReadBacks, ASecondLateRequestDeliversTheFirstCopyOnceTheGpuIsDone) {
  VkBackend& b = *backend_;
  ASSERT_NE(b.timeline, VK_NULL_HANDLE);
  VkTarget* target = Drawn(16, 4, 1);
  ASSERT_NE(target, nullptr);
  // The first reads at once and starts a copy.
  b.LateReadBack(kAddress);
  EXPECT_EQ(log_.Count("vulkan: read back 00200010"), 1u);
  EXPECT_EQ(GuestRows(kAddress, 16, 4), Pattern(16, 4, 1));
  ASSERT_EQ(b.readbacks.LateForTest().count(kAddress), 1u);
  const VkLateReadback& record = b.readbacks.LateForTest()[kAddress];
  EXPECT_NE(record.buffers[0].buffer, VK_NULL_HANDLE);
  // The copy is in a recording not yet submitted, so it carries the value the next submit will
  // signal.
  EXPECT_EQ(record.buffers[0].value, b.timeline_value.load() + 1);
  EXPECT_EQ(record.next, 1u);
  EXPECT_TRUE(target->snapshot.empty());

  // Before the GPU ran it there is nothing to deliver.
  EXPECT_FALSE(b.readbacks.LateReady(kAddress));
  // Painted after copy 1 was recorded, so that copy must still hold pattern 1 although the target
  // now shows pattern 2.
  Paint(*target, Pattern(16, 4, 2), 16, 4);
  SubmitAndWaitForTheGpu();
  // The game scribbles; the second request brings the first copy without reading.
  Fill(kAddress, 16, 4, kPadding);
  b.LateReadBack(kAddress);
  EXPECT_EQ(log_.Count("vulkan: read back 00200010"), 1u);
  EXPECT_EQ(GuestRows(kAddress, 16, 4), Pattern(16, 4, 1));
  // Both buffers have had a turn, so the next copy goes to the first one again.
  EXPECT_EQ(record.next, 0u);
  EXPECT_NE(record.buffers[1].buffer, VK_NULL_HANDLE);

  // Delivered once only; the request still counts as served. From another thread too.
  Fill(kAddress, 16, 4, kPadding);
  bool ready = false;
  // Joined before ready is read, so the plain bool needs no lock.
  std::thread other([&] { ready = b.readbacks.LateReady(kAddress); });
  other.join();
  EXPECT_TRUE(ready);
  // The copy's value equals the one already delivered, so the padding stays although the call
  // returned true.
  EXPECT_EQ(GuestRows(kAddress, 16, 4)[0], kPadding);
  // The second copy, once finished, holds the second picture.
  SubmitAndWaitForTheGpu();
  EXPECT_TRUE(b.readbacks.LateReady(kAddress));
  EXPECT_EQ(GuestRows(kAddress, 16, 4), Pattern(16, 4, 2));
  // Copies more than three presents old are not delivered.
  Present(b.presented_serial + 4);
  EXPECT_FALSE(b.readbacks.LateReady(kAddress));
  // Nor is anything without a record.
  EXPECT_FALSE(b.readbacks.LateReady(0x300010));
}

TEST_F(VkReadBacks, AResizedTargetWaitsForItsOldCopiesAndRemakesBothBuffers) {
  VkBackend& b = *backend_;
  VkTarget* target = Drawn(16, 4, 1);
  ASSERT_NE(target, nullptr);
  // The first copy is submitted and finished, the second stays in the open recording, so the
  // resize meets one of each.
  b.readbacks.FinishLate(kAddress);
  SubmitAndWaitForTheGpu();
  b.readbacks.FinishLate(kAddress);
  // FinishLate resets the record in place, so this reference still names it after the resize.
  VkLateReadback& record = b.readbacks.LateForTest()[kAddress];
  ASSERT_NE(record.buffers[1].buffer, VK_NULL_HANDLE);
  ASSERT_GT(record.buffers[1].value, b.timeline_value.load());
  real_wait = Vk().vkWaitSemaphores;
  Vk().vkWaitSemaphores = &CountedWait;
  target = Drawn(8, 2, 4);
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(target->width, 8u);
  // Remaking the target submitted the old copy; one recorded now is not submitted yet.
  record.buffers[1].value = b.timeline_value.load() + 1;
  const uint64_t waited = b.waited_submits;
  b.readbacks.FinishLate(kAddress);
  EXPECT_EQ(semaphore_waits, 1);
  // The old copy was not submitted yet, so FinishLate had to submit before its wait could end.
  EXPECT_GT(b.waited_submits, waited);
  EXPECT_EQ(record.width, 8u);
  EXPECT_EQ(record.height, 2u);
  EXPECT_NE(record.buffers[0].buffer, VK_NULL_HANDLE);
  // Buffers are made when their turn comes, so only the first exists after one copy at the new
  // size.
  EXPECT_EQ(record.buffers[1].buffer, VK_NULL_HANDLE);
  EXPECT_EQ(record.next, 1u);
  SubmitAndWaitForTheGpu();
  Fill(kAddress, 8, 2, kPadding);
  EXPECT_TRUE(b.readbacks.LateReady(kAddress));
  EXPECT_EQ(GuestRows(kAddress, 8, 2), Pattern(8, 2, 4));
}

// The changed width makes FinishLate wait for the old copy, and the replaced wait then reports the
// loss.
TEST_F(VkReadBacks, AFailedWaitForOldCopiesIsADeviceLoss) {
  VkBackend& b = *backend_;
  ASSERT_NE(Drawn(16, 4, 1), nullptr);
  b.readbacks.FinishLate(kAddress);
  b.Submit(true);
  ASSERT_NE(Drawn(8, 4, 1), nullptr);
  real_wait = Vk().vkWaitSemaphores;
  Vk().vkWaitSemaphores = [](VkDevice, const VkSemaphoreWaitInfo*, uint64_t) -> VkResult {
    return VK_ERROR_DEVICE_LOST;
  };
  // The call runs in a child process, so its exit with code 6 leaves this process to go on to
  // TearDown, where the real wait is put back.
  EXPECT_EXIT(b.readbacks.FinishLate(kAddress), ::testing::ExitedWithCode(6),
              "vulkan: the graphics device was lost \\(read-back wait: VK_ERROR_DEVICE_LOST\\)");
}

// Takes away one condition at a time. FinishLate must return before it touches the table, so a
// refused request leaves no empty record behind.
TEST_F(VkReadBacks, LateCopiesNeedATimelineAndARecentlyUsedTarget) {
  VkBackend& b = *backend_;
  ASSERT_NE(Drawn(16, 4, 1), nullptr);
  // Nine presents without a sample make the target unused; the sample noted at 9 below brings it
  // back into use.
  Present(9);
  b.readbacks.FinishLate(kAddress);
  EXPECT_TRUE(b.readbacks.LateForTest().empty());
  b.readbacks.NoteSampled(kAddress, 9);
  const VkSemaphore timeline = b.timeline;
  b.timeline = VK_NULL_HANDLE;
  b.readbacks.FinishLate(kAddress);
  EXPECT_TRUE(b.readbacks.LateForTest().empty());
  // With the semaphore back the same call succeeds, so its absence was all that stopped the one
  // before.
  b.timeline = timeline;
  b.readbacks.FinishLate(kAddress);
  EXPECT_EQ(b.readbacks.LateForTest().size(), 1u);
}

}  // namespace
}  // namespace qv::gpu::readbacks_test
