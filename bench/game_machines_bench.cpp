// One path search (game::ProbePathNodes) over 64 active path nodes, each with a 16-quad
// point table under the searched point, through the dispatcher at its table entry, with the
// handle query and the matrix mark as empty fakes and the point transforms as the identity
// (every quad near enough to be tested and none under a probe, so that every probe walks
// every quad), against the same calls to the same fakes through
// the dispatcher, recorded from one search, in one run.
//
// And one frame of walking in path style 1 (game::ActorMotionStep at its table entry) on a
// planted path of four quads, with the routines of the motion record and of the quad tests,
// point queries and orientation as built, everything else an empty fake (the vector length
// and normalisation computing as the engine's do), against the same calls to the same fakes
// through the dispatcher, recorded from one frame, in one run.
//
// And one frame of the actor's main update (game::ActorMainStateMachine at its table entry)
// moving on continuously along a planted path of 16 points, every routine it calls an empty
// fake (the vector transforms copying, the normalisation computing as the engine's does, the
// probe ahead answering the next point), against the same calls to the same fakes through
// the dispatcher, recorded from one frame, in one run.
//
// And one contact pass (game::ProcessActorContacts at its table entry) over 128 active
// children of every kind, each where the actor stands and none touching it, with the box
// queries, the probe and the contact report empty fakes, against the same
// calls to the same fakes through the dispatcher, recorded from one pass, in one run.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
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
#include "game/machines/path_search.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "game/shell/shell.h"
#include "runtime/guest.h"
#include "runtime/memory.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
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

// An actor frame's world at its word, the actor as saved and the clock 16 ms on from `start`.
void RewindActorFrame(Env& g, u32 world, u32 actor, u32 saved, u32 start) {
  g.Store<u32>(game::kWorldRootPointer.address, world);
  // The motion's actor words, which the action tests of the post-step read.
  g.Store<u32>(game::kMotionActor, actor);
  g.Store<u32>(game::kMotionActorPlus32, actor + game::ActorRecord::kSnapshotFrom);
  std::memcpy(g.mem + actor, g.mem + saved, game::ActorRecord::kSize);
  const game::WorldRoot w = g[Guest<game::WorldRoot>{world}];
  w.previous_time() = start;
  w.time() = start + 16;
}

// Aborts, with the calls and where the actor ended, unless an actor frame took the paths its
// figure means to measure.
void ExpectActorFrame(bool taken, size_t calls, const game::ActorRecord& a) {
  if (taken) return;
  std::fprintf(stderr, "%zu calls, point %u, z %f\n", calls, u32{a.spot()}, f32{a.position()[2]});
  std::abort();
}

namespace walk {
constexpr uint32_t kHeap = 0x00F00000;
constexpr uint32_t kHeapSize = 0x20000;
// The walking frame's own fakes.
void AddFakes(std::vector<dispatch::Row>& rows);
}  // namespace walk

namespace update {
// The path search is measured as built: the main update's probe fake stands in for it only
// while the main update's frame runs.
inline bool g_active = false;
constexpr uint32_t kHeap = 0x01000000;
constexpr uint32_t kHeapSize = 0x8000;
constexpr uint32_t kNode = kHeap + 0x3000;
constexpr uint32_t kChild = 0x4000008;
// The main update's own fakes.
void AddFakes(std::vector<dispatch::Row>& rows);
}  // namespace update

namespace contacts {
constexpr uint32_t kHeap = 0x00F20000;
constexpr uint32_t kHeapSize = 0x20000;
// The contact pass's own fakes.
void AddFakes(std::vector<dispatch::Row>& rows);
}  // namespace contacts

// Once per process: the memory both figures use and one dispatcher with the fakes of both.
uint8_t* GuestOnce() {
  static uint8_t* mem = [] {
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kHeap, kHeapSize) || !memory::Commit(walk::kHeap, walk::kHeapSize) ||
        !memory::Commit(update::kHeap, update::kHeapSize) || !memory::Commit(0x104000, 0x1000) ||
        !memory::Commit(contacts::kHeap, contacts::kHeapSize) ||
        !memory::Commit(0x107000, 0x1000) || !memory::Commit(0x2DD000, 0x1000) ||
        !memory::Commit(0x2B9000, 0x7000) || !memory::Commit(0xF5000, 0x3000) ||
        !memory::Commit(0x32F000, 0x1000) || !memory::Commit(0x33A000, 0x1000) ||
        !memory::Commit(kMemoryPage, 0x1000)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    Env g{ctx, base};
    std::vector<dispatch::Row> fakes = {
        bench::FakeRow("game::HandleRefreshInWorld", Thiscall<Refresh>),
        bench::FakeRow("game::MatrixMarkChanged", Cdecl<MarkChanged>),
        bench::FakeRow("game::Vec3TransformPoints", Cdecl<TransformPoints>),
    };
    walk::AddFakes(fakes);
    update::AddFakes(fakes);
    contacts::AddFakes(fakes);
    bench::BumpHeap<kHeap + 0x30000, 0x10000>::BuildDispatcher(g, fakes);
    return base;
  }();
  return mem;
}

uint8_t* SetUpOnce() {
  static uint8_t* mem = [] {
    uint8_t* base = GuestOnce();
    X86Context ctx{};
    Env g{ctx, base};
    using namespace game;
    g[kGridPitchMargin] = 2.0f;
    g[kClockDivisor] = 3.0f;
    g[kEntryHighY] = 50.0;
    g.Store<u32>(kWorldRootPointer.address, kWorld);
    const WorldRoot w = g[Guest<WorldRoot>{kWorld}];
    w.object_table() = Guest<game::ObjectTable>{kScratch};
    w.child_list_owner() = Guest<game::ChildListOwner>{kOwner};
    w.path_list() = Guest<game::EntryList>{kScratch};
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
    bench::g_trace.clear();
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

// The world of the search: the walking frame's stands at the same word.
uint8_t* EnterSearch() {
  uint8_t* mem = SetUpOnce();
  Store<uint32_t>(mem, game::kWorldRootPointer.address, kWorld);
  update::g_active = false;
  return mem;
}

void BM_ProbePathNodes(benchmark::State& state) {
  uint8_t* mem = EnterSearch();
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
  uint8_t* mem = EnterSearch();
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

namespace walk {

constexpr uint32_t kWorld = kHeap;
constexpr uint32_t kActor = kHeap + 0x1000;
constexpr uint32_t kMotion = kActor + game::kActorMotionOffset;
constexpr uint32_t kSaved = kHeap + 0x2000;
constexpr uint32_t kNode = kHeap + 0x3000;
constexpr uint32_t kAttr = kHeap + 0x3200;
constexpr uint32_t kHeader = kHeap + 0x3300;
constexpr uint32_t kElements = kHeap + 0x3400;
constexpr uint32_t kScratch = kHeap + 0x4000;
constexpr uint32_t kOwner = kHeap + 0x4800;
constexpr uint32_t kChild = 0x4000007;
constexpr uint32_t kQuads = 4;
constexpr uint32_t kStart = 1000;

f32 Length(Env& g, u32 v) {
  Note<QV_ENTRY(Vec3Length)>();
  const f32 x = g.Load<f32>(v), y = g.Load<f32>(v + 4), z = g.Load<f32>(v + 8);
  return std::sqrt(x * x + y * y + z * z);
}
f32 Normalize(Env& g, u32 out, u32 in) {
  Note<QV_ENTRY(Vec3Normalize)>();
  const f32 x = g.Load<f32>(in), y = g.Load<f32>(in + 4), z = g.Load<f32>(in + 8);
  const f32 l = std::sqrt(x * x + y * y + z * z);
  const f32 k = l > 0 ? 1.0f / l : 0.0f;
  g.Store<f32>(out, x * k);
  g.Store<f32>(out + 4, y * k);
  g.Store<f32>(out + 8, z * k);
  return l;
}
u32 Scale(Env&, u32 m, u32, u32) {
  Note<QV_ENTRY(MatrixScale)>();
  return m;
}
u32 Rotate(Env&, u32 m, u32, f32, u32) {
  Note<QV_ENTRY(MatrixRotate)>();
  return m;
}
u32 TypeFlags(Env&, u32 m, u32) {
  Note<QV_ENTRY(MatrixUpdateTypeFlags)>();
  return m;
}
u32 TransformVectors(Env& g, u32 out, u32 in, u32 count, u32) {
  Note<QV_ENTRY(Vec3TransformVectors)>();
  const u32 vectors = count < 4 ? count : 4;
  for (u32 i = 0; i < 3 * vectors; ++i) g.Store<u32>(out + 4 * i, g.Load<u32>(in + 4 * i));
  return out;
}
// The main update's path child too.
u32 FindById(Env&, u32, u32 id) {
  Note<QV_ENTRY(ChildListFindById)>();
  return id == kChild ? kNode : id == update::kChild ? update::kNode : 0;
}
u32 ApplyAction(Env& g, u32 self, u32 n) {
  Note<QV_ENTRY(ApplyObjectAction)>();
  if (self == kActor) g[Guest<game::ActorRecord>{self}].index() = static_cast<s32>(n);
  return 1;
}
void Script(Env&, u32) {
  Note<QV_ENTRY(AudioCommandScript)>();
}
void Release(Env&, u32) {
  Note<QV_ENTRY(ComponentRefRelease)>();
}
void SetPosition(Env&, u32, u32, u32) {
  Note<QV_ENTRY(ComponentRefSetPosition)>();
}
void BodyToPoint(Env&, u32, u32) {
  Note<QV_ENTRY(ComponentRefBodyToPoint)>();
}

void StoreVector(Env& g, u32 at, f32 x, f32 y, f32 z) {
  g.Store<f32>(at, x);
  g.Store<f32>(at + 4, y);
  g.Store<f32>(at + 8, z);
}

// The image's values and tables the frame reads, with values of the benchmark's choosing:
// 16 ms is one unit of time, code 1 walks forward, no push-along, speeds 0.3 to 0.35.
void PlantImage(Env& g) {
  using namespace game;
  g[kFloatOne] = 1.0f;
  g[kFloatZero] = 0.0f;
  g[kPairTimeFactor] = 16.0;
  g[kWaveRiseDivisor] = 8.0;
  g[kHitSpeedStep] = 1.0;
  g[kQuadHeightThreshold] = -1.0;
  g[kRetreatStep] = 0.9;
  g[kStageLandHeight] = 1.0;
  g[kFallHeight] = -2.0f;
  g[kPvsSignThreshold] = 0.0;
  g[kFallSpeedLimit] = -10.0;
  g[kPatchWeight5] = 0.5f;
  g[kJumpSpeedSplit] = 1.0;
  g[kActionUndoRise] = 0.35f;
  g[kRoamTimeScale] = 1000.0;
  g[kCameraShakeAtFraction] = 1.0;
  g[Guest<f32>{kSplitSpreadFactor}] = 10.0f;
  g[kFacingLowThreshold] = -10.0f;
  g[kGroupDropA] = 0.3f;
  g[kSequenceCutDelay] = 500.0f;
  g[kStateFloatLinkClear] = 5000.0f;
  g[kPastAllSlots] = -1.0f;
  g[kCameraTurnDivisor] = 50.0f;
  const u32 codes[10] = {0xF791D, 0xF7949, 0xF7949, 0xF7955, 0xF7972,
                         0xF798F, 0xF799B, 0xF79A7, 0xF79B3, 0xF79BF};
  for (u32 i = 0; i < 10; ++i) g.Store<u32>(kPostStepCodeTable + 4 * i, codes[i]);
  const u32 walks[3] = {0xF5961, 0xF59BA, 0xF5A17};
  for (u32 i = 0; i < 3; ++i) g.Store<u32>(kWalkTable + 4 * i, walks[i]);
  const u8 walk_bytes[8] = {0, 1, 2, 2, 2, 2, 2, 2};
  for (u32 i = 0; i < 8; ++i) g.Store<u8>(kWalkBytes + i, walk_bytes[i]);
  for (u32 i = 0; i < 6; ++i) g.Store<u32>(kTurnTable + 4 * i, i % 2 == 0 ? 0xF5D30 : 0xF5D82);
}

// Four square quads along z, the sides blocked, the ends closed, neighbours linked.
void PlantPath(Env& g) {
  using namespace game;
  const ChildListNode n = g[Guest<ChildListNode>{kNode}];
  n.id() = kChild;
  n.target() = kNoTarget;
  n.motion_flag() = 1;
  n.motion_kind() = 1;
  n.motion() = kAttr;
  const ChildMotion attr = g[Guest<ChildMotion>{kAttr}];
  attr.type() = 1;
  attr.count() = kQuads;
  attr.word() = 1;
  attr.data() = kHeader;
  g[Guest<ChildKeyBlock>{kHeader}].keys() = kElements;
  for (u32 i = 0; i < kQuads; ++i) {
    const ChildKey e = g[Guest<ChildKey>{kElements + ChildKey::kSize * i}];
    const f32 z = 10.0f * static_cast<f32>(i);
    const f32 xs[4] = {-5, 5, 5, -5};
    const f32 zs[4] = {z - 5, z - 5, z + 5, z + 5};
    const f32 out[4][3] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}};
    e.own_index() = i;
    for (u32 k = 0; k < 4; ++k) {
      StoreVector(g, e.corners() + 12 * k, xs[k], 0, zs[k]);
      StoreVector(g, e.directions() + 12 * k, out[k][0], out[k][1], out[k][2]);
    }
    StoreVector(g, e.normal(), 0, 1, 0);
    StoreVector(g, e.point(), 0, 0, z);
    e.neighbours()[0] = i == 0 ? 0xFFFFFFFF : i - 1;
    e.neighbours()[1] = 0xFFFFFFFF;
    e.neighbours()[2] = i + 1 == kQuads ? 0xFFFFFFFF : i + 1;
    e.neighbours()[3] = 0xFFFFFFFF;
    e.edge_blocked()[0] = i == 0 ? 1 : 0;
    e.edge_blocked()[1] = 1;
    e.edge_blocked()[2] = i + 1 == kQuads ? 1 : 0;
    e.edge_blocked()[3] = 1;
  }
}

void AddFakes(std::vector<dispatch::Row>& rows) {
  const dispatch::Row fakes[] = {
      bench::FakeRow("game::Vec3Length", Cdecl<Length>),
      bench::FakeRow("game::Vec3Normalize", Cdecl<Normalize>),
      bench::FakeRow("game::MatrixScale", Cdecl<Scale>),
      bench::FakeRow("game::MatrixRotate", Cdecl<Rotate>),
      bench::FakeRow("game::MatrixUpdateTypeFlags", Cdecl<TypeFlags>),
      bench::FakeRow("game::Vec3TransformVectors", Cdecl<TransformVectors>),
      bench::FakeRow("game::ChildListFindById", Thiscall<FindById>),
      bench::FakeRow("game::ApplyObjectAction", Thiscall<ApplyAction>),
      bench::FakeRow("game::AudioCommandScript", Cdecl<Script>),
      bench::FakeRow("game::ComponentRefRelease", Thiscall<Release>),
      bench::FakeRow("game::ComponentRefSetPosition", Thiscall<SetPosition>),
      bench::FakeRow("game::ComponentRefBodyToPoint", Thiscall<BodyToPoint>),
  };
  rows.insert(rows.end(), std::begin(fakes), std::end(fakes));
}

uint8_t* SetUpOnce() {
  static uint8_t* mem = [] {
    uint8_t* base = GuestOnce();
    X86Context ctx{};
    Env g{ctx, base};
    using namespace game;
    PlantImage(g);
    PlantPath(g);
    g.Store<u32>(kWorldRootPointer.address, kWorld);
    g[Guest<WorldRoot>{kWorld}].child_list_owner() = Guest<game::ChildListOwner>{kOwner};
    // The owner's list holds the path child alone.
    g.Store<u32>(kOwner + 0x1A0, kNode);
    g.Store<u32>(kActorPointer.address, kActor);
    g.Store<u32>(kMotionActor, kActor);
    g.Store<u32>(kMotionActorPlus32, kActor + ActorRecord::kSnapshotFrom);
    g[CurrentShell(g)].held_buttons() = 1;
    // Walking on quad 1, facing along z at the highest speed, action 4 already taken.
    const ActorRecord a = g[Guest<ActorRecord>{kActor}];
    a.id() = kChild;
    a.spot() = 1;
    a.index() = 4;
    for (u32 k = 0; k < 4; ++k) g.Store<f32>(kActor + 144 + 20 * k, 1.0f);
    StoreVector(g, kActor + 192, 0, 1, 10);
    const ActorMotion m = g[Guest<ActorMotion>{kMotion}];
    StoreVector(g, kMotion + 16, 0, 0, 0.35f);
    m.push_along() = 0.07f;
    m.gravity() = -3.0f;
    m.walk_speed() = 1.0f;
    m.turn_rate() = 1.2f;
    m.jump_impulse() = 0.5f;
    m.mode() = 1;
    std::memcpy(base + kSaved, base + kActor, ActorRecord::kSize);
    return base;
  }();
  return mem;
}

// The actor and the clock as they were before the frame.
void Rewind(Env& g) {
  RewindActorFrame(g, kWorld, kActor, kSaved, kStart);
}

// A walking frame: the actor moved along z on its quad, still walking.
void Check(Env& g, size_t calls) {
  const game::ActorRecord a = g[Guest<game::ActorRecord>{kActor}];
  ExpectActorFrame(calls >= 10 && a.spot() == 1 && a.position()[2] > 10.2f &&
                       g[Guest<game::ActorMotion>{kMotion}].mode() == 1,
                   calls, a);
}

const bench::ControllerFrame kFrame{
    sym::game::ActorMotionStep.address, kMotion, kScratch, SetUpOnce, Rewind, Check};

}  // namespace walk

namespace update {

constexpr uint32_t kWorld = kHeap;
constexpr uint32_t kActor = kHeap + 0x1000;
constexpr uint32_t kSaved = kHeap + 0x2000;
constexpr uint32_t kAttr = kHeap + 0x3200;
constexpr uint32_t kHeader = kHeap + 0x3300;
constexpr uint32_t kElements = kHeap + 0x3400;
constexpr uint32_t kScratch = kHeap + 0x4000;
constexpr uint32_t kOwner = kHeap + 0x4800;
constexpr uint32_t kTable = kHeap + 0x5000;
constexpr uint32_t kPoints = 16;
constexpr uint32_t kStart = 1000;
constexpr uint32_t kHandle = 0x2000200;

u32 MoveDirection(Env&, u32, u32 out, u32) {
  Note<QV_ENTRY(GetMoveDirection)>();
  return out;
}
u32 SelectIndex(Env&, u32, u32, u32, u32) {
  Note<QV_ENTRY(SelectVectorIndex)>();
  return 0;
}
void Orient(Env&, u32, f32, f32, f32, f32, f32, f32) {
  Note<QV_ENTRY(OrientActorMatrix)>();
}
// The point after the actor's, on its own child.
u32 Probe(Env& g, u32 self, f32 x, f32 y, f32 z, f32 radius, u32 index, u32 parameter, u32 actions,
          u32 own) {
  if (!g_active) {
    return game::ProbePathNodes(g, Guest<game::ActorRecord>{self}, x, y, z, radius, index,
                                parameter, actions, own);
  }
  Note<QV_ENTRY(ProbePathNodes)>();
  g.Store<u32>(index, self == kActor ? u32{g[Guest<game::ActorRecord>{self}].spot()} + 1 : 0);
  g.Store<f32>(parameter, 0.0f);
  return kChild;
}
void MoveLoop(Env&, u32) {
  Note<QV_ENTRY(SetAmbientLoop)>();
}
u32 SetMatrix(Env&, u32, u32, u32) {
  Note<QV_ENTRY(HandleSetMatrix)>();
  return 1;
}

void AddFakes(std::vector<dispatch::Row>& rows) {
  const dispatch::Row fakes[] = {
      bench::FakeRow("game::GetMoveDirection", Thiscall<MoveDirection>),
      bench::FakeRow("game::SelectVectorIndex", Thiscall<SelectIndex>),
      bench::FakeRow("game::OrientActorMatrix", Thiscall<Orient>),
      bench::FakeRow("game::ProbePathNodes", Thiscall<Probe>),
      bench::FakeRow("game::SetAmbientLoop", Cdecl<MoveLoop>),
      bench::FakeRow("game::HandleSetMatrix", Thiscall<SetMatrix>),
  };
  rows.insert(rows.end(), std::begin(fakes), std::end(fakes));
}

using walk::StoreVector;

// A continuous path of 16 points along z, each moving on along +z at speed 4.
void PlantPath(Env& g) {
  using namespace game;
  const ChildListNode n = g[Guest<ChildListNode>{kNode}];
  n.id() = kChild;
  n.target() = 0x2000077;
  n.motion() = kAttr;
  for (u32 k = 0; k < 4; ++k) g.Store<f32>(n.matrix() + 20 * k, 1.0f);
  const ChildMotion attr = g[Guest<ChildMotion>{kAttr}];
  attr.type() = 1;
  attr.count() = kPoints;
  attr.word() = 2;
  attr.data() = kHeader;
  g[Guest<ChildKeyBlock>{kHeader}].keys() = kElements;
  for (u32 i = 0; i < kPoints; ++i) {
    const ChildKey e = g[Guest<ChildKey>{kElements + ChildKey::kSize * i}];
    const f32 out[4][3] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}};
    e.own_index() = i;
    for (u32 k = 0; k < 4; ++k)
      StoreVector(g, e.directions() + 12 * k, out[k][0], out[k][1], out[k][2]);
    StoreVector(g, e.normal(), 0, 1, 0);
    StoreVector(g, e.point(), 0, 0, 10.0f * static_cast<f32>(i));
    e.edge() = 0;
    e.speed() = 4;
  }
}

uint8_t* SetUpOnce() {
  static uint8_t* mem = [] {
    uint8_t* base = GuestOnce();
    X86Context ctx{};
    Env g{ctx, base};
    using namespace game;
    // 16 ms over 16 steps one unit; the probe looks 3 ahead, the model stands 2 beside.
    g[kPvsPercentScale] = 16.0f;
    g[kNegatingFactor] = 3.0f;
    g[kAboveLastSlot] = 2.0f;
    g.Store<u32>(kCurrentLevelNumber, 2);
    // Action 10 of class 1 shows its own model through the placement's switch.
    g.Store<u32>(kActionClassTable + 4 * 10, 1);
    const u32 labels[6] = {0x104A8A, 0x104A96, 0x104AA2, 0x104AAC, 0x104A8A, 0x104A8A};
    for (u32 i = 0; i < 6; ++i) g.Store<u32>(kPlacementModelTable + 4 * i, labels[i]);
    PlantPath(g);
    const WorldRoot w = g[Guest<WorldRoot>{kWorld}];
    w.object_table() = Guest<game::ObjectTable>{kTable};
    w.child_list_owner() = Guest<game::ChildListOwner>{kOwner};
    // Standing on point 1, facing along z, action 10 already taken.
    const ActorRecord a = g[Guest<ActorRecord>{kActor}];
    a.id() = kChild;
    a.spot() = 1;
    a.next_child() = 0xFFFFFFFF;
    a.index() = 10;
    a.previous_action() = 10;
    a.handles()[10] = kHandle;
    for (u32 k = 0; k < 4; ++k) g.Store<f32>(kActor + 144 + 20 * k, 1.0f);
    StoreVector(g, kActor + 192, 0, 0, 10);
    std::memcpy(base + kSaved, base + kActor, ActorRecord::kSize);
    return base;
  }();
  return mem;
}

// The actor and the clock as they were before the frame; the world at its word.
void Rewind(Env& g) {
  g_active = true;
  RewindActorFrame(g, kWorld, kActor, kSaved, kStart);
}

// A frame on the path: the actor moved 4 along z onto the next point, its model placed 2
// ahead (the quarter turn is an empty fake).
void Check(Env& g, size_t calls) {
  const game::ActorRecord a = g[Guest<game::ActorRecord>{kActor}];
  ExpectActorFrame(calls >= 10 && a.spot() == 2 && a.previous_spot() == 1 &&
                       a.position()[2] == 14.0f && a.model_position()[2] == 16.0f,
                   calls, a);
}

const bench::ControllerFrame kFrame{
    sym::game::ActorMainStateMachine.address, kActor, kScratch, SetUpOnce, Rewind, Check};

}  // namespace update

namespace contacts {

constexpr uint32_t kWorld = kHeap;
constexpr uint32_t kOwner = kHeap + 0x100;
constexpr uint32_t kActor = kHeap + 0x1000;
constexpr uint32_t kScratch = kHeap + 0x1800;
constexpr uint32_t kNodes = kHeap + 0x2000;
constexpr uint32_t kAttrs = kHeap + 0xC000;
constexpr uint32_t kChildren = 128;
constexpr uint32_t kKinds = 8;
// The calls each kind's child makes of the fakes: kinds 1, 3 and 4 count their boxes twice
// (the one box and the end of the loop), a capture box (sub-kind 6) reports nothing, a
// solid box nothing, a switch the actor does not stand on only its report.
constexpr uint32_t kCallsByKind[kKinds] = {3, 5, 1, 5, 4, 3, 3, 3};
constexpr uint32_t kCaptureCalls = 4;

u32 BoxCount(Env&, u32, u32) {
  Note<QV_ENTRY(HandleFindChildAction)>();
  return 1;
}
// The box at the origin.
u32 Box(Env& g, u32, u32, u32 box, u32) {
  Note<QV_ENTRY(ChildGetBox)>();
  for (u32 k = 0; k < 6; ++k) g.Store<f32>(box + 4 * k, 0.0f);
  return 1;
}
u32 Probe(Env&, u32, u32, u32, u32, u32, u32, f32) {
  Note<QV_ENTRY(CollisionProbe)>();
  return 0;
}
u32 Report(Env&, u32, u32, u32) {
  Note<QV_ENTRY(SwitchChildElements)>();
  return 0;
}
void AddFakes(std::vector<dispatch::Row>& rows) {
  const dispatch::Row fakes[] = {
      bench::FakeRow("game::HandleFindChildAction", Thiscall<BoxCount>),
      bench::FakeRow("game::ChildGetBox", Thiscall<Box>),
      bench::FakeRow("game::CollisionProbe", Thiscall<Probe>),
      bench::FakeRow("game::SwitchChildElements", Thiscall<Report>),
  };
  rows.insert(rows.end(), std::begin(fakes), std::end(fakes));
}

// The calls one pass makes of the fakes.
uint32_t ExpectedCalls() {
  uint32_t calls = 0;
  for (uint32_t i = 0; i < kChildren; ++i) {
    const uint32_t kind = i % kKinds;
    calls += kind == 3 && (i / kKinds) % 3 == 2 ? kCaptureCalls : kCallsByKind[kind];
  }
  return calls;
}

// 128 children of kinds 0 to 7 in turn, all active and where the actor stands at the origin
// (so that every distance test passes at any radius), the box children warps, checkpoints and
// captures in turn; the actor in action 0 of class 0, standing on no child.
uint8_t* SetUpOnce() {
  static uint8_t* mem = [] {
    uint8_t* base = GuestOnce();
    X86Context ctx{};
    Env g{ctx, base};
    using namespace game;
    const u32 labels[5] = {0x1062EC, 0x1064C0, 0x106AD7, 0x106D21, 0x10734E};
    for (u32 k = 0; k < 5; ++k) g.Store<u32>(kContactKindTable + 4 * k, labels[k]);
    g.Store<u32>(kActionClassTable, 0);
    g[kGridPitchMargin] = 2.0f;
    const WorldRoot w = g[Guest<WorldRoot>{kWorld}];
    w.object_table() = Guest<game::ObjectTable>{kScratch};
    w.child_list_owner() = Guest<game::ChildListOwner>{kOwner};
    w.action_runner() = Guest<game::ActionRunner>{kScratch};
    w.level_objects() = Guest<game::LevelObjectManager>{kScratch};
    const ActorRecord a = g[Guest<ActorRecord>{kActor}];
    a.id() = 0xFFFFFFFF;
    a.index() = 0;
    g.Store<u32>(kOwner + 0x1A0, kNodes);
    const u32 sub_kinds[3] = {4, 5, 6};
    for (u32 i = 0; i < kChildren; ++i) {
      const u32 node = kNodes + ChildListNode::kSize * i;
      const ChildListNode n = g[Guest<ChildListNode>{node}];
      n.id() = 0x4000000 + i;
      n.target() = 0x2000000 + 2 * i;
      n.motion_flag() = 1;
      n.motion_kind() = i % kKinds;
      n.motion() = kAttrs + ChildMotion::kSize * i;
      n.next() = i + 1 < kChildren ? node + ChildListNode::kSize : 0;
      const ChildMotion attr = g[Guest<ChildMotion>{n.motion()}];
      attr.type() = i % kKinds == 3 ? sub_kinds[(i / kKinds) % 3] : 0;
      attr.count() = 1;
    }
    return base;
  }();
  return mem;
}

// The pass's world, and its actor the one the motion record's action tests read.
void Rewind(Env& g) {
  g.Store<u32>(game::kWorldRootPointer.address, kWorld);
  g.Store<u32>(game::kMotionActor, kActor);
}

// A pass in which no child was touched: every child visited and reporting as it should, the
// actor unchanged.
void Check(Env& g, size_t calls) {
  const game::ActorRecord a = g[Guest<game::ActorRecord>{kActor}];
  if (calls != ExpectedCalls() || a.index() != 0 || a.collected() != 0) {
    std::fprintf(stderr, "%zu calls of %u, action %d\n", calls, ExpectedCalls(), s32{a.index()});
    std::abort();
  }
}

const bench::ControllerFrame kPass{
    sym::game::ProcessActorContacts.address, kActor, kScratch, SetUpOnce, Rewind, Check};

}  // namespace contacts
}  // namespace

int main(int argc, char** argv) {
  return qv::bench::RunWithBaselines(
      argc, argv,
      {{"BM_ProbePathNodes", "BM_ProbePathNodesCalls"},
       qv::bench::RegisterFrame("BM_ActorMotionStep", walk::kFrame),
       qv::bench::RegisterFrame("BM_ActorMainStateMachine", update::kFrame),
       qv::bench::RegisterFrame("BM_ProcessActorContacts", contacts::kPass)});
}
