/*
 * Keeps the combiner constant registers in step with the pixel constants. The current pixel
 * shader's definition names, in 4-bit fields, the constant behind each register;
 * UpdateCombinerFactors walks all these fields and repacks the registers whose constant lies in
 * the changed range. One constant can feed several registers.
 */
#include "gpu/state/combiner_factors.h"

#include <algorithm>

namespace qv::gpu {
namespace {

// The words index the shader definition. The methods are byte addresses, divided by 4 to index
// `regs`.
constexpr uint32_t kStageConstant0Word = 57;
constexpr uint32_t kStageConstant1Word = 58;
constexpr uint32_t kFinalConstantWord = 59;
constexpr uint32_t kStageConstant0Method = 0xA60;
constexpr uint32_t kStageConstant1Method = 0xA80;
constexpr uint32_t kFinalConstant0Method = 0x1E20;
constexpr uint32_t kFinalConstant1Method = 0x1E24;
constexpr int kStages = 8;

// Rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
uint32_t Channel(float v) {
  if (!(v > 0.0f)) v = 0.0f;  // NaN too
  if (v > 1.0f) v = 1.0f;
  return static_cast<uint32_t>(v * 255.0f + 0.5f);
}

}  // namespace

// {1, 0.5, 0, 1} packs to 0xFFFF8000.
uint32_t PackCombinerColor(const Vec4& color) {
  return Channel(color[3]) << 24 | Channel(color[0]) << 16 | Channel(color[1]) << 8 |
         Channel(color[2]);
}

void UpdateCombinerFactors(DeviceState& state, uint32_t first, uint32_t count) {
  if (!state.pixel_shader) return;
  const auto& definition = state.pixel_shader->definition;
  // In 64 bits: a large count must not wrap the range back below `first`.
  const uint64_t end = std::min<uint64_t>(uint64_t{first} + count, kCombinerConstantCount);
  // A field can name 8..15, but `end` is at most 8, so such a register keeps its value.
  const auto fed = [&](uint32_t k) { return k >= first && k < end; };
  const auto set = [&](uint32_t method, uint32_t k) {
    state.regs[method / 4] = PackCombinerColor(state.pixel_constants[k]);
  };
  // Stage s reads bits 4s..4s+3: with 5 in bits 12..15 of word 57, stage 3 writes constant 5 to
  // method 0xA6C, regs[667].
  for (int s = 0; s < kStages; ++s) {
    const uint32_t k0 = (definition[kStageConstant0Word] >> (4 * s)) & 0xF;
    if (fed(k0)) set(kStageConstant0Method + 4 * s, k0);
    const uint32_t k1 = (definition[kStageConstant1Word] >> (4 * s)) & 0xF;
    if (fed(k1)) set(kStageConstant1Method + 4 * s, k1);
  }
  const uint32_t final0 = definition[kFinalConstantWord] & 0xF;
  if (fed(final0)) set(kFinalConstant0Method, final0);
  const uint32_t final1 = (definition[kFinalConstantWord] >> 4) & 0xF;
  if (fed(final1)) set(kFinalConstant1Method, final1);
}

}  // namespace qv::gpu
