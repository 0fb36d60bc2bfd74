#pragma once
// The per-draw constants that come straight from the console's fixed-function and
// combiner state, written into the host image of the generated shaders' DC block. Shared
// by both backends so that they compute bit-identical numbers.

#include <array>
#include <cstddef>
#include <cstdint>

#include "gpu/shadergen/fixed_function_key.h"
#include "gpu/shadergen/stage_texture_info.h"
#include "gpu/state/device_state.h"

namespace qv::gpu {

struct VertexShaderKey;

// A float4x4 as HLSL packs it by default: its four columns in order.
using Columns = std::array<Vec4, 4>;

// The host image of DC, member by member, with the default extra constants (`ext`).
struct DrawConstants {
  Vec4 surf;
  Vec4 fogp;
  Vec4 fogcolor;
  Vec4 misc;
  std::array<Vec4, 18> pc;
  Vec4 tfactor;
  std::array<Vec4, 4> texsize;
  std::array<Vec4, 4> bumpmat;
  std::array<Vec4, 4> bumplum;
  Columns wvp;
  Vec4 ext;
  std::array<Vec4, 4> spread;
  Columns wv;
  Columns wvn;
  std::array<Columns, 4> tm;
  std::array<Vec4, 5> mat;
  Vec4 amb;
  Vec4 widen;
  std::array<Vec4, 2> orbit;
  std::array<Vec4, 56> lt;
};
static_assert(sizeof(DrawConstants) == 2128);
static_assert(offsetof(DrawConstants, ext) == 624);
static_assert(offsetof(DrawConstants, lt) == 1232);

// Fog start, end, density and mode in `fogp`; nothing when fog is off.
void FogConstants(const DeviceState& state, bool programmable, DrawConstants& dc);
// `pc` and `tfactor`.
void CombinerConstants(const DeviceState& state, DrawConstants& dc);
// `wvp`, `wv`, `wvn` and `tm`; `x_scale` and `x_offset` are the backend's horizontal
// adjustment of the picture (1 and 0 for none).
void FixedFunctionTransforms(const DeviceState& state, uint32_t target_width,
                             uint32_t target_height, DrawConstants& dc, float x_scale,
                             float x_offset);
// `mat`, `amb` and the `lt` entries of the lights the key uses.
void LightConstants(const DeviceState& state, const FixedFunctionVertexKey& key, DrawConstants& dc);

// The u32 of the record at `byte_offset` rounded down to a multiple of 4 (0 past its end).
uint32_t StateWord(const DeviceState& state, uint32_t byte_offset);
// An A8R8G8B8 word as (R, G, B, A), each byte / 255.
void ColorToFloat4(uint32_t color, Vec4& out);
float FloatFromBits(uint32_t bits);
// Width x 4 rounded up to a multiple of 64.
uint32_t AlignedPitch32(uint32_t width);

// The per-draw constant block both backends upload: DC followed by the point parameters.
constexpr size_t kDrawBlockBytes = 2160;
constexpr size_t kPointParametersOffset = 2128;
// Fills the block's last 32 bytes from render states 116-123: size, minimum, maximum,
// scale on, scale factors A, B and C, sprites on (eight floats).
void PointParameters(const DeviceState& state, uint8_t* block);

// Per stage, what the constants say of its texture: its guest size (0: none bound), and for
// a render target sampled, its render scale and, when sampled at a larger scale, the ratio
// of its drawn size to the picture's.
struct StageConstants {
  uint32_t width = 0, height = 0;
  bool render_target = false;
  float enlarged_ratio = 0.0f;
  float scale = 1.0f;
};

// Fills the block (zeroed first): the shaders' DC block, then the point parameters.
// `guest_width` x `guest_height` is the size of the surface drawn into; `surf.w` is 1 with
// alpha to coverage.
void FillDrawConstants(const DeviceState& state, const VertexShaderKey& key, uint32_t guest_width,
                       uint32_t guest_height, float placement_scale, float placement_offset,
                       const StageConstants* stages, bool alpha_to_coverage, uint8_t* block);

// The once-per-run log lines as at start.
void ResetDrawConstantLinesForTest();

}  // namespace qv::gpu
