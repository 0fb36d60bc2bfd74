// One stage-4 frame of the group controller (game::GroupControllerUpdate) with all 21
// bouncers and 21 runners moving, 21 B and 42 C pieces in flight and the 30 A pieces gliding
// in group state 5, through the dispatcher at its table entry, against as many dispatcher
// calls to the same empty fakes as that frame makes (counted once per fake), in one run.

#include <array>
#include <cstdint>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "bench/game_scene.h"
#include "game/behaviour/group_records.h"
#include "game/behaviour/image_data.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "runtime/guest.h"
#include "runtime/memory.h"
#include "symbols/game/behaviour.h"

namespace {

using namespace qv;

// Times one update of a fully populated group controller against a loop that makes the same number
// of calls to the same fakes. SetUpOnce plants the guest memory, and CheckOnce runs one frame,
// checks that it left the states alone and stores the calls per fake in g_per_frame. The baseline
// reads those counts, so CheckOnce must run before its timed loop. The fakes count in g_calls all
// the time, which puts the cost of counting on both sides.
constexpr uint32_t kStackTop = bench::GameScene::kStackTop;
constexpr uint32_t kStackSize = bench::GameScene::kStackSize;
constexpr uint32_t kHeap = 0x00E00000;
constexpr uint32_t kWorld = kHeap;
constexpr uint32_t kFocus = kHeap + 0x100;
constexpr uint32_t kMatrix = kHeap + 0x800;
constexpr uint32_t kPoint = kHeap + 0x900;
// The heap is committed for 0x8000 bytes, so the controller with all its bouncers, runners and
// pieces has 0x7000 bytes from here.
constexpr uint32_t kSelf = kHeap + 0x1000;
constexpr uint32_t kBumpHeap = 0x00E10000;
constexpr uint32_t kBumpHeapSize = 0x10000;

// The fakes, by the order of kFakes.
enum FakeIndex : uint32_t {
  kSetInWorld,
  kSetModelPosition,
  kGetMatrix,
  kIsFlagSet,
  kGetMember182,
  kRotateModel,
  kLength,
  kNormalize,
  kSoundSource,
  kBodyToPoint,
  // Sizes the counters and the kFakes table. A new fake needs its index and its row at the same
  // position, because the baseline pairs g_per_frame[f] with kFakes[f].
  kFakeCount
};
std::array<uint32_t, kFakeCount> g_calls{};

u32 SetInWorld(Env&, u32, u32, u32, u32) {
  ++g_calls[kSetInWorld];
  return 1;
}
void SetModelPosition(Env&, u32, u32, u32) {
  ++g_calls[kSetModelPosition];
}
u32 GetMatrix(Env&, u32, u32) {
  ++g_calls[kGetMatrix];
  // Points at the identity matrix that SetUpOnce plants.
  return kMatrix;
}
u32 IsFlagSet(Env&, u32, u32) {
  ++g_calls[kIsFlagSet];
  return 0;
}
u32 GetMember182(Env&, u32, u32) {
  ++g_calls[kGetMember182];
  return 0;
}
void RotateModel(Env&, u32, u32, u32, f32) {
  ++g_calls[kRotateModel];
}
f64 Length(Env&, u32) {
  ++g_calls[kLength];
  // Far above the 5.0 planted at kGroupCatch.
  return 100.0;
}
f64 Normalize(Env&, u32, u32) {
  ++g_calls[kNormalize];
  // The vectors are left as they are; the caller just gets a length of 1.
  return 1.0;
}
u32 SoundSource(Env&, u32, u32) {
  ++g_calls[kSoundSource];
  return 0;
}
void BodyToPoint(Env&, u32, u32) {
  ++g_calls[kBodyToPoint];
}

// One row describes a fake for both uses: name and function install it in the dispatcher, while
// method and words tell the baseline how to call it. The word lists do not own their arrays. Those
// last as long as kFakes because its rows are initialised in place; a list copied out of a
// temporary would dangle.
struct FakeSpec {
  const char* name;
  HostFunction function;
  bool method;
  std::initializer_list<uint32_t> words;
};
// The words must match the fake's parameters after Env, less the object for a method. RotateModel
// takes four, the first being the object, so its row has three words.
const FakeSpec kFakes[kFakeCount] = {
    {"game::HandleSetInWorld", Thiscall<SetInWorld>, true, {0x2000236, 0, 0}},
    {"game::HandleSetModelPosition", Thiscall<SetModelPosition>, true, {0x2000236, kPoint}},
    {"game::HandleGetMatrix", Thiscall<GetMatrix>, true, {0x2000236}},
    {"game::HandleIsFlagSet", Thiscall<IsFlagSet>, true, {0x2000236}},
    {"game::HandleGetMember182", Thiscall<GetMember182>, true, {0x2000236}},
    {"game::HandleRotateModel", Thiscall<RotateModel>, true, {0x2000236, kPoint, 0}},
    {"game::Vec3Length", Cdecl<Length>, false, {kPoint}},
    {"game::Vec3Normalize", Cdecl<Normalize>, false, {kPoint, kPoint}},
    {"game::UpdateSoundSource", Cdecl<SoundSource>, false, {0x334440, kPoint}},
    {"game::ComponentRefBodyToPoint", Thiscall<BodyToPoint>, true, {kPoint}},
};
std::array<uint32_t, kFakeCount> g_per_frame{};

// Writes the blocks as consecutive 32-bit words, so the third one lands at at + 8.
void PlantTable(Env& g, uint32_t at, std::initializer_list<uint32_t> blocks) {
  uint32_t i = 0;
  for (const uint32_t b : blocks) g.Store<u32>(at + 4 * i++, b);
}

uint8_t* SetUpOnce() {
  static uint8_t* mem = [] {
    // Every range the frame or the setup touches has to be committed first. The mask rounds an
    // address down to the start of its 4 KB page.
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kHeap, 0x8000) || !memory::Commit(kBumpHeap, kBumpHeapSize) ||
        !memory::Commit(0x2B9000, 0x3000) || !memory::Commit(0x88000, 0x5000) ||
        !memory::Commit(0x32F000, 0x1000) || !memory::Commit(0x334000, 0x1000) ||
        !memory::Commit(game::kMemoryFunctions & ~0xFFFu, 0x1000)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    Env g{ctx, base};
    std::vector<dispatch::Row> rows;
    for (const FakeSpec& f : kFakes) rows.push_back(bench::FakeRow(f.name, f.function));
    bench::BumpHeap<kBumpHeap, kBumpHeapSize>::BuildDispatcher(g, rows);
    // The image's values: nothing lands, bounces, climbs or is caught.
    g[game::kFloatHalf] = 0.5f;
    g[game::kCameraFrameDeltaCap] = 30.0f;
    g[game::kClockDivisor] = 1000.0f;
    g[game::kGroupCatch] = 5.0f;
    g[game::kPatchWeight90] = 1000.0f;
    // Thresholds of -1.0e30 lie out of reach of the small positions and speeds planted below,
    // which keeps the records in their states frame after frame.
    g[game::kGroupBounceTop] = -1.0e30f;
    g[game::kGroupPadHigh] = -1.0e30f;
    g[game::kCameraOffsetDivisor] = 10.0f;
    g[game::kPatchFactorSix] = 1.0f;
    g[game::kPatchWeight5] = 2.0f;
    g[game::kGroupRunnerSpeed] = 0.5f;
    g[game::kCameraThreeQuarterTurnDegrees] = -1.0e30f;
    g[game::kGroupGlide] = 0.25;
    g[game::kGroupFlyB] = 0.5f;
    g[game::kGroupLandB] = -1.0e30f;
    g[game::kFloatOne] = 1.0f;
    g[game::kGroupFlyC] = 0.5f;
    PlantTable(g, game::kGroupStageTable,
               {0x8C941, 0x8C9DB, 0x8CA3D, 0x8CA5A, 0x8CAED, 0x8CB37, 0x8CB41, 0x8CB50});
    PlantTable(g, game::kGroupCycleTable, {0x88701, 0x8882D, 0x88A21, 0x88C50, 0x88CE4});
    PlantTable(g, game::kGroupRunnerTable, {0x8A450, 0x8A477, 0x8A4E1, 0x8A548, 0x8AE2E, 0x8AE50});
    PlantTable(g, game::kGroupOffsetTable,
               {0x8A736, 0x8A778, 0x8A7BA, 0x8A7FC, 0x8A83E, 0x8A8BD, 0x8A93C, 0x8A9B8});
    PlantTable(g, game::kGroupPieceBTable, {0x8B573, 0x8B5C1, 0x8B701, 0x8BBF8, 0x8BC43});
    PlantTable(g, game::kGroupPieceCTable, {0x8C110, 0x8C150, 0x8C18A, 0x8C52D, 0x8C56A});
    g.Store<u32>(game::kWorldRootPointer.address, kWorld);
    g.Store<u32>(game::kActorPointer.address, kFocus);
    const game::WorldRoot w = g[Guest<game::WorldRoot>{kWorld}];
    // Nothing moves this clock on, so every timed frame sees the same 33 ms step. state_time and
    // launched are also 20000, so no time has passed since either of them.
    w.time() = 20000;
    w.previous_time() = 20000 - 33;
    const game::ActorRecord focus = g[Guest<game::ActorRecord>{kFocus}];
    focus.word326() = 1;
    // Entries 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, which makes this the identity.
    for (uint32_t i = 0; i < 16; ++i) g.Store<f32>(kMatrix + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    const game::GroupController c = g[Guest<game::GroupController>{kSelf}];
    c.stage() = 4;
    c.state() = 5;
    c.carried() = 1;
    c.state_time() = 20000;
    c.table() = kHeap + 0x700;
    for (uint32_t k = 0; k < 13; ++k) c.mains()[k] = 0x2000218 + 2 * k;
    // Pads past their cases.
    for (uint32_t i = 0; i < 8; ++i)
      game::GroupPadOf(g, Guest<game::GroupController>{kSelf}, i).word() = 6;
    for (uint32_t i = 0; i < 21; ++i) {
      const game::GroupBouncer b = game::GroupBouncerOf(g, Guest<game::GroupController>{kSelf}, i);
      // Handles go up in steps of 2. The last bouncer gets 0x200025E, just before the first
      // runner's 0x2000260.
      b.handle() = 0x2000236 + 2 * i;
      b.state() = 2;
      b.velocity()[0] = 1.0f;
      b.acceleration() = -0.01f;
      b.turn() = 5;
      const game::GroupRunner r = game::GroupRunnerOf(g, Guest<game::GroupController>{kSelf}, i);
      r.handle() = 0x2000260 + 2 * i;
      r.state() = 3;
      r.divisor() = 40;
      r.launched() = 20000;
      r.position()[1] = 50.0f;
      const game::GroupPieceB p = game::GroupPieceBOf(g, Guest<game::GroupController>{kSelf}, i);
      p.handle() = 0x20002B4 + 2 * i;
      p.state() = 3;
      p.target()[1] = 100.0f;
    }
    for (uint32_t j = 0; j < 42; ++j) {
      const game::GroupPieceC q = game::GroupPieceCOf(g, Guest<game::GroupController>{kSelf}, j);
      q.state() = 3;
      q.target()[0] = 30.0f;
    }
    for (uint32_t j = 0; j < 30; ++j)
      game::GroupPieceAOf(g, Guest<game::GroupController>{kSelf}, j).target()[2] = 10.0f;
    return base;
  }();
  return mem;
}

constexpr uint32_t kUpdate = sym::game::GroupControllerUpdate.address;

// A call as guest code makes it; a result left on the x87 stack is dropped.
void Call(X86Context& ctx, uint8_t* mem, uint32_t target, uint32_t self,
          std::initializer_list<uint32_t> words) {
  bench::GameScene::Call(ctx, mem, target, self, words);
  // Length and Normalize return their f64 on the x87 stack and nothing here pops it. Without the
  // reset, repeated calls would keep moving the stack top.
  ctx.fpu_top = 0;
}

// The frame leaves every state as it was; the calls it makes are counted once.
void CheckOnce(X86Context& ctx, uint8_t* mem) {
  // The counters also run during timed frames, so they are cleared to count just the frame below.
  g_calls = {};
  Call(ctx, mem, kUpdate, kSelf, {});
  Env g{ctx, mem};
  const game::GroupController c = g[Guest<game::GroupController>{kSelf}];
  // A frame that changed a state would send the next one down another path, and the counts taken
  // here would no longer describe the timed frames.
  if (c.stage() != 4 || c.state() != 5 || c.carried() != 1) std::abort();
  for (uint32_t i = 0; i < 21; ++i) {
    if (game::GroupBouncerOf(g, Guest<game::GroupController>{kSelf}, i).state() != 2 ||
        game::GroupRunnerOf(g, Guest<game::GroupController>{kSelf}, i).state() != 3 ||
        game::GroupPieceBOf(g, Guest<game::GroupController>{kSelf}, i).state() != 3) {
      std::abort();
    }
  }
  for (uint32_t j = 0; j < 42; ++j) {
    if (game::GroupPieceCOf(g, Guest<game::GroupController>{kSelf}, j).state() != 3) std::abort();
  }
  // Every bouncer rolled, every runner heard, every A, B and C piece moved.
  if (g_calls[kRotateModel] != 21 || g_calls[kSoundSource] != 21 ||
      g_calls[kBodyToPoint] != 30 + 21 + 42) {
    // BodyToPoint is expected once per piece, 30 A, 21 B and 42 C, which makes 93 calls.
    std::abort();
  }
  // A copy is needed because the baseline's own calls raise g_calls. A loop bounded by the live
  // counter would never reach its end.
  g_per_frame = g_calls;
}

// No rewind is needed between iterations, since CheckOnce has shown that a frame leaves the states
// as they were.
void BM_GroupStage4Frame(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx = bench::EngineGuestContext(kStackTop);
  CheckOnce(ctx, mem);
  for (auto _ : state) {
    Call(ctx, mem, kUpdate, kSelf, {});
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_GroupStage4Frame);

// Replays the frame's calls grouped by fake, not in the order the frame makes them: all 21
// RotateModel calls in a row, for example, and later all 93 of BodyToPoint.
void BM_GroupStage4Calls(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx = bench::EngineGuestContext(kStackTop);
  CheckOnce(ctx, mem);
  std::array<uint32_t, kFakeCount> targets{};
  for (uint32_t f = 0; f < kFakeCount; ++f) {
    // The addresses are looked up by name before timing starts, so the lookup is not part of the
    // measured cost.
    targets[f] = bench::FakeRow(kFakes[f].name, kFakes[f].function).address;
  }
  for (auto _ : state) {
    for (uint32_t f = 0; f < kFakeCount; ++f) {
      const FakeSpec& spec = kFakes[f];
      // Methods get the address planted as the controller's table for their object; plain
      // functions take none, so 0 is passed.
      const uint32_t self = spec.method ? kHeap + 0x700 : 0;
      for (uint32_t n = 0; n < g_per_frame[f]; ++n) Call(ctx, mem, targets[f], self, spec.words);
    }
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_GroupStage4Calls);

}  // namespace

int main(int argc, char** argv) {
  return qv::bench::RunWithBaselines(argc, argv, {{"BM_GroupStage4Frame", "BM_GroupStage4Calls"}});
}
