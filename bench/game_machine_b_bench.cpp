// One update of level machine B (game::LevelMachineBUpdate) running in state 0 with all
// forty entries shown, the eight slots launched (every pick busy, so the round is chosen
// anew), the four targets raised (each touch test missing) and the chaser approaching,
// through the dispatcher at its table entry, against the same calls to the same empty
// fakes through the dispatcher, recorded from one update, in one run.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/controller_frame.h"
#include "bench/controller_scene.h"
#include "engine/core/image_data.h"
#include "game/common/image_data.h"
#include "game/machines/level_machine_b.h"
#include "game/machines/level_machine_b_calls.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "runtime/guest.h"
#include "runtime/memory.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"
#include "symbols/game/shell.h"

namespace {

using namespace qv;

using Scene = bench::ControllerScene;
constexpr uint32_t kHeap = Scene::kHeap;
constexpr uint32_t kWorld = Scene::kWorld;
constexpr uint32_t kFocus = Scene::kFocus;
constexpr uint32_t kScratch = kHeap + 0x800;
// Twelve nodes of 240 bytes, eight for the slots and then four for the targets, fill 0xB40 bytes
// and so end below kEntryRecords.
constexpr uint32_t kNodes = kHeap + 0x1000;
constexpr uint32_t kEntryRecords = kHeap + 0x2000;
constexpr uint32_t kSelf = kHeap + 0x3000;
constexpr Guest<game::LevelMachineB> kMachine{kSelf};
constexpr uint32_t kNow = Scene::kNow;

constexpr uint32_t kUpdate = sym::game::LevelMachineBUpdate.address;

using bench::Note;

// The address must be a constant expression, because it is passed to Note as a template argument.
#define QV_ENTRY(name) sym::game::name.address

u32 Busy(Env&) {
  Note<QV_ENTRY(FocusIndexInRangeOrCleared)>();
  return 0;
}
// A fixed answer keeps each update on the same path, so the recorded calls stay representative of
// the measured ones.
u32 Random(Env&) {
  Note<QV_ENTRY(Random)>();
  return 6;
}
u32 Probe(Env&, u32, u32, u32, u32, u32, u32, f32) {
  Note<QV_ENTRY(CollisionProbe)>();
  return 0;
}
u32 Compare(Env&, u32, u32, f32) {
  Note<QV_ENTRY(HandleCompareValue)>();
  return 0;
}
f64 EntryFloats(Env&, u32, u32) {
  Note<QV_ENTRY(EntryGetFloats)>();
  return 100.0;
}
void PointMarker(Env&, u32, u32) {
  Note<QV_ENTRY(ChildPointMarker)>();
}
f64 Length(Env&, u32) {
  Note<QV_ENTRY(Vec3Length)>();
  return 100.0;
}
u32 ViewRecords(Env&, u32) {
  Note<QV_ENTRY(CameraViewRecordList)>();
  return 1;
}

// Writes consecutive 32-bit words: {a, b} puts a at the start address and b four bytes on. Nothing
// checks the length, so the caller must name memory that holds the whole list.
void Words(Env& g, u32 at, std::initializer_list<u32> words) {
  u32 k = 0;
  for (const u32 w : words) g.Store<u32>(at + 4 * k++, w);
}

uint8_t* SetUpOnce() {
  // The initialiser runs on the first call only. Later calls get the same memory with whatever
  // earlier updates left in it, which is why Rewind exists.
  static uint8_t* mem = [] {
    const dispatch::Row fakes[] = {
        bench::FakeRow("game::FocusIndexInRangeOrCleared", Cdecl<Busy>),
        bench::FakeRow("game::Random", Cdecl<Random>),
        bench::FakeRow("game::CollisionProbe", Thiscall<Probe>),
        bench::FakeRow("game::HandleCompareValue", Thiscall<Compare>),
        bench::FakeRow("game::EntryGetFloats", Thiscall<EntryFloats>),
        bench::FakeRow("game::ChildPointMarker", Cdecl<PointMarker>),
        bench::FakeRow("game::Vec3Length", Cdecl<Length>),
        bench::FakeRow("game::CameraViewRecordList", Thiscall<ViewRecords>),
    };
    uint8_t* base = Scene::SetUp(0x6000, {{0xA3000, 0x6000}}, fakes, kScratch);
    X86Context ctx{};
    Env g{ctx, base};
    using namespace game;
    using namespace game::level_b;
    g[kCameraNearJump] = 0.05;
    g[kFocusNearSlot] = 4.0;
    g[kWavePhaseDivisor] = 1000.0;
    g[kPairTimeFactor] = 2.0;
    g[Guest<f64>{kPvsLevelBase}] = 2.0;
    g[kHitSpeedStep] = 1.0;
    g[kStageLandHeight] = 1.5;
    g[kFocusDeepZ] = 1000.0;
    // The bound is inclusive, so seventeen bytes are cleared.
    for (u32 p = 0; p <= 16; ++p) g.Store<u8>(kTargetIndex + p, 0);
    Words(g, kTargetTable, {0xA62D7, 0xA630F, 0xA635D, 0xA63AB});
    Words(g, kTargetStateTable, {0xA7EE0, 0xA8054, 0xA82C5, 0xA832C, 0xA82F8});
    Words(g, kZoneTable, {0xA3AF3, 0xA3B7E, 0xA3BBC, 0xA3CED});
    const WorldRoot w = g[Guest<WorldRoot>{kWorld}];
    // The fakes ignore the object they are called on, so one address can stand for both.
    w.path_list() = Guest<game::EntryList>{kScratch};
    w.camera_holder() = Guest<game::CameraController>{kScratch};
    w.time() = kNow;
    // The clock shows a step of 16 since the previous update.
    w.previous_time() = kNow - 16;
    const ActorRecord focus = g[Guest<ActorRecord>{kFocus}];
    focus.position()[0] = 500.0f;
    focus.index() = 5;
    const LevelMachineB m = g[Guest<LevelMachineB>{kSelf}];
    m.countdown() = 0;
    m.state() = 0;
    m.picked() = 5;
    m.speed() = 20.0f;
    m.pick_kind() = 3;
    m.initialised() = 1;
    g[kCarrierStartedB] = 1;
    for (u32 i = 0; i < LevelMachineB::kSlots; ++i) {
      // Slot 7, for example, gets the node at kNodes + 0x690, the record at kEntryRecords + 0x460
      // and the handle 0x200058E.
      const u32 node = kNodes + 240 * i;
      g.Store<u32>(node, 0x4000380 + i);
      g.Store<u32>(node + 212, kEntryRecords + 160 * i);
      const LevelSlot slot = SlotB(g, kMachine, i);
      slot.node() = node;
      slot.handle() = 0x2000580 + 2 * i;
      slot.state() = 1;
    }
    for (u32 t = 0; t < LevelMachineB::kTargets; ++t) {
      const TargetSlotB target = TargetSlotBOf(g, kMachine, t);
      target.state() = 1;
      // Target nodes follow the eight slot nodes, so target 0 starts at kNodes + 0x780 and shares
      // no bytes with slot 7.
      target.node() = kNodes + 240 * (8 + t);
    }
    for (u32 e = 0; e < LevelMachineB::kEntries; ++e) {
      const BoundEntryB entry = EntryB(g, kMachine, e);
      entry.state() = 2;
      // Handles run from 0x2000800 to 0x200084E, clear of those given to the slots.
      entry.handle() = 0x2000800 + 2 * e;
    }
    m.bound_word() = 1;
    // This is the largest unsigned 32-bit time, so kNow lies before it in an unsigned comparison.
    m.chaser_deadline() = 0xFFFFFFFF;
    return base;
  }();
  return mem;
}

// The frame keeps its state, its slots and its targets, and moves the chaser a step.
void Rewind(Env& g) {
  const game::LevelMachineB m = g[Guest<game::LevelMachineB>{kSelf}];
  // The pick and the chaser's x go back to fixed values before an update; otherwise movement would
  // add up and later updates would start elsewhere.
  m.picked() = 5;
  m.chaser_matrix().position()[0] = 0.0f;
}

// The recorded frame keeps its state, its slots and its targets: the forty entries'
// placements and markers, the eight slots and the four touch tests.
void Check(Env& g, size_t calls) {
  const game::LevelMachineB m = g[Guest<game::LevelMachineB>{kSelf}];
  // The last slot and the last entry are sampled for their whole groups. The call count is a lower
  // bound of 120 + 16 + 16 = 152, so additional calls are accepted.
  if (m.state() != 0 || game::level_b::SlotB(g, kMachine, 7).state() != 1 ||
      game::level_b::EntryB(g, kMachine, 39).state() != 2 || m.bound_word() != 1 ||
      calls < 40 * 3 + 8 * 2 + 4 * 4) {
    std::abort();
  }
}

// Setup is handed over as a function, so building this constant touches no guest memory.
constexpr bench::ControllerFrame kFrame{kUpdate, kSelf, kScratch, SetUpOnce, Rewind, Check};

}  // namespace

int main(int argc, char** argv) {
  // RegisterFrame is evaluated with the arguments, so the benchmarks are registered before
  // RunWithBaselines begins.
  return qv::bench::RunWithBaselines(argc, argv,
                                     {qv::bench::RegisterFrame("BM_MachineBFrame", kFrame)});
}
