// game::SubPathFlattenInto of a 100 x 40 rounded rectangle of radius 8 into the scratch
// path, at a flatness of 0.5 pixels with one user unit a pixel of a 640 x 480 camera,
// against the same flattening on host arrays, in one run.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/image_data.h"
#include "engine/fonts/module_2d.h"
#include "engine/fonts/path_build.h"
#include "engine/fonts/path_flatten.h"
#include "engine/pipelines/grow_arrays.h"
#include "engine/testing/host_paths.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/dispatch_rows.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

// GuestOnce builds two path nodes in guest memory, draws the rounded rectangle into the source
// node and names the other as the module's scratch path. The guest benchmark then resets the
// scratch path and flattens the source into it on each pass. The host benchmark does the same with
// two HostPath objects, given the same shape and the same squared flatness. The source is drawn
// outside the timed loops on both sides, so they measure the reset and the flattening alone.
constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x1000000;
constexpr uint32_t kNodes = 0x10000000;
constexpr uint32_t kSource = kNodes;
constexpr uint32_t kScratch = kNodes + 0x40;
constexpr uint32_t kImageData = 0x2B0000;
constexpr uint32_t kImageDataSize = 0x20000;
// One user unit a pixel: 0.5 pixels squared.
constexpr float kFlatnessSquared = 0.25f;

using Heap = bench::BumpHeap<kHeap, kHeapSize>;

// Makes a one-node path: next is null and current points back at the node itself. Each node gets a
// vertex array of its own, so flattening into the scratch node does not write into the source's
// array. The count starts as kEditable, not as 0.
void InitNode(Env& g, uint32_t at) {
  const game::Path p = g[Guest<game::Path>{at}];
  p.vertices() = game::GrowArrayCreate(g, game::PathVertex::kSize).address;
  p.count() = game::kEditable;
  p.closed() = 0;
  p.flat() = 1;
  p.inset() = 0.0f;
  p.next() = Guest<game::Path>{};
  p.current() = Guest<game::Path>{at};
}

uint8_t* GuestOnce() {
  static uint8_t* const mem = [] {
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kHeap, kHeapSize) || !memory::Commit(kNodes, 0x1000) ||
        !memory::Commit(kImageData, kImageDataSize) ||
        !memory::Commit(0x340000, game::kPlaceholderEnd - 0x340000)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    ctx.esp = kStackTop - 16;
    Env g{ctx, base};
    Heap::BuildDispatcher(g);
    const testing::HostPathConstants k;
    const std::pair<uint32_t, float> constants[] = {
        {game::kFloatZero.address, k.zero},    {game::kFloatOne.address, k.unit},
        {game::kFloatHalf.address, k.half},    {game::k2DFarCorner, k.far_corner},
        {game::kRoundCornerFactor, k.corner},  {game::kOvalOuterFactor, k.oval_outer},
        {game::kOvalInnerFactor, k.oval_inner}};
    // The copy goes straight to host memory, so each address in the table must lie in a range
    // committed above.
    for (const auto& [address, value] : constants) std::memcpy(base + address, &value, 4);
    const game::Module2D m = game::Module2DBlock(g);
    // The squared flatness is planted directly and marked valid, so the guest side works to the
    // same 0.25 that the host side gets as an argument.
    m.flatness_squared() = kFlatnessSquared;
    m.flatness_valid() = 1;
    InitNode(g, kSource);
    InitNode(g, kScratch);
    m.scratch_path() = Guest<game::Path>{kScratch};
    // The shape is centred on the 640 x 480 camera: 270 + 100 / 2 = 320 and 220 + 40 / 2 = 240.
    // The host benchmark must draw with the same five numbers, or the two would flatten different
    // curves.
    game::PathRoundRect(g, Guest<game::Path>{kSource}, 270, 220, 100, 40, 8);
    return base;
  }();
  return mem;
}

void BM_SubPathFlattenRoundRect(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  ctx.esp = kStackTop - 16;
  Env g{ctx, mem};
  for (auto _ : state) {
    const Guest<game::Path> scratch = game::ScratchPathReset(g);
    benchmark::DoNotOptimize(game::SubPathFlattenInto(g, scratch, Guest<game::Path>{kSource}));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SubPathFlattenRoundRect);

void BM_SubPathFlattenRoundRectHost(benchmark::State& state) {
  testing::HostPath source;
  source.RoundRect(270, 220, 100, 40, 8);
  testing::HostPath flattened;
  for (auto _ : state) {
    // The target outlives the pass, so its points and closed flag are cleared here, as
    // ScratchPathReset does the reset on the guest side.
    flattened.v.clear();
    flattened.closed = false;
    flattened.FlattenFrom(source, kFlatnessSquared);
    benchmark::DoNotOptimize(flattened.v.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SubPathFlattenRoundRectHost);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(
      argc, argv, {{"BM_SubPathFlattenRoundRect", "BM_SubPathFlattenRoundRectHost"}});
}
