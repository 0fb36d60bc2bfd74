#pragma once
// The combiner constant registers of the register mirror, packed from the pixel constants
// that the current pixel shader maps to them, as the console's library programs the GPU.

#include <cstdint>

#include "gpu/state/device_state.h"

namespace qv::gpu {

// Only constants 0..7 feed combiner registers.
constexpr uint32_t kCombinerConstantCount = 8;

// {r, g, b, a}, each clamped to [0, 1], as A8R8G8B8.
uint32_t PackCombinerColor(const Vec4& color);

// Repacks every combiner constant register fed by a constant in [first, first + count)
// (nothing without a current pixel shader). The caller holds the device lock.
void UpdateCombinerFactors(DeviceState& state, uint32_t first, uint32_t count);

}  // namespace qv::gpu
