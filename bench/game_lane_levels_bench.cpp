// One frame of the lane levels' target sequence (game::LevelUpdateLaneSequence) in mode 2
// with selector 2 and four lanes: every lane's two looks shown, lane 0 stepped one group
// along its 14-group ring (the actor off the ring node, so the whole ring is searched) and
// every target's box tested against the actor's, none hit, through the dispatcher at its
// table entry, with every routine outside the sequence's own an empty fake, against the same
// calls to the same fakes through the dispatcher, recorded from one frame, in one run.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/controller_frame.h"
#include "bench/engine_guest.h"
#include "bench/game_scene.h"
#include "engine/core/image_data.h"
#include "game/common/image_data.h"
#include "game/levels/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/level_record.h"
#include "runtime/guest.h"
#include "runtime/memory.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/commands.h"
#include "symbols/game/levels.h"
#include "symbols/game/shell.h"

namespace {

using namespace qv;

constexpr uint32_t kStackTop = bench::GameScene::kStackTop;
constexpr uint32_t kStackSize = bench::GameScene::kStackSize;
constexpr uint32_t kHeap = 0x00E00000;
constexpr uint32_t kActor = kHeap;
constexpr uint32_t kScratch = kHeap + 0x800;
constexpr uint32_t kSelf = kHeap + 0x1000;
constexpr uint32_t kBumpHeap = 0x00E10000;
constexpr uint32_t kBumpHeapSize = 0x10000;
constexpr uint32_t kRingGroups = 14;
constexpr uint32_t kUpdate = sym::game::LevelUpdateLaneSequence.address;

using bench::Note;

#define QV_ENTRY(name) sym::game::name.address

u32 GetModel(Env&, u32, u32 h) {
  Note<QV_ENTRY(HandleGetModel)>();
  return h;
}
u32 ForAllParts(Env&, u32, u32, u32) {
  Note<QV_ENTRY(ModelTreeForAllParts)>();
  return 1;
}
// The box of every target: the scratch words.
u32 UpdateTransform(Env&, u32, u32, u32, u32, u32) {
  Note<QV_ENTRY(HandleUpdateTransform)>();
  return kScratch;
}
u32 BoxHits(Env&, u32, u32) {
  Note<QV_ENTRY(BoxSurfaceHitsBox)>();
  return 0;
}
u32 Random(Env&) {
  Note<QV_ENTRY(Random)>();
  return 7;
}
void SlotBurst(Env&, u32, u32) {
  Note<QV_ENTRY(StageActorSlotBurst)>();
}

uint8_t* SetUpOnce() {
  static uint8_t* mem = [] {
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kHeap, 0x4000) || !memory::Commit(kBumpHeap, kBumpHeapSize) ||
        !memory::Commit(0x2B9000, 0x4000) || !memory::Commit(0x32F000, 0x1000) ||
        !memory::Commit(game::kMemoryFunctions & ~0xFFFu, 0x1000)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    Env g{ctx, base};
    const dispatch::Row fakes[] = {
        bench::FakeRow("game::HandleGetModel", Thiscall<GetModel>),
        bench::FakeRow("game::ModelTreeForAllParts", Thiscall<ForAllParts>),
        bench::FakeRow("game::HandleUpdateTransform", Thiscall<UpdateTransform>),
        bench::FakeRow("game::BoxSurfaceHitsBox", Stdcall<BoxHits>),
        bench::FakeRow("game::Random", Cdecl<Random>),
        bench::FakeRow("game::StageActorSlotBurst", Thiscall<SlotBurst>),
    };
    bench::BumpHeap<kBumpHeap, kBumpHeapSize>::BuildDispatcher(g, fakes);
    using namespace game;
    g[kGridPitchMargin] = 2.0f;
    g.Store<u32>(kActorPointer.address, kActor);
    g[Guest<ActorRecord>{kActor}].id() = 0x4000001;
    // Ring 0's groups hold one to four values each, none the actor's.
    for (u32 i = 0; i < kRingGroups; ++i) {
      const u32 group = kLaneRingGroups0 + 20 * i;
      g.Store<u32>(group, i % 4 + 1);
      for (u32 v = 0; v < 4; ++v) g.Store<u32>(group + 4 + 4 * v, 100 * i + v);
    }
    const LevelRecord r = g[Guest<LevelRecord>{kSelf}];
    r.mode() = 2;
    r.variant() = 2;
    r.object_table() = kScratch;
    r.model_parts() = kScratch;
    r.clock() = 100000;
    for (u32 k = 0; k < LevelRecord::kLanes; ++k) {
      const LaneEntry lane = g[r.lane(k)];
      lane.target()[2] = 0x2000100 + 2 * k;
      lane.companion()[2] = 0x2000200 + 2 * k;
      lane.node()[2] = 0x4000100 + k;
      lane.groups() = static_cast<s32>(kRingGroups);
      lane.ring_groups() = kLaneRingGroups0;
      lane.forward() = 1;
    }
    return base;
  }();
  return mem;
}

// Each frame steps lane 0 again from group 3.
void Rewind(Env& g) {
  const game::LevelRecord r = g[Guest<game::LevelRecord>{kSelf}];
  const game::LaneEntry first = g[r.lane(0)];
  first.ring_time() = 0;
  first.group() = 3;
}

// The recorded frame: eight looks, one ring step and four box tests, nothing hit.
void Check(Env& g, size_t calls) {
  const game::LevelRecord r = g[Guest<game::LevelRecord>{kSelf}];
  if (calls != 8 * 2 + 2 + 4 * 2 || g[r.lane(0)].group() != 4 || g[r.lane(0)].done() != 0) {
    std::abort();
  }
}

constexpr bench::ControllerFrame kFrame{kUpdate, kSelf, kScratch, SetUpOnce, Rewind, Check};

}  // namespace

int main(int argc, char** argv) {
  return qv::bench::RunWithBaselines(
      argc, argv, {qv::bench::RegisterFrame("BM_LevelUpdateLaneSequence", kFrame)});
}
