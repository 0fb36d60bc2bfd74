#pragma once
// What the Vulkan renderer asks of the shell above it (render scale, fast forward, the
// colour look of the picture passes), and the one call through which the program installs
// the renderer. Until then the services answer as a shell that scales nothing and never
// runs fast, and device creation gets the stand-in backend.

#include <atomic>
#include <cstdint>

namespace qv::gpu {

struct VkShellServices {
  float (*render_scale)(uint32_t guest_height) = nullptr;
  bool (*guest_clock_fast)() = nullptr;
  // The process-wide colour look the picture passes read.
  std::atomic<int32_t>* colour_look = nullptr;
};

// At start-up, before any guest thread runs: the services, and the Vulkan backend and its
// probe as the factory's.
void InstallVulkanBackend(const VkShellServices& services);
// Read only after the install.
const VkShellServices& ShellServices();

}  // namespace qv::gpu
