/*
 * Checks how texture stage state, the player's settings and the bound views turn into D3D12
 * sampler descriptions, and how the backend hands out descriptor tables for them. The first tests
 * call StageSamplerDesc and SmoothEnlargement directly on a hand-filled DeviceState and
 * TextureBindingSet, with no backend started. The last three start a backend; two of them watch
 * its table cursors and counters. Settings are process-wide, so the fixture puts them back to
 * their defaults before each test.
 */
#include <cfloat>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "base/settings/settings.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/perf_counters.h"
#include "gpu/d3d12/testing/backend_fixture.h"
#include "gpu/d3d12/testing/guest_surface.h"
#include "runtime/memory.h"

namespace qv::gpu::samplers_test {
namespace {

// Positions within one stage's block of texture_stages. Positions 0 to 2 hold the U, V and W
// address modes, which the tests write by bare index.
constexpr uint32_t kMag = 3, kMin = 4, kMip = 5, kBias = 6, kMaxLevel = 7, kAniso = 8;

// The stages' blocks lie back to back, so stage 1's mip filter is at kTextureStageStateCount + 5.
void SetStage(DeviceState& state, uint32_t stage, uint32_t index, uint32_t value) {
  state.texture_stages[stage * kTextureStageStateCount + index] = value;
}

TextureBindingSet PlainSet() {
  TextureBindingSet set;
  for (auto& view : set.views) view = DefaultStageView();
  return set;
}

class D3D12Samplers : public testing::D3D12Fixture {
 protected:
  void SetUp() override {
    D3D12Fixture::SetUp();
    settings::Get() = settings::Settings{};
  }
};

TEST_F(D3D12Samplers, FiltersAnisotropyAddressesAndTheLevelRange) {
  DeviceState state;
  TextureBindingSet set = PlainSet();
  // Linear minification and magnification, linear mips: 0x15.
  SetStage(state, 0, kMag, 2);
  SetStage(state, 0, kMin, 2);
  SetStage(state, 0, kMip, 2);
  // D3D12 packs a basic filter as min << 4 | mag << 2 | mip with 1 for linear, so all three linear
  // give 0x10 + 0x04 + 0x01.
  D3D12_SAMPLER_DESC s = StageSamplerDesc(state, 0, set, 0.0f, false);
  EXPECT_EQ(s.Filter, 0x15);
  EXPECT_EQ(s.MaxLOD, FLT_MAX);

  // The game's anisotropy.
  SetStage(state, 0, kMin, 3);
  // 32 is more than D3D12's limit of 16, so the description must come back with 16.
  SetStage(state, 0, kAniso, 32);
  s = StageSamplerDesc(state, 0, set, 0.0f, false);
  EXPECT_EQ(s.Filter, D3D12_FILTER_ANISOTROPIC);
  EXPECT_EQ(s.MaxAnisotropy, 16u);
  // The player's, only for a texture with levels.
  SetStage(state, 0, kMin, 2);
  // The view still has its default level count here, so the setting changes nothing. With
  // MipLevels at 2 the same call turns anisotropic at 8.
  settings::Get().graphics_anisotropic_filtering = 8;
  EXPECT_EQ(StageSamplerDesc(state, 0, set, 0.0f, false).Filter, 0x15);
  set.views[0].Texture2D.MipLevels = 2;
  s = StageSamplerDesc(state, 0, set, 0.0f, false);
  EXPECT_EQ(s.Filter, D3D12_FILTER_ANISOTROPIC);
  EXPECT_EQ(s.MaxAnisotropy, 8u);

  // Addresses: wrap on a stage that stays within the texture clamps U and V, W wraps.
  const std::pair<uint32_t, D3D12_TEXTURE_ADDRESS_MODE> modes[] = {
      {1, D3D12_TEXTURE_ADDRESS_MODE_WRAP},  {2, D3D12_TEXTURE_ADDRESS_MODE_MIRROR},
      {3, D3D12_TEXTURE_ADDRESS_MODE_CLAMP}, {4, D3D12_TEXTURE_ADDRESS_MODE_BORDER},
      {5, D3D12_TEXTURE_ADDRESS_MODE_CLAMP}, {0, D3D12_TEXTURE_ADDRESS_MODE_WRAP},
  };
  for (const auto& [code, mode] : modes) {
    for (uint32_t i = 0; i < 3; ++i) SetStage(state, 1, i, code);
    s = StageSamplerDesc(state, 1, set, 0.0f, false);
    EXPECT_EQ(s.AddressU, mode) << code;
    EXPECT_EQ(s.AddressW, mode) << code;
  }
  for (uint32_t i = 0; i < 3; ++i) SetStage(state, 1, i, 1);
  // Only the last argument differs from the loop's first row, yet U and V turn from wrap to clamp.
  s = StageSamplerDesc(state, 1, set, 0.0f, true);
  EXPECT_EQ(s.AddressU, D3D12_TEXTURE_ADDRESS_MODE_CLAMP);
  EXPECT_EQ(s.AddressV, D3D12_TEXTURE_ADDRESS_MODE_CLAMP);
  EXPECT_EQ(s.AddressW, D3D12_TEXTURE_ADDRESS_MODE_WRAP);

  // No mip filter: only the maximum level is sampled.
  SetStage(state, 1, kMaxLevel, 2);
  // Both ends of the LOD range fall on level 2, which pins sampling there whatever the computed
  // level is.
  s = StageSamplerDesc(state, 1, set, 0.0f, false);
  EXPECT_EQ(s.MinLOD, 2.0f);
  EXPECT_EQ(s.MaxLOD, 2.0f);

  // The border colour.
  state.texture_stages[29] = 0xFF00FF00;
  // The top byte is alpha and bits 8 to 15 are green, so both 0xFF bytes come out as 1.0 and red
  // as 0.
  s = StageSamplerDesc(state, 0, set, 0.0f, false);
  EXPECT_FLOAT_EQ(s.BorderColor[0], 0.0f);
  EXPECT_FLOAT_EQ(s.BorderColor[1], 1.0f);
  EXPECT_FLOAT_EQ(s.BorderColor[3], 1.0f);
}

TEST_F(D3D12Samplers, BiasStepsAndTheOffsetSkipTargets) {
  DeviceState state;
  TextureBindingSet set = PlainSet();
  // The bias is rounded to steps of 1/64, halves away from zero: 0.3 x 64 = 19.2 gives 19/64, and
  // 1/128, half a step, gives 1/64. The range ends at -16 and 1023/64 = 15.984375, where -40 and
  // 20 land. NaN becomes 0.
  const std::pair<float, float> cases[] = {
      {0.0f, 0.0f},        {1.0f / 128, 1.0f / 64}, {-1.0f / 128, -1.0f / 64},
      {20.0f, 15.984375f}, {-40.0f, -16.0f},        {NAN, 0.0f},
      {0.3f, 19.0f / 64},
  };
  for (const auto& [bias, steps] : cases) {
    float bits = bias;
    uint32_t word;
    // The state word carries the float's bit pattern, not a converted integer.
    std::memcpy(&word, &bits, 4);
    SetStage(state, 0, kBias, word);
    // Multiples of 1/64 in this range are exact in a float, so plain equality holds.
    EXPECT_EQ(StageSamplerDesc(state, 0, set, 0.0f, false).MipLODBias, steps) << bias;
  }
  SetStage(state, 0, kBias, 0);
  settings::Get().graphics_lod_bias = 0.25f;
  // Word 0 is the float 0.0, so the result is the player's 0.25 plus the offset of 1.0 passed in.
  EXPECT_EQ(StageSamplerDesc(state, 0, set, 1.0f, false).MipLODBias, 1.25f);
  // A stage that samples a render target loses the offset but keeps the player's bias.
  set.target_sampled[0] = 1;
  EXPECT_EQ(StageSamplerDesc(state, 0, set, 1.0f, false).MipLODBias, 0.25f);
}

TEST_F(D3D12Samplers, ShadowStagesCompareTheOtherWayRound) {
  DeviceState state;
  TextureBindingSet set = PlainSet();
  set.flags[0][2] = 1;
  // Swapping the operands mirrors the ordered comparisons and leaves never, equal, not-equal and
  // always as they are. A code outside 0x200 to 0x207, here 0x300, gives always.
  const std::pair<uint32_t, D3D12_COMPARISON_FUNC> cases[] = {
      {0x200, D3D12_COMPARISON_FUNC_NEVER},      {0x201, D3D12_COMPARISON_FUNC_GREATER},
      {0x202, D3D12_COMPARISON_FUNC_EQUAL},      {0x203, D3D12_COMPARISON_FUNC_GREATER_EQUAL},
      {0x204, D3D12_COMPARISON_FUNC_LESS},       {0x205, D3D12_COMPARISON_FUNC_NOT_EQUAL},
      {0x206, D3D12_COMPARISON_FUNC_LESS_EQUAL}, {0x207, D3D12_COMPARISON_FUNC_ALWAYS},
      {0x300, D3D12_COMPARISON_FUNC_ALWAYS},
  };
  for (const auto& [code, function] : cases) {
    state.render_states[156] = code;
    EXPECT_EQ(StageSamplerDesc(state, 0, set, 0.0f, false).ComparisonFunc, function) << code;
  }
  SetStage(state, 0, kMag, 2);
  // The same value brought anisotropy on an ordinary stage in the first test. A comparison stage
  // gives it up for linear minification and magnification, and MaxAnisotropy stays 0.
  SetStage(state, 0, kMin, 3);
  SetStage(state, 0, kAniso, 4);
  const D3D12_SAMPLER_DESC s = StageSamplerDesc(state, 0, set, 0.0f, false);
  EXPECT_EQ(s.Filter, D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT);
  EXPECT_EQ(s.MaxAnisotropy, 0u);
  // Lookups outside the shadow map read the border, which is 1.0 in the channels checked.
  EXPECT_EQ(s.AddressU, D3D12_TEXTURE_ADDRESS_MODE_BORDER);
  EXPECT_EQ(s.AddressV, D3D12_TEXTURE_ADDRESS_MODE_BORDER);
  EXPECT_EQ(s.BorderColor[0], 1.0f);
  EXPECT_EQ(s.BorderColor[3], 1.0f);
}

TEST_F(D3D12Samplers, PointEnlargementAbove576LinesFollowsTheAlphaTest) {
  ASSERT_TRUE(memory::Reserve());
  DeviceState state;
  TextureBindingSet set = PlainSet();
  // A DXT1 texture header on stage 0.
  const uint32_t header = 0x00100000;
  // The stage refers to its header by guest address, so the range has to be reserved and committed
  // before the header is written through Base().
  ASSERT_TRUE(memory::Commit(header, 0x1000));
  const uint32_t words[5] = {0x40001, 0x00200000, 0, 0x0C << 8 | 1 << 16 | 0x29 | 4 << 20 | 4 << 24,
                             0};
  std::memcpy(memory::Base() + header, words, sizeof words);
  state.textures[0] = header;
  std::array<D3D12_SAMPLER_DESC, 4> samplers{};
  // SmoothEnlargement changes the array in place, so the four descriptions are built anew for each
  // run; otherwise a filter raised by an earlier run could pass for a new result.
  auto run = [&](float lines) {
    for (uint32_t stage = 0; stage < 4; ++stage) {
      samplers[stage] = StageSamplerDesc(state, stage, set, 0.0f, false);
    }
    SmoothEnlargement(state, set, lines, samplers);
  };
  run(1440.0f);
  EXPECT_EQ(samplers[0].Filter, 0);  // alpha test off: unchanged
  // The registers are indexed by 32-bit word, so byte offset 0x300 is entry 192. This turns on the
  // alpha test that the first run had off.
  state.regs[0x300 / 4] = 1;
  // The limit itself is excluded: at exactly 576 lines the filter stays and nothing is logged.
  run(576.0f);
  EXPECT_EQ(samplers[0].Filter, 0);
  EXPECT_FALSE(log_->Has("enlarged smoothly"));
  run(1440.0f);
  // 0x14 is linear minification and magnification with point mips.
  EXPECT_EQ(samplers[0].Filter, 0x14);
  EXPECT_EQ(samplers[1].Filter, 0);  // no texture there
  // A repeat at the same line count must not log a second time.
  run(1440.0f);
  EXPECT_EQ(log_->Count(
                "d3d12: textures the game enlarges unfiltered are enlarged smoothly (1440 lines)"),
            1u);
  // Linear minification gains linear magnification; targets and shadow stages stay.
  SetStage(state, 2, kMin, 2);
  SetStage(state, 3, kMin, 2);
  // Stages 2 and 3 both start at 0x10 and have no texture header; linear minification alone is
  // enough to raise stage 2 to 0x14. Sampling a target is the one difference that keeps stage 3 at
  // 0x10.
  set.target_sampled[3] = 1;
  run(1440.0f);
  EXPECT_EQ(samplers[2].Filter, 0x14);
  EXPECT_EQ(samplers[3].Filter, 0x10);
}

// Run with XBE_KEEP_POINT set.
TEST_F(D3D12Samplers, KeepPointSwitchLeavesPointFilteringAlone) {
  ASSERT_TRUE(memory::Reserve());
  DeviceState state;
  TextureBindingSet set = PlainSet();
  // This gives 0x10, which the test above shows rising to 0x14 over 576 lines. With the switch set
  // it must stay, even at 2160.
  SetStage(state, 0, kMin, 2);
  std::array<D3D12_SAMPLER_DESC, 4> samplers{};
  for (uint32_t stage = 0; stage < 4; ++stage) {
    samplers[stage] = StageSamplerDesc(state, stage, set, 0.0f, false);
  }
  SmoothEnlargement(state, set, 2160.0f, samplers);
  EXPECT_EQ(samplers[0].Filter, 0x10);
  EXPECT_FALSE(log_->Has("enlarged smoothly"));
}

TEST_F(D3D12Samplers, TheLodOffsetOfHighResolutionsAndTheUpscaler) {
  ASSERT_TRUE(StartBackend({}, 640, 480));
  D3D12Backend& backend = Backend();
  backend.SetRenderScaleForTest(2.25f);
  EXPECT_EQ(backend.LodOffset(), 0.0f);
  settings::Get().graphics_console_textures = true;
  // The scale counts only with console textures on: log2(2.25) is about 1.17 levels.
  EXPECT_FLOAT_EQ(backend.LodOffset(), std::log2(2.25f));
  settings::Get().graphics_upscaler = 1;
  // The two widths add log2(1280 / 2560) = -1, leaving about 0.17. At scale 1 below, log2 gives 0
  // and only the -1 remains.
  backend.SetUpscalerWidthsForTest(1280, 2560);
  EXPECT_FLOAT_EQ(backend.LodOffset(), std::log2(2.25f) - 1.0f);
  backend.SetRenderScaleForTest(1.0f);
  EXPECT_FLOAT_EQ(backend.LodOffset(), -1.0f);
}

TEST_F(D3D12Samplers, TheViewTableIsReusedInAFrameButNotAfterARecycle) {
  ASSERT_TRUE(StartBackend());
  D3D12Backend& backend = Backend();
  DeviceState state;
  AssembledVertices draw;
  TextureBindingSet set = PlainSet();
  backend.BindStageTextures(state, draw, set);
  const int64_t first = backend.LastViewTable();
  const uint64_t same = perfCounters.same_texture_views;
  backend.BindStageTextures(state, draw, set);
  EXPECT_EQ(backend.LastViewTable(), first);
  EXPECT_EQ(perfCounters.same_texture_views, same + 1);
  // Another kind of null view is another table.
  set.flags[1][0] = kStageCube;
  set.resources = {};
  backend.BindStageTextures(state, draw, set);
  // The test set only the flag; BindStageTextures writes the matching null view back into the set.
  EXPECT_EQ(set.views[1].ViewDimension, D3D12_SRV_DIMENSION_TEXTURECUBE);
  const int64_t cube = backend.LastViewTable();
  // A table holds four views, one for each stage, so the next one starts four descriptors on.
  EXPECT_EQ(cube, first + 4);
  // The set is unchanged after the flush, yet its table must be written again, at the start of the
  // current slot's range, and the reuse counter must not move.
  backend.Flush();
  backend.BindStageTextures(state, draw, set);
  EXPECT_EQ(perfCounters.same_texture_views, same + 1);
  EXPECT_EQ(backend.LastViewTable(), backend.CurrentSlot() * kRingDescriptorsPerSlot);
}

TEST_F(D3D12Samplers, AFullSamplerHeapWaitsForItsReadersAndKeepsThePassTable) {
  ASSERT_TRUE(StartBackend());
  D3D12Backend& backend = Backend();
  DeviceState state;
  AssembledVertices draw;
  TextureBindingSet set = PlainSet();
  // 511 tables fill the heap after the passes' four slots.
  for (uint32_t i = 0; i < 511; ++i) {
    backend.EnsureSamplerRoom();
    // A different maximum level makes each sampler set new, so each pass through the loop takes a
    // fresh table of four.
    SetStage(state, 0, kMaxLevel, i);
    backend.BindStageTextures(state, draw, set);
    // The cursor is read after the bind: the passes hold 0 to 3, the first table 4 to 7, so it
    // stands at 8. After i = 510 it stands at 8 + 2040 = 2048.
    ASSERT_EQ(backend.SamplerCursor(), 8 + 4 * i);
  }
  EXPECT_EQ(backend.SamplerCursor(), kSamplerHeapDescriptors);
  const uint64_t fence = backend.LastFenceValue();
  // A known set needs no room.
  backend.BindStageTextures(state, draw, set);
  EXPECT_EQ(backend.LastFenceValue(), fence);
  // The 512th of the draws: its room comes from a submission that waits, before the draw.
  backend.EnsureSamplerRoom();
  EXPECT_EQ(backend.LastFenceValue(), fence + 1);
  // The table left is the passes' own; those of the draws are forgotten.
  EXPECT_EQ(backend.SamplerTableCount(), 1u);
  // 600 was not among the levels 0 to 510 used above, so this set is new and takes descriptors 4
  // to 7 again.
  SetStage(state, 0, kMaxLevel, 600);
  backend.BindStageTextures(state, draw, set);
  EXPECT_EQ(backend.SamplerCursor(), 8u);
  EXPECT_EQ(backend.PassSamplers(), 0u);
}

}  // namespace
}  // namespace qv::gpu::samplers_test
