#pragma once
// The Vulkan tests' stage: an X server of their own, the game's main window on it, a
// temporary data folder, the log, and an eye on the validation layer: an error-severity
// message fails the test. Lavapipe and the layer stay loaded for the process, so the leak
// checker's frames keep their names.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "gpu/vulkan/vk_backend.h"
#include "platform/testing/xvfb.h"
#include "platform/window_system.h"

namespace qv::gpu::testing {

class VkFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh backend started at 640 x 480 on the main window.
  bool StartBackend();
  // The main window made again at another size; before the backend starts.
  void UseWindow(uint32_t width, uint32_t height);
  // Submits with a wait, then waits for the timeline value the submit signals too: lavapipe
  // may signal the fence a moment before it, and what reads the timeline must see it passed.
  void SubmitAndWaitForTheGpu();
  // Copies one aspect of the image's level 0, layer 0 into a host-visible buffer with a
  // waiting submit and hands back its bytes (texel_bytes each); empty on failure.
  std::vector<uint8_t> ReadImage(VkImage image, uint32_t* layout, VkImageAspectFlagBits aspect,
                                 uint32_t width, uint32_t height, uint32_t texel_bytes);
  // The validation errors seen so far.
  static std::vector<std::string>& ValidationErrors();

  // Arguments after "--data <folder>", set by a fixture's constructor (the command line is
  // read once per process).
  std::vector<std::string> extra_arguments_;
  // Info lines too: the swapchain and depth lines are informational.
  app::testing::LogCapture log_{1};
  platform::testing::XvfbServer server_;
  platform::Window* window_ = nullptr;
  std::filesystem::path data_;
  std::unique_ptr<VkBackend> backend_;
};

// Every handle of a backend whose start failed or that was released is null.
void ExpectNoVulkanObject(const VkBackend& backend);

// VkFixture's stage for a fixture that stands on another one: lavapipe and the layer loaded,
// the validation errors watched, the data folder made and given on the command line after
// "--data" with the extra arguments, the X server started and the main window shown. The
// tear-down fails the test on each validation error seen and removes the folder.
void SetUpVkStage(const std::vector<std::string>& extra_arguments,
                  platform::testing::XvfbServer& server, platform::Window*& window,
                  std::filesystem::path& data);
void TearDownVkStage(platform::Window*& window, const std::filesystem::path& data);

// VkFixture::ReadImage for any backend.
std::vector<uint8_t> ReadImage(VkBackend& backend, VkImage image, uint32_t* layout,
                               VkImageAspectFlagBits aspect, uint32_t width, uint32_t height,
                               uint32_t texel_bytes);

}  // namespace qv::gpu::testing
