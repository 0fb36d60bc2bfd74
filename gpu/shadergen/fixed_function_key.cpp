/*
 * Packs the render, light and texture-stage states that shape a fixed-function vertex shader into
 * a small key. Lighting bits are gathered only while lighting is on, but every stage word is
 * filled, even for unused stages. Each field is masked to its width, so stray state bits cannot
 * reach a neighbour.
 */
#include "gpu/shadergen/fixed_function_key.h"

#include <algorithm>

namespace qv::gpu {

namespace {

constexpr int kLightingState = 102;
constexpr int kSpecularState = 103;
constexpr int kLocalViewerState = 104;
constexpr int kColorVertexState = 105;
constexpr int kSpecularSourceState = 110;
constexpr int kDiffuseSourceState = 111;
constexpr int kAmbientSourceState = 112;
constexpr int kEmissiveSourceState = 113;
constexpr int kNormalizeState = 142;

constexpr int kTransformFlagsStage = 21;
constexpr int kCoordIndexStage = 28;

constexpr int kFirstCoordAttribute = 9;

// `declared`: a record with a declaration but no program is current, whose formats give
// the counts; else the handle is a format code with a size field per set.
uint32_t SuppliedComponents(const VertexShader* declared, uint32_t handle, uint32_t set) {
  if (declared != nullptr) {
    uint32_t t = declared->attributes[kFirstCoordAttribute + set].format & 0xFF;
    // The high digit of the format byte is the count, with exceptions: 0x42 gives 4 and 0x12 gives
    // 1, but 0x16 and anything from 0x50 give 3, and a count of 0 becomes 2.
    uint32_t n = t == 0x16 || t >= 0x50 ? 3 : std::min(t >> 4, 4u);
    return n == 0 ? 2 : n;
  }
  constexpr uint32_t kBySizeField[4] = {2, 3, 4, 1};
  return kBySizeField[(handle >> (16 + 2 * set)) & 3];
}

}  // namespace

void MakeFixedFunctionVertexKey(FixedFunctionVertexKey& key, const DeviceState& state) {
  // The code below ORs bits in and skips the lighting words when lighting is off, so leftovers in
  // a reused key would make equal states differ.
  key = {};
  const auto& rs = state.render_states;
  if (rs[kLightingState] != 0) {
    key.lighting = 1 | (rs[kSpecularState] != 0 ? 2 : 0) | (rs[kLocalViewerState] != 0 ? 4 : 0) |
                   (rs[kNormalizeState] != 0 ? 8 : 0);
    if (rs[kColorVertexState] != 0) {
      key.lighting |= (rs[kDiffuseSourceState] & 3) << 8 | (rs[kSpecularSourceState] & 3) << 10 |
                      (rs[kAmbientSourceState] & 3) << 12 | (rs[kEmissiveSourceState] & 3) << 14;
    }
    for (int i = 0; i < kLightCount; ++i) {
      if ((state.light_enable_mask >> i) & 1)
        key.lightTypes |= (state.lights[i].type & 3) << (2 * i);
    }
  }
  uint32_t handle = state.vertex_shader_handle;
  const VertexShader* declared = (handle & 1) != 0 ? state.vertex_shader.get() : nullptr;
  for (int s = 0; s < kTextureStageCount; ++s) {
    uint32_t c = state.texture_stages[kTextureStageStateCount * s + kCoordIndexStage];
    uint32_t f = state.texture_stages[kTextureStageStateCount * s + kTransformFlagsStage];
    uint32_t set = c & 3;
    // With c = 0x20001, f = 0x104 and two components this is 1 | 0x20 | 0x400 | 0x800 | 0x2000 =
    // 0x2C21.
    key.stageCoords[s] = set | ((c >> 16) & 7) << 4 | (f & 7) << 8 |
                         ((f & 0x100) != 0 ? 0x800 : 0) |
                         SuppliedComponents(declared, handle, set) << 12;
  }
}

}  // namespace qv::gpu
