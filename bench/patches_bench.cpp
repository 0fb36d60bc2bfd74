// game::PatchMeshRefreshSse of 64 rectangular patches with positions and normals at
// n = 12 against game::PatchMeshRefresh, the same refresh with the x87 walks, on the same
// geometry in guest memory.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "engine/core/image_data.h"
#include "engine/patches/grid_walks.h"
#include "engine/patches/mesh_instancing.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

// GuestOnce lays out the guest memory a single time and both benchmarks run over that same block,
// so only the refresh function differs between them. RunRefresh takes that function as a template
// argument and hands it the planted build record and geometry on every pass. The record points at
// the output vertices, while the geometry leads through its header and morph target to the slots,
// positions and normals.
constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kConstants = 0x2B9000;
constexpr uint32_t kConstantsSize = 0x9000;
constexpr uint32_t kArea = 0x10000000;
constexpr uint32_t kAreaSize = 0x200000;
constexpr uint32_t kGeometry = kArea;
constexpr uint32_t kMorphTarget = kArea + 0x100;
constexpr uint32_t kHeader = kArea + 0x200;
constexpr uint32_t kRecord = kArea + 0x300;
constexpr uint32_t kSlots = kArea + 0x1000;
constexpr uint32_t kPositions = kArea + 0x2000;
constexpr uint32_t kNormals = kArea + 0x8000;
constexpr uint32_t kVertices = kArea + 0x10000;
constexpr int32_t kPatches = 64;
constexpr int32_t kSubdivisions = 12;
// Three floats of position and three of normal: 6 * 4 = 24 bytes a vertex.
constexpr int32_t kStride = 24;

void Put(uint8_t* mem, uint32_t at, const void* value, uint32_t size) {
  std::memcpy(mem + at, value, size);
}
void PutWord(uint8_t* mem, uint32_t at, uint32_t value) {
  Put(mem, at, &value, 4);
}
void PutFloat(uint8_t* mem, uint32_t at, float value) {
  Put(mem, at, &value, 4);
}

// 64 patches of 16 control points each, on a wavy sheet.
uint8_t* GuestOnce() {
  // The lambda runs on the first call only, so later calls from either benchmark get the same
  // base. Reserve has to come before the commits, and the || chain stops at the first step that
  // fails, which ends the program.
  static uint8_t* const mem = [] {
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kConstants, kConstantsSize) || !memory::Commit(kArea, kAreaSize)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    PutFloat(base, game::kPatchFactorThree.address, 3.0f);
    PutFloat(base, game::kPatchFactorSix.address, 6.0f);
    PutFloat(base, game::kFloatOne.address, 1.0f);
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<uint16_t> slots;
    for (int p = 0; p < kPatches; ++p) {
      for (int k = 0; k < 16; ++k) {
        // Patches step by 3 and their points span 0 to 3, so neighbours meet at the same x or y.
        const float x = static_cast<float>(3 * (p % 8) + k / 4);
        const float y = static_cast<float>(3 * (p / 8) + k % 4);
        // The slot is taken before the point is appended, so it is the index of the point about to
        // be added. Patch 9 with k = 6 gives slot 150, at x = 3 + 1 = 4, y = 3 + 2 = 5 and z =
        // 0.25 * (51 % 5) = 0.25.
        slots.push_back(static_cast<uint16_t>(positions.size() / 3));
        positions.insert(positions.end(), {x, y, 0.25f * ((k * 7 + p) % 5)});
        normals.insert(normals.end(), {0.1f * (k % 3), 0.1f * (k % 2), 1.0f});
      }
    }
    // 1,024 points of 12 bytes take 0x3000 bytes, so the positions end at kArea + 0x5000, short of
    // the normals at kArea + 0x8000.
    Put(base, kPositions, positions.data(), static_cast<uint32_t>(4 * positions.size()));
    Put(base, kNormals, normals.data(), static_cast<uint32_t>(4 * normals.size()));
    Put(base, kSlots, slots.data(), static_cast<uint32_t>(2 * slots.size()));
    PutWord(base, kMorphTarget + 20, kPositions);
    PutWord(base, kMorphTarget + 24, kNormals);
    PutWord(base, kGeometry + 28, 0);  // no texture sets: every patch is rectangular
    PutWord(base, kGeometry + 96, kHeader);
    PutWord(base, kGeometry + 104, kMorphTarget);
    const uint16_t one_mesh = 1;
    Put(base, kHeader + 4, &one_mesh, 2);
    PutWord(base, kHeader + 12, 0);
    PutWord(base, kHeader + 16, kSlots);
    PutWord(base, kHeader + 20, static_cast<uint32_t>(slots.size()));
    PutWord(base, kRecord + 8, game::kPatchFlagNormals);
    PutWord(base, kRecord + 12, kStride);
    PutWord(base, kRecord + 16, kVertices);
    return base;
  }();
  return mem;
}

template <u32 (*Refresh)(Env&, Guest<game::PatchBuildRecord>, u32, s32)>
void RunRefresh(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  ctx.mxcsr = 0x9F80;  // flush to zero, as the engine's device open sets it
  Env g{ctx, mem};
  for (auto _ : state) {
    // Every pass starts at the same stack depth, whatever the one before left in esp.
    ctx.esp = kStackTop - 16;
    benchmark::DoNotOptimize(Refresh(g, {kRecord}, kGeometry, kSubdivisions));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPatches);
}

void BM_PatchRefreshSse(benchmark::State& state) {
  RunRefresh<game::PatchMeshRefreshSse>(state);
}
BENCHMARK(BM_PatchRefreshSse);

void BM_PatchRefreshX87(benchmark::State& state) {
  RunRefresh<game::PatchMeshRefresh>(state);
}
BENCHMARK(BM_PatchRefreshX87);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv, {{"BM_PatchRefreshSse", "BM_PatchRefreshX87"}});
}
