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
  uint32_t color_op = 0;
  uint32_t color_arg1 = 0;
  uint32_t color_arg2 = 0;
  uint32_t color_arg0 = 0;
  uint32_t alpha_op = 0;
  uint32_t alpha_arg1 = 0;
  uint32_t alpha_arg2 = 0;
  uint32_t alpha_arg0 = 0;
  uint32_t result_arg = 0;
};
static_assert(sizeof(PixelStageKey) == 36);

// Little-endian words and byte records with no padding, so its bytes are its value.
struct PixelShaderKey {
  uint32_t programmable = 0;
  uint32_t combiner_count = 0;
  std::array<uint32_t, 8> rgb_inputs{};
  std::array<uint32_t, 8> rgb_outputs{};
  std::array<uint32_t, 8> alpha_inputs{};
  std::array<uint32_t, 8> alpha_outputs{};
  uint32_t final_inputs_abcd = 0;
  uint32_t final_inputs_efg = 0;
  // Stage s's addressing mode in bits 5s..5s+4, fitted to the bound textures.
  uint32_t texture_modes = 0;
  uint32_t dot_mapping = 0;
  uint32_t input_texture = 0;
  uint32_t compare_mode = 0;
  std::array<PixelStageKey, kTextureStageCount> stages{};
  std::array<StageTextureInfo, kTextureStageCount> stage_textures{};
  uint32_t alpha_kill_mask = 0;
  uint32_t flat_shading = 0;
  uint32_t two_sided_color = 0;
  uint32_t projected_mask = 0;
  // Stored by the backend after the key is built.
  uint32_t edge_unstretch = 0;
  uint32_t alpha_test = 0;
  uint32_t color_key_ops = 0;  // 2 bits a stage
  std::array<uint32_t, kTextureStageCount> color_key_colors{};
  // A nibble a stage: bit 0 point or no magnification filter, 1 U clamps, 2 V clamps.
  uint32_t color_key_modes = 0;
};
static_assert(sizeof(PixelShaderKey) == 368);
static_assert(offsetof(PixelShaderKey, programmable) == 0);
static_assert(offsetof(PixelShaderKey, combiner_count) == 4);
static_assert(offsetof(PixelShaderKey, rgb_inputs) == 8);
static_assert(offsetof(PixelShaderKey, rgb_outputs) == 40);
static_assert(offsetof(PixelShaderKey, alpha_inputs) == 72);
static_assert(offsetof(PixelShaderKey, alpha_outputs) == 104);
static_assert(offsetof(PixelShaderKey, final_inputs_abcd) == 136);
static_assert(offsetof(PixelShaderKey, final_inputs_efg) == 140);
static_assert(offsetof(PixelShaderKey, texture_modes) == 144);
static_assert(offsetof(PixelShaderKey, dot_mapping) == 148);
static_assert(offsetof(PixelShaderKey, input_texture) == 152);
static_assert(offsetof(PixelShaderKey, compare_mode) == 156);
static_assert(offsetof(PixelShaderKey, stages) == 160);
static_assert(offsetof(PixelShaderKey, stage_textures) == 304);
static_assert(offsetof(PixelShaderKey, alpha_kill_mask) == 320);
static_assert(offsetof(PixelShaderKey, flat_shading) == 324);
static_assert(offsetof(PixelShaderKey, two_sided_color) == 328);
static_assert(offsetof(PixelShaderKey, projected_mask) == 332);
static_assert(offsetof(PixelShaderKey, edge_unstretch) == 336);
static_assert(offsetof(PixelShaderKey, alpha_test) == 340);
static_assert(offsetof(PixelShaderKey, color_key_ops) == 344);
static_assert(offsetof(PixelShaderKey, color_key_colors) == 348);
static_assert(offsetof(PixelShaderKey, color_key_modes) == 364);

// Every byte is written, whatever the key held before.
PixelShaderKey& MakePixelShaderKey(PixelShaderKey& key, const DeviceState& state,
                                   std::span<const StageTextureInfo, kTextureStageCount> textures);

// All 368 bytes.
bool operator==(const PixelShaderKey& a, const PixelShaderKey& b);

}  // namespace qv::gpu
