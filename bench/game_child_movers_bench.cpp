// game::UpdateChildMovers, one frame of 64 children with running movers on a 16-point path
// and game-object targets, through its row with the path list's real frame, length and
// matrix rows behind it (the camera's view test and the object's matrix and animation modes faked),
// against BM_MoverPathSamples, the same 64 frames sampled through game::PathEntryGetFrame
// alone, in one run.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "bench/game_path_guest.h"
#include "game/camera/entry_list.h"
#include "game/camera/point_paths.h"
#include "game/commands/child_list_owner.h"
#include "game/commands/child_motion.h"
#include "game/commands/child_records.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "runtime/dispatch_rows.h"
#include "runtime/guest.h"
#include "runtime/memory.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"

namespace {

using namespace qv;

// Times one guest update of 64 children whose movers share a single path entry, against sampling
// that path directly at 64 phases. SetUpOnce opens the path guest, adds the world records in a
// second area and replaces the view and object calls with fixed answers, so the path work stays
// real. Nothing resets the movers between iterations: each frame carries on from the state the
// last one left. Afterwards the positions are checked to show that the movers did place their
// targets.
constexpr uint32_t kUpdate = sym::game::UpdateChildMovers.address;
constexpr uint32_t kFrame = sym::game::PathEntryGetFrame.address;
constexpr uint32_t kArea = bench::paths::kArea;  // list, payload, pool, out, entry, points
constexpr uint32_t kList = kArea;
constexpr uint32_t kPayload = kArea + 0x40;
constexpr uint32_t kPool = kArea + 0x80;
constexpr uint32_t kOut = kArea + 0x100;
constexpr uint32_t kEntry = kArea + 0x200;
constexpr uint32_t kPoints = kArea + 0x1000;
// Root, owner, view record, children and movers in a second area.
constexpr uint32_t kRecords = 0x00E20000;
constexpr uint32_t kRoot = kRecords;
constexpr uint32_t kOwner = kRecords + 0x100;
constexpr uint32_t kView = kRecords + 0x300;
constexpr uint32_t kChildren = kRecords + 0x1000;
// Movers run from here to the end of the committed area, 512 bytes for each of the 64; the
// children before them have 448 each.
constexpr uint32_t kMovers = kRecords + 0x8000;
constexpr uint32_t kChildCount = 64;
constexpr uint32_t kStackTop = bench::paths::kStackTop;
using Heap = bench::paths::Heap;

// Gives the same answer for any sphere, so the result of the view test does not depend on where a
// mover has taken its child.
u32 InView(Env&, u32, u32) {
  return 2;
}
// Serves two rows below, the matrix and the animation modes, since both take the object and two
// words and need only a result of 1.
u32 SetMatrix(Env&, u32, u32, u32) {
  return 1;
}
void StopAnimation(Env&, u32, u32) {}

uint8_t* SetUpOnce() {
  static uint8_t* mem = [] {
    uint8_t* base = bench::paths::OpenPathGuest(kPool, kPayload, kPoints);
    const uint32_t pages[] = {0x2BA000, 0x2BB000, 0x2D3000, 0x32F000};
    if (!memory::Commit(kRecords, 0x10000)) std::abort();
    for (const uint32_t page : pages) {
      if (!memory::Commit(page, 0x1000)) std::abort();
    }
    X86Context ctx{};
    ctx.fpu_control = 0x27F;
    ctx.esp = kStackTop - 0x100;
    Env g{ctx, base};
    const dispatch::Row extra[] = {
        bench::FakeRow("game::CameraTestSphere", Cdecl<InView>),
        bench::FakeRow("game::HandleSetMatrix", Thiscall<SetMatrix>),
        bench::FakeRow("game::HandleSetAnimationModes", Thiscall<SetMatrix>),
        bench::FakeRow("game::HandleStopAnimation", Thiscall<StopAnimation>)};
    // The rows must be in place before the length call further down, which runs guest code.
    Heap::BuildDispatcher(g, extra);
    const game::PathEntry e = g[Guest<game::PathEntry>{kEntry}];
    e.id() = game::kFirstPathId;
    e.kind() = game::kPathKindPoints;
    e.payload() = kPayload;
    g[Guest<game::EntryList>{kList}].head() = kEntry;
    g[Guest<game::PointPath>{kPayload}].length() = 10.0f;
    g.Store<f32>(game::kClockDivisor.address, 16.0f);
    g.Store<u32>(game::kWorldRootPointer.address, kRoot);
    const game::WorldRoot root = g[Guest<game::WorldRoot>{kRoot}];
    root.object_table() = Guest<game::ObjectTable>{kRecords + 0x200};
    root.camera_holder() = Guest<game::CameraController>{kView};
    root.path_list() = Guest<game::EntryList>{kList};
    // The elapsed time is 16, the same as the clock divisor stored above.
    root.time() = 16;
    root.previous_time() = 0;
    // Asked of the path code itself, so the start times below scale with the length it reports.
    // The entry, its payload and the list head have to be written first.
    const f32 length = static_cast<f32>(g.Call(sym::game::PathEntryGetLength, kList, kEntry));
    for (uint32_t i = 0; i < kChildCount; ++i) {
      const uint32_t c = kChildren + game::ChildListNode::kSize * i;
      const uint32_t m = kMovers + game::ChildMover::kSize * i;
      const game::ChildListNode n = g[Guest<game::ChildListNode>{c}];
      n.id() = game::kFirstChildId + i;
      n.target() = 0x2000000 + 2 * i;
      n.has_mover() = 1;
      n.mover() = m;
      n.next() = i + 1 == kChildCount ? 0 : c + game::ChildListNode::kSize;
      const game::ChildMover v = g[Guest<game::ChildMover>{m}];
      v.path_id() = game::kFirstPathId;
      v.path_entry() = kEntry;
      v.flags() = game::kMoverRunning;
      v.end_behaviour() = 2;
      v.direction() = 1;
      v.stop_phase() = -1.0f;
      // Spreads the children evenly along the path: child 0 starts at 0, child 32 at half the
      // length and child 63 at 63/64 of it. These are the same fractions that BM_MoverPathSamples
      // uses as phases.
      v.time() = length * static_cast<f32>(i) / kChildCount;
      // Each segment gets the same end phase and speed, so the pace is the same whichever one a
      // mover is in.
      for (uint32_t s = 0; s < game::kMoverSegments; ++s) {
        const game::MoverSegment seg = game::MoverSegmentAt(g, m, s);
        seg.end_phase() = 1.0f;
        seg.speed() = 1.0f;
      }
    }
    g[Guest<game::ChildListOwner>{kOwner}].first_child() = kChildren;
    return base;
  }();
  return mem;
}

void BM_UpdateChildMovers(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  for (auto _ : state) {
    Heap::Reset();
    // The update takes no stack arguments, so the sentinel is the one word to write. esp and ecx
    // are set again each time because the call may change them.
    ctx.esp = kStackTop - 16;
    ctx.ecx = kOwner;
    Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
    dispatch::CallIndirect(ctx, mem, kUpdate);
    if (ctx.eax != 1) std::abort();
    benchmark::DoNotOptimize(ctx);
    benchmark::ClobberMemory();
  }
  // Every child was placed, its copy where its mover put the target last.
  Env g{ctx, mem};
  for (uint32_t i = 0; i < kChildCount; ++i) {
    const uint32_t c = kChildren + game::ChildListNode::kSize * i;
    const uint32_t m = kMovers + game::ChildMover::kSize * i;
    // Collects the bits of the three coordinates. It stays 0 only if all three words are zero, the
    // sign of a mover that wrote no position; (0, 0, 5) passes.
    u32 placed = 0;
    for (uint32_t k = 0; k < 3; ++k) {
      // Compares raw words, not floats: the child's copy must match the mover's position bit for
      // bit.
      if (g.Load<u32>(c + 128 + 4 * k) != g.Load<u32>(m + 100 + 4 * k)) std::abort();
      placed |= g.Load<u32>(m + 100 + 4 * k);
    }
    if (placed == 0) std::abort();
  }
}
BENCHMARK(BM_UpdateChildMovers);

void BM_MoverPathSamples(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  std::vector<f32> phases;
  // Worked out before the loop, so the timing covers the calls and their stack writes but not
  // these divisions.
  for (uint32_t i = 0; i < kChildCount; ++i) {
    phases.push_back(static_cast<f32>(i) / kChildCount);
  }
  for (auto _ : state) {
    Heap::Reset();
    for (const f32 t : phases) {
      // The sentinel and three arguments fill the 16 bytes exactly, up to kStackTop. One more
      // argument would need a lower start.
      ctx.esp = kStackTop - 16;
      ctx.ecx = kList;
      Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
      Store<uint32_t>(mem, ctx.esp + 4, kEntry);
      Store<f32>(mem, ctx.esp + 8, t);
      // The samples share one output buffer, each overwriting the last.
      Store<uint32_t>(mem, ctx.esp + 12, kOut);
      dispatch::CallIndirect(ctx, mem, kFrame);
    }
    benchmark::DoNotOptimize(ctx);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MoverPathSamples);

}  // namespace

int main(int argc, char** argv) {
  // The names must match the functions given to BENCHMARK, which registers them under those names;
  // the second is the baseline for the first.
  return qv::bench::RunWithBaselines(argc, argv, {{"BM_UpdateChildMovers", "BM_MoverPathSamples"}});
}
