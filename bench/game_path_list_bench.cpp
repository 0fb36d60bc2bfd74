// game::EntryOperationB, a frame by id of the last of 64 entries of the path list (a 16-point
// path at 64 parameters), against game::PathEntryGetFrame, the same frames through the entry
// pointer, both through their rows with the engine's matrix rows behind them, in one run.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/game_path_guest.h"
#include "game/camera/entry_list.h"
#include "game/camera/point_paths.h"
#include "runtime/dispatch_rows.h"
#include "runtime/guest.h"
#include "symbols/game/camera.h"

namespace {

using namespace qv;

// Times 64 guest calls per iteration, each asking for the frame at one parameter from 0 to 1 and
// writing it to the shared block at kOut. SetUpOnce links the entries once per process, and both
// benchmarks go through Run, which compares the two call forms before it starts timing. The forms
// differ in the address called and in the first stack word, an id for one and a guest pointer for
// the other.
constexpr uint32_t kByIdEntry = sym::game::EntryOperationB.address;
constexpr uint32_t kByPointerEntry = sym::game::PathEntryGetFrame.address;
constexpr uint32_t kArea = bench::paths::kArea;  // list, payload, pool, out, entries, points
constexpr uint32_t kList = kArea;
constexpr uint32_t kPayload = kArea + 0x40;
constexpr uint32_t kPool = kArea + 0x80;
constexpr uint32_t kOut = kArea + 0x100;
constexpr uint32_t kEntries = kArea + 0x200;
constexpr uint32_t kPoints = kArea + 0x1000;
constexpr uint32_t kEntryCount = 64;
constexpr uint32_t kSamples = 64;
constexpr uint32_t kStackTop = bench::paths::kStackTop;
constexpr uint32_t kLastId = game::kFirstPathId + kEntryCount - 1;
// Index 63, the same entry that kLastId names, so the two must change together. The entries have
// 0xE00 bytes before kPoints, so 64 of them fit while PathEntry::kSize is at most 56.
constexpr uint32_t kLastEntry = kEntries + game::PathEntry::kSize * (kEntryCount - 1);
using Heap = bench::paths::Heap;

uint8_t* SetUpOnce() {
  static uint8_t* mem = [] {
    uint8_t* base = bench::paths::OpenPathGuest(kPool, kPayload, kPoints);
    X86Context ctx{};
    Env g{ctx, base};
    // Every entry holds the path; only the last is sampled.
    for (uint32_t i = 0; i < kEntryCount; ++i) {
      const uint32_t at = kEntries + game::PathEntry::kSize * i;
      const game::PathEntry e = g[Guest<game::PathEntry>{at}];
      // Zero ends the chain on both sides: entry 0 has no previous and entry 63 no next.
      e.previous() = i == 0 ? 0 : at - game::PathEntry::kSize;
      e.next() = i + 1 == kEntryCount ? 0 : at + game::PathEntry::kSize;
      e.id() = game::kFirstPathId + i;
      e.kind() = game::kPathKindPoints;
      e.payload() = kPayload;
    }
    g[Guest<game::EntryList>{kList}].head() = kEntries;
    return base;
  }();
  return mem;
}

std::vector<f32> Parameters() {
  std::vector<f32> t;
  // Dividing by 63 and not 64 makes the last parameter exactly 1; i = 1 gives about 0.0159.
  for (uint32_t i = 0; i < kSamples; ++i) t.push_back(static_cast<f32>(i) / (kSamples - 1));
  return t;
}

// Lays out four words at esp: return sentinel, entry or id, parameter, output address. The list
// goes in ecx for both forms. Setting esp afresh here means that a callee's stack clean-up cannot
// add up over calls.
void CallFrame(X86Context& ctx, uint8_t* mem, uint32_t entry, uint32_t first, f32 t) {
  ctx.esp = kStackTop - 16;
  ctx.ecx = kList;
  Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
  Store<uint32_t>(mem, ctx.esp + 4, first);
  Store<f32>(mem, ctx.esp + 8, t);
  Store<uint32_t>(mem, ctx.esp + 12, kOut);
  dispatch::CallIndirect(ctx, mem, entry);
}

void Run(benchmark::State& state, uint32_t entry, uint32_t first) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  const std::vector<f32> ts = Parameters();
  // Both forms give the same frames, or the figure means nothing.
  for (const f32 t : ts) {
    Heap::Reset();
    CallFrame(ctx, mem, kByPointerEntry, kLastEntry, t);
    std::vector<uint32_t> want(16);
    // Both calls write to kOut, so the first result is copied out before the second call replaces
    // it. Comparing words demands equal bits, not just equal floats.
    for (uint32_t i = 0; i < 16; ++i) want[i] = Load<uint32_t>(mem, kOut + 4 * i);
    Heap::Reset();
    CallFrame(ctx, mem, entry, first, t);
    if (ctx.eax != 1) std::abort();
    for (uint32_t i = 0; i < 16; ++i) {
      if (Load<uint32_t>(mem, kOut + 4 * i) != want[i]) std::abort();
    }
  }
  for (auto _ : state) {
    // One reset serves the whole batch of 64 calls, and its cost is inside the timed region.
    Heap::Reset();
    for (const f32 t : ts) CallFrame(ctx, mem, entry, first, t);
    benchmark::DoNotOptimize(ctx);
    benchmark::ClobberMemory();
  }
}

void BM_EntryOperationB(benchmark::State& state) {
  Run(state, kByIdEntry, kLastId);
}
BENCHMARK(BM_EntryOperationB);

void BM_PathEntryGetFrame(benchmark::State& state) {
  Run(state, kByPointerEntry, kLastEntry);
}
BENCHMARK(BM_PathEntryGetFrame);

}  // namespace

int main(int argc, char** argv) {
  return qv::bench::RunWithBaselines(argc, argv, {{"BM_EntryOperationB", "BM_PathEntryGetFrame"}});
}
