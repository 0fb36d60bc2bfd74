#pragma once
// The values of the game image that the code of engine/utilities/ is the first to read,
// by role, at the addresses the image has them, read in place at each use. Those the
// rest of the engine shares are in engine/core/image_data.h.

#include "engine/core/image_data.h"

namespace qv::game {

// The material effects module's words: the offset of its block in a material and its block
// pool.
inline constexpr u32 kEffectsMaterialOffset = 0x34C9E8;
inline constexpr u32 kEffectsBlockPool = 0x34C9F4;

// The material effects renderer's words: its two vertex shaders, its two pipelines and its
// two pixel shaders.
inline constexpr u32 kEffectsVertexShaderA = 0x34CA04;
inline constexpr u32 kEffectsVertexShaderB = 0x34CA08;
inline constexpr u32 kEffectsPartPipeline = 0x34CA10;
inline constexpr u32 kEffectsSectorPipeline = 0x34CA14;
inline constexpr u32 kEffectsPixelShader1 = 0x34CA18;
inline constexpr u32 kEffectsPixelShader2 = 0x34CA1C;

// The spline paths' basis tables, + 4 k: T_k, k = 0..11.
inline constexpr u32 kPrimitiveTables = 0x34CB14;

// The material extension-slot table, cleared at registration.
inline constexpr u32 kMaterialExtensionSlots = 0x357740;

}  // namespace qv::game
