#pragma once
// The whole HLSL pixel shader of a pixel-shader key: the register-combiner program of a
// bound definition, or the console's fixed-function texture stages, in one frame of
// declarations, function library, prologue and ending. The text depends on the key and the
// installed hooks alone; every number of the draw reaches it as a DC constant.

#include <string>

#include "gpu/shadergen/pixel_shader_key.h"

namespace qv::gpu {

// Textures tex0..tex3 at t0..t3 and samplers smp0..smp3 at s0..s3 are always declared;
// the result is one float4 at SV_Target. Every key gives a text; keys the console does not
// allow give texts that fail to compile.
std::string PixelShaderHlsl(const PixelShaderKey& key);

}  // namespace qv::gpu
