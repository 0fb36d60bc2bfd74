#pragma once
// The HLSL text of the SMAA passes that both backends compile: a prefix that configures
// the passes for this program (preset, samplers, the metrics block in b1, the sampling
// macros), the passes themselves (written by us from the method's published description:
// luma edge detection, blending weights from the area and search tables of
// gpu/smaa/smaa_tables.h, neighbourhood blending), and a suffix with the textures and the
// entry points "vs", "edges", "weights" and "blend".

#include <string>

namespace qv::gpu {

// Built once; the same object every call.
const std::string& SmaaShaderText();

// The three parts, for the tests.
const char* SmaaShaderPrefix();
const char* SmaaShaderBody();
const char* SmaaShaderSuffix();

}  // namespace qv::gpu
