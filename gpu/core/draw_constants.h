#pragma once
// The per-draw constants that come straight from the console's fixed-function and
// combiner state, written into the host image of the generated shaders' DC block. Shared
// by both backends so that they compute bit-identical numbers.

#include <array>
#include <cstddef>
#include <cstdint>

#include "gpu/shadergen/fixed_function_key.h"
#include "gpu/state/device_state.h"

namespace qv::gpu {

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

// The once-per-run log lines as at start.
void ResetDrawConstantLinesForTest();

}  // namespace qv::gpu
