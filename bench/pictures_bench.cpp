// game::ImageResampleInto from 512 x 512 to 256 x 256 in guest memory against the same
// filter on host arrays, and the palettising of a 256 x 256 picture to 256 colours (add,
// build, map) against a host colour tree with the same box cuts, in one run.

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/image_data.h"
#include "engine/pictures/palette_tree.h"
#include "engine/pictures/resample.h"
#include "engine/testing/host_pictures.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/dispatch_rows.h"
#include "runtime/memory.h"
#include "symbols/engine/worlds.h"

namespace {

using namespace qv;

// Two independent comparisons share one guest address space. GuestOnce reserves it and plants the
// resampling images and constants; PaletteOnce calls GuestOnce first, then adds the stack, the
// heap, the dispatcher, the memory hooks and the palette picture. Either benchmark can therefore
// run alone or first. The host benchmarks build their input with the same generators and take
// their scales from the same structs, so both sides of a pair get equal data.
constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x4000000;
constexpr uint32_t kTree = 0x10300000;
constexpr uint32_t kPaletteImage = kTree + 0x40;
constexpr uint32_t kPalette = kTree + 0x100;
// One byte a pixel for 256 x 256 pixels is 0x10000 bytes, so the indices end at kTree + 0x11000,
// inside the 0x20000 bytes committed at kTree.
constexpr uint32_t kIndices = kTree + 0x1000;
constexpr uint32_t kPalettePixels = 0x10400000;
constexpr int kPaletteSide = 256;
constexpr int kSide = 512;
constexpr int kOutSide = 256;
constexpr uint32_t kSource = 0x10000000;
constexpr uint32_t kDestination = kSource + 0x40;
constexpr uint32_t kSourcePixels = kSource + 0x1000;
// The source takes 512 * 512 * 4 = 0x100000 bytes, so the destination pixels start at 0x10101000.
// Their 0x40000 bytes end at 0x10141000, inside the 0x200000 committed at kSource.
constexpr uint32_t kDestinationPixels = kSourcePixels + kSide * kSide * 4;

std::vector<uint8_t> Picture() {
  std::vector<uint8_t> bytes(static_cast<size_t>(kSide) * kSide * 4);
  // A row is 2,048 bytes and 2,048 * 37 is a multiple of 256, so the first term alone would make
  // all rows alike. The second adds 1 every 4,096 bytes, which is every two rows: byte 0 is 0 and
  // byte 4,096 is 1.
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>((i * 37 + i / 4096) % 256);
  return bytes;
}

// Smooth gradients with a little noise: many colour cells, as a photograph gives.
std::vector<uint8_t> PalettePicture() {
  std::vector<uint8_t> bytes(static_cast<size_t>(kPaletteSide) * kPaletteSide * 4);
  for (int y = 0; y < kPaletteSide; ++y) {
    for (int x = 0; x < kPaletteSide; ++x) {
      uint8_t* p = &bytes[(static_cast<size_t>(y) * kPaletteSide + x) * 4];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      // The noise adds 0 to 8. At x = 10, y = 20 this is 15 + 330 % 9 = 21. Near the far corner
      // the sum passes 255 and the cast wraps it: at x = y = 255 it is 255 + 6 = 261, stored as 5.
      p[2] = static_cast<uint8_t>((x + y) / 2 + (x * 7 + y * 13) % 9);
      // Stays between 192 and 255, so no pixel is fully transparent.
      p[3] = static_cast<uint8_t>(255 - (x * y) % 64);
    }
  }
  return bytes;
}

// Writes a header of six words, 24 bytes, so headers 0x40 apart do not overlap. For side 512 the
// row stride is 2,048 bytes. The pixels are given by guest address and are not copied here.
void PlantImage(uint8_t* mem, uint32_t at, int side, uint32_t pixels) {
  const uint32_t fields[6] = {0,  static_cast<uint32_t>(side),     static_cast<uint32_t>(side),
                              32, static_cast<uint32_t>(side * 4), pixels};
  std::memcpy(mem + at, fields, sizeof(fields));
}

uint8_t* GuestOnce() {
  static uint8_t* const mem = [] {
    if (!memory::Reserve() || !memory::Commit(kSource, 0x200000) ||
        !memory::Commit(game::kPlaceholderBlock, game::kPlaceholderEnd - game::kPlaceholderBlock)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    const testing::ResampleScales s;
    const std::pair<uint32_t, float> constants[] = {{game::kPaletteChannelScale, s.channel},
                                                    {game::kResampleFixedToFloat, s.fixed_to_float},
                                                    {game::kResampleFloatToFixed, s.float_to_fixed},
                                                    {game::kResampleNumerator, s.numerator},
                                                    {game::kResampleOutputScale, s.out_scale},
                                                    {game::kResampleOutputBias, s.out_bias}};
    for (const auto& [address, value] : constants) std::memcpy(base + address, &value, 4);
    const std::vector<uint8_t> picture = Picture();
    std::memcpy(base + kSourcePixels, picture.data(), picture.size());
    PlantImage(base, kSource, kSide, kSourcePixels);
    PlantImage(base, kDestination, kOutSide, kDestinationPixels);
    return base;
  }();
  return mem;
}

// Each benchmark iteration starts the heap over.
using Heap = bench::BumpHeap<kHeap, kHeapSize>;

uint8_t* PaletteOnce() {
  static uint8_t* const mem = [] {
    // GuestOnce has to run first, because it makes the reservation that the commits below draw on.
    // It has also committed the range from kPlaceholderBlock up, which is why the commit here
    // stops at that address.
    uint8_t* base = GuestOnce();
    if (!memory::Commit(kStackTop - kStackSize, kStackSize) || !memory::Commit(kHeap, kHeapSize) ||
        !memory::Commit(0x340000, game::kPlaceholderBlock - 0x340000) ||
        !memory::Commit(kTree, 0x20000) || !memory::Commit(kPalettePixels, 0x40000)) {
      std::abort();
    }
    X86Context ctx{};
    Env g{ctx, base};
    Heap::BuildDispatcher(g);
    const game::MemoryFunctions hooks = game::EngineMemory(g);
    hooks.zero_allocate() = {sym::game::EngineZeroAlloc.address};
    hooks.pool_allocate() = {sym::game::FixedPoolAlloc.address};
    hooks.pool_free() = {sym::game::FixedPoolFree.address};
    const testing::PaletteScales s;
    // kPaletteChannelScale is planted by GuestOnce too, and this later write replaces it. The
    // channel values of the two scale structs must agree, or the resampling would depend on which
    // benchmark ran before it.
    const std::pair<uint32_t, float> constants[] = {{game::kPaletteChannelScale, s.channel},
                                                    {game::kPaletteWeightThreshold, s.threshold},
                                                    {game::kPalettePaletteScale, s.palette}};
    for (const auto& [address, value] : constants) std::memcpy(base + address, &value, 4);
    const std::vector<uint8_t> picture = PalettePicture();
    PlantImage(base, kPaletteImage, kPaletteSide, kPalettePixels);
    std::memcpy(base + kPalettePixels, picture.data(), picture.size());
    return base;
  }();
  return mem;
}

void BM_Palettise(benchmark::State& state) {
  uint8_t* mem = PaletteOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  Env g{ctx, mem};
  const Guest<game::PaletteTree> tree{kTree};
  for (auto _ : state) {
    Heap::Reset();
    // Both links of the list head point back at the head, which is an empty circular list. This
    // must go with the heap reset: pools linked in by the pass before lie in memory that the heap
    // is about to hand out again.
    g.Store<u32>(game::kPoolList, game::kPoolList);
    g.Store<u32>(game::kPoolList + 4, game::kPoolList);
    ctx.esp = kStackTop - 16;
    game::PaletteTreeOpen(g, tree);
    game::PaletteTreeAddImage(g, tree, Guest<game::Image>{kPaletteImage}, 1.0f);
    game::PaletteBuild(g, kPalette, 256, tree);
    game::PaletteTreeMapImage(g, kIndices, kPaletteSide, 8, 0, tree,
                              Guest<game::Image>{kPaletteImage});
    game::PaletteTreeClose(g, tree);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Palettise);

void BM_HostPalettise(benchmark::State& state) {
  const std::vector<uint8_t> picture = PalettePicture();
  const testing::PaletteScales s;
  for (auto _ : state) {
    benchmark::DoNotOptimize(testing::HostPalettise(picture, 256, s));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HostPalettise);

void BM_ImageResampleInto(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  Env g{ctx, mem};
  // This context leaves esp at zero and GuestOnce commits no stack, so the resampling call must
  // not need the guest stack.
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        game::ImageResampleInto(g, Guest<game::Image>{kDestination}, Guest<game::Image>{kSource}));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ImageResampleInto);

void BM_HostResample(benchmark::State& state) {
  const std::vector<uint8_t> picture = Picture();
  const testing::ResampleScales s;
  for (auto _ : state) {
    benchmark::DoNotOptimize(testing::HostResample(picture, kSide, kSide, kOutSide, kOutSide, s));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HostResample);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(
      argc, argv,
      {{"BM_ImageResampleInto", "BM_HostResample"}, {"BM_Palettise", "BM_HostPalettise"}});
}
