#pragma once
// The pixel-shader key: exactly the state that changes a draw's generated pixel shader, as
// one fixed-size record. The backends hash all 368 bytes (Hash64 with kHashSeed), look the
// shader up by that hash and compare keys bytewise; what is not here (combiner constants,
// fog colour, texture sizes, bump matrices, the texture factor) goes to constants.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "gpu/shadergen/stage_texture_info.h"
#include "gpu/state/device_state.h"

namespace qv::gpu {

// One fixed-function texture stage; argument 0 comes after arguments 1 and 2.
struct PixelStageKey {
  uint32_t colorOp = 0;
  uint32_t colorArg1 = 0;
  uint32_t colorArg2 = 0;
  uint32_t colorArg0 = 0;
  uint32_t alphaOp = 0;
  uint32_t alphaArg1 = 0;
  uint32_t alphaArg2 = 0;
  uint32_t alphaArg0 = 0;
  uint32_t resultArg = 0;
};
static_assert(sizeof(PixelStageKey) == 36);

// Little-endian words and byte records with no padding, so its bytes are its value.
struct PixelShaderKey {
  uint32_t programmable = 0;
  uint32_t combinerCount = 0;
  std::array<uint32_t, 8> rgbInputs{};
  std::array<uint32_t, 8> rgbOutputs{};
  std::array<uint32_t, 8> alphaInputs{};
  std::array<uint32_t, 8> alphaOutputs{};
  uint32_t finalInputsABCD = 0;
  uint32_t finalInputsEFG = 0;
  // Stage s's addressing mode in bits 5s..5s+4, fitted to the bound textures.
  uint32_t textureModes = 0;
  uint32_t dotMapping = 0;
  uint32_t inputTexture = 0;
  uint32_t compareMode = 0;
  std::array<PixelStageKey, kTextureStageCount> stages{};
  std::array<StageTextureInfo, kTextureStageCount> stageTextures{};
  uint32_t alphaKillMask = 0;
  uint32_t flatShading = 0;
  uint32_t twoSidedColor = 0;
  uint32_t projectedMask = 0;
  // Stored by the backend after the key is built.
  uint32_t edgeUnstretch = 0;
  uint32_t alphaTest = 0;
  uint32_t colorKeyOps = 0;  // 2 bits a stage
  std::array<uint32_t, kTextureStageCount> colorKeyColors{};
  // A nibble a stage: bit 0 point or no magnification filter, 1 U clamps, 2 V clamps.
  uint32_t colorKeyModes = 0;
};
static_assert(sizeof(PixelShaderKey) == 368);
static_assert(offsetof(PixelShaderKey, programmable) == 0);
static_assert(offsetof(PixelShaderKey, combinerCount) == 4);
static_assert(offsetof(PixelShaderKey, rgbInputs) == 8);
static_assert(offsetof(PixelShaderKey, rgbOutputs) == 40);
static_assert(offsetof(PixelShaderKey, alphaInputs) == 72);
static_assert(offsetof(PixelShaderKey, alphaOutputs) == 104);
static_assert(offsetof(PixelShaderKey, finalInputsABCD) == 136);
static_assert(offsetof(PixelShaderKey, finalInputsEFG) == 140);
static_assert(offsetof(PixelShaderKey, textureModes) == 144);
static_assert(offsetof(PixelShaderKey, dotMapping) == 148);
static_assert(offsetof(PixelShaderKey, inputTexture) == 152);
static_assert(offsetof(PixelShaderKey, compareMode) == 156);
static_assert(offsetof(PixelShaderKey, stages) == 160);
static_assert(offsetof(PixelShaderKey, stageTextures) == 304);
static_assert(offsetof(PixelShaderKey, alphaKillMask) == 320);
static_assert(offsetof(PixelShaderKey, flatShading) == 324);
static_assert(offsetof(PixelShaderKey, twoSidedColor) == 328);
static_assert(offsetof(PixelShaderKey, projectedMask) == 332);
static_assert(offsetof(PixelShaderKey, edgeUnstretch) == 336);
static_assert(offsetof(PixelShaderKey, alphaTest) == 340);
static_assert(offsetof(PixelShaderKey, colorKeyOps) == 344);
static_assert(offsetof(PixelShaderKey, colorKeyColors) == 348);
static_assert(offsetof(PixelShaderKey, colorKeyModes) == 364);

// Every byte is written, whatever the key held before.
PixelShaderKey& MakePixelShaderKey(PixelShaderKey& key, const DeviceState& state,
                                   std::span<const StageTextureInfo, kTextureStageCount> textures);

// All 368 bytes.
bool operator==(const PixelShaderKey& a, const PixelShaderKey& b);

}  // namespace qv::gpu
