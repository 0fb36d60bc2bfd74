/*
 * Prints one draw of a frame capture as text, in pieces that the caller strings together. The head
 * comes first, and the stage pieces continue its line, each opening with its own " | " separator.
 * The vertex and combiner constants open new lines below it. Nothing here ends with a newline, so
 * that is left to the caller. Values come partly from the raw device state and partly from the
 * computed DrawConstants, so the two can be compared.
 */
#include "gpu/core/draw_log.h"

namespace qv::gpu {
namespace {

// Three kinds of number follow: render state indices, then texture stage state indices, then
// register method offsets in bytes.
constexpr int kFogEnable = 92;
constexpr int kVertexBlend = 137;
constexpr uint32_t kAddressU = 0;
constexpr uint32_t kMagFilter = 3;
constexpr uint32_t kMinFilter = 4;
constexpr uint32_t kMipFilter = 5;
constexpr uint32_t kTextureTransformFlags = 21;
constexpr uint32_t kTexCoordIndex = 28;
constexpr uint32_t kBorderColour = 29;
constexpr uint32_t kBlendColour = 0x34C;
constexpr uint32_t kBlendEquation = 0x350;

uint32_t Register(const DeviceState& state, uint32_t method) {
  // The mask drops the two low bits and keeps the index within 0 to 2047; method 0x350 reads word
  // 212.
  return state.regs[(method & 0x1FFC) / 4];
}

uint32_t StageState(const DeviceState& state, uint32_t stage, uint32_t index) {
  // The stages lie one after another in a flat array, so an index of kTextureStageStateCount or
  // more would read the next stage's states.
  return state.texture_stages[stage * kTextureStageStateCount + index];
}

// A float passed to a variadic function becomes a double anyway; this makes the conversion
// explicit.
double D(float value) {
  return static_cast<double>(value);
}

}  // namespace

void WriteDrawLogHead(std::FILE* out, uint32_t step, const DeviceState& state,
                      uint32_t depth_address, uint32_t primitive, uint32_t count,
                      const DrawLogPipeline& p, const DrawConstants& dc) {
  // The first definition word stands for the pixel shader; 0 means none is set.
  const uint32_t ps = state.pixel_shader != nullptr ? state.pixel_shader->definition[0] : 0;
  std::fprintf(out,
               "%04u draw rt %08X ds %08X prim %u count %u vs %08X ps %08X blend %u %X %X zen %u "
               "%X zwrite %u zbias %d %.2f cull %u cw %X c0 %.3f %.3f %.3f %.3f",
               step, state.color_target.data, depth_address, primitive, count,
               state.vertex_shader_handle, ps, p.blend_enable, p.source_factor,
               p.destination_factor, p.depth_test, p.depth_function, p.depth_write, p.depth_bias,
               D(p.slope_scaled_depth_bias), p.cull, p.write_mask, D(dc.pc[0][0]), D(dc.pc[0][1]),
               D(dc.pc[0][2]), D(dc.pc[0][3]));
  std::fprintf(out, " atest %g %g wvp", D(dc.misc[1]), D(dc.misc[0]));
  // `wvp` is printed column by column, as the shaders receive it: i = 7 is column 1, row 3.
  for (size_t i = 0; i < 16; ++i) {
    std::fprintf(out, " %g", D(dc.wvp[i / 4][i % 4]));
  }
  // Unlike `wvp`, these are the matrices as stored. Only the diagonal and the translation are
  // printed, so a rotation's other terms do not show.
  for (const int index : {kWorldTransform0, kViewTransform, kProjectionTransform}) {
    const Matrix& m = state.transforms[index];
    std::fprintf(out, " | T%d %g %g %g %g / %g %g %g", index, D(m[0]), D(m[5]), D(m[10]), D(m[15]),
                 D(m[12]), D(m[13]), D(m[14]));
  }
  // The blend equation and colour are read from the registers even when blending is off.
  std::fprintf(out, " | bop %X bcol %08X fog %u move %g %g", Register(state, kBlendEquation),
               Register(state, kBlendColour), state.render_states[kFogEnable] != 0 ? 1u : 0u,
               D(dc.widen[1]), D(dc.widen[2]));
}

void WriteDrawLogStage(std::FILE* out, const DeviceState& state, uint32_t stage,
                       const SurfaceDesc& desc, uint32_t header, bool target, bool unbound,
                       bool compare) {
  std::fprintf(out, " | t%u %08X fmt %X %ux%u%s%s", stage, header, desc.format, desc.width,
               desc.height, target ? " target" : "", unbound ? " unbound" : "");
  // The filters are printed as minification, magnification, mip, which is not their index order.
  std::fprintf(out, " addr %u %u %u border %08X filter %u %u %u%s",
               StageState(state, stage, kAddressU), StageState(state, stage, kAddressU + 1),
               StageState(state, stage, kAddressU + 2), StageState(state, stage, kBorderColour),
               StageState(state, stage, kMinFilter), StageState(state, stage, kMagFilter),
               StageState(state, stage, kMipFilter), compare ? " compare" : "");
}

void WriteDrawLogStageZero(std::FILE* out, const DeviceState& state) {
  if (state.render_states[kVertexBlend] != 0) {
    std::fprintf(out, " | vblend %u", state.render_states[kVertexBlend]);
  }
  std::fprintf(out, " | ts0 tci %X ttf %X", StageState(state, 0, kTexCoordIndex),
               StageState(state, 0, kTextureTransformFlags));
}

void WriteDrawLogVertexConstants(std::FILE* out, const DeviceState& state) {
  for (int c = 0; c < kVertexConstantCount; ++c) {
    const Vec4& v = state.vertex_constants[c];
    // Negative zero also counts as zero here, while a NaN compares unequal and is printed.
    if (v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f && v[3] == 0.0f) continue;
    // Entry 0 is c-96, entry 96 is c0 and entry 191 is c95.
    std::fprintf(out, "\n     c%d %g %g %g %g", c - 96, D(v[0]), D(v[1]), D(v[2]), D(v[3]));
  }
}

void WriteDrawLogCombinerConstants(std::FILE* out, const DrawConstants& dc) {
  std::fputs("\n     pc", out);
  for (const Vec4& c : dc.pc) {
    std::fprintf(out, " (%.3f %.3f %.3f %.3f)", D(c[0]), D(c[1]), D(c[2]), D(c[3]));
  }
}

}  // namespace qv::gpu
