// One pieces step of the stage controller (game::StageControllerRunPieces) with 24 pieces in
// flight and 24 landed, through the dispatcher at its table entry, against as many
// dispatcher calls to the same empty fakes as that step makes (the distance and extent of
// every piece; the scale, placement, matrix and child lookup of each flying one), in one run.

#include <bit>
#include <cstdint>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "bench/game_scene.h"
#include "game/behaviour/stage_records.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "runtime/guest.h"
#include "runtime/memory.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"

namespace {

using namespace qv;

// Times one pieces step over 48 planted pieces whose callees are counting fakes with fixed
// answers, beside a loop that makes the same calls by hand. The gap between the two is the step's
// own work. SetUpOnce plants the scene once per process, and CheckOnce runs a step ahead of each
// timing loop to confirm the piece states and the number of calls. Both sides enter the dispatcher
// through Call.
constexpr uint32_t kStackTop = bench::GameScene::kStackTop;
constexpr uint32_t kStackSize = bench::GameScene::kStackSize;
constexpr uint32_t kHeap = 0x00E00000;
constexpr uint32_t kWorld = kHeap;
constexpr uint32_t kFocus = kHeap + 0x100;
constexpr uint32_t kSelf = kHeap + 0x1000;
constexpr uint32_t kMatrix = kHeap + 0x3000;
constexpr uint32_t kChild = kHeap + 0x3100;
constexpr uint32_t kPoint = kHeap + 0x3200;
constexpr uint32_t kBumpHeap = 0x00E10000;
constexpr uint32_t kBumpHeapSize = 0x10000;
constexpr uint32_t kPieces = 48;
// Six calls for each of 24 flying pieces and two for each of 24 landed ones: 144 + 48 = 192. A
// change to the piece mix or to the baseline's loop must be carried over here.
constexpr uint32_t kCallsPerFrame = 24 * 6 + 24 * 2;

constexpr uint32_t kRunPieces = sym::game::StageControllerRunPieces.address;
constexpr uint32_t kLength = sym::game::Vec3Length.address;
constexpr uint32_t kExtent = sym::game::HandleGetAnimationTime.address;
constexpr uint32_t kScale = sym::game::HandleSetScale.address;
constexpr uint32_t kPosition = sym::game::HandleSetModelPosition.address;
constexpr uint32_t kGetMatrix = sym::game::HandleGetMatrix.address;
constexpr uint32_t kFindChild = sym::game::ChildListFindById.address;

// Reset and read in CheckOnce only. It goes on rising during the timed loops, where its value is
// not used.
uint32_t g_calls = 0;

// An f64 result is returned on the x87 stack, which is why Call resets the stack top afterwards.
f64 Length(Env&, u32) {
  ++g_calls;
  return 100.0;
}
f64 Extent(Env&, u32, u32) {
  ++g_calls;
  return 0.0;
}
void Scale(Env&, u32, u32, u32) {
  ++g_calls;
}
void Position(Env&, u32, u32, u32) {
  ++g_calls;
}
// Every piece gets the same matrix block, so anything the step writes through it lands in one
// place.
u32 GetMatrix(Env&, u32, u32) {
  ++g_calls;
  return kMatrix;
}
u32 FindChild(Env&, u32, u32) {
  ++g_calls;
  return kChild;
}

uint8_t* SetUpOnce() {
  static uint8_t* mem = [] {
    // Each region has to be committed before the stores below reach it. The address of
    // kMemoryFunctions is rounded down to its 4 KB page, so that the one page committed is the
    // page holding it.
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kHeap, 0x4000) || !memory::Commit(kBumpHeap, kBumpHeapSize) ||
        !memory::Commit(0x2B9000, 0x3000) || !memory::Commit(0x79000, 0x1000) ||
        !memory::Commit(0x32F000, 0x1000) ||
        !memory::Commit(game::kMemoryFunctions & ~0xFFFu, 0x1000)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    Env g{ctx, base};
    constexpr auto kFake = dispatch::RowKind::kReplacement;
    const dispatch::Row fakes[] = {
        {kLength, Cdecl<Length>, "game::Vec3Length", kFake},
        {kExtent, Thiscall<Extent>, "game::HandleGetAnimationTime", kFake},
        {kScale, Thiscall<Scale>, "game::HandleSetScale", kFake},
        {kPosition, Thiscall<Position>, "game::HandleSetModelPosition", kFake},
        {kGetMatrix, Thiscall<GetMatrix>, "game::HandleGetMatrix", kFake},
        {kFindChild, Thiscall<FindChild>, "game::ChildListFindById", kFake},
    };
    // The fakes go in while the dispatcher is built, so they are in place before the first guest
    // call.
    bench::BumpHeap<kBumpHeap, kBumpHeapSize>::BuildDispatcher(g, fakes);
    g[game::kFloatHalf] = 0.5f;
    g[game::kClockDivisor] = 1000.0f;
    g[game::kFloatOne] = 1.0f;
    g[game::kGridPitchMargin] = 1.0f;
    g[game::kPatchWeight4] = 2.0f;
    g[game::kStageLandedWait] = 5.0f;
    g[game::kPatchFactorThree] = 1.0f;
    g[game::kStageSinkFloor] = -50.0f;
    g[game::kStagePieceNear] = 5.0;
    g[game::kStagePieceExtent] = 0.9;
    g[game::kStageFlightSlow] = 3.0;
    g[game::kStageLandAge] = 0.5;
    g[game::kStageLandHeight] = 0.0;
    g[game::kStageLaunchScale] = 1.0;
    g[game::kCameraOrbitRootBias] = 2.0;
    g[game::kTargetWindowHalfWidth] = 0.1;
    const uint32_t blocks[] = {0x78943, 0x78DE3, 0x791C5, 0x79245, 0x792CD};
    // The bound 5 is the length of blocks, and the two must change together.
    for (uint32_t i = 0; i < 5; ++i) g.Store<u32>(game::kStagePieceTable + 4 * i, blocks[i]);
    g.Store<u32>(game::kWorldRootPointer.address, kWorld);
    g.Store<u32>(game::kActorPointer.address, kFocus);
    // 20000 over the clock divisor of 1000 is 20, the value of t below, so the pieces' launch and
    // frame times equal the present. Nothing in this benchmark moves the clock between iterations.
    g[Guest<game::WorldRoot>{kWorld}].time() = 20000;
    const f32 t = 20.0f;
    for (uint32_t j = 0; j < kPieces; ++j) {
      const game::StagePiece p = game::PieceOf(g, Guest<game::StageController>{kSelf}, j);
      // Handles step by 2, from 0x2000122 to 0x2000180, while child ids step by 1, from 0x4000093
      // to 0x40000C2. The baseline loop rebuilds both from j, so the formulas must stay the same
      // in both places.
      p.handle() = 0x2000122 + 2 * j;
      p.child() = 0x4000093 + j;
      // Even pieces are in flight (2) and odd ones landed (3), which gives 24 of each.
      p.state() = j % 2 == 0 ? 2 : 3;
      p.position()[1] = 50.0f;
      p.launch_time() = t;
      p.frame_time() = t;
      p.clip_flag() = 1;
    }
    return base;
  }();
  return mem;
}

// A call as guest code makes it; a result left on the x87 stack is dropped.
void Call(X86Context& ctx, uint8_t* mem, uint32_t target, uint32_t self,
          std::initializer_list<uint32_t> words) {
  bench::GameScene::Call(ctx, mem, target, self, words);
  // Without this, the f64 results of Length and Extent would pile up over the loop on a register
  // stack of eight slots.
  ctx.fpu_top = 0;
}

// The step makes the calls the baseline makes, and leaves the pieces as they were.
void CheckOnce(X86Context& ctx, uint8_t* mem) {
  // Clearing the counter first makes the total that of this one step, whatever ran earlier.
  g_calls = 0;
  Call(ctx, mem, kRunPieces, kSelf, {});
  Env g{ctx, mem};
  for (uint32_t j = 0; j < kPieces; ++j) {
    // A piece that changed state would give later iterations a different mix of calls from the
    // baseline's, so the run stops here.
    if (game::PieceOf(g, Guest<game::StageController>{kSelf}, j).state() != (j % 2 == 0 ? 2u : 3u))
      std::abort();
  }
  if (g_calls != kCallsPerFrame) std::abort();
}

void BM_StagePiecesFrame(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  CheckOnce(ctx, mem);
  for (auto _ : state) {
    Call(ctx, mem, kRunPieces, kSelf, {});
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_StagePiecesFrame);

void BM_StagePiecesCalls(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  // Checked here as well, so that this figure does not depend on the other benchmark having run.
  CheckOnce(ctx, mem);
  for (auto _ : state) {
    for (uint32_t j = 0; j < kPieces; ++j) {
      const uint32_t h = 0x2000122 + 2 * j;
      // The fakes ignore their arguments, so a zero this and one shared point will do. What
      // matters is the number of words pushed, which must fit each fake's signature.
      Call(ctx, mem, kLength, 0, {kPoint});
      Call(ctx, mem, kExtent, 0, {h});
      // A landed piece ends after two calls; a flying one goes on to the other four.
      if (j % 2 != 0) continue;
      Call(ctx, mem, kScale, 0, {h, kPoint});
      Call(ctx, mem, kPosition, 0, {h, kPoint});
      Call(ctx, mem, kGetMatrix, 0, {h});
      Call(ctx, mem, kFindChild, 0, {0x4000093 + j});
    }
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_StagePiecesCalls);

}  // namespace

int main(int argc, char** argv) {
  return qv::bench::RunWithBaselines(argc, argv, {{"BM_StagePiecesFrame", "BM_StagePiecesCalls"}});
}
