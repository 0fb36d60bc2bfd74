/*
 * Each accessor builds its object on the first call, which C++ guards against racing threads, and
 * returns that same object from then on. The objects sit behind pointers that nothing deletes, so
 * no static destructor pulls them away at exit.
 */
#include "d3d/device.h"

#include <atomic>

#include "d3d/draws.h"
#include "d3d/entry.h"
#include "d3d/immediate.h"
#include "d3d/overlay.h"
#include "d3d/push_buffer.h"
#include "d3d/transforms.h"

namespace qv::d3d {

bool title_owns_viewport_constants = false;

std::unique_ptr<gpu::Backend>& CurrentBackend() {
  static auto* const backend = new std::unique_ptr<gpu::Backend>();
  return *backend;
}

std::recursive_mutex& GetDeviceMutex() {
  static auto* const mutex = new std::recursive_mutex();
  return *mutex;
}

gpu::DeviceState* GetDeviceState() {
  static auto* const state = new gpu::DeviceState();
  return state;
}

void UpdateViewportConstants() {
  gpu::UpdateViewportConstants(*GetDeviceState(), title_owns_viewport_constants);
}

void ResetForTest() {
  std::lock_guard lock(GetDeviceMutex());
  // The backend is destroyed while the record still has its old contents; only then is the record
  // replaced.
  CurrentBackend().reset();
  *GetDeviceState() = gpu::DeviceState();
  title_owns_viewport_constants = false;
  stateChangeCount.store(0, std::memory_order_relaxed);
  push_state = PushState{};
  ResetPushBufferForTest();
  ResetDrawsForTest();
  ResetImmediateForTest();
  ResetOverlayForTest();
  ResetTransformsForTest();
}

}  // namespace qv::d3d
