#pragma once
// The vertex-shader keying both backends share: the key built from the device state and
// the draw's assembled vertices, its 64-bit cache key, the text it selects, and the test
// of which texture stages read coordinates that stay inside the unit square.

#include <cstdint>
#include <string>

#include "gpu/core/vertex_assembly.h"
#include "gpu/shadergen/fixed_function_key.h"
#include "gpu/state/device_state.h"

namespace qv::gpu {

struct VertexShaderKey {
  uint8_t programmable = 0;
  uint8_t edge_unstretch = 0;
  uint8_t transformAndLight = 0;
  FixedFunctionVertexKey fixedFunction{};  // all zero for a programmable shader
  uint64_t cacheKey = 0;                   // the backend stores VertexShaderCacheKey here
};
static_assert(offsetof(VertexShaderKey, fixedFunction) == 4);
static_assert(offsetof(VertexShaderKey, cacheKey) == 32);

// A programmable shader's handle with a non-empty program.
bool ProgrammableVertexShader(const DeviceState& state);

VertexShaderKey MakeVertexShaderKey(const DeviceState& state, const AssembledVertices& vertices,
                                    uint32_t primitive);
// Sets the current shader's programHash once (never 0). For a programmable shader.
void HashVertexProgram(const DeviceState& state);
uint64_t VertexShaderCacheKey(const DeviceState& state, const AssembledVertices& vertices,
                              const VertexShaderKey& key);
// The complete vertex shader, in its point-sprite form for points drawn as squares.
std::string VertexShaderHlsl(const DeviceState& state, const AssembledVertices& vertices,
                             const VertexShaderKey& key);

// Bit s: stage s reads two-float coordinates of the draw's buffers that stay inside the
// unit square (give or take 0.0001), passed on unchanged.
uint32_t StagesWithUnitTexCoords(const DeviceState& state, const AssembledVertices& vertices);

}  // namespace qv::gpu
