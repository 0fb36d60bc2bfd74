#pragma once
// The combiner path's texture stages: each stage's addressing mode (the console's texture
// mode) as the HLSL lines that define its texture register from its coordinates and the
// results of earlier stages.

#include <string>

#include "gpu/shadergen/pixel_shader_key.h"

namespace qv::gpu {

// The lines of stage `stage` (0..3), always defining "t<stage>". Keys the console does not
// allow (a dot-product mode naming values no earlier stage made) give texts that name
// undefined variables and fail to compile.
std::string TextureModeHlsl(const PixelShaderKey& key, int stage);

}  // namespace qv::gpu
