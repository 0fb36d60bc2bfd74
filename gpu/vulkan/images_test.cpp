#include <vector>

#include <gtest/gtest.h>

#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/testing/vk_fixture.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::images_test {
namespace {

// What the scripted vkWaitForFences answers, one result a call; success after the script.
std::vector<VkResult> wait_script;
// Doubles as the index into wait_script.
size_t wait_calls = 0;

VKAPI_ATTR VkResult VKAPI_CALL ScriptedWait(VkDevice, uint32_t, const VkFence*, VkBool32,
                                            uint64_t timeout) {
  // Each wait must be one 2 s slice, or five timeouts would no longer mean 10 s.
  EXPECT_EQ(timeout, 2000000000u);
  const size_t call = wait_calls++;
  return call < wait_script.size() ? wait_script[call] : VK_SUCCESS;
}

class VkWaits : public testing::VkFixture {
 protected:
  VkWaits() { extra_arguments_ = {"--no-dialogs"}; }
  void SetUp() override {
    VkFixture::SetUp();
    ASSERT_TRUE(StartBackend()) << backend_->error;
    // Taken after the start, when the table is filled.
    real_wait_ = Vk().vkWaitForFences;
    wait_calls = 0;
  }
  void TearDown() override {
    // The table outlives the test, and the fixture's teardown should run on the real wait.
    Vk().vkWaitForFences = real_wait_;
    VkFixture::TearDown();
  }
  // Leaves wait_calls alone: a count left from an earlier script would skip that many results of
  // this one.
  void Script(std::vector<VkResult> results) {
    wait_script = std::move(results);
    Vk().vkWaitForFences = &ScriptedWait;
  }

  PFN_vkWaitForFences real_wait_ = nullptr;
};

constexpr char kBusy[] = "vulkan: the GPU has been busy with one frame for 10 s (still waiting)";

TEST_F(VkWaits, ASlowGpuIsWaitedForWithOneWarningAfterTenSeconds) {
  const VkFence fence = backend_->slots[0].fence;
  // Four timeouts are 8 s, one short of the warning; the fifth call succeeds.
  Script(std::vector<VkResult>(4, VK_TIMEOUT));
  EXPECT_TRUE(backend_->WaitFence(fence, "frame slot"));
  EXPECT_EQ(wait_calls, 5u);
  EXPECT_FALSE(log_.Has(kBusy));

  wait_calls = 0;
  // The fifth timeout completes the 10 s, so the first warning appears.
  Script(std::vector<VkResult>(5, VK_TIMEOUT));
  EXPECT_TRUE(backend_->WaitFence(fence, "frame slot"));
  EXPECT_EQ(log_.Count(kBusy), 1u);

  // Once a wait, however long it lasts.
  wait_calls = 0;
  Script(std::vector<VkResult>(12, VK_TIMEOUT));
  EXPECT_TRUE(backend_->WaitFence(fence, "submit"));
  // Twelve timeouts and the success that follows them.
  EXPECT_EQ(wait_calls, 13u);
  // One line from the wait before and one from this: the count starts again with each wait, not
  // with each slice.
  EXPECT_EQ(log_.Count(kBusy), 2u);
  EXPECT_FALSE(backend_->device_lost);
}

TEST_F(VkWaits, ALostDeviceEndsTheProgramWithCodeSix) {
  const VkFence fence = backend_->slots[0].fence;
  // A timeout first, to show that the loop goes on and still notices the loss on its second call.
  Script({VK_TIMEOUT, VK_ERROR_DEVICE_LOST});
  // The exit happens in a child process, so device_lost stays false in this one and the teardown
  // is not disturbed.
  EXPECT_EXIT(backend_->WaitFence(fence, "frame slot"), ::testing::ExitedWithCode(6),
              "vulkan: the graphics device was lost \\(frame slot: VK_ERROR_DEVICE_LOST\\)"
              ".*Exit \\(6\\): The graphics driver stopped responding. This can happen when the "
              "graphics card is asked for more than it can do: try a lower Render resolution, "
              "Anti-aliasing off, or a lower frame rate. Updating the graphics driver may also "
              "help; the log has the details.");
}

TEST_F(VkWaits, AfterALossThePathWritesNothingMore) {
  // Set by hand so that DeviceLost returns at its first check; otherwise it would end the test
  // program.
  backend_->device_lost = true;
  backend_->DeviceLost("queue submit", VK_ERROR_DEVICE_LOST);
  EXPECT_FALSE(log_.Has("graphics device was lost"));
  // No commands are handed out once the device is lost, which is why callers test for null.
  EXPECT_EQ(backend_->FrameCommands(), VK_NULL_HANDLE);
  backend_->device_lost = false;
  // The start's recording is still open: end it before the teardown.
  backend_->Submit(true);
}

TEST_F(VkWaits, AFaultReportLogsItsFirstEightAddresses) {
  backend_->device_fault_on = true;
  VkFunctionTable& vk = Vk();
  const PFN_vkGetDeviceFaultInfoEXT real = vk.vkGetDeviceFaultInfoEXT;
  vk.vkGetDeviceFaultInfoEXT = [](VkDevice, VkDeviceFaultCountsEXT* counts,
                                  VkDeviceFaultInfoEXT* info) {
    // The counting call: twelve addresses are more than the log takes, and a binary dump is on
    // offer.
    if (info == nullptr) {
      counts->addressInfoCount = 12;
      counts->vendorInfoCount = 1;
      counts->vendorBinarySize = 4096;
      return VK_SUCCESS;
    }
    // The backend must have declined the dump before it asks for the data.
    EXPECT_EQ(counts->vendorBinarySize, 0u);
    std::snprintf(info->description, sizeof(info->description), "%s", "page fault");
    for (uint32_t i = 0; i < counts->addressInfoCount; ++i) {
      info->pAddressInfos[i].addressType = VK_DEVICE_FAULT_ADDRESS_TYPE_READ_INVALID_EXT;
      info->pAddressInfos[i].reportedAddress = 0x1000 + i;
      info->pAddressInfos[i].addressPrecision = 64;
    }
    std::snprintf(info->pVendorInfos[0].description, sizeof(info->pVendorInfos[0].description),
                  "%s", "ring hang");
    info->pVendorInfos[0].vendorFaultCode = 7;
    info->pVendorInfos[0].vendorFaultData = 9;
    // The entries are written all the same, so this answer must not stop the report.
    return VK_INCOMPLETE;
  };
  backend_->LogDeviceFault();
  vk.vkGetDeviceFaultInfoEXT = real;
  EXPECT_TRUE(log_.Has("vulkan: device fault: page fault\n"));
  EXPECT_EQ(log_.Count("vulkan: device fault address "), 8u);
  // Addresses start at 0x1000, so 0x1007 is the eighth and last one logged, and 0x1008 would be
  // the ninth.
  EXPECT_TRUE(log_.Has("vulkan: device fault address 0000000000001007 (type 1, precision 64)\n"));
  EXPECT_FALSE(log_.Has("0000000000001008"));
  EXPECT_TRUE(log_.Has("vulkan: device fault (driver): ring hang, code 7, data 9\n"));
  // Without the feature nothing is asked.
  backend_->device_fault_on = false;
  backend_->LogDeviceFault();
  // Still the one line from the first report.
  EXPECT_EQ(log_.Count("vulkan: device fault: "), 1u);
}

TEST_F(VkWaits, OnlyTheFirstFourImageMemoryFailuresAreLogged) {
  VkFunctionTable& vk = Vk();
  const PFN_vkBindImageMemory real = vk.vkBindImageMemory;
  // Binding is a late step: the image already exists when it fails, so MakeImage has something to
  // undo.
  vk.vkBindImageMemory = [](VkDevice, VkImage, VkDeviceMemory, VkDeviceSize) {
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
  };
  VkImageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = VK_FORMAT_R8G8B8A8_UNORM;
  info.extent = {8, 8, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = VK_IMAGE_USAGE_SAMPLED_BIT;
  // One more try than the log budget of four; the fifth fails just the same but without a line.
  for (int i = 0; i < 5; ++i) {
    VkPicture picture;
    EXPECT_FALSE(
        backend_->MakeImage(picture, info, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT));
    // A failed picture must come back empty, with no handle left to be destroyed twice.
    EXPECT_EQ(picture.image, VK_NULL_HANDLE);
    EXPECT_EQ(picture.allocation, nullptr);
  }
  vk.vkBindImageMemory = real;
  EXPECT_EQ(log_.Count("vulkan: an image's memory could not be allocated "
                       "(VK_ERROR_OUT_OF_DEVICE_MEMORY)\n"),
            4u);
}

}  // namespace
}  // namespace qv::gpu::images_test
