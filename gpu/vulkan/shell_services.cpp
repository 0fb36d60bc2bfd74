/*
 * Keeps one process-wide copy of the shell's callbacks and hands the backend's maker and probe to
 * the factory. Readers take no lock, so the install has to come first.
 */
#include "gpu/vulkan/shell_services.h"

#include "gpu/state/backend_factory.h"
#include "gpu/vulkan/probe.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

VkShellServices services;

}  // namespace

void InstallVulkanBackend(const VkShellServices& given) {
  services = given;
  InstallVkFactory(&CreateVkBackend);
  InstallVkProbe(&ProbeVulkan);
}

const VkShellServices& ShellServices() {
  return services;
}

const uint8_t* GuestBase() {
  return services.guest.base != nullptr ? services.guest.base() : nullptr;
}

}  // namespace qv::gpu
