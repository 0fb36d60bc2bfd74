// One update of the shuttle controller (game::ShuttleControllerUpdate) on a tick with both
// stations running, all 48 movers swaying and launcher A homing (its hit test over the 48
// movers, every triangle missing), through the dispatcher at its table entry, against the
// same calls to the same empty fakes through the dispatcher, recorded from one update, in
// one run.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/controller_frame.h"
#include "bench/controller_scene.h"
#include "game/common/image_data.h"
#include "game/machines/image_data.h"
#include "game/machines/shuttle_records.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "runtime/guest.h"
#include "runtime/memory.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"
#include "symbols/game/shell.h"

namespace {

using namespace qv;

using Scene = bench::ControllerScene;
// Builds a scene that gives one controller update plenty to do and hands it to the shared frame
// harness as addresses and three callbacks. SetUpOnce plants the controller, its stations and its
// movers, and installs fakes that report each call through Note. Rewind puts the clocks back, and
// Check rejects a recording that strayed from the intended state.
constexpr uint32_t kHeap = Scene::kHeap;
constexpr uint32_t kFocus = Scene::kFocus;
constexpr uint32_t kChild = kHeap + 0x800;
constexpr uint32_t kScratch = kHeap + 0xA00;
constexpr uint32_t kSelf = kHeap + 0x1000;
constexpr uint32_t kNow = Scene::kNow;

constexpr uint32_t kUpdate = sym::game::ShuttleControllerUpdate.address;

using bench::Note;

// The result has to be a constant expression, since Note takes the address as a template argument.
#define QV_ENTRY(name) sym::game::name.address

f64 AnimationTime(Env&, u32, u32) {
  Note<QV_ENTRY(HandleGetAnimationTime)>();
  return 0.0;
}
f64 FloatValue(Env&, u32, u32, u32) {
  Note<QV_ENTRY(HandleGetFloatValue)>();
  return 1.0;
}
u32 MarkerCleared(Env&) {
  Note<QV_ENTRY(FocusMarkerCleared)>();
  return 0;
}
u32 IndexInRange(Env&) {
  Note<QV_ENTRY(FocusIndexInRange)>();
  return 0;
}
// Answering 0 for each triangle keeps the hit test going through its boxes, which yields the 52 *
// 12 = 624 calls that Check counts on.
u32 TriangleMiss(Env&, u32, u32, u32, u32) {
  Note<QV_ENTRY(TriangleBoxTest)>();
  return 0;
}
// The whole step of launcher B is replaced, so its cost here is one noted call.
void LauncherB(Env&, u32) {
  Note<QV_ENTRY(LauncherBStep)>();
}
void PositionXyz(Env&, u32, f32, f32, f32, u32) {
  Note<QV_ENTRY(ComponentRefSetPositionXyz)>();
}

// The clocks of the ticks put 100 ms back, so that every step runs its tick.
void Rewind(Env& g) {
  // The stamps are set to a fixed time and not lowered by 100, so repeated calls leave the same
  // state.
  g[game::kShuttleMoverStamp] = kNow - 100;
  g[game::kShuttleMoveStamp] = kNow - 100;
  g[game::kShuttleSteerStamp] = kNow - 100;
}

uint8_t* SetUpOnce() {
  static uint8_t* mem = [] {
    // Thiscall or Cdecl must match how the guest calls the entry, as it settles where arguments
    // are read from and who clears the stack.
    const dispatch::Row fakes[] = {
        bench::FakeRow("game::HandleGetAnimationTime", Thiscall<AnimationTime>),
        bench::FakeRow("game::HandleGetFloatValue", Thiscall<FloatValue>),
        bench::FakeRow("game::FocusMarkerCleared", Cdecl<MarkerCleared>),
        bench::FakeRow("game::FocusIndexInRange", Cdecl<IndexInRange>),
        bench::FakeRow("game::TriangleBoxTest", Cdecl<TriangleMiss>),
        bench::FakeRow("game::LauncherBStep", Thiscall<LauncherB>),
        bench::FakeRow("game::ComponentRefSetPositionXyz", Thiscall<PositionXyz>),
    };
    uint8_t* base = Scene::SetUp(0x3000, {}, fakes, kScratch);
    X86Context ctx{};
    Env g{ctx, base};
    g[game::kCameraNearJump] = 1.0;
    // As<f32> makes this a four-byte float store, whatever type the constant is declared with.
    g[game::kCameraOrbitRootBias.As<f32>()] = 2.0f;
    g[game::kHitSpeedStep] = 2.0;
    g[game::kCameraOffsetDivisor] = 2.0f;
    g[game::kPatchFactorThree] = 3.0f;
    const game::ActorRecord focus = g[Guest<game::ActorRecord>{kFocus}];
    focus.position()[1] = 60.0f;
    focus.position()[2] = -1000.0f;
    g.Store<u32>(kChild, 0x4000001);

    const game::ShuttleController c = g[Guest<game::ShuttleController>{kSelf}];
    c.table() = kScratch;
    c.form() = 2;
    c.follow() = 1;
    c.mode() = 2;
    c.body_position()[2] = -400.0f;
    c.z_speed() = 1.0f;
    for (u32 f = 0; f < 3; ++f) {
      // Handles go up in steps of 2: 0x2000400, 0x2000402 and 0x2000404. Launcher A's handle
      // below, 0x2000406, is the next in that run.
      c.form_handles()[f] = 0x2000400 + 2 * f;
      c.form_children()[f] = kChild;
    }
    c.spare() = 0x2000422;
    for (u32 k = 0; k < 2; ++k) {
      const game::ShuttleStation s = g[Guest<game::ShuttleStation>{
          kSelf + game::ShuttleController::kStations + game::ShuttleStation::kSize * k}];
      s.state() = 2;
      s.stamp() = kNow;
      for (u32 j = 0; j < 3; ++j) s.children()[j] = kChild;
    }
    // Handles run from 0x2000600 to 0x200065E for the 48 movers, and all of them share one child
    // block.
    for (u32 i = 0; i < game::ShuttleController::kMoverCount; ++i) {
      const game::ShuttleMover m = g[Guest<game::ShuttleMover>{
          kSelf + game::ShuttleController::kMovers + game::ShuttleMover::kSize * i}];
      m.state() = 4;
      m.speed() = 0.5f;
      m.handle() = 0x2000600 + 2 * i;
      m.child() = kChild;
      // Start depths repeat every eight movers, from 0 to 70 in steps of 10, so mover 9 starts at
      // 10. The current depth is then set one unit past the start.
      m.start()[2] = 10.0f * static_cast<f32>(i % 8);
      m.current()[1] = 39.5f;
      m.current()[2] = m.start()[2] + 1.0f;
    }
    c.a_state() = 1;
    // Indices 0, 5 and 10 are the diagonal of the upper three rows of a four-by-four matrix. Index
    // 13, set next, is the second value of the fourth row.
    for (u32 r = 0; r < 3; ++r) c.a_matrix()[5 * r] = 1.0f;
    c.a_matrix()[13] = 50.0f;
    c.a_handles()[0] = 0x2000406;
    c.a_children()[0] = kChild;
    return base;
  }();
  return mem;
}

// The recorded frame keeps its stations, its launcher homing and its form: both stations,
// 48 movers placed, and the hit test's 52 boxes of 12 triangles.
void Check(Env& g, size_t calls) {
  const game::ShuttleController c = g[Guest<game::ShuttleController>{kSelf}];
  // The lower bound is 48 + 624 = 672 calls. It is a minimum because the other fakes are noted as
  // well.
  if (c.a_state() != 1 || c.form() != 2 || calls < 48 + 52 * 12) std::abort();
}

// Only function pointers are stored here, so the guest memory is not touched until the harness
// calls SetUpOnce.
constexpr bench::ControllerFrame kFrame{kUpdate, kSelf, kScratch, SetUpOnce, Rewind, Check};

}  // namespace

int main(int argc, char** argv) {
  // RegisterFrame is evaluated as an argument, so the benchmarks are registered before the runner
  // starts, and its result serves as the baseline pair.
  return qv::bench::RunWithBaselines(argc, argv,
                                     {qv::bench::RegisterFrame("BM_ShuttleFrame", kFrame)});
}
