/*
 * Builds the record that identifies a pixel shader from device state and the bound textures, and
 * compares two such records. MakePixelShaderKey clears the record, fills what both kinds of shader
 * share, then takes one of two paths: with a pixel shader bound it copies definition words and
 * fits the texture modes, otherwise it walks the fixed-function stages. The helpers rewrite state
 * that cannot apply to the bound textures, so states that differ just there give equal keys.
 */
#include "gpu/shadergen/pixel_shader_key.h"

#include <cstring>
#include <utility>

namespace qv::gpu {

namespace {

constexpr int kTwoSidedState = 141;
constexpr int kTextureModesState = 136;

// Registers are given as byte offsets; dividing by 4 gives the index into regs, so 0x37C is word
// 223.
constexpr uint32_t kShadeModelRegister = 0x37C / 4;
constexpr uint32_t kAlphaTestRegister = 0x300 / 4;
constexpr uint32_t kFlatShading = 0x1D00;

// Texture-stage state numbers.
constexpr int kAddressU = 0;
constexpr int kAddressV = 1;
constexpr int kMagFilter = 3;
constexpr int kColorKeyOp = 9;
constexpr int kAlphaKill = 11;
constexpr int kColorOp = 12;
constexpr int kColorArg0 = 13;
constexpr int kColorArg1 = 14;
constexpr int kColorArg2 = 15;
constexpr int kAlphaOp = 16;
constexpr int kAlphaArg0 = 17;
constexpr int kAlphaArg1 = 18;
constexpr int kAlphaArg2 = 19;
constexpr int kResultArg = 20;
constexpr int kTransformFlags = 21;
constexpr int kColorKeyColor = 30;

constexpr uint32_t kProjectedFlag = 0x100;

constexpr uint32_t kArgCurrent = 1;
constexpr uint32_t kArgTexture = 2;
constexpr uint32_t kSelectArg1 = 2;

// Definition word numbers.
constexpr int kAlphaInputsWord = 0;
constexpr int kFinalAbcdWord = 8;
constexpr int kFinalEfgWord = 9;
constexpr int kAlphaOutputsWord = 26;
constexpr int kRgbInputsWord = 34;
constexpr int kCompareModeWord = 42;
constexpr int kRgbOutputsWord = 45;
constexpr int kCombinerCountWord = 53;
constexpr int kDotMappingWord = 55;
constexpr int kInputTextureWord = 56;

// GCC makes one memset of this size a rep stos, whose start-up costs more than the rest of
// the key; pieces of 64 bytes become plain vector stores.
template <size_t N>
void ZeroBytes(void* data) {
  auto* bytes = static_cast<unsigned char*>(data);
  [bytes]<size_t... I>(std::index_sequence<I...>) {
    (std::memset(bytes + 64 * I, 0, 64), ...);
  }
  (std::make_index_sequence<N / 64>{});
  // The 368-byte key takes five 64-byte pieces, and this tail clears the last 48 bytes.
  if constexpr (N % 64 != 0) std::memset(bytes + N / 64 * 64, 0, N % 64);
}

// Tells whether an operation reads the stage's texture. The low four bits of an argument pick its
// source, so 0x12 still counts as source 2. Operations 14 and 16 read the texture whatever their
// arguments; 18 to 21 look at argument 1 alone in alpha, but at arguments 1 and 2 in colour.
bool ReadsTexture(uint32_t op, uint32_t arg0, uint32_t arg1, uint32_t arg2, bool alpha) {
  uint32_t a0 = arg0 & 15, a1 = arg1 & 15, a2 = arg2 & 15;
  if (op < 2) return false;
  if (alpha && op >= 18 && op <= 21) return a1 == kArgTexture;
  if (op == 14 || op == 16) return true;
  if (op == 2) return a1 == kArgTexture;
  if (op == 3) return a2 == kArgTexture;
  if (a1 == kArgTexture || a2 == kArgTexture) return true;
  return (op == 23 || op == 24) && a0 == kArgTexture;
}

// Modes 1 to 3 collapse to the one that suits the texture: mode 3 on a plain 2D texture becomes 1,
// mode 1 on a cube becomes 3. With nothing bound, modes other than 4, 5, 10 and 17 become 0.
uint32_t FitTextureMode(uint32_t m, const StageTextureInfo& t) {
  if (t.dimension == 0) return m == 4 || m == 5 || m == 10 || m == 17 ? m : 0;
  if (m >= 1 && m <= 3) {
    if (t.dimension == 2) return 2;
    if (t.dimension == 3) return 3;
    return t.depthKind != 0 ? 2 : 1;
  }
  if (m == 13 || m == 14) return t.dimension == 3 ? 14 : 13;
  return m;
}

template <size_t N>
void CopyWords(std::array<uint32_t, N>& out, const std::array<uint32_t, 60>& definition,
               int first) {
  for (size_t n = 0; n < N; ++n) out[n] = definition[first + n];
}

}  // namespace

PixelShaderKey& MakePixelShaderKey(PixelShaderKey& key, const DeviceState& state,
                                   std::span<const StageTextureInfo, kTextureStageCount> textures) {
  // Stages skipped below and the fields of the path not taken stay as this leaves them, and the
  // bytewise comparison reads them too.
  ZeroBytes<sizeof(PixelShaderKey)>(&key);
  auto stage_state = [&](int s, int t) {
    return state.texture_stages[kTextureStageStateCount * s + t];
  };
  for (int s = 0; s < kTextureStageCount; ++s) {
    key.stage_textures[s] = textures[s];
    if (stage_state(s, kAlphaKill) == 4) key.alpha_kill_mask |= 1u << s;
    uint32_t op = stage_state(s, kColorKeyOp) & 3;
    // Colour and modes are stored only where a colour key applies, so leftover colour-key state
    // does not split keys.
    if (op != 0 && textures[s].dimension == 1) {
      key.color_key_ops |= op << (2 * s);
      key.color_key_colors[s] = stage_state(s, kColorKeyColor) & 0xFFFFFF;
      uint32_t mode = (stage_state(s, kMagFilter) < 2 ? 1 : 0) |
                      (stage_state(s, kAddressU) >= 3 ? 2 : 0) |
                      (stage_state(s, kAddressV) >= 3 ? 4 : 0);
      key.color_key_modes |= mode << (4 * s);
    }
  }
  key.flat_shading = state.regs[kShadeModelRegister] == kFlatShading ? 1 : 0;
  key.two_sided_color = state.render_states[kTwoSidedState] != 0 ? 1 : 0;
  key.alpha_test = state.regs[kAlphaTestRegister] != 0 ? 1 : 0;

  if (state.pixel_shader) {
    const auto& d = state.pixel_shader->definition;
    key.programmable = 1;
    key.combiner_count = d[kCombinerCountWord];
    CopyWords(key.rgb_inputs, d, kRgbInputsWord);
    CopyWords(key.rgb_outputs, d, kRgbOutputsWord);
    CopyWords(key.alpha_inputs, d, kAlphaInputsWord);
    CopyWords(key.alpha_outputs, d, kAlphaOutputsWord);
    key.final_inputs_abcd = d[kFinalAbcdWord];
    key.final_inputs_efg = d[kFinalEfgWord];
    key.dot_mapping = d[kDotMappingWord];
    key.input_texture = d[kInputTextureWord];
    key.compare_mode = d[kCompareModeWord];
    uint32_t modes = state.render_states[kTextureModesState];
    for (int s = 0; s < kTextureStageCount; ++s) {
      key.texture_modes |= FitTextureMode((modes >> (5 * s)) & 31, textures[s]) << (5 * s);
    }
    return key;
  }

  // A vertex shader record with an empty program counts as fixed function.
  bool program = (state.vertex_shader_handle & 1) != 0 && state.vertex_shader &&
                 !state.vertex_shader->program.empty();
  for (int s = 0; s < kTextureStageCount; ++s) {
    PixelStageKey& st = key.stages[s];
    st.color_op = stage_state(s, kColorOp);
    st.color_arg1 = stage_state(s, kColorArg1);
    st.color_arg2 = stage_state(s, kColorArg2);
    st.color_arg0 = stage_state(s, kColorArg0);
    st.alpha_op = stage_state(s, kAlphaOp);
    st.alpha_arg1 = stage_state(s, kAlphaArg1);
    st.alpha_arg2 = stage_state(s, kAlphaArg2);
    st.alpha_arg0 = stage_state(s, kAlphaArg0);
    st.result_arg = stage_state(s, kResultArg);
    uint32_t color_op = st.color_op;
    // A stage with no texture that would read one passes the current value through instead. Colour
    // and alpha are decided apart, and arguments 0 and 2 keep their values.
    if (textures[s].dimension == 0) {
      if (ReadsTexture(st.color_op, st.color_arg0, st.color_arg1, st.color_arg2, false)) {
        st.color_op = kSelectArg1;
        st.color_arg1 = kArgCurrent;
      }
      if (ReadsTexture(st.alpha_op, st.alpha_arg0, st.alpha_arg1, st.alpha_arg2, true)) {
        st.alpha_op = kSelectArg1;
        st.alpha_arg1 = kArgCurrent;
      }
    }
    if (program || (stage_state(s, kTransformFlags) & kProjectedFlag) != 0) {
      key.projected_mask |= 1u << s;
    }
    // The stop comes after the stage is recorded, so the key holds the operation that ended the
    // walk and that stage's projected bit, while later records stay zero.
    if (color_op < 2) break;
  }
  return key;
}

bool operator==(const PixelShaderKey& a, const PixelShaderKey& b) {
  return std::memcmp(&a, &b, sizeof(PixelShaderKey)) == 0;
}

}  // namespace qv::gpu
