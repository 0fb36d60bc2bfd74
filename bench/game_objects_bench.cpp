// The object table's handle lookup with its object in the cache (the lookup and its cache
// read, two dispatched calls) against an empty one-argument method, each called at its
// entry through dispatch::CallIndirect, in one run; and the per-object path of the
// per-frame object walk, the animation step of 64 objects in play state 2 by one 1/60 s
// frame with every routine it reaches outside the object methods an empty fake, against the
// same number of calls to those fakes through the dispatcher; and the wave of one part of
// 1,024 vertices at a given time (its geometry lock and unlock empty fakes) against the same
// formula over a host array of floats with std::sin in double; and one mesh drawn with two
// texture stages (its device replacements and engine neighbours empty fakes) against the
// same number of calls to those fakes through the dispatcher.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "runtime/dispatch_rows.h"
#include "runtime/guest.h"
#include "runtime/memory.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"

namespace {

using namespace qv;

constexpr uint32_t kFromHandle = sym::game::ObjectFromHandle.address;
constexpr uint32_t kCacheGet = sym::game::ObjectTableCacheGet.address;
constexpr uint32_t kEmptyMethod = sym::game::EmptyMethodOneArg<0x112CB>.address;
constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kTable = 0x00E00000;
constexpr uint32_t kObject = 0x00E02000;
constexpr uint32_t kHandle = 0x2000002;

// The cache read as its text gives it: the entry below 1024, else 0.
u32 CacheGet(Env& g, u32 cache, u32 slot) {
  return slot <= 1023 ? g.Load<u32>(cache + 4 * slot) : 0;
}

uint8_t* SetUpStepOnce();

uint8_t* SetUpOnce() {
  return SetUpStepOnce();
}

// A thiscall of one stack word at `target`, as a caller pushes it.
void CallMethod(X86Context& ctx, uint8_t* mem, uint32_t target, uint32_t self, uint32_t word) {
  ctx.esp = kStackTop - 8;
  Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
  Store<uint32_t>(mem, ctx.esp + 4, word);
  ctx.ecx = self;
  dispatch::CallIndirect(ctx, mem, target);
}

void BM_ObjectFromHandleCached(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx{};
  for (auto _ : state) {
    CallMethod(ctx, mem, kFromHandle, kTable, kHandle);
    if (ctx.eax != kObject) std::abort();
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_ObjectFromHandleCached);

void BM_EmptyMethodCall(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx{};
  for (auto _ : state) {
    CallMethod(ctx, mem, kEmptyMethod, kTable, kHandle);
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_EmptyMethodCall);

// --- The animation step ---------------------------------------------------------------------

constexpr uint32_t kUpdate = sym::game::ObjectUpdate.address;
constexpr uint32_t kStepChannels = sym::game::ObjectStepChannels.address;
constexpr uint32_t kHasRecord = sym::game::ObjectHasRecordWord.address;
constexpr uint32_t kAdvanceClip = sym::game::ObjectAdvanceClip.address;
constexpr uint32_t kSetMatrix = sym::game::ObjectSetMatrix.address;
constexpr uint32_t kSkeleton = sym::game::SkeletonUpdateMatrices.address;
constexpr uint32_t kLock = sym::game::GeometryLock.address;
constexpr uint32_t kUnlock = sym::game::GeometryUnlock.address;
constexpr uint32_t kWave = sym::game::PartWaveDeform.address;
constexpr uint32_t kObjects = 64;
constexpr uint32_t kObjectBase = 0x00E10000;
constexpr uint32_t kModelBase = kObjectBase + kObjects * game::Object::kSize;
constexpr uint32_t kFrameStride = 16 + 80;
constexpr f32 kFrameTime = 1.0f / 60.0f;

// The empty fakes, counting their calls while counting is on.
struct StepCounts {
  static inline bool counting = false;
  static inline uint32_t step_channels = 0;
  static inline uint32_t has_record = 0;
  static inline uint32_t advance_clip = 0;
  static inline uint32_t set_matrix = 0;
  static inline uint32_t skeleton = 0;
};
void StepChannels(Env&, u32, f32) {
  if (StepCounts::counting) ++StepCounts::step_channels;
}
u32 HasRecord(Env&, u32) {
  if (StepCounts::counting) ++StepCounts::has_record;
  return 1;
}
void AdvanceClip(Env&, u32, f32) {
  if (StepCounts::counting) ++StepCounts::advance_clip;
}
u32 SetMatrix(Env&, u32, u32) {
  if (StepCounts::counting) ++StepCounts::set_matrix;
  return 1;
}
u32 Skeleton(Env&, u32) {
  if (StepCounts::counting) ++StepCounts::skeleton;
  return 0;
}
u32 GeometryLockFake(Env&, u32 geometry, u32) {
  return geometry;
}
u32 GeometryUnlockFake(Env&, u32 geometry) {
  return geometry;
}

constexpr uint32_t kWaveConstants = 0x002BA000;
constexpr uint32_t kWaveGeometry = 0x00F00000;
constexpr uint32_t kWaveVertices = 1024;
constexpr f32 kPvsPercentScale = 3.0f;
constexpr f64 kWavePhaseDivisor = 0.7;
constexpr f64 kWaveRiseDivisor = 4.0;

std::vector<dispatch::Row> DrawFakeRows();
void PlantDraw(Env& g);

// The dispatcher over every registered row, with the fakes at their entries; 64 objects in
// the world with two-part models and hierarchy clips, in play state 2 on a loaded clip.
uint8_t* SetUpStepOnce() {
  static uint8_t* mem = [] {
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kTable, 0x3000) || !memory::Commit(kObjectBase, 0x20000) ||
        !memory::Commit(kWaveConstants, 0x1000) || !memory::Commit(kWaveGeometry, 0x10000) ||
        !memory::Commit(0x0021B000, 0x1000) || !memory::Commit(0x002B9000, 0x1000) ||
        !memory::Commit(0x002D1000, 0x2000)) {
      std::abort();
    }
    static const uint32_t kNoResume[] = {0};
    static const dispatch::Image image{
        {0x00011000, 0x0035DE6C, 0x10000, 0x36A0C0, 0x00011000, 0, {0, 0}}, kNoResume, false};
    const uint32_t faked[] = {kCacheGet,  kStepChannels, kHasRecord, kAdvanceClip,
                              kSetMatrix, kSkeleton,     kLock,      kUnlock};
    const std::vector<dispatch::Row> draw_fakes = DrawFakeRows();
    std::vector<dispatch::Row> rows;
    for (const dispatch::Row& row : dispatch::RegisteredRows()) {
      bool fake = false;
      for (const uint32_t address : faked) fake = fake || row.address == address;
      for (const dispatch::Row& f : draw_fakes) fake = fake || row.address == f.address;
      if (!fake) rows.push_back(row);
    }
    rows.insert(rows.end(), draw_fakes.begin(), draw_fakes.end());
    rows.push_back({kCacheGet, Thiscall<CacheGet>, "game::ObjectTableCacheGet"});
    rows.push_back({kStepChannels, Thiscall<StepChannels>, "game::ObjectStepChannels"});
    rows.push_back({kHasRecord, Thiscall<HasRecord>, "game::ObjectHasRecordWord"});
    rows.push_back({kAdvanceClip, Thiscall<AdvanceClip>, "game::ObjectAdvanceClip"});
    rows.push_back({kSetMatrix, Thiscall<SetMatrix>, "game::ObjectSetMatrix"});
    rows.push_back({kSkeleton, Cdecl<Skeleton>, "game::SkeletonUpdateMatrices"});
    rows.push_back({kLock, Cdecl<GeometryLockFake>, "game::GeometryLock"});
    rows.push_back({kUnlock, Cdecl<GeometryUnlockFake>, "game::GeometryUnlock"});
    if (!dispatch::BuildFrom(image, rows)) std::abort();
    uint8_t* base = memory::Base();
    X86Context ctx{};
    Env g{ctx, base};
    const game::ObjectTable table = g[Guest<game::ObjectTable>{kTable}];
    table.cache()[(kHandle - game::kFirstHandle) >> 1] = kObject;
    g[Guest<game::Object>{kObject}].handle() = kHandle;
    for (uint32_t i = 0; i < kObjects; ++i) {
      const game::Object o = g[Guest<game::Object>{kObjectBase + i * game::Object::kSize}];
      const uint32_t model = kModelBase + i * kFrameStride;
      g.Store<u32>(model + 4, model + 16);
      o.model() = model;
      o.part_box_count() = 2;
      o.in_world() = 1;
      o.kind() = game::kObjectKind2Clips;
      o.anim_state() = model;
      o.play_state() = game::kPlayRunning;
      o.clips()[0].resource() = model;
      o.clips()[0].clip_flags() = game::kClipRepeatSet;
      o.current_clip() = o.clips()[0].Address();
    }
    // One part of a 1,024-vertex geometry: part, geometry, morph target, positions.
    g.Store<f32>(game::kPvsPercentScale.address, kPvsPercentScale);
    g.Store<f64>(game::kWavePhaseDivisor.address, kWavePhaseDivisor);
    g.Store<f64>(game::kWaveRiseDivisor.address, kWaveRiseDivisor);
    const uint32_t part = kWaveGeometry;
    const uint32_t geometry = kWaveGeometry + 0x100;
    const uint32_t target = kWaveGeometry + 0x200;
    const uint32_t positions = kWaveGeometry + 0x300;
    g.Store<u32>(part + 24, geometry);
    g.Store<u32>(geometry + 20, kWaveVertices);
    g.Store<u32>(geometry + 44, 1);
    g.Store<u32>(geometry + 104, target);
    g.Store<u32>(target + 20, positions);
    for (uint32_t i = 0; i < kWaveVertices; ++i) {
      g.Store<f32>(positions + 12 * i + 4, static_cast<f32>(i) * 0.01f);
    }
    PlantDraw(g);
    return base;
  }();
  return mem;
}

void StepAll(X86Context& ctx, uint8_t* mem) {
  for (uint32_t i = 0; i < kObjects; ++i) {
    ctx.esp = kStackTop - 12;
    Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
    Store<uint32_t>(mem, ctx.esp + 4, 1);
    Store<f32>(mem, ctx.esp + 8, kFrameTime);
    ctx.ecx = kObjectBase + i * game::Object::kSize;
    dispatch::CallIndirect(ctx, mem, kUpdate);
  }
}

// The fakes' calls of one frame, counted once however often and in whatever order the
// benchmarks run.
void CountOnce(X86Context& ctx, uint8_t* mem) {
  if (StepCounts::step_channels != 0) return;
  StepCounts::counting = true;
  StepAll(ctx, mem);
  StepCounts::counting = false;
}

void BM_ObjectAdvanceAnimation(benchmark::State& state) {
  uint8_t* mem = SetUpStepOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  CountOnce(ctx, mem);
  for (auto _ : state) {
    StepAll(ctx, mem);
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_ObjectAdvanceAnimation);

// The calls the figure's first run counted, each at its fake through the dispatcher.
void CallCounted(X86Context& ctx, uint8_t* mem, uint32_t target, uint32_t count, uint32_t word) {
  for (uint32_t i = 0; i < count; ++i) {
    CallMethod(ctx, mem, target, kObjectBase, word);
  }
}

void BM_ObjectAdvanceCalls(benchmark::State& state) {
  uint8_t* mem = SetUpStepOnce();
  X86Context ctx{};
  CountOnce(ctx, mem);
  for (auto _ : state) {
    CallCounted(ctx, mem, kStepChannels, StepCounts::step_channels, std::bit_cast<u32>(kFrameTime));
    CallCounted(ctx, mem, kHasRecord, StepCounts::has_record, 0);
    CallCounted(ctx, mem, kAdvanceClip, StepCounts::advance_clip, std::bit_cast<u32>(kFrameTime));
    CallCounted(ctx, mem, kSetMatrix, StepCounts::set_matrix, kObjectBase);
    CallCounted(ctx, mem, kSkeleton, StepCounts::skeleton, kModelBase);
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_ObjectAdvanceCalls);

// --- The wave ------------------------------------------------------------------------------

constexpr f32 kWaveTime = 0.5f;

void BM_PartWaveDeform(benchmark::State& state) {
  uint8_t* mem = SetUpStepOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  const uint32_t time = kWaveGeometry + 0x80;
  Store<f32>(mem, time, kWaveTime);
  for (auto _ : state) {
    ctx.esp = kStackTop - 12;
    Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
    Store<uint32_t>(mem, ctx.esp + 4, kWaveGeometry);
    Store<uint32_t>(mem, ctx.esp + 8, time);
    dispatch::CallIndirect(ctx, mem, kWave);
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_PartWaveDeform);

void BM_WaveDeformHost(benchmark::State& state) {
  std::vector<std::array<f32, 3>> vertices(kWaveVertices);
  for (uint32_t i = 0; i < kWaveVertices; ++i)
    vertices[i] = {0.0f, static_cast<f32>(i) * 0.01f, 0.0f};
  for (auto _ : state) {
    for (auto& v : vertices) {
      v[2] = static_cast<f32>(v[2] +
                              std::sin((kWaveTime + v[1] / kPvsPercentScale) / kWavePhaseDivisor) /
                                  kWaveRiseDivisor);
    }
    benchmark::DoNotOptimize(vertices.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WaveDeformHost);

// --- The two-stage mesh draw ----------------------------------------------------------------

constexpr uint32_t kDrawMesh = sym::game::DrawMeshTwoStage.address;
constexpr uint32_t kDrawEntry = kWaveGeometry + 0x8000;
constexpr uint32_t kDrawPrimitive = kDrawEntry + 0x40;
constexpr uint32_t kDrawMeshRecord = kDrawEntry + 0x80;
constexpr uint32_t kDrawMaterial = kDrawEntry + 0x100;
constexpr uint32_t kPluginOffset = 16;
// Stage 1 from its own coordinates and the fixed-function path (no pixel shader): every
// step of the draw runs.
constexpr uint32_t kDrawFlags = 0x80;

// One fake per neighbour the draw leaves its own code for, counting its calls while
// counting is on; `words` is what a caller pushes for it.
struct DrawFake {
  const char* name;
  HostFunction f;
  uint32_t words;
};
struct DrawCounts {
  static inline bool counting = false;
  static inline bool counted = false;
  static inline std::array<uint32_t, 10> calls{};
};
template <size_t kIndex>
void Counted() {
  if (DrawCounts::counting) ++DrawCounts::calls[kIndex];
}
template <size_t kIndex>
void Void2(Env&, u32, u32) {
  Counted<kIndex>();
}
template <size_t kIndex>
u32 Word1(Env&, u32) {
  Counted<kIndex>();
  return 0;
}
template <size_t kIndex>
u32 Word2(Env&, u32, u32) {
  Counted<kIndex>();
  return 0;
}
template <size_t kIndex>
u32 Word3(Env&, u32 out, u32, u32) {
  Counted<kIndex>();
  return out;
}

const std::array<DrawFake, 10>& DrawFakes() {
  static const std::array<DrawFake, 10> fakes{{
      {"game::BindTexture", Cdecl<Void2<0>>, 2},
      {"game::EngineSetRenderState", Cdecl<Word2<1>>, 2},
      {"game::DeviceSetVertexShaderCached", Cdecl<Word1<2>>, 1},
      {"game::MeshSetTextureStages", Cdecl<Void2<3>>, 2},
      {"game::DeviceSetPixelShaderCached", Cdecl<Word1<4>>, 1},
      {"game::SdkMatrixMultiply4x4", Stdcall<Word3<5>>, 3},
      {"game::SdkDeviceSetTransform", Stdcall<Word2<6>>, 2},
      {"game::SdkDeviceSetTextureStageState28", Stdcall<Word2<7>>, 2},
      {"game::SdkDeviceDrawIndexedVertices", Stdcall<Word3<8>>, 3},
      {"game::MeshRestoreTextureStages", Cdecl<Word2<9>>, 2},
  }};
  return fakes;
}

std::vector<dispatch::Row> DrawFakeRows() {
  std::vector<dispatch::Row> rows;
  for (const DrawFake& fake : DrawFakes()) rows.push_back(bench::FakeRow(fake.name, fake.f));
  return rows;
}

// An entry of one mesh whose material carries its transform plugin, and the device's
// stage-state masks.
void PlantDraw(Env& g) {
  g.Store<u32>(kDrawPrimitive + 8, 5);
  g.Store<u32>(kDrawEntry + 8, kDrawPrimitive);
  g.Store<u32>(kDrawEntry + 16, 36);
  g.Store<u32>(kDrawEntry + 24, 0x4000);
  g.Store<u32>(kDrawEntry + 32, kDrawMeshRecord);
  g.Store<u32>(kDrawEntry + 36, kDrawMeshRecord + 28);
  g.Store<u32>(kDrawMeshRecord + 8, 30);
  g.Store<u32>(kDrawMeshRecord + 12, 0x9000);
  g.Store<u32>(kDrawMeshRecord + 16, kDrawMaterial);
  g.Store<u32>(kDrawMeshRecord + 20, 0x42);
  g.Store<u32>(kDrawMeshRecord + 24, 0);
  g.Store<u32>(kDrawMaterial, 0x7000);
  g.Store<u8>(kDrawMaterial + 7, 255);
  g.Store<u32>(game::kTexTransformPluginOffset, kPluginOffset);
  for (uint32_t i = 0; i < 8; ++i) g.Store<f32>(kDrawMaterial + kPluginOffset + 4 * i, 1.0f);
  for (uint32_t i = 0; i < 22; ++i) g.Store<u32>(0x002B9358 + 4 * i, 0x100u << i);
}

void DrawOne(X86Context& ctx, uint8_t* mem) {
  ctx.esp = kStackTop - 16;
  Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
  Store<uint32_t>(mem, ctx.esp + 4, kDrawEntry);
  Store<uint32_t>(mem, ctx.esp + 8, kDrawMeshRecord);
  Store<uint32_t>(mem, ctx.esp + 12, kDrawFlags);
  dispatch::CallIndirect(ctx, mem, kDrawMesh);
}

// The fakes' calls of one draw, counted once whichever benchmark runs first.
void CountDrawOnce(X86Context& ctx, uint8_t* mem) {
  if (DrawCounts::counted) return;
  DrawCounts::counting = true;
  DrawOne(ctx, mem);
  DrawCounts::counting = false;
  DrawCounts::counted = true;
}

void BM_DrawMeshTwoStage(benchmark::State& state) {
  uint8_t* mem = SetUpStepOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  CountDrawOnce(ctx, mem);
  for (auto _ : state) {
    DrawOne(ctx, mem);
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_DrawMeshTwoStage);

void BM_DrawMeshCalls(benchmark::State& state) {
  uint8_t* mem = SetUpStepOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  CountDrawOnce(ctx, mem);
  const std::array<DrawFake, 10>& fakes = DrawFakes();
  const std::vector<dispatch::Row> rows = DrawFakeRows();
  for (auto _ : state) {
    for (size_t i = 0; i < fakes.size(); ++i) {
      for (uint32_t n = 0; n < DrawCounts::calls[i]; ++n) {
        ctx.esp = kStackTop - 4 * (fakes[i].words + 1);
        Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
        for (uint32_t w = 1; w <= fakes[i].words; ++w) Store<uint32_t>(mem, ctx.esp + 4 * w, 0);
        dispatch::CallIndirect(ctx, mem, rows[i].address);
      }
    }
    benchmark::DoNotOptimize(ctx);
  }
  uint32_t calls = 0;
  for (const uint32_t n : DrawCounts::calls) calls += n;
  state.counters["calls"] = static_cast<double>(calls);
}
BENCHMARK(BM_DrawMeshCalls);

}  // namespace

int main(int argc, char** argv) {
  return qv::bench::RunWithBaselines(argc, argv,
                                     {{"BM_ObjectFromHandleCached", "BM_EmptyMethodCall"},
                                      {"BM_ObjectAdvanceAnimation", "BM_ObjectAdvanceCalls"},
                                      {"BM_PartWaveDeform", "BM_WaveDeformHost"},
                                      {"BM_DrawMeshTwoStage", "BM_DrawMeshCalls"}});
}
