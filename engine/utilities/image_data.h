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

// The counted plugin's count.
inline constexpr u32 kCountedPluginCount = 0x34CB4C;

// The wanted render states (word k = state k), texture-stage states (stage s, state k at
// +16 k + 4 s) and the four stage textures.
inline constexpr u32 kWantedRenderStates = 0x352480;
inline constexpr u32 kWantedStageStates = 0x352720;
inline constexpr u32 kWantedStageTextures = 0x352920;

// The material effects renderer's chained flags.
inline constexpr u32 kEffectsSectorChained = 0x34CA00;
inline constexpr u32 kEffectsPartChained = 0x34CA0C;

// The material effects module's open count and its block offsets in a part and a sector.
inline constexpr u32 kEffectsOpenCount = 0x34C9F0;
inline constexpr u32 kEffectsPartOffset = 0x34C9F8;
inline constexpr u32 kEffectsSectorOffset = 0x34C9FC;

// The spline paths' open count and basis matrices.
inline constexpr u32 kPrimitiveOpenCount = 0x34CAE4;
inline constexpr u32 kPrimitiveMatrices = 0x34CAE8;  // + 4 n: M_n, n = 4..10

// The word holding the random-number plugin's offset inside the engine globals.
inline constexpr u32 kRandomOffset = 0x34CB44;

// The resource dictionaries' block offset, plugin count, kinds and default dictionary.
inline constexpr u32 kResModuleOffset = 0x34CA20;
inline constexpr u32 kResPluginCount = 0x34CA24;
inline constexpr u32 kResKinds = 0x34CA28;
inline constexpr u32 kResDefaultDictionary = 0x34CADC;

}  // namespace qv::game
