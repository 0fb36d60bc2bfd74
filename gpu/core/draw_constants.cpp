/*
 * Translates device state into the constant block that a draw's shaders read: fog, alpha test,
 * combiner colours, texture sizes, bump values, transforms, lights and point sizes.
 * FillDrawConstants drives the work: it clears the block, lets the helpers fill a local
 * DrawConstants, copies that in, and has the point values written directly into the block's tail.
 * Transforms and lights are filled only when the shader key asks for transform and lighting.
 * Fields that a helper skips therefore reach the shader as zero.
 */
#include "gpu/core/draw_constants.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/core/vertex_shader_key.h"

namespace qv::gpu {
namespace {

constexpr int kFogEnableState = 92;
constexpr int kFogTableModeState = 93;
constexpr int kFogStartState = 94;
constexpr int kFogEndState = 95;
constexpr int kFogDensityState = 96;
constexpr int kAmbientState = 115;
constexpr int kVertexBlendState = 137;
constexpr int kTextureFactorState = 148;
// Byte addresses of registers, which Register turns into word indices, unlike the render state
// indices around them.
constexpr uint32_t kCombinerFactor0 = 0xA60;
constexpr uint32_t kCombinerFactor1 = 0xA80;
constexpr uint32_t kFinalConstant0 = 0x1E20;
constexpr uint32_t kFinalConstant1 = 0x1E24;
constexpr int kSpecularEnableState = 103;
constexpr int kPointSizeState = 116;
constexpr int kPointSizeMinState = 117;
constexpr int kPointSpriteEnableState = 118;
constexpr int kPointScaleEnableState = 119;
constexpr int kPointScaleAState = 120;
constexpr int kPointSizeMaxState = 123;
constexpr int kFogColourState = 138;
constexpr int kShadowFunctionState = 156;
// Byte offsets into DeviceState itself, read through StateWord.
constexpr uint32_t kAlphaTestEnable = 0x300;
constexpr uint32_t kAlphaFunction = 0x33C;
constexpr uint32_t kAlphaReference = 0x340;

log::LineBudget blend_lines(4);
log::LineBudget zero_transform_lines(1);

constexpr Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The mask keeps a word-aligned address below 0x2000, so the index stays below 0x800: 0xA60 reads
// word 0x298.
uint32_t Register(const DeviceState& state, uint32_t method) {
  return state.regs[(method & 0x1FFC) / 4];
}

float StateFloat(const DeviceState& state, int render_state) {
  return FloatFromBits(state.render_states[render_state]);
}

float StageFloat(const DeviceState& state, uint32_t stage, uint32_t index) {
  return FloatFromBits(state.texture_stages[kTextureStageStateCount * stage + index]);
}

// Negative zero compares equal to zero and counts; a NaN does not.
bool AllZero(const Matrix& m) {
  return std::all_of(m.begin(), m.end(), [](float v) { return v == 0.0f; });
}

// Row-major product, each sum taken left to right.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix out{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = a[i * 4] * b[j];
      for (int k = 1; k < 4; ++k) sum = sum + a[i * 4 + k] * b[k * 4 + j];
      out[i * 4 + j] = sum;
    }
  }
  return out;
}

// Vectors are rows multiplied from the left, so component c of a transformed vector is its dot
// product with out[c].
Columns ColumnsOf(const Matrix& m) {
  Columns out{};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) out[c][r] = m[r * 4 + c];
  }
  return out;
}

}  // namespace

// Rounds the offset down to a whole word and gives 0 past the end of the state. The sum is 64-bit
// so that an offset near 4 GB cannot wrap and pass the check.
uint32_t StateWord(const DeviceState& state, uint32_t byte_offset) {
  const uint32_t at = byte_offset & ~3u;
  if (uint64_t{at} + 4 > sizeof(DeviceState)) return 0;
  uint32_t word;
  std::memcpy(&word, reinterpret_cast<const uint8_t*>(&state) + at, 4);
  return word;
}

// The packed order is alpha, red, green, blue from the top byte down, while the output is red,
// green, blue, alpha: 0x80FF0000 becomes 1, 0, 0, 0.502.
void ColorToFloat4(uint32_t color, Vec4& out) {
  out = {static_cast<float>((color >> 16) & 0xFF) / 255.0f,
         static_cast<float>((color >> 8) & 0xFF) / 255.0f,
         static_cast<float>(color & 0xFF) / 255.0f, static_cast<float>(color >> 24) / 255.0f};
}

float FloatFromBits(uint32_t bits) {
  return std::bit_cast<float>(bits);
}

// Rounds four bytes a pixel up to a multiple of 64: width 17 needs 68 bytes and gets 128. The
// 64-bit product keeps large widths from wrapping before the rounding.
uint32_t AlignedPitch32(uint32_t width) {
  return static_cast<uint32_t>((uint64_t{width} * 4 + 63) & ~uint64_t{63});
}

void FogConstants(const DeviceState& state, bool programmable, DrawConstants& dc) {
  // With fog off, fogp keeps the caller's zeros.
  if (state.render_states[kFogEnableState] == 0) return;
  const uint32_t table_mode = state.render_states[kFogTableModeState];
  // Start 1 and end 0 make the linear formula (0 - f) / (0 - 1) = f. A fixed-function draw with
  // table mode 0 takes the state values below instead.
  if (programmable && table_mode == 0) {
    // A linear ramp from 1 to 0: the fog factor is the fog value the program wrote.
    dc.fogp = {1.0f, 0.0f, 0.0f, 3.0f};
    return;
  }
  dc.fogp = {StateFloat(state, kFogStartState), StateFloat(state, kFogEndState),
             StateFloat(state, kFogDensityState), static_cast<float>(table_mode)};
}

void CombinerConstants(const DeviceState& state, DrawConstants& dc) {
  // The two factors of combiner stage i sit side by side at 2i and 2i + 1; the final combiner's
  // pair follows at 16 and 17.
  for (uint32_t i = 0; i < 8; ++i) {
    ColorToFloat4(Register(state, kCombinerFactor0 + 4 * i), dc.pc[2 * i]);
    ColorToFloat4(Register(state, kCombinerFactor1 + 4 * i), dc.pc[2 * i + 1]);
  }
  ColorToFloat4(Register(state, kFinalConstant0), dc.pc[16]);
  ColorToFloat4(Register(state, kFinalConstant1), dc.pc[17]);
  ColorToFloat4(state.render_states[kTextureFactorState], dc.tfactor);
}

// Folds world, view, projection, horizontal placement and viewport into one matrix, so that the
// shader's output is a position on the whole render target. It also derives the world-view matrix
// and the normal matrix.
void FixedFunctionTransforms(const DeviceState& state, uint32_t target_width,
                             uint32_t target_height, DrawConstants& dc, float x_scale,
                             float x_offset) {
  const uint32_t blend = state.render_states[kVertexBlendState];
  if (blend != 0 && blend_lines.Take()) {
    log::Write(log::Severity::kInfo,
               "gpu: a fixed function draw with vertex blending %u (world 1-3 not applied)", blend);
  }
  // An all-zero world or view would collapse every vertex to one point, so the identity stands in
  // for it. The projection is used as stored.
  const Matrix* view = &state.transforms[kViewTransform];
  const Matrix* world = &state.transforms[kWorldTransform0];
  const bool zero_view = AllZero(*view);
  const bool zero_world = AllZero(*world);
  if (zero_view) view = &kIdentity;
  if (zero_world) world = &kIdentity;
  if ((zero_view || zero_world) && zero_transform_lines.Take()) {
    log::Write(log::Severity::kInfo,
               "gpu: an all-zero world or view transform drawn as the identity");
  }
  const Matrix wv = Multiply(*world, *view);
  Columns c = ColumnsOf(Multiply(wv, state.transforms[kProjectionTransform]));
  // References into c, so that the adjustment of x below reaches the viewport product.
  Vec4 &x = c[0], &y = c[1], &z = c[2], &w = c[3];
  // Written so that a NaN scale or offset counts as an adjustment.
  if (!(x_scale == 1.0f) || !(x_offset == 0.0f)) {
    // The offset is multiplied by w because the divide comes later: x / w ends up as x_scale * (x
    // / w) + x_offset.
    for (int r = 0; r < 4; ++r) x[r] = x_scale * x[r] + x_offset * w[r];
  }

  // Expresses the viewport as a scale and shift across the target. On a target 640 wide, a
  // viewport at x 320 of width 320 gives scale 0.5 and shift 960 / 640 - 1 = 0.5, so -1 to 1 lands
  // on 0 to 1.
  const Viewport& vp = state.viewport;
  const float vx = static_cast<float>(vp.x), vy = static_cast<float>(vp.y);
  const float vw = static_cast<float>(vp.width), vh = static_cast<float>(vp.height);
  const float tw = static_cast<float>(target_width), th = static_cast<float>(target_height);
  // The viewport matrix by columns: every product is summed, the zero ones too, so that a
  // NaN or infinity in one column reaches all of them.
  const Columns viewport{{{vw / tw, 0.0f, 0.0f, (2.0f * vx + vw) / tw - 1.0f},
                          {0.0f, vh / th, 0.0f, 1.0f - (2.0f * vy + vh) / th},
                          {0.0f, 0.0f, vp.max_z - vp.min_z, vp.min_z},
                          {0.0f, 0.0f, 0.0f, 1.0f}}};
  for (int col = 0; col < 4; ++col) {
    const Vec4& v = viewport[col];
    for (int r = 0; r < 4; ++r) {
      dc.wvp[col][r] = x[r] * v[0] + y[r] * v[1] + z[r] * v[2] + w[r] * v[3];
    }
  }
  // Taken from world and view alone, without projection, placement or viewport.
  dc.wv = ColumnsOf(wv);

  // The normal matrix: the cofactors of the upper-left 3x3 over its determinant.
  auto m = [&wv](int r, int col) { return wv[r * 4 + col]; };
  float cof[3][3];
  for (int r = 0; r < 3; ++r) {
    for (int col = 0; col < 3; ++col) {
      // Wrapping the indices builds in the cofactor's sign. For r 0 and col 1 the rows are 1, 2
      // and the columns 2, 0, which gives m12 * m20 - m10 * m22.
      const int r0 = (r + 1) % 3, r1 = (r + 2) % 3, c0 = (col + 1) % 3, c1 = (col + 2) % 3;
      cof[r][col] = m(r0, c0) * m(r1, c1) - m(r0, c1) * m(r1, c0);
    }
  }
  const float det = m(0, 0) * cof[0][0] + m(0, 1) * cof[0][1] + m(0, 2) * cof[0][2];
  // A matrix without an inverse gives an all-zero normal matrix rather than infinities.
  const float inv = det == 0.0f ? 0.0f : 1.0f / det;
  dc.wvn = {};
  // Cofactors over the determinant are the inverse transpose, which keeps normals perpendicular
  // under uneven scaling; they are stored by columns like the other matrices.
  for (int r = 0; r < 3; ++r) {
    for (int col = 0; col < 3; ++col) dc.wvn[col][r] = cof[r][col] * inv;
  }
  for (int s = 0; s < kTextureStageCount; ++s) {
    dc.tm[s] = ColumnsOf(state.transforms[kTextureTransform0 + s]);
  }
}

void LightConstants(const DeviceState& state, const FixedFunctionVertexKey& key,
                    DrawConstants& dc) {
  const Material& material = state.material;
  dc.mat[0] = material.diffuse;
  dc.mat[1] = material.ambient;
  dc.mat[2] = material.specular;
  dc.mat[3] = material.emissive;
  dc.mat[4][0] = material.power;
  ColorToFloat4(state.render_states[kAmbientState], dc.amb);
  // View as stored: the all-zero replacement is the transforms' alone.
  const Matrix& v = state.transforms[kViewTransform];
  for (int n = 0; n < kLightCount; ++n) {
    // Each light has two bits in lightTypes; with 0 there, its seven vectors stay zero.
    if (((key.lightTypes >> (2 * n)) & 3) == 0) continue;
    const Light& light = state.lights[n];
    Vec4* lt = &dc.lt[7 * n];
    lt[0] = light.diffuse;
    lt[1] = light.specular;
    lt[2] = light.ambient;
    const auto& p = light.position;
    const auto& d = light.direction;
    for (int j = 0; j < 3; ++j) {
      // A position takes the translation in elements 12 to 14 of the view; a direction must not.
      lt[3][j] = p[0] * v[j] + p[1] * v[4 + j] + p[2] * v[8 + j] + v[12 + j];
      lt[4][j] = d[0] * v[j] + d[1] * v[4 + j] + d[2] * v[8 + j];
    }
    lt[3][3] = light.range;
    lt[4][3] = light.falloff;
    lt[5][0] = light.attenuation0;
    lt[5][1] = light.attenuation1;
    lt[5][2] = light.attenuation2;
    // Halved because theta and phi span the whole cone; the cosine can be compared directly with a
    // dot product of unit vectors.
    lt[6][0] = std::cos(light.theta / 2.0f);
    lt[6][1] = std::cos(light.phi / 2.0f);
  }
}

// The comparisons are negated so that a NaN takes the default as well. A size of 0 becomes 1, and
// a maximum of 0 with a minimum of 0 becomes 64.
void PointParameters(const DeviceState& state, uint8_t* block) {
  float size = StateFloat(state, kPointSizeState);
  if (!(size > 0.0f)) size = 1.0f;
  float minimum = StateFloat(state, kPointSizeMinState);
  if (!(minimum >= 0.0f)) minimum = 0.0f;
  float maximum = StateFloat(state, kPointSizeMaxState);
  if (!(maximum > minimum)) maximum = 64.0f;
  const float values[8] = {
      size,
      minimum,
      maximum,
      state.render_states[kPointScaleEnableState] != 0 ? 1.0f : 0.0f,
      StateFloat(state, kPointScaleAState),
      StateFloat(state, kPointScaleAState + 1),
      StateFloat(state, kPointScaleAState + 2),
      state.render_states[kPointSpriteEnableState] != 0 ? 1.0f : 0.0f,
  };
  // The eight floats must fill the block exactly from this offset to its end.
  static_assert(sizeof values == kDrawBlockBytes - kPointParametersOffset);
  std::memcpy(block + kPointParametersOffset, values, sizeof values);
}

// Stages must point to kTextureStageCount entries, and block to at least kDrawBlockBytes writable
// bytes.
void FillDrawConstants(const DeviceState& state, const VertexShaderKey& key, uint32_t guest_width,
                       uint32_t guest_height, float placement_scale, float placement_offset,
                       const StageConstants* stages, bool alpha_to_coverage, uint8_t* block) {
  std::memset(block, 0, kDrawBlockBytes);
  DrawConstants dc{};
  dc.surf = {static_cast<float>(guest_width), static_cast<float>(guest_height),
             1.0f / state.depth_scale, alpha_to_coverage ? 1.0f : 0.0f};
  FogConstants(state, key.programmable != 0, dc);
  ColorToFloat4(state.render_states[kFogColourState], dc.fogcolor);
  const uint32_t function = StateWord(state, kAlphaFunction);
  dc.misc[0] = static_cast<float>(StateWord(state, kAlphaReference) & 0xFF);
  // Codes 0x200 to 0x207 run from never to always, as in OpenGL, and become 0 to 7: 0x204,
  // greater, becomes 4. A disabled test or a code outside the range becomes 7, which passes
  // everything.
  dc.misc[1] = StateWord(state, kAlphaTestEnable) != 0 && function >= 0x200 && function <= 0x207
                   ? static_cast<float>(function - 0x200)
                   : 7.0f;
  // Unsigned, so a value below 0x200 wraps to a huge number and the single comparison with 8
  // rejects both sides.
  const uint32_t shadow = state.render_states[kShadowFunctionState] - 0x200u;
  dc.misc[2] = shadow < 8 ? static_cast<float>(shadow) : 7.0f;
  dc.misc[3] = state.render_states[kSpecularEnableState] != 0 ? 1.0f : 0.0f;
  CombinerConstants(state, dc);
  for (uint32_t s = 0; s < kTextureStageCount; ++s) {
    const StageConstants& stage = stages[s];
    // A stage without a size keeps zeros, which also avoids dividing by zero below.
    if (stage.width != 0 && stage.height != 0) {
      const float w = static_cast<float>(stage.width), h = static_cast<float>(stage.height);
      dc.texsize[s][0] = w;
      dc.texsize[s][1] = h;
      if (stage.render_target) {
        // Minus half a texel of the scaled target: width 640 at scale 2 gives -0.5 / 1280.
        dc.texsize[s][2] = -0.5f / (stage.scale * w);
        dc.texsize[s][3] = -0.5f / (stage.scale * h);
      }
      if (stage.enlarged_ratio > 0.0f) {
        // Ratio 2 gives n = 3. A step is 3 / n scaled texels, so n steps span three of them
        // whatever the ratio; n is at least 1 because the ratio is positive.
        const float n = std::ceil(1.5f * stage.enlarged_ratio);
        dc.spread[s] = {3.0f / (stage.scale * n * w), 3.0f / (stage.scale * n * h), n, 0.0f};
      }
    }
    // State 25 goes before state 24 here; ascending order would exchange two matrix entries.
    dc.bumpmat[s] = {StageFloat(state, s, 22), StageFloat(state, s, 23), StageFloat(state, s, 25),
                     StageFloat(state, s, 24)};
    dc.bumplum[s] = {StageFloat(state, s, 26), StageFloat(state, s, 27), 0.0f, 0.0f};
  }
  if (key.transformAndLight != 0) {
    FixedFunctionTransforms(state, guest_width, guest_height, dc, placement_scale,
                            placement_offset);
    LightConstants(state, key.fixedFunction, dc);
  }
  std::memcpy(block, &dc, sizeof(dc));
  // Runs after the copy, so that copying dc cannot overwrite the point values.
  PointParameters(state, block);
}

void ResetDrawConstantLinesForTest() {
  blend_lines.ResetForTest();
  zero_transform_lines.ResetForTest();
}

}  // namespace qv::gpu
