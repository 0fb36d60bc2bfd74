#pragma once
// The process-wide state of the Direct3D layer: the current backend, the device lock
// that serialises all Direct3D work of all guest threads, and the one device state record
// the replacements keep and hand to the backend. Made on first use and never destroyed:
// guest threads may still run while the process ends.

#include <cstdint>
#include <memory>
#include <mutex>

#include "gpu/state/backend.h"
#include "gpu/state/device_state.h"

namespace qv::d3d {

// Empty until device creation. Under the device lock.
std::unique_ptr<gpu::Backend>& CurrentBackend();

// Recursive: the commands the game pushed may call further replacements. The one lock
// that is held while guest code runs (the game's reference functions).
std::recursive_mutex& GetDeviceMutex();

// The one record. Written under the device lock, but for the plain render-state setters.
gpu::DeviceState* GetDeviceState();

// Set by the shader constant mode with its no-reserved-constants bit: c[58] and c[59]
// are the title's. Under the device lock.
extern bool title_owns_viewport_constants;

// The depth scale and, unless the title owns them, the viewport constants of the record.
void UpdateViewportConstants();

// Test hook: destroys the backend and puts the layer's state back as at start.
void ResetForTest();

}  // namespace qv::d3d
