// game::PatchRenderNode drawing a part of 64 rectangular patches at n = 12 whose control
// points move every frame (the cached instance refreshed in its buffer, lights, world
// transform and the draw callback) against game::PatchMeshRefreshSse alone on the same
// geometry and n, in one run. The device, lights and draw answer at once.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/image_data.h"
#include "engine/core/resource_arena.h"
#include "engine/patches/grid_walks.h"
#include "engine/patches/mesh_instancing.h"
#include "engine/patches/patch_meshes.h"
#include "engine/patches/patch_module.h"
#include "engine/patches/patch_render_node.h"
#include "engine/pipelines/pipeline_records.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/meshes.h"
#include "engine/worlds/model_parts.h"
#include "runtime/memory.h"
#include "symbols/engine/patches.h"
#include "symbols/engine/worlds.h"

namespace {

using namespace qv;

constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x1000000;
constexpr uint32_t kImageData = 0x2B0000;
constexpr int32_t kPatches = 64;
constexpr int32_t kSubdivisions = 12;
constexpr int32_t kStride = 24;
constexpr uint32_t kPoints = 16 * kPatches;
// The strips' indices of the patches at n, in one batch.
constexpr int32_t kIndices = kSubdivisions * 2 * (kSubdivisions + 1) * kPatches + 2 * kPatches - 2;
constexpr uint32_t kPatchBatchRecordsEnd = game::kPatchBatchRecords + game::PatchBatch::kSize;

using Heap = bench::BumpHeap<kHeap, kHeapSize>;

uint32_t buffer_data = 0;
uint32_t world_matrix = 0;
uint32_t draws = 0;

u32 CreateBuffer(u32) {
  return 0xB0001;
}
u32 LockBuffer(u32, u32) {
  return buffer_data;
}
u32 ReleaseBuffer(u32) {
  return 0;
}
u32 SetTransform(u32, u32) {
  return 0;
}
u32 ApplyLights(u32) {
  return 0;
}
u32 Level(u32, u32) {
  return kSubdivisions;
}
u32 WorldMatrix(u32) {
  return world_matrix;
}
u32 Draw(u32, u32, u32, u32) {
  ++draws;
  return 1;
}
// One block, alone in its list, so the node's move to the front finds nothing to move.
u32 ArenaAlloc(Env& g, u32, u32 slot, u32 size, u32) {
  const u32 block = Heap::Malloc(game::ResourceArenaBlock::kSize + size);
  std::memset(g.mem + block, 0, game::ResourceArenaBlock::kSize + size);
  g.Store<u32>(slot, block);
  return block;
}

struct Scene {
  uint32_t geometry, part, node, parameters, record, positions;
  uint32_t mark;  // the heap's end once the instance is built
};

// 64 patches of 16 control points each on a wavy sheet, a mesh of positions and normals, and
// a part on a frame with the patch pipeline's node, its instance built by one first draw.
uint8_t* GuestOnce(Scene& out) {
  static Scene made;
  static uint8_t* const mem = [] {
    uint8_t* base = bench::CommitEngineGuest(kStackTop, kStackSize, kHeap, kHeapSize, kImageData);
    X86Context ctx = bench::EngineGuestContext(kStackTop);
    ctx.mxcsr = 0x9F80;  // flush to zero, as the engine's device open sets it
    Env g{ctx, base};
    const std::vector<dispatch::Row> extra = {
        bench::FakeRow("game::SdkCreateVertexBuffer", Stdcall<CreateBuffer>),
        bench::FakeRow("game::SdkVertexBufferLock", Stdcall<LockBuffer>),
        bench::FakeRow("game::SdkResourceRelease", Stdcall<ReleaseBuffer>),
        bench::FakeRow("game::SdkDeviceSetTransform", Stdcall<SetTransform>),
        bench::FakeRow("game::ModelPartApplyLights", Cdecl<ApplyLights>),
        bench::FakeRow("game::PatchDefaultLevelCallback", Cdecl<Level>),
        bench::FakeRow("game::FrameGetWorldMatrix", Cdecl<WorldMatrix>),
        bench::FakeRow("game::InstanceDraw", Cdecl<Draw>),
        bench::FakeRow("game::ResourceArenaAlloc", Cdecl<ArenaAlloc>),
    };
    Heap::BuildDispatcher(g, extra);
    g.Store<f32>(game::kPatchFactorThree.address, 3.0f);
    g.Store<f32>(game::kPatchFactorSix.address, 6.0f);
    g.Store<f32>(game::kFloatOne.address, 1.0f);

    const auto zeroed = [&](uint32_t size) {
      const uint32_t block = Heap::Malloc(size);
      std::memset(base + block, 0, size);
      return block;
    };
    made.positions = zeroed(12 * kPoints);
    const uint32_t normals = zeroed(12 * kPoints);
    const uint32_t slots = zeroed(2 * kPoints);
    for (uint32_t p = 0; p < static_cast<uint32_t>(kPatches); ++p) {
      for (uint32_t k = 0; k < 16; ++k) {
        const uint32_t i = 16 * p + k;
        g.Store<f32>(made.positions + 12 * i, static_cast<float>(3 * (p % 8) + k / 4));
        g.Store<f32>(made.positions + 12 * i + 4, static_cast<float>(3 * (p / 8) + k % 4));
        g.Store<f32>(made.positions + 12 * i + 8, 0.25f * static_cast<float>((k * 7 + p) % 5));
        g.Store<f32>(normals + 12 * i, 0.1f * static_cast<float>(k % 3));
        g.Store<f32>(normals + 12 * i + 4, 0.1f * static_cast<float>(k % 2));
        g.Store<f32>(normals + 12 * i + 8, 1.0f);
        g.Store<u16>(slots + 2 * i, static_cast<u16>(i));
      }
    }
    // No texture sets: every patch is rectangular. One morph target: the instance is the
    // geometry's.
    made.geometry = zeroed(game::Geometry::kSize);
    const game::Geometry geo = g[Guest<game::Geometry>{made.geometry}];
    geo.format() = game::kPatchHasPositions | game::kPatchHasNormals;
    geo.vertex_count() = static_cast<s32>(kPoints);
    geo.morph_target_count() = 1;
    geo.morph_targets() = zeroed(game::MorphTarget::kSize);
    const game::MorphTarget target = g[geo.TargetAt(0)];
    target.positions() = made.positions;
    target.normals() = normals;
    geo.mesh_header() = zeroed(game::MeshHeader::kSize + game::Mesh::kSize);
    const game::MeshHeader header = g[Guest<game::MeshHeader>{geo.mesh_header()}];
    header.mesh_count() = 1;
    header.total_indices() = kPoints;
    const game::Mesh list = g[Guest<game::Mesh>{geo.mesh_header() + game::MeshHeader::kSize}];
    list.indices() = slots;
    list.index_count() = kPoints;

    const uint32_t mesh = zeroed(game::PatchMesh::kSize);
    g[Guest<game::PatchMesh>{mesh}].format() = game::kPatchHasPositions | game::kPatchHasNormals;
    made.part = zeroed(game::ModelPart::kSize + game::PatchPartData::kSize);
    g.Store<u32>(game::kPatchPartOffset, game::ModelPart::kSize);
    const game::ModelPart part = g[Guest<game::ModelPart>{made.part}];
    part.geometry() = made.geometry;
    part.frame() = Guest<game::Frame>{zeroed(256)};
    const game::PatchPartData data = game::PatchPartDataOf(g, made.part);
    data.level_callback() = sym::game::PatchDefaultLevelCallback.address;
    data.mesh() = mesh;
    world_matrix = zeroed(64);
    for (uint32_t k = 0; k < 4; ++k) g.Store<f32>(world_matrix + 20 * k, 1.0f);

    made.node = zeroed(32);
    const uint32_t node_private = zeroed(16);
    g[Guest<game::PipelineNode>{made.node}].private_table() = node_private;
    g.Store<u32>(node_private + 12, sym::game::InstanceDraw.address);
    made.parameters = zeroed(4);
    g.Store<u32>(made.parameters, made.part);

    const uint32_t vertices = kPatches * game::RectVertexCount(kSubdivisions);
    buffer_data = zeroed(static_cast<uint32_t>(kStride) * vertices);
    // The refresh record the node fills for itself, for the routine alone.
    made.record = zeroed(kPatchBatchRecordsEnd);
    const game::PatchBuildRecord r = g[Guest<game::PatchBuildRecord>{made.record}];
    r.flags() = game::kPatchFlagNormals;
    r.stride() = kStride;
    r.vertex_count() = static_cast<s32>(vertices);
    r.vertices() = buffer_data;

    // The first draw builds the instance at the level; every later one finds it current.
    if (game::PatchRenderNode(g, made.node, made.parameters) != 1 || draws != 1 ||
        g.Load<u32>(made.geometry + 100) == 0) {
      std::abort();
    }
    const uint32_t instance = g.Load<u32>(made.geometry + 100) + game::ResourceArenaBlock::kSize;
    const game::PatchInstanceBatch batch =
        g[Guest<game::PatchInstanceBatch>{instance + game::kPatchInstanceBatches}];
    if (g[Guest<game::PatchInstance>{instance}].batch_count() != 1 ||
        batch.index_count() != kIndices) {
      std::abort();
    }
    made.mark = Heap::next;
    return base;
  }();
  out = made;
  return mem;
}

// Frames of motion: one coordinate of every control point changes before each `draw`.
template <typename Draw>
void RunFrames(benchmark::State& state, Draw draw) {
  Scene s{};
  uint8_t* mem = GuestOnce(s);
  X86Context ctx = bench::EngineGuestContext(kStackTop);
  ctx.mxcsr = 0x9F80;
  Env g{ctx, mem};
  uint32_t frame = 0;
  for (auto _ : state) {
    const float z = 0.001f * static_cast<float>(++frame & 0xFF);
    for (uint32_t i = 0; i < kPoints; ++i) g.Store<f32>(s.positions + 12 * i + 8, z);
    g[Guest<game::Geometry>{s.geometry}].lock() = 2;
    ctx.esp = kStackTop - 16;
    draw(g, s);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPatches);
}

void BM_PatchNodeRefresh(benchmark::State& state) {
  RunFrames(state, [](Env& g, const Scene& s) {
    const uint32_t before = draws;
    benchmark::DoNotOptimize(game::PatchRenderNode(g, s.node, s.parameters));
    if (draws != before + 1 || g[Guest<game::Geometry>{s.geometry}].lock() != 0) std::abort();
    // The refresh record goes back to the heap each frame.
    Heap::next = s.mark;
  });
}
BENCHMARK(BM_PatchNodeRefresh);

void BM_PatchNodeRefreshBaseline(benchmark::State& state) {
  RunFrames(state, [](Env& g, const Scene& s) {
    const game::PatchBuildRecord r = g[Guest<game::PatchBuildRecord>{s.record}];
    r.batches() = 1;
    r.index_capacity() = kIndices;
    benchmark::DoNotOptimize(game::PatchMeshRefreshSse(g, {s.record}, s.geometry, kSubdivisions));
    g[Guest<game::Geometry>{s.geometry}].lock() = 0;
  });
}
BENCHMARK(BM_PatchNodeRefreshBaseline);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv,
                                 {{"BM_PatchNodeRefresh", "BM_PatchNodeRefreshBaseline"}});
}
