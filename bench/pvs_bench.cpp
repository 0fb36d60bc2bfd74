// game::PvsSectorRenderCallback, through the dispatcher, over the 512 sectors of a world
// whose viewer sees every other sector, with a saved callback that draws nothing, against
// the same 512 calls of that saved callback through the dispatcher, in one run.

#include <cstdint>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/image_data.h"
#include "engine/geometry/pvs_records.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

// GuestOnce builds a world, its sectors and one visibility set in guest memory, and hooks the
// world with the saved callback. Sweep then calls a given guest address once for each sector, and
// the two benchmarks differ only in that address. Since both go through the same dispatch, their
// difference is the cost of the visibility callback itself.
constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x100000;
constexpr uint32_t kSectors = 512;
constexpr uint32_t kSectorSize = 0x100;
constexpr uint32_t kSectorDataOffset = 0x98;
constexpr uint32_t kWorldDataOffset = 0xA0;
// Where the world module's sector keeps its triangle count.
constexpr uint32_t kTriangleCount = 144;
constexpr uint32_t kSavedCallback = dispatch::StandInAddress(dispatch::kFirstTestStandIn);

using Heap = bench::BumpHeap<kHeap, kHeapSize>;

u32 SavedCallback(u32 sector) {
  return sector;
}

// Guest address of the first sector. It is 0 until GuestOnce has run, so Sweep calls GuestOnce
// before reading it.
uint32_t g_sectors = 0;

uint8_t* GuestOnce() {
  static uint8_t* const mem = [] {
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kHeap, kHeapSize) ||
        !memory::Commit(0x340000, game::kPlaceholderEnd - 0x340000)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    Env g{ctx, base};
    const dispatch::Row extra[] = {
        {kSavedCallback, Cdecl<SavedCallback>, "bench::SavedCallback"},
    };
    Heap::BuildDispatcher(g, extra);
    // The offsets are stored before the first PvsWorldRecord or PvsSectorRecord call, which gets
    // only the owner's address and no offset.
    g.Store<u32>(game::kPvsWorldDataOffset, kWorldDataOffset);
    g.Store<u32>(game::kPvsSectorDataOffset, kSectorDataOffset);
    const u32 world = Heap::Malloc(0x100);
    const game::PvsWorldData w = game::PvsWorldRecord(g, world);
    w.has_visibility() = 1;
    w.hooked() = 1;
    w.saved_render_callback() = kSavedCallback;
    g.Store<u32>(game::kPvsCurrentWorld, world);
    g_sectors = Heap::Malloc(kSectors * kSectorSize);
    const u32 set = Heap::Malloc(kSectors / 8);
    // One bit a sector, 512 / 8 = 64 bytes. 0x55 has four of its eight bits set, alternating,
    // which gives 256 visible sectors.
    for (u32 i = 0; i < kSectors / 8; ++i) g.Store<u8>(set + i, 0x55);
    for (u32 i = 0; i < kSectors; ++i) {
      const u32 sector = g_sectors + i * kSectorSize;
      // Counts cycle from 0 to 60, so sectors 0, 61, 122 and so on have no triangles.
      g.Store<u16>(sector + kTriangleCount, static_cast<u16>(i % 61));
      const game::PvsSectorData d = game::PvsSectorRecord(g, sector);
      d.index() = static_cast<s32>(i);
      d.vis_set_bytes() = kSectors / 8;
      // All sectors share the one set, so the answer would not change with the viewer's sector.
      d.vis_set() = set;
    }
    // The viewer stands in sector 0: this stores the address of that sector's record, not of the
    // sector.
    g.Store<u32>(game::kPvsViewerData, game::PvsSectorRecordAddress(g, g_sectors));
    return base;
  }();
  return mem;
}

void Sweep(benchmark::State& state, u32 callback) {
  uint8_t* mem = GuestOnce();
  X86Context ctx{};
  ctx.esp = kStackTop - 16;
  ctx.fpu_control = 0x27F;
  Env g{ctx, mem};
  const GuestFn<u32(u32)> fn{callback};
  for (auto _ : state) {
    u32 answers = 0;
    // The sum only keeps the results in use. It is unsigned, so adding 512 guest addresses may
    // wrap without harm.
    for (u32 i = 0; i < kSectors; ++i) answers += g.Call(fn, g_sectors + i * kSectorSize);
    benchmark::DoNotOptimize(answers);
  }
}

void BM_PvsSectorRenderCallback(benchmark::State& state) {
  Sweep(state, game::kPvsSectorRenderCallbackEntry);
}
BENCHMARK(BM_PvsSectorRenderCallback);

void BM_SectorRenderCallbackDirect(benchmark::State& state) {
  Sweep(state, kSavedCallback);
}
BENCHMARK(BM_SectorRenderCallbackDirect);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv,
                                 {{"BM_PvsSectorRenderCallback", "BM_SectorRenderCallbackDirect"}});
}
