#pragma once
// The fixed-function setters (transforms, material, lights), how the console's transforms
// reach the device state record, and the flush of the transforms the title wrote into the
// library's guest copies by itself.

#include <array>
#include <cstdint>

#include "gpu/state/device_state.h"
#include "runtime/guest.h"

namespace qv::d3d {

// The console's transform states 0..9 (view, projection, texture 0-3, world 0-3).
constexpr uint32_t kConsoleTransformCount = 10;

// The last matrix applied for each console transform state. Under the device lock.
extern std::array<gpu::Matrix, kConsoleTransformCount> lastTransforms;

// The index in the record's `transforms` of console transform state 0..9.
uint32_t HostTransformIndex(uint32_t state);

// Stores the matrix as the last applied one and in the record, where the projection hook
// may then change the projection. The caller holds the device lock.
void ApplyTransform(uint32_t state, const float* matrix);

u32 hle_D3DDevice_SetTransform(Env& g, u32 state, u32 matrix);
u32 hle_D3DDevice_SetMaterial(Env& g, u32 material);

// SetLight and LightEnable change the host record in front of the game's own function at
// their address, whose result and pops stand: the image's table binds each as a prologue,
// QV_PROLOGUE_ROW(address, Stdcall, d3d::hle_D3DDevice_SetLight).
void hle_D3DDevice_SetLight(Env& g, u32 index, u32 light);
void hle_D3DDevice_LightEnable(Env& g, u32 index, u32 enable);

// Applies every guest copy that differs from the last applied matrix. Counts once when it
// applies any, whether or not the thread has drawn, so that the backend's same-state
// shortcut does not keep the old transform. The caller holds the device lock.
void TakeInlinedTransforms(uint8_t* mem);

// For host code outside the entries: takes the device lock, raises the depth, runs the
// pushed commands, then takes the inlined transforms.
void FlushInlinedTransforms(uint8_t* mem);

// Test hook: the last applied matrices zero, the first-use flags clear and the log lines
// unsaid.
void ResetTransformsForTest();

}  // namespace qv::d3d
