// One path search (game::ProbePathNodes) over 64 active path nodes, each with a 16-quad
// point table under the searched point, through the dispatcher at its table entry, with the
// handle query and the matrix mark as empty fakes and the point transforms as the identity
// (every quad near enough to be tested and none under a probe, so that every probe walks
// every quad), against the same calls to the same fakes through
// the dispatcher, recorded from one search, in one run.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/controller_frame.h"
#include "bench/engine_guest.h"
#include "bench/game_scene.h"
#include "engine/core/image_data.h"
#include "game/commands/child_records.h"
#include "game/common/image_data.h"
#include "game/machines/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "runtime/guest.h"
#include "runtime/memory.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"
#include "symbols/table.h"

namespace {

using namespace qv;

constexpr uint32_t kStackTop = bench::GameScene::kStackTop;
constexpr uint32_t kStackSize = bench::GameScene::kStackSize;
constexpr uint32_t kHeap = 0x00E00000;
constexpr uint32_t kHeapSize = 0x40000;
constexpr uint32_t kWorld = kHeap;
constexpr uint32_t kOwner = kHeap + 0x100;
constexpr uint32_t kActor = kHeap + 0x1000;
constexpr uint32_t kScratch = kHeap + 0x1800;
constexpr uint32_t kOutIndex = kScratch;
constexpr uint32_t kOutParam = kScratch + 4;
constexpr uint32_t kNodes = kHeap + 0x2000;
constexpr uint32_t kAttrs = kHeap + 0x8000;
constexpr uint32_t kHeaders = kHeap + 0x9000;
constexpr uint32_t kElements = kHeap + 0xC000;
constexpr uint32_t kNodeCount = 64;
constexpr uint32_t kQuads = 16;
constexpr uint32_t kMemoryPage = game::kMemoryFunctions & ~0xFFFu;

using bench::Note;

#define QV_ENTRY(name) sym::game::name.address

u32 Refresh(Env&, u32, u32, u32) {
  Note<QV_ENTRY(HandleRefreshInWorld)>();
  return 1;
}
u32 MarkChanged(Env&, u32 m) {
  Note<QV_ENTRY(MatrixMarkChanged)>();
  return m;
}
// The identity: each point copied, at most the four corners (the replay passes its scratch
// address for every word).
u32 TransformPoints(Env& g, u32 out, u32 in, u32 count, u32) {
  Note<QV_ENTRY(Vec3TransformPoints)>();
  const u32 points = count < 4 ? count : 4;
  for (u32 i = 0; i < 3 * points; ++i) g.Store<u32>(out + 4 * i, g.Load<u32>(in + 4 * i));
  return out;
}

uint8_t* SetUpOnce() {
  static uint8_t* mem = [] {
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kHeap, kHeapSize) || !memory::Commit(0x2B9000, 0x3000) ||
        !memory::Commit(0x32F000, 0x1000) || !memory::Commit(kMemoryPage, 0x1000)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    Env g{ctx, base};
    const dispatch::Row fakes[] = {
        bench::FakeRow("game::HandleRefreshInWorld", Thiscall<Refresh>),
        bench::FakeRow("game::MatrixMarkChanged", Cdecl<MarkChanged>),
        bench::FakeRow("game::Vec3TransformPoints", Cdecl<TransformPoints>),
    };
    bench::BumpHeap<kHeap + 0x30000, 0x10000>::BuildDispatcher(g, fakes);
    using namespace game;
    g[kGridPitchMargin] = 2.0f;
    g[kClockDivisor] = 3.0f;
    g[kEntryHighY] = 50.0;
    g.Store<u32>(kWorldRootPointer.address, kWorld);
    const WorldRoot w = g[Guest<WorldRoot>{kWorld}];
    w.object_table() = kScratch;
    w.child_list_owner() = kOwner;
    w.path_list() = kScratch;
    g[Guest<ActorRecord>{kActor}].id() = 0xFFFFFFFF;
    // The list's head at the owner's +0x1A0, each node linked at its +240.
    g.Store<u32>(kOwner + 0x1A0, kNodes);
    for (u32 i = 0; i < kNodeCount; ++i) {
      const u32 node = kNodes + ChildListNode::kSize * i;
      const ChildListNode n = g[Guest<ChildListNode>{node}];
      n.id() = 0x4000000 + i;
      n.target() = 0x2000000 + 2 * i;
      n.motion_flag() = 1;
      n.motion_kind() = 1;
      n.motion() = kAttrs + ChildMotion::kSize * i;
      n.next() = i + 1 < kNodeCount ? node + ChildListNode::kSize : 0;
      const ChildMotion attr = g[Guest<ChildMotion>{n.motion()}];
      attr.type() = 1;
      attr.count() = kQuads;
      attr.data() = kHeaders + ChildKeyBlock::kSize * i;
      const u32 array = kElements + ChildKey::kSize * kQuads * i;
      g[Guest<ChildKeyBlock>{attr.data()}].keys() = array;
      // Quads near enough to be tested, none under a probe.
      for (u32 q = 0; q < kQuads; ++q) {
        const ChildKey e = g[Guest<ChildKey>{array + ChildKey::kSize * q}];
        const f32 x = 20.0f + static_cast<f32>(q);
        const f32 xs[4] = {x - 0.5f, x + 0.5f, x + 0.5f, x - 0.5f};
        const f32 zs[4] = {19.5f, 19.5f, 20.5f, 20.5f};
        for (u32 k = 0; k < 4; ++k) {
          g.Store<f32>(e.corners() + 12 * k, xs[k]);
          g.Store<f32>(e.corners() + 12 * k + 8, zs[k]);
        }
        g.Store<f32>(e.point(), x);
        g.Store<f32>(e.point() + 8, 20.0f);
      }
    }
    return base;
  }();
  return mem;
}

// The search as guest code makes it, round (1, 0, 1) within the height 10, action 0, the
// actor's own child included.
void Search(X86Context& ctx, uint8_t* mem) {
  bench::GameScene::Call(ctx, mem, sym::game::ProbePathNodes.address, kActor,
                         {std::bit_cast<u32>(1.0f), 0u, std::bit_cast<u32>(1.0f),
                          std::bit_cast<u32>(10.0f), kOutIndex, kOutParam, 0u, 1u});
  ctx.fpu_top = 0;
}

const std::vector<bench::TraceCall>& Trace(X86Context& ctx, uint8_t* mem) {
  static const std::vector<bench::TraceCall> trace = [&] {
    bench::g_recording = true;
    Search(ctx, mem);
    bench::g_recording = false;
    std::vector<bench::TraceCall> calls = bench::NotedCalls();
    // Every node refreshed and marked, every quad's centre and corners placed under each of
    // the four probes, and nothing found.
    constexpr size_t kExpected = kNodeCount * (2 + 4 * kQuads * 2);
    if (calls.size() != kExpected || Load<uint32_t>(mem, kOutIndex) != 0xFFFFFFFF) {
      std::fprintf(stderr, "%zu calls, index %x\n", calls.size(), Load<uint32_t>(mem, kOutIndex));
      std::abort();
    }
    return calls;
  }();
  return trace;
}

void BM_ProbePathNodes(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  Trace(ctx, mem);
  for (auto _ : state) {
    Search(ctx, mem);
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_ProbePathNodes);

void BM_ProbePathNodesCalls(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  const std::vector<bench::TraceCall>& trace = Trace(ctx, mem);
  for (auto _ : state) {
    for (const bench::TraceCall& call : trace) {
      bench::CallMethod(ctx, mem, call.target, kScratch, call.words, kScratch);
    }
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_ProbePathNodesCalls);

}  // namespace

int main(int argc, char** argv) {
  qv::bench::RunWithBaselines(argc, argv, {{"BM_ProbePathNodes", "BM_ProbePathNodesCalls"}});
  return 0;
}
