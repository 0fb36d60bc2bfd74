// The device's level lock of a 256 x 256 texture of 32-bit swizzled texels, read and write
// (slot 15), then its unlock (slot 16): the texels unswizzled into a linear copy and
// swizzled back, through the dispatcher, against a host loop doing the same two copies
// with a host bit-spread table.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/device.h"
#include "engine/core/image_data.h"
#include "engine/pipelines/device_rasters.h"
#include "engine/pipelines/texel_swizzle.h"
#include "runtime/dispatch_rows.h"
#include "runtime/memory.h"
#include "symbols/engine/pipelines.h"
#include "symbols/image.h"

namespace {

using namespace qv;

// Times a lock and unlock pair on one guest texture and a host loop that moves the same texels out
// of swizzled order and back. GuestOnce commits the memory, creates the guest's bit-spread table,
// describes the raster and puts the two device functions in their slots. The lock reaches the
// texels through LockRect, which answers for the library. Each pass rewinds the bump heap first,
// so heap_mark has to be taken after the table is created and before the first lock.
constexpr uint32_t kSide = 256;
constexpr uint32_t kBytes = kSide * kSide * 4;
constexpr uint32_t kTexels = 0x10000000;
constexpr uint32_t kRaster = kTexels + kBytes;
constexpr uint32_t kOut = kRaster + 0x100;
constexpr uint32_t kTexture = 0x0E000010;  // the library's handle
constexpr uint32_t kHeap = 0x10800000;
constexpr uint32_t kHeapSize = 0x100000;
constexpr uint32_t kStackTop = 0x10900000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kExtOffset = 52;

using Heap = bench::BumpHeap<kHeap, kHeapSize>;
uint32_t heap_mark = kHeap;  // past the bit-spread table

std::vector<uint32_t> Texels() {
  std::vector<uint32_t> texels(kSide * kSide);
  // The factor is odd, so the product modulo 2^32 is different for each of the 65,536 texels.
  for (uint32_t i = 0; i < texels.size(); ++i) texels[i] = i * 2654435761u;
  return texels;
}

// The library's level lock: {pitch, bits} of the one level.
u32 LockRect(Env& g, u32, u32, u32 rect, u32, u32) {
  // One row is 256 * 4 = 1,024 bytes; the address of the texels goes into the word behind the
  // pitch.
  g.Store<s32>(rect, kSide * 4);
  g.Store<u32>(rect + 4, kTexels);
  return 0;
}

uint8_t* GuestOnce() {
  static uint8_t* const mem = [] {
    // Twice kBytes covers the texels and, in the second half, the raster record and the kOut word.
    if (!memory::Reserve() || !memory::Commit(kTexels, 2 * kBytes) ||
        !memory::Commit(kHeap, kHeapSize) || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(0x2E0000, 0x80000)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    ctx.esp = kStackTop - 16;
    Env g{ctx, base};
    const dispatch::Row lock{sym::game::SdkTextureLockRect.address, Stdcall<LockRect>,
                             "game::SdkTextureLockRect"};
    Heap::BuildDispatcher(g, {&lock, 1});
    game::BitSpreadTableCreate(g);
    heap_mark = Heap::next;
    const std::vector<uint32_t> texels = Texels();
    std::memcpy(base + kTexels, texels.data(), kBytes);
    // Stored before RasterDeviceExtOf is called below, so that the extension is looked up at this
    // offset in the raster.
    g.Store<u32>(game::kRasterDeviceExtOffset, kExtOffset);
    const game::Raster r = g[Guest<game::Raster>{kRaster}];
    // The raster is its own parent, so going through parent() leads back to this record.
    r.parent() = kRaster;
    r.width() = kSide;
    r.height() = kSide;
    r.depth() = 32;
    r.type() = game::kRasterTexture;
    r.format() = 0x05;
    const game::RasterDeviceExt x = game::RasterDeviceExtOf(g, kRaster);
    x.resource() = kTexture;
    // The raster starts out unlocked; from then on each pass of the benchmark pairs its lock with
    // an unlock.
    x.locked_level() = game::kNoLockedLevel;
    x.level_count() = 1;
    const game::DeviceStandardFunctions slots = game::EngineStandardFunctions(g);
    slots.slot()[15] = {sym::game::DeviceRasterLock.address};
    slots.slot()[16] = {sym::game::DeviceRasterUnlock.address};
    return base;
  }();
  return mem;
}

void BM_DeviceRasterLockUnlock256(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx{};
  ctx.esp = kStackTop - 16;
  Env g{ctx, mem};
  const game::DeviceStandardFunctions slots = game::EngineStandardFunctions(g);
  for (auto _ : state) {
    // Gives back what the last pass allocated but keeps the table below the mark. Without it the 1
    // MB heap would have room for at most three linear copies of 256 KB beside the table.
    Heap::next = heap_mark;
    // A zero result stops the program, as the loop would otherwise report the time of a lock that
    // did no copying.
    if (g.Call(slots.slot()[15], kOut, kRaster, 3u) == 0) std::abort();
    if (g.Call(slots.slot()[16], 0u, kRaster, 0u) == 0) std::abort();
    benchmark::ClobberMemory();
  }
  // A pass counts kBytes once although the texels are copied both ways; the host loop counts the
  // same, so the two rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_DeviceRasterLockUnlock256);

void BM_HostSwizzleRoundTrip256(benchmark::State& state) {
  std::vector<uint32_t> spread(4096);
  // Steps through numbers whose bits sit at even positions only. The added constant fills the odd
  // positions with ones, which carry across the gaps, and the mask clears them again: 0, 1, 4, 5,
  // 16.
  for (uint32_t i = 0, v = 0; i < spread.size(); ++i, v = (v + 0x2AAAAAAB) & 0x55555555) {
    spread[i] = v;
  }
  std::vector<uint32_t> swizzled = Texels();
  std::vector<uint32_t> linear(swizzled.size());
  for (auto _ : state) {
    for (uint32_t y = 0; y < kSide; ++y) {
      // The bits of y take the odd positions and those of x the even ones. For x = 3, y = 1 the
      // index is 2 | 5 = 7, paired with linear[259]; x = y = 255 gives 0xAAAA | 0x5555 = 65,535,
      // the last texel.
      const uint32_t row = spread[y] << 1;
      for (uint32_t x = 0; x < kSide; ++x) linear[y * kSide + x] = swizzled[row | spread[x]];
    }
    benchmark::DoNotOptimize(linear.data());
    for (uint32_t y = 0; y < kSide; ++y) {
      const uint32_t row = spread[y] << 1;
      for (uint32_t x = 0; x < kSide; ++x) swizzled[row | spread[x]] = linear[y * kSide + x];
    }
    benchmark::DoNotOptimize(swizzled.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_HostSwizzleRoundTrip256);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv,
                                 {{"BM_DeviceRasterLockUnlock256", "BM_HostSwizzleRoundTrip256"}});
}
