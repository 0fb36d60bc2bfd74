#include "gpu/vulkan/testing/vk_fixture.h"

#include <cstdlib>
#include <mutex>

#include "base/main_window.h"
#include "base/paths.h"
#include "gpu/vulkan/report.h"
#include "platform/dynamic_library.h"
#include "platform/process.h"

namespace qv::gpu::testing {
namespace {

std::mutex errors_mutex;

std::vector<std::string>& FixtureErrors() {
  static auto* errors = new std::vector<std::string>();
  return *errors;
}

// Any thread that calls Vulkan may bring one.
void OnMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity, int32_t, const char* text) {
  if ((severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) == 0) return;
  std::lock_guard<std::mutex> lock(errors_mutex);
  FixtureErrors().push_back(text);
}

int64_t Procedure(platform::Window* window, uint32_t message, uint64_t wparam, int64_t lparam) {
  return platform::Windows().DefWindowProc(window, message, wparam, lparam);
}

}  // namespace

std::vector<std::string>& VkFixture::ValidationErrors() {
  return FixtureErrors();
}

void VkFixture::SetUp() {
  // Never closed: their frames in a leak report need the libraries still mapped.
  platform::LoadDynamicLibrary(QV_LAVAPIPE_LIBRARY);
  platform::LoadDynamicLibrary(QV_VALIDATION_LIBRARY);
  SetValidationObserverForTest(&OnMessage);

  data_ = std::filesystem::temp_directory_path() /
          ("qv_vulkan_" + std::to_string(platform::CurrentProcessId()));
  std::filesystem::remove_all(data_);
  std::filesystem::create_directories(data_);
  app::SetCommandLine({"vulkan_test", "--data", data_.string()});

  std::string error;
  ASSERT_TRUE(server_.Start(error)) << error;
  setenv("DISPLAY", server_.display().c_str(), 1);
  window_ = platform::Windows().CreateWindow({"Vulkan test", &Procedure, 0, 0, 640, 480});
  ASSERT_NE(window_, nullptr);
  platform::Windows().ShowWindow(window_, platform::ShowCommand::kShow);
  app::SetMainWindow(window_);
}

void VkFixture::TearDown() {
  backend_.reset();
  app::SetMainWindow(nullptr);
  if (window_ != nullptr) platform::Windows().DestroyWindow(window_);
  std::filesystem::remove_all(data_);
  std::lock_guard<std::mutex> lock(errors_mutex);
  for (const std::string& message : FixtureErrors()) ADD_FAILURE() << "validation: " << message;
  FixtureErrors().clear();
}

bool VkFixture::StartBackend() {
  backend_ = std::make_unique<VkBackend>();
  return backend_->Start(640, 480);
}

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
  for (const VkFrameSlot& slot : b.slots) {
    EXPECT_EQ(slot.command_pool, VK_NULL_HANDLE);
    EXPECT_EQ(slot.command_buffer, VK_NULL_HANDLE);
    EXPECT_EQ(slot.fence, VK_NULL_HANDLE);
    EXPECT_EQ(slot.image_acquired, VK_NULL_HANDLE);
  }
}

}  // namespace qv::gpu::testing
