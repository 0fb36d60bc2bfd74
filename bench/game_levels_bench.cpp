// One chain contact test of the angle-slot level (game::AngleSlotRecordChainHitTest) over
// its eight slots of 32-node chains, none touching the actor's box, with the handle queries,
// the node placement and the triangle test as empty fakes, through the dispatcher at its
// table entry, against the same calls to the same fakes through the dispatcher, recorded
// from one test, in one run. Likewise one frame of the group challenge's step
// (game::StepGroupChallenge) in wave D's event frame over nine members, its spin, side test,
// draw and members' toggles reaching empty fakes. Likewise one frame of the stage actor's five
// shots in flight, game::StageActorUpdateShot at its table entry once for each shot, the touch
// test, the level objects' transform and the matrix mark reaching empty fakes.

#include <cstdint>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/controller_frame.h"
#include "bench/engine_guest.h"
#include "bench/game_scene.h"
#include "engine/core/image_data.h"
#include "game/behaviour/stage_records.h"
#include "game/common/image_data.h"
#include "game/levels/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/angle_slot_record.h"
#include "game/records/level_record.h"
#include "game/records/shell.h"
#include "game/records/world_root.h"
#include "runtime/guest.h"
#include "runtime/memory.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/commands.h"
#include "symbols/game/components.h"
#include "symbols/game/levels.h"
#include "symbols/game/objects.h"

namespace {

using namespace qv;

constexpr uint32_t kStackTop = bench::GameScene::kStackTop;
constexpr uint32_t kStackSize = bench::GameScene::kStackSize;
constexpr uint32_t kHeap = 0x00E00000;
constexpr uint32_t kWorld = kHeap;
constexpr uint32_t kFocus = kHeap + 0x100;
constexpr uint32_t kScratch = kHeap + 0x800;
constexpr uint32_t kFrameRecord = kHeap + 0x900;
constexpr uint32_t kSelf = kHeap + 0x1000;
constexpr uint32_t kMatrices = kHeap + 0x2000;
constexpr uint32_t kBumpHeap = 0x00E10000;
constexpr uint32_t kBumpHeapSize = 0x10000;
constexpr uint32_t kNodes = 32;
constexpr uint32_t kSlots = 8;
// Per slot: the frame record, placement, node matrices and node placement, four mode
// queries, and twelve triangles for each of the 31 segments.
constexpr size_t kCallsPerTest = kSlots * (4 + 4 + (kNodes - 1) * 12);

constexpr uint32_t kHitTest = sym::game::AngleSlotRecordChainHitTest.address;

constexpr uint32_t kChallenge = kHeap + 0x4000;
constexpr uint32_t kNow = 100000;
constexpr uint32_t kWaveDLabel = 0xBDBBC;
constexpr s32 kWaveDState = 12;
// The spin, the side test's position and matrix, the draw, and two mode queries of each of
// the eight members (neither raised nor down).
constexpr size_t kCallsPerStep = 1 + 2 + 1 + 2 * 8;
constexpr uint32_t kStep = sym::game::StepGroupChallenge.address;

constexpr uint32_t kActor = kHeap + 0x6000;
constexpr uint32_t kShots = 5;
// The touch test, the level object's transform and the matrix mark of every shot.
constexpr size_t kCallsPerShots = kShots * 3;
constexpr uint32_t kUpdateShot = sym::game::StageActorUpdateShot.address;
constexpr uint32_t kFlightLabel = 0xB295F;

using bench::Note;

#define QV_ENTRY(name) sym::game::name.address

u32 Member182(Env&, u32, u32) {
  Note<QV_ENTRY(HandleGetMember182)>();
  return kFrameRecord;
}
u32 WorldMatrix(Env&, u32, u32) {
  Note<QV_ENTRY(HandleGetWorldMatrix)>();
  return kScratch;
}
u32 Word10(Env&, u32) {
  Note<QV_ENTRY(SkeletonGetMatrices)>();
  return kMatrices;
}
u32 TransformPoints(Env&, u32 out, u32, u32, u32) {
  Note<QV_ENTRY(Vec3TransformPoints)>();
  return out;
}
u32 FromHandle(Env&, u32, u32) {
  Note<QV_ENTRY(ObjectFromHandle)>();
  return 0;
}
u32 Triangle(Env&, u32, u32, u32, u32, u32, u32) {
  Note<QV_ENTRY(SegmentTriangleTest)>();
  return 0;
}
void Spin(Env&, u32, f32) {
  Note<QV_ENTRY(AngleSlotRecordTurn)>();
}
u32 Position(Env&, u32, u32) {
  Note<QV_ENTRY(HandleGetPosition)>();
  return kScratch;
}
u32 Matrix(Env&, u32, u32) {
  Note<QV_ENTRY(HandleGetMatrix)>();
  return kScratch;
}
u32 Modes(Env&, u32, u32) {
  Note<QV_ENTRY(HandleGetAnimationModes)>();
  return 0;
}
u32 BoxHits(Env&, u32, u32) {
  Note<QV_ENTRY(BoxSurfaceHitsBox)>();
  return 0;
}
void SetTransform(Env&, u32, u32, u32) {
  Note<QV_ENTRY(LevelObjectSetTransform)>();
}
u32 MarkChanged(Env&, u32) {
  Note<QV_ENTRY(MatrixMarkChanged)>();
  return 0;
}
u32 Draw(Env&) {
  Note<QV_ENTRY(Random)>();
  return 2;
}

uint8_t* SetUpOnce() {
  static uint8_t* mem = [] {
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kHeap, 0x6000) || !memory::Commit(kBumpHeap, kBumpHeapSize) ||
        !memory::Commit(0x2B9000, 0x4000) || !memory::Commit(0x32F000, 0x1000) ||
        !memory::Commit(game::kMemoryFunctions & ~0xFFFu, 0x1000) ||
        !memory::Commit(game::kGroupChallengeBranchTable & ~0xFFFu, 0x1000) ||
        !memory::Commit(kActor, 0x1000) ||
        !memory::Commit(game::kShotStateTable & ~0xFFFu, 0x1000)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    Env g{ctx, base};
    const dispatch::Row fakes[] = {
        bench::FakeRow("game::HandleGetMember182", Thiscall<Member182>),
        bench::FakeRow("game::HandleGetWorldMatrix", Thiscall<WorldMatrix>),
        bench::FakeRow("game::SkeletonGetMatrices", Cdecl<Word10>),
        bench::FakeRow("game::Vec3TransformPoints", Cdecl<TransformPoints>),
        bench::FakeRow("game::ObjectFromHandle", Thiscall<FromHandle>),
        bench::FakeRow("game::SegmentTriangleTest", Cdecl<Triangle>),
        bench::FakeRow("game::AngleSlotRecordTurn", Thiscall<Spin>),
        bench::FakeRow("game::HandleGetPosition", Thiscall<Position>),
        bench::FakeRow("game::HandleGetMatrix", Thiscall<Matrix>),
        bench::FakeRow("game::Random", Cdecl<Draw>),
        bench::FakeRow("game::HandleGetAnimationModes", Thiscall<Modes>),
        bench::FakeRow("game::BoxSurfaceHitsBox", Stdcall<BoxHits>),
        bench::FakeRow("game::LevelObjectSetTransform", Thiscall<SetTransform>),
        bench::FakeRow("game::MatrixMarkChanged", Cdecl<MarkChanged>),
    };
    bench::BumpHeap<kBumpHeap, kBumpHeapSize>::BuildDispatcher(g, fakes);
    using namespace game;
    g[kGridPitchMargin] = 0.5f;
    g[kPatchWeight5] = 0.25f;
    g.Store<u32>(kWorldRootPointer.address, kWorld);
    g.Store<u32>(kActorPointer.address, kFocus);
    const ActorRecord focus = g[Guest<ActorRecord>{kFocus}];
    for (u32 k = 0; k < 6; ++k) focus.box()[k] = k < 3 ? 1.0f : -1.0f;
    g.Store<u32>(kFrameRecord + 4, kNodes);
    for (u32 n = 0; n < kNodes; ++n) g.Store<f32>(kMatrices + 64 * n + 48, 10.0f + n);
    const AngleSlotRecord r = g[Guest<AngleSlotRecord>{kSelf}];
    r.count() = AngleSlotRecord::kSlots;
    r.table() = kScratch;
    for (u32 i = 0; i < AngleSlotRecord::kSlots; ++i) r.handles_a()[i] = 0x20000CA + 2 * i;
    const AngleSlotRecord c = g[Guest<AngleSlotRecord>{kChallenge}];
    c.count() = AngleSlotRecord::kSlots;
    c.table() = kScratch;
    c.stages() = 3;
    for (u32 i = 0; i < AngleSlotRecord::kSlots; ++i) c.handles_a()[i] = 0x20000CA + 2 * i;
    g.Store<u32>(kGroupChallengeBranchTable + 4 * (kWaveDState - 2), kWaveDLabel);
    g[kStageLowered] = 1.5;
    g[kFloatZero] = 0.0f;
    g[Guest<WorldRoot>{kWorld}].time() = kNow;
    g[kPatchWeight4] = 0.5f;
    g[kAtlasScale] = 1000.0f;
    g[CurrentShell(g)].mode() = 0;
    g.Store<u32>(kShotStateTable, kFlightLabel);
    const LevelRecord a = g[Guest<LevelRecord>{kActor}];
    a.clock() = kNow + 16;
    a.previous_clock() = kNow;
    a.level_objects() = kScratch;
    for (u32 k = 0; k < kShots; ++k) {
      const LevelEntry shot = g[a.entry(k)];
      shot.object() = kScratch;
      shot.active() = 1;
      for (u32 i = 0; i < 3; ++i) shot.step()[i] = 1.0f + static_cast<f32>(k + i);
      shot.target()[1] = -100.0f;
    }
    return base;
  }();
  return mem;
}

void Rewind(Env&) {}

// The recorded test touched nothing and made every slot's calls.
void Check(Env&, size_t calls) {
  if (calls != kCallsPerTest) std::abort();
}

constexpr bench::ControllerFrame kFrame{kHitTest, kSelf, kScratch, SetUpOnce, Rewind, Check};

// Wave D again, its stamp the clock: the event is due.
void RewindStep(Env& g) {
  const game::AngleSlotRecord c = g[Guest<game::AngleSlotRecord>{kChallenge}];
  c.phase_code() = kWaveDState;
  c.wave_stamp() = kNow;
  c.spin_speed() = 0.2f;
}

// The recorded frame spun, ran the event and passed over every member.
void CheckStep(Env& g, size_t calls) {
  if (calls != kCallsPerStep || g[Guest<game::AngleSlotRecord>{kChallenge}].phase_code() != 2) {
    std::abort();
  }
}

constexpr bench::ControllerFrame kStepFrame{kStep,     kChallenge, kScratch,
                                            SetUpOnce, RewindStep, CheckStep};

// Every shot back in flight at its start, high above its aim.
void RewindShots(Env& g) {
  const game::LevelRecord a = g[Guest<game::LevelRecord>{kActor}];
  for (u32 k = 0; k < kShots; ++k) {
    const game::LevelEntry shot = g[a.entry(k)];
    shot.state() = 0;
    for (u32 i = 0; i < 3; ++i) g.Store<f32>(shot.matrix() + 48 + 4 * i, 50.0f);
  }
}

// The recorded frame moved every shot, each still flying.
void CheckShots(Env& g, size_t calls) {
  const game::LevelRecord a = g[Guest<game::LevelRecord>{kActor}];
  if (calls != kCallsPerShots) std::abort();
  for (u32 k = 0; k < kShots; ++k) {
    const game::LevelEntry shot = g[a.entry(k)];
    if (shot.state() != 0 || g.Load<f32>(shot.matrix() + 48) == 50.0f) std::abort();
  }
}

void UpdateShots(X86Context& ctx, uint8_t* mem) {
  for (u32 k = 0; k < kShots; ++k) {
    bench::GameScene::Call(ctx, mem, kUpdateShot, kActor, {kActor + 128 * k, k});
    ctx.fpu_top = 0;
  }
}

// One frame of the five shots recorded, once.
const std::vector<bench::TraceCall>& ShotTrace(X86Context& ctx, uint8_t* mem) {
  static const std::vector<bench::TraceCall> trace = [&] {
    Env g{ctx, mem};
    RewindShots(g);
    bench::g_trace.clear();
    bench::g_recording = true;
    UpdateShots(ctx, mem);
    bench::g_recording = false;
    std::vector<bench::TraceCall> calls = bench::NotedCalls();
    CheckShots(g, calls.size());
    return calls;
  }();
  return trace;
}

void BM_StageActorUpdateShot(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  ShotTrace(ctx, mem);
  Env g{ctx, mem};
  for (auto _ : state) {
    RewindShots(g);
    UpdateShots(ctx, mem);
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_StageActorUpdateShot);

void BM_StageActorUpdateShotCalls(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  const std::vector<bench::TraceCall>& trace = ShotTrace(ctx, mem);
  Env g{ctx, mem};
  for (auto _ : state) {
    RewindShots(g);
    for (const bench::TraceCall& call : trace)
      bench::CallMethod(ctx, mem, call.target, kScratch, call.words, kScratch);
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_StageActorUpdateShotCalls);

}  // namespace

int main(int argc, char** argv) {
  return qv::bench::RunWithBaselines(argc, argv,
                                     {qv::bench::RegisterFrame("BM_AngleSlotChainHitTest", kFrame),
                                      qv::bench::RegisterFrame("BM_StepGroupChallenge", kStepFrame),
                                      {"BM_StageActorUpdateShot", "BM_StageActorUpdateShotCalls"}});
}
