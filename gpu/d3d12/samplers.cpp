// The views and samplers of a draw's four stages: the view table of the frame's descriptor
// ring (reused while the textures stay), the samplers from the texture-stage states with the
// picture-quality rules, and the sampler-table cache in the shader-visible sampler heap.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "base/settings/settings.h"
#include "gpu/core/draw_constants.h"
#include "gpu/core/surface.h"
#include "gpu/core/vertex_shader_key.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/perf_counters.h"
#include "gpu/shadergen/hash.h"
#include "runtime/memory.h"

namespace qv::gpu {
namespace {

// A budget of one line: the notice in SmoothEnlargement could otherwise repeat for every draw.
log::LineBudget enlarge_lines(1);

// Texture-stage state numbers.
constexpr uint32_t kAddressU = 0;
constexpr uint32_t kMagFilter = 3;
constexpr uint32_t kMinFilter = 4;
constexpr uint32_t kMipFilter = 5;
constexpr uint32_t kLodBias = 6;
constexpr uint32_t kMaxMipLevel = 7;
constexpr uint32_t kMaxAnisotropy = 8;
constexpr uint32_t kBorderColour = 29;
// Indexes render_states, unlike the numbers above, which count within one stage's block of
// texture_stages.
constexpr int kShadowFunction = 156;
constexpr uint32_t kRegAlphaTest = 0x300;
constexpr uint32_t kComponentMapping = 0x1688;

// These are the bits of D3D12_FILTER, so they can be combined with OR; the anisotropic value
// contains all three linear bits.
constexpr uint32_t kLinearMin = 0x10, kLinearMag = 0x04, kLinearMip = 0x01;
constexpr uint32_t kAnisotropic = 0x55;

// On when the variable exists, whatever its value; read once.
bool KeepPoint() {
  static const bool on = std::getenv("XBE_KEEP_POINT") != nullptr;
  return on;
}

// Code 1 and any code not listed wrap, so an odd value still gives a valid mode.
D3D12_TEXTURE_ADDRESS_MODE AddressMode(uint32_t code) {
  switch (code) {
    case 2:
      return D3D12_TEXTURE_ADDRESS_MODE_MIRROR;
    case 3:
    case 5:
      return D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
    case 4:
      return D3D12_TEXTURE_ADDRESS_MODE_BORDER;
    default:
      return D3D12_TEXTURE_ADDRESS_MODE_WRAP;
  }
}

// Steps of 1/64 between -16 and 15.984375; NaN counts as no bias.
float BiasSteps(float v) {
  if (std::isnan(v)) return 0.0f;
  // The upper limit is 15.99 * 64 = 1023.36, which rounds to 1023 steps, or 15.984375.
  const float b = v > 15.99f ? 1023.36f : std::max(v, -16.0f) * 64.0f;
  // Rounds to the nearest step, with halves going away from zero: 0.3 becomes 19.2 steps, then 19,
  // giving 0.296875.
  return std::trunc(b + std::copysign(0.49999997f, b)) / 64.0f;
}

// The 1-bit-alpha formats A1R5G5B5, DXT1 and linear A1R5G5B5.
bool OneBitAlpha(uint32_t format) {
  return format == 0x02 || format == 0x0C || format == 0x10;
}

}  // namespace

D3D12_SHADER_RESOURCE_VIEW_DESC DefaultStageView() {
  D3D12_SHADER_RESOURCE_VIEW_DESC view;
  // Clears padding and unused union bytes as well, because BindStageTextures compares whole views
  // with memcmp.
  std::memset(&view, 0, sizeof view);
  view.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
  view.Shader4ComponentMapping = kComponentMapping;
  view.Texture2D.MipLevels = 1;
  return view;
}

// Builds the sampler from the stage's own states, then lets the settings adjust it. The
// shadow-compare part comes last because it replaces the filter, the U and V modes and the border
// set before it.
D3D12_SAMPLER_DESC StageSamplerDesc(const DeviceState& state, uint32_t stage,
                                    const TextureBindingSet& set, float lod_offset, bool unit) {
  const auto ts = [&state, stage](uint32_t index) {
    return state.texture_stages[stage * kTextureStageStateCount + index];
  };
  const settings::Settings& config = settings::Get();
  const uint32_t mag = ts(kMagFilter), min = ts(kMinFilter), mip = ts(kMipFilter);
  const bool compare = set.flags[stage][2] != 0;
  D3D12_SAMPLER_DESC s;
  // SamplerTable hashes the raw bytes, so none may be left undefined or equal samplers would miss
  // the cache.
  std::memset(&s, 0, sizeof s);

  // Min and mag count as linear from 2 upwards, mip only at exactly 2: min 2, mag 2, mip 1 gives
  // 0x14, linear with point mips.
  uint32_t filter =
      (min >= 2 ? kLinearMin : 0) + (mag >= 2 ? kLinearMag : 0) + (mip == 2 ? kLinearMip : 0);
  uint32_t anisotropy = mag == 3 || min == 3 ? std::max<uint32_t>(1, ts(kMaxAnisotropy)) : 1;
  // For a mipmapped texture with linear minification the setting replaces the game's level, even a
  // higher one; 0 keeps the game's. Cube and volume views keep MipLevels at the same place in the
  // union, so reading it through Texture2D works for them too.
  if (!compare && set.views[stage].Texture2D.MipLevels >= 2 && mip != 0 && min >= 2 &&
      config.graphics_anisotropic_filtering != 0) {
    anisotropy = static_cast<uint32_t>(std::max(config.graphics_anisotropic_filtering, 1));
  }
  if (anisotropy >= 2) {
    filter = kAnisotropic;
    // D3D12 allows at most 16.
    s.MaxAnisotropy = std::min<uint32_t>(anisotropy, 16);
  }
  s.Filter = static_cast<D3D12_FILTER>(filter);

  D3D12_TEXTURE_ADDRESS_MODE* modes[3] = {&s.AddressU, &s.AddressV, &s.AddressW};
  for (uint32_t i = 0; i < 3; ++i) {
    // Where U and V are known to stay within the unit range, wrapping would only let filtering at
    // an edge pull in texels from the opposite side, so code 1 becomes clamp. W keeps its mode.
    const uint32_t code = ts(kAddressU + i);
    *modes[i] = i < 2 && unit && code == 1 ? D3D12_TEXTURE_ADDRESS_MODE_CLAMP : AddressMode(code);
  }

  // A sampled render target skips the offset for output size but keeps the game's bias and the
  // user's.
  const float v = (set.target_sampled[stage] != 0 ? 0.0f : lod_offset) +
                  FloatFromBits(ts(kLodBias)) + config.graphics_lod_bias;
  s.MipLODBias = BiasSteps(v);
  s.MinLOD = static_cast<float>(ts(kMaxMipLevel));
  // Without mip filtering the range closes on one level: a kMaxMipLevel of 2 gives MinLOD = MaxLOD
  // = 2.
  s.MaxLOD = mip != 0 ? FLT_MAX : s.MinLOD;
  Vec4 border{};
  ColorToFloat4(ts(kBorderColour), border);
  std::copy(border.begin(), border.end(), s.BorderColor);

  if (compare) {
    // The console compares the other way round.
    static constexpr D3D12_COMPARISON_FUNC kSwapped[8] = {
        D3D12_COMPARISON_FUNC_NEVER,      D3D12_COMPARISON_FUNC_GREATER,
        D3D12_COMPARISON_FUNC_EQUAL,      D3D12_COMPARISON_FUNC_GREATER_EQUAL,
        D3D12_COMPARISON_FUNC_LESS,       D3D12_COMPARISON_FUNC_NOT_EQUAL,
        D3D12_COMPARISON_FUNC_LESS_EQUAL, D3D12_COMPARISON_FUNC_ALWAYS};
    // Code 0x201 picks entry 1, GREATER; anything outside 0x200 to 0x207 passes the comparison
    // unconditionally.
    const uint32_t code = state.render_states[kShadowFunction];
    s.Filter = mag >= 2 || min >= 2 ? D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT
                                    : D3D12_FILTER_COMPARISON_MIN_MAG_MIP_POINT;
    s.ComparisonFunc =
        code >= 0x200 && code <= 0x207 ? kSwapped[code - 0x200] : D3D12_COMPARISON_FUNC_ALWAYS;
    s.MaxAnisotropy = 0;
    // Lookups outside the shadow map compare against 1.0 instead of a repeated edge texel.
    s.AddressU = s.AddressV = D3D12_TEXTURE_ADDRESS_MODE_BORDER;
    std::fill(std::begin(s.BorderColor), std::end(s.BorderColor), 1.0f);
  }
  return s;
}

// Turns point magnification into linear on tall outputs. It works on finished samplers, so it runs
// after StageSamplerDesc and before SamplerTable hashes them.
void SmoothEnlargement(const DeviceState& state, const TextureBindingSet& set, float lines,
                       std::array<D3D12_SAMPLER_DESC, 4>& samplers) {
  // At exactly 576 lines nothing changes.
  if (KeepPoint() || !(lines > 576.0f)) return;
  for (uint32_t stage = 0; stage < 4; ++stage) {
    D3D12_SAMPLER_DESC& s = samplers[stage];
    if (set.target_sampled[stage] != 0 || set.flags[stage][2] != 0) continue;
    const uint32_t filter = s.Filter;
    // The mask lets through only filters without linear magnification, anisotropy or comparison:
    // 0x11 goes on, 0x14 is skipped.
    if ((filter & ~0x3Bu) != 0) continue;
    uint32_t add = 0;
    // Linear minification earns linear magnification as well. With both on point, the stage
    // changes only if the alpha-test word is non-zero and the texture has a 1-bit-alpha format; a
    // header that fails to decode leaves it alone.
    if ((filter & kLinearMin) != 0 || StateWord(state, kRegAlphaTest) == 0) {
      if ((filter & kLinearMin) != 0) add = kLinearMag;
    } else {
      SurfaceDesc desc;
      if (DecodeResourceHeader(memory::Base(), state.textures[stage], desc) &&
          OneBitAlpha(desc.format)) {
        add = kLinearMin | kLinearMag;
      }
    }
    if (add == 0) continue;
    s.Filter = static_cast<D3D12_FILTER>(filter | add);
    if (enlarge_lines.Take()) {
      log::Write(log::Severity::kInfo,
                 "d3d12: textures the game enlarges unfiltered are enlarged smoothly (%.0f lines)",
                 static_cast<double>(lines));
    }
  }
}

// A positive result picks smaller mips, a negative one larger. At 720 lines the first term is
// log2(1.5), about 0.58; an upscaler going from 960 to 1920 pixels adds -1. The zero-width check
// keeps log2 away from zero.
float D3D12Backend::LodOffset() const {
  const settings::Settings& config = settings::Get();
  const float lines = static_cast<float>(guest_height_) * render_scale_;
  float offset =
      config.graphics_console_textures && lines > 480.0f ? std::log2(lines / 480.0f) : 0.0f;
  const int32_t upscaler = config.graphics_upscaler;
  if (upscaler >= 1 && upscaler <= 3 && upscaler != unusable_upscaler_ &&
      upscaler_render_width_ != 0 && upscaler_render_width_ < upscaler_output_width_) {
    offset += std::log2(static_cast<float>(upscaler_render_width_) /
                        static_cast<float>(upscaler_output_width_));
  }
  return offset;
}

// PassSamplers comes first so that the pass table is in the map, which the lookup below relies on.
// Submitting in the middle of a draw would split it, so call this before recording.
void D3D12Backend::EnsureSamplerRoom() {
  PassSamplers();
  if (kSamplerHeapDescriptors - sampler_counter_ >= 4) return;
  // Work recorded or in flight may still read every table: it finishes before any is
  // written again. The pass table keeps its slots.
  Submit(true);
  const auto pass = sampler_tables_.find(kPassSamplerKey);
  const uint32_t pass_slot = pass->second;
  sampler_tables_.clear();
  sampler_tables_[kPassSamplerKey] = pass_slot;
  // Tables are handed out again from just after the pass table, whose four descriptors stay
  // untouched.
  sampler_counter_ = kPassSamplerSlot + 4;
}

void D3D12Backend::BindStageTextures(const DeviceState& state, const AssembledVertices& draw,
                                     TextureBindingSet& set) {
  for (uint32_t stage = 0; stage < 4; ++stage) {
    if (set.resources[stage] != nullptr) continue;
    D3D12_SHADER_RESOURCE_VIEW_DESC& view = set.views[stage];
    const uint8_t kind = set.flags[stage][0];
    view = DefaultStageView();
    // An empty stage gets a null view, whose dimension must still match the kind of texture the
    // shader declares.
    view.ViewDimension = kind == kStageCube     ? D3D12_SRV_DIMENSION_TEXTURECUBE
                         : kind == kStageVolume ? D3D12_SRV_DIMENSION_TEXTURE3D
                                                : D3D12_SRV_DIMENSION_TEXTURE2D;
  }

  ViewTable& last = last_views_;
  // The last table is reused only within the same ring, while it is still the latest one noted in
  // draw_state_ and both resources and views are unchanged.
  const bool same = last.frame == frame_ring_ && last.index >= 0 &&
                    last.index == draw_state_.last_ring_table && last.resources == set.resources &&
                    std::memcmp(last.views.data(), set.views.data(), sizeof set.views) == 0;
  if (same) {
    ++perfCounters.same_texture_views;
  } else {
    const DescriptorTable table = TakeDescriptors(4);
    D3D12_CPU_DESCRIPTOR_HANDLE at = table.cpu;
    for (uint32_t stage = 0; stage < 4; ++stage) {
      device_->CreateShaderResourceView(set.resources[stage], &set.views[stage], at);
      at.ptr += view_increment_;
    }
    last.frame = frame_ring_;
    last.resources = set.resources;
    last.views = set.views;
    last.index = table.index;
    draw_state_.last_ring_table = table.index;
  }
  // The index counts descriptors, not bytes or tables: index 12 with an increment of 32 lies 384
  // bytes into the heap.
  D3D12_GPU_DESCRIPTOR_HANDLE views = main_heap_gpu_start_;
  views.ptr += static_cast<UINT64>(last.index) * view_increment_;
  BindRootTable(2, views);

  const float offset = LodOffset();
  // One bit per stage: a value of 5 marks stages 0 and 2.
  const uint32_t unit = StagesWithUnitTexCoords(state, draw);
  std::array<D3D12_SAMPLER_DESC, 4> samplers;
  for (uint32_t stage = 0; stage < 4; ++stage) {
    samplers[stage] = StageSamplerDesc(state, stage, set, offset, (unit >> stage & 1) != 0);
  }
  SmoothEnlargement(state, set, static_cast<float>(guest_height_) * render_scale_, samplers);

  const uint32_t index = SamplerTable(samplers);
  D3D12_GPU_DESCRIPTOR_HANDLE table = sampler_heap_gpu_start_;
  table.ptr += static_cast<UINT64>(index) * sampler_increment_;
  BindRootTable(3, table);
}

// Returns the heap index of four consecutive samplers in stage order, writing them only when no
// table with the same key exists.
uint32_t D3D12Backend::SamplerTable(const std::array<D3D12_SAMPLER_DESC, 4>& samplers) {
  const uint64_t key = Hash64(samplers.data(), sizeof samplers, kHashSeed);
  const auto found = sampler_tables_.find(key);
  if (found != sampler_tables_.end()) return found->second;
  // Room is made before the draw records anything; a caller that did not leaves it to here.
  EnsureSamplerRoom();
  // Read only after EnsureSamplerRoom, which may have set the counter back.
  const uint32_t index = sampler_counter_;
  sampler_counter_ = index + 4;
  D3D12_CPU_DESCRIPTOR_HANDLE at = sampler_heap_->GetCPUDescriptorHandleForHeapStart();
  at.ptr += static_cast<SIZE_T>(index) * sampler_increment_;
  for (const D3D12_SAMPLER_DESC& sampler : samplers) {
    device_->CreateSampler(&sampler, at);
    at.ptr += sampler_increment_;
  }
  sampler_tables_[key] = index;
  return index;
}

}  // namespace qv::gpu
