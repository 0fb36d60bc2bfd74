#pragma once
// The fixed-function vertex key: the part of the device state that changes the text of a
// draw's fixed-function vertex shader, so that equal states share one shader. Everything
// numeric reaches the shader through constants instead.

#include <array>
#include <cstdint>

#include "gpu/state/device_state.h"

namespace qv::gpu {

// Six little-endian words; hashed and compared by its bytes.
struct FixedFunctionVertexKey {
  // Bit 0 lighting on (only then are the other bits and `lightTypes` filled), 1 specular,
  // 2 local viewer, 3 normalize normals; 8-9, 10-11, 12-13, 14-15 the diffuse, specular,
  // ambient and emissive colour sources (0 material, 1 vertex diffuse, 2 vertex specular).
  uint32_t lighting = 0;
  // Bits 2i, 2i+1: type of enabled light i (1 point, 2 spot, 3 directional), else 0.
  uint32_t lightTypes = 0;
  // Per stage: 0-1 coordinate set, 4-6 generation, 8-10 transform count, 11 projected,
  // 12-14 components the vertex supplies for the set.
  std::array<uint32_t, kTextureStageCount> stageCoords{};
};
static_assert(sizeof(FixedFunctionVertexKey) == 24);

void MakeFixedFunctionVertexKey(FixedFunctionVertexKey& key, const DeviceState& state);

}  // namespace qv::gpu
