#pragma once
// The vertex shader of a draw without a vertex program: the console's fixed-function
// transform, lighting with up to eight lights, material colour sources, texture-coordinate
// generation and transforms, and fog, written into the vertex frame. The text depends only
// on the arguments; every number comes from the DC constants.

#include <cstdint>
#include <string>

#include "gpu/shadergen/fixed_function_key.h"

namespace qv::gpu {

// `attribute_mask` and `input_kinds` as for VertexInputHlsl; `pretransformed`: positions
// are already in screen space with a reciprocal w.
std::string FixedFunctionVertexHlsl(uint32_t attribute_mask, bool pretransformed,
                                    uint64_t input_kinds, const FixedFunctionVertexKey& key);

}  // namespace qv::gpu
