#include "gpu/state/backend_factory.h"

#include "base/settings/settings.h"
#include "gpu/state/null_backend.h"

namespace qv::gpu {
namespace {

// Stands for a backend that is not part of this build.
class AbsentBackend final : public NullBackend {
 public:
  explicit AbsentBackend(const char* reason) : reason_(reason) {}

  bool Start(uint32_t, uint32_t) override { return false; }
  const char* StartError() override { return reason_; }

 private:
  const char* reason_;
};

// Set at start-up before any other thread runs; read only after.
BackendFactory d3d12_factory = nullptr;
BackendFactory vk_factory = nullptr;
void (*vk_probe)() = nullptr;

}  // namespace

std::unique_ptr<Backend> MakeBackend() {
  if (settings::Get().graphics_renderer == kRendererVulkan) return MakeVkBackend();
  return MakeD3D12Backend();
}

std::unique_ptr<Backend> MakeD3D12Backend() {
  if (d3d12_factory != nullptr) return d3d12_factory();
  // Direct3D 12 is not on this platform; its backend gives no reason of its own.
  return std::make_unique<AbsentBackend>(nullptr);
}

std::unique_ptr<Backend> MakeVkBackend() {
  if (vk_factory != nullptr) return vk_factory();
  return std::make_unique<AbsentBackend>("Vulkan backend not installed");
}

bool D3D12FactoryInstalled() {
  return d3d12_factory != nullptr;
}

void InstallD3D12Factory(BackendFactory factory) {
  d3d12_factory = factory;
}

void InstallVkFactory(BackendFactory factory) {
  vk_factory = factory;
}

void ProbeVulkanIfInstalled() {
  if (vk_probe != nullptr) vk_probe();
}

void InstallVkProbe(void (*probe)()) {
  vk_probe = probe;
}

}  // namespace qv::gpu
