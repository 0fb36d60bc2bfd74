#pragma once
// Picks the real backend the settings ask for. The real factories live in the backends'
// own layers above this one and are installed at start-up, before any guest thread runs
// (the Linux program installs the Vulkan one). Without its factory a backend is a
// stand-in that never starts.

#include <cstdint>
#include <memory>

#include "gpu/state/backend.h"

namespace qv::gpu {

// The graphics renderer setting's value that asks for Vulkan.
constexpr int32_t kRendererVulkan = 1;

using BackendFactory = std::unique_ptr<Backend> (*)();

// A new backend, not started: Vulkan when the graphics renderer setting is 1, otherwise
// Direct3D 12. Neither starts nor probes; falling back is the device creation's business.
std::unique_ptr<Backend> MakeBackend();

// The installed factory's backend, or the stand-in's: Direct3D 12's fails to start with
// no reason, Vulkan's with one.
std::unique_ptr<Backend> MakeD3D12Backend();
std::unique_ptr<Backend> MakeVkBackend();

// Whether a real Direct3D 12 backend is installed, so that its failure is a fallback.
bool D3D12FactoryInstalled();

// Null puts the stand-in back.
void InstallD3D12Factory(BackendFactory factory);
void InstallVkFactory(BackendFactory factory);

// The Vulkan backend's probe, which only logs what the machine offers; nothing until the
// backend installs its own.
void ProbeVulkanIfInstalled();
void InstallVkProbe(void (*probe)());

}  // namespace qv::gpu
