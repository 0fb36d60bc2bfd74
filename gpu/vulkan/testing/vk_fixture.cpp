/*
 * Builds and takes down the surroundings a Vulkan test runs in, and reads images back for it.
 * Set-up loads the driver and validation layer, writes the command line, starts the X server and
 * then opens the main window on it, each step relying on those before. Validation errors from any
 * thread gather in one locked list, which the tear-down turns into test failures. The backend has
 * to be gone before the window and that list are dealt with, so that errors raised by its
 * destruction still count against the test.
 */
#include "gpu/vulkan/testing/vk_fixture.h"

#include <cstdlib>
#include <mutex>

#include "base/main_window.h"
#include "base/paths.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/report.h"
#include "platform/dynamic_library.h"
#include "platform/process.h"

namespace qv::gpu::testing {
namespace {

std::mutex errors_mutex;

// Allocated once and never freed, so a message that arrives during static destruction still finds
// a live list.
std::vector<std::string>& FixtureErrors() {
  static auto* errors = new std::vector<std::string>();
  return *errors;
}

// Any thread that calls Vulkan may bring one.
void OnMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity, int32_t, const char* text) {
  // Severity is a bit mask; warnings and information are dropped here and cannot fail a test.
  if ((severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) == 0) return;
  std::lock_guard<std::mutex> lock(errors_mutex);
  FixtureErrors().push_back(text);
}

int64_t Procedure(platform::Window* window, uint32_t message, uint64_t wparam, int64_t lparam) {
  return platform::Windows().DefWindowProc(window, message, wparam, lparam);
}

}  // namespace

// Hands out the list itself without taking the lock, so read it when no other thread is calling
// Vulkan.
std::vector<std::string>& VkFixture::ValidationErrors() {
  return FixtureErrors();
}

void VkFixture::SetUp() {
  SetUpVkStage(extra_arguments_, server_, window_, data_);
}

void VkFixture::TearDown() {
  // The backend's surface is built on the window, so it goes first. After a derived tear-down that
  // already reset the backend this does nothing.
  backend_.reset();
  TearDownVkStage(window_, data_);
}

// The assertions here return from this function alone; a caller that goes on must allow for a
// window that is still null.
void SetUpVkStage(const std::vector<std::string>& extra_arguments,
                  platform::testing::XvfbServer& server, platform::Window*& window,
                  std::filesystem::path& data) {
  // Never closed: their frames in a leak report need the libraries still mapped.
  platform::LoadDynamicLibrary(QV_LAVAPIPE_LIBRARY);
  platform::LoadDynamicLibrary(QV_VALIDATION_LIBRARY);
  SetValidationObserverForTest(&OnMessage);

  // The process id keeps test processes running side by side out of each other's folders. The
  // folder is emptied first, since tests in one process share the name.
  data = std::filesystem::temp_directory_path() /
         ("qv_vulkan_" + std::to_string(platform::CurrentProcessId()));
  std::filesystem::remove_all(data);
  std::filesystem::create_directories(data);
  std::vector<std::string> arguments{"vulkan_test", "--data", data.string()};
  arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
  app::SetCommandLine(arguments);

  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  // Must precede the window's creation, which connects to the display named here.
  setenv("DISPLAY", server.display().c_str(), 1);
  window = platform::Windows().CreateWindow({"Vulkan test", &Procedure, 0, 0, 640, 480});
  ASSERT_NE(window, nullptr);
  platform::Windows().ShowWindow(window, platform::ShowCommand::kShow);
  app::SetMainWindow(window);
}

void TearDownVkStage(platform::Window*& window, const std::filesystem::path& data) {
  app::SetMainWindow(nullptr);
  // The window is null when set-up stopped before creating it, for instance because the X server
  // did not start.
  if (window != nullptr) platform::Windows().DestroyWindow(window);
  window = nullptr;
  std::filesystem::remove_all(data);
  std::lock_guard<std::mutex> lock(errors_mutex);
  for (const std::string& message : FixtureErrors()) ADD_FAILURE() << "validation: " << message;
  // Emptied so that the next test in the process does not fail on this one's messages.
  FixtureErrors().clear();
}

// The old window is destroyed before its successor exists, which is why no backend may hold a
// surface on it at this point.
void VkFixture::UseWindow(uint32_t width, uint32_t height) {
  platform::Windows().DestroyWindow(window_);
  window_ = platform::Windows().CreateWindow(
      {"Vulkan test", &Procedure, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)});
  ASSERT_NE(window_, nullptr);
  platform::Windows().ShowWindow(window_, platform::ShowCommand::kShow);
  app::SetMainWindow(window_);
}

bool VkFixture::StartBackend() {
  // An earlier backend is destroyed by this assignment, before the new one starts. The start size
  // stays 640 x 480 even after UseWindow chose another.
  backend_ = std::make_unique<VkBackend>();
  return backend_->Start(640, 480);
}

void VkFixture::SubmitAndWaitForTheGpu() {
  VkBackend& b = *backend_;
  b.Submit(true);
  // Without a timeline semaphore, or the entry to wait on it, the wait inside the submit is all
  // there is.
  if (b.timeline == VK_NULL_HANDLE || Vk().vkWaitSemaphores == nullptr) return;
  // Loaded after the submit, so that it includes the value that submit signals.
  const uint64_t value = b.timeline_value.load();
  VkSemaphoreWaitInfo wait{};
  wait.sType = VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO;
  wait.semaphoreCount = 1;
  wait.pSemaphores = &b.timeline;
  wait.pValues = &value;
  // A bound far beyond any submit of a test, also on a loaded machine.
  EXPECT_EQ(Vk().vkWaitSemaphores(b.device, &wait, 60'000'000'000), VK_SUCCESS);
}

std::vector<uint8_t> VkFixture::ReadImage(VkImage image, uint32_t* layout,
                                          VkImageAspectFlagBits aspect, uint32_t width,
                                          uint32_t height, uint32_t texel_bytes) {
  return testing::ReadImage(*backend_, image, layout, aspect, width, height, texel_bytes);
}

std::vector<uint8_t> ReadImage(VkBackend& b, VkImage image, uint32_t* layout,
                               VkImageAspectFlagBits aspect, uint32_t width, uint32_t height,
                               uint32_t texel_bytes) {
  // The first factor is widened so the product is formed in 64 bits; 640 x 480 texels of 4 bytes
  // take 1,228,800. The texel size must match what Vulkan writes for the aspect: 4 bytes for
  // 24-bit or 32-bit float depth, 1 for stencil.
  const VkDeviceSize size = VkDeviceSize{width} * height * texel_bytes;
  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = size;
  info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  VkBufferMemory memory;
  // Coherent memory lets the CPU read the copy through the mapping without an invalidate call.
  memory.required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  memory.mapped = true;
  VkBuffer buffer = VK_NULL_HANDLE;
  VkAllocation* allocation = nullptr;
  if (b.allocator->CreateBuffer(info, memory, &buffer, &allocation) != VK_SUCCESS) return {};
  b.SetImageLayout(image, aspect != VK_IMAGE_ASPECT_COLOR_BIT, layout,
                   VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  std::vector<uint8_t> bytes;
  if (VkCommandBuffer commands = b.FrameCommands(); commands != VK_NULL_HANDLE) {
    VkBufferImageCopy region{};
    // The row length and image height stay zero, which Vulkan takes as tightly packed, so the
    // bytes carry no row padding.
    region.imageSubresource = {static_cast<VkImageAspectFlags>(aspect), 0, 0, 1};
    region.imageExtent = {width, height, 1};
    Vk().vkCmdCopyImageToBuffer(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1,
                                &region);
    // The wait matters twice: the mapping holds the texels only once the copy has finished, and
    // the buffer is destroyed right after.
    b.Submit(true);
    const auto* mapped = static_cast<const uint8_t*>(allocation->mapped);
    bytes.assign(mapped, mapped + size);
  }
  b.allocator->DestroyBuffer(buffer, allocation);
  return bytes;
}

// Uses non-fatal checks throughout, so one run lists each handle that was left over rather than
// just the first.
void ExpectNoVulkanObject(const VkBackend& b) {
  EXPECT_EQ(b.instance, VK_NULL_HANDLE);
  EXPECT_EQ(b.surface, VK_NULL_HANDLE);
  EXPECT_EQ(b.physical_device, VK_NULL_HANDLE);
  EXPECT_EQ(b.device, VK_NULL_HANDLE);
  EXPECT_EQ(b.queue, VK_NULL_HANDLE);
  EXPECT_EQ(b.messenger, VK_NULL_HANDLE);
  EXPECT_EQ(b.allocator, nullptr);
  EXPECT_EQ(b.timeline, VK_NULL_HANDLE);
  EXPECT_EQ(b.swapchain, VK_NULL_HANDLE);
  EXPECT_TRUE(b.swapchain_images.empty());
  EXPECT_TRUE(b.swapchain_views.empty());
  EXPECT_TRUE(b.swapchain_semaphores.empty());
  EXPECT_EQ(b.set_layout, VK_NULL_HANDLE);
  EXPECT_EQ(b.pipeline_layout, VK_NULL_HANDLE);
  EXPECT_EQ(b.pipeline_cache, VK_NULL_HANDLE);
  EXPECT_EQ(b.linear_sampler, VK_NULL_HANDLE);
  EXPECT_EQ(b.comparison_sampler, VK_NULL_HANDLE);
  EXPECT_EQ(b.readback_buffer, VK_NULL_HANDLE);
  for (const VkPicture& picture : b.empty_textures) {
    EXPECT_EQ(picture.image, VK_NULL_HANDLE);
    EXPECT_EQ(picture.view, VK_NULL_HANDLE);
    EXPECT_EQ(picture.allocation, nullptr);
  }
  for (const VkFrameSlot& slot : b.slots) {
    EXPECT_TRUE(slot.rings.empty());
    EXPECT_TRUE(slot.pools.empty());
    EXPECT_TRUE(slot.release_list.empty());
    EXPECT_EQ(slot.upload_buffer, VK_NULL_HANDLE);
    EXPECT_EQ(slot.command_pool, VK_NULL_HANDLE);
    EXPECT_EQ(slot.command_buffer, VK_NULL_HANDLE);
    EXPECT_EQ(slot.fence, VK_NULL_HANDLE);
    EXPECT_EQ(slot.image_acquired, VK_NULL_HANDLE);
  }
}

}  // namespace qv::gpu::testing
