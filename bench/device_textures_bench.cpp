// game::DeviceRasterFromImage (slot 7) writing a 256 x 256 32-bit image into a 565 raster,
// the packer called through the dispatcher for every pixel, against the same pixels through
// a host 565 packing function kept out of line, one call a pixel, in one run.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/device.h"
#include "engine/core/image_data.h"
#include "engine/pictures/image.h"
#include "engine/pictures/raster.h"
#include "engine/utilities/device_images.h"
#include "runtime/dispatch.h"
#include "runtime/memory.h"
#include "symbols/engine/utilities.h"

namespace {

using namespace qv;

// Times the device's image-to-raster function on guest memory and a plain host packing loop over
// the same picture. GuestOnce lays out a raster record, an image record and both pixel arrays in
// one block, and fills slot 7 with the function under test and slots 15 and 16 with the host
// functions Lock and Unlock. Lock lends the raster its pixel address for the length of a call and
// Unlock takes it away, so each pass starts from the same state.
constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x100000;
constexpr int kSide = 256;
constexpr uint32_t kRaster = 0x10000000;
constexpr uint32_t kImage = kRaster + 0x100;
constexpr uint32_t kImagePixels = kRaster + 0x1000;
// The image takes 256 * 256 * 4 = 0x40000 bytes and the raster half as many, ending 0x61000 bytes
// into the 0x100000 committed from kRaster.
constexpr uint32_t kRasterPixels = kImagePixels + kSide * kSide * 4;
constexpr uint32_t kExtOffset = 52;
// Addresses under which the dispatcher finds Lock and Unlock; they mean nothing until GuestOnce
// registers the rows for them.
constexpr uint32_t kLock = dispatch::StandInAddress(dispatch::kFirstTestStandIn);
constexpr uint32_t kUnlock = dispatch::StandInAddress(dispatch::kFirstTestStandIn + 1);

std::vector<uint8_t> Picture() {
  std::vector<uint8_t> bytes(static_cast<size_t>(kSide) * kSide * 4);
  // i / 1024 is the row number. 1,024 * 37 is a multiple of 256, so without this term every row
  // would hold the same bytes.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + i / 1024);
  return bytes;
}

// The device's level-0 lock of the raster: its pixels and stride, locked for writing.
u32 Lock(Env& g, u32 out, u32 raster, u32) {
  const game::Raster r = g[Guest<game::Raster>{raster}];
  r.pixels() = kRasterPixels;
  // Two bytes a texel, so a row is 512 bytes.
  r.stride() = kSide * 2;
  r.state_flags() |= game::kRasterPixelsWritten;
  g.Store<u8>(raster + kExtOffset + 0x10, 0);
  g.Store<u32>(out, kRasterPixels);
  return 1;
}

// Undoes what Lock did to the record: the pixel address goes back to 0 and the written flag is
// cleared, with the other flags left alone. The pixels themselves stay in memory.
u32 Unlock(Env& g, u32, u32 raster, u32) {
  const game::Raster r = g[Guest<game::Raster>{raster}];
  r.pixels() = 0;
  r.state_flags() &= static_cast<u8>(~game::kRasterPixelsWritten);
  return 1;
}

using Heap = bench::BumpHeap<kHeap, kHeapSize>;

uint8_t* GuestOnce() {
  static uint8_t* const mem = [] {
    if (!memory::Reserve() || !memory::Commit(kRaster, 0x100000) ||
        !memory::Commit(kStackTop - kStackSize, kStackSize) || !memory::Commit(kHeap, kHeapSize) ||
        !memory::Commit(0x340000, game::kPlaceholderEnd - 0x340000)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    Env g{ctx, base};
    // The rows have to be in the dispatcher before the slots that hold their addresses are called.
    const dispatch::Row extra[] = {{kLock, Cdecl<Lock>, "bench::Lock"},
                                   {kUnlock, Cdecl<Unlock>, "bench::Unlock"}};
    Heap::BuildDispatcher(g, extra);
    const game::DeviceStandardFunctions slots = game::EngineStandardFunctions(g);
    slots.slot()[7] = {sym::game::DeviceRasterFromImage.address};
    slots.slot()[15] = {kLock};
    slots.slot()[16] = {kUnlock};
    g.Store<u32>(game::kRasterDeviceExtOffset, kExtOffset);
    const game::Raster r = g[Guest<game::Raster>{kRaster}];
    r.parent() = kRaster;
    r.width() = kSide;
    r.height() = kSide;
    r.depth() = 16;
    r.type() = 4;
    r.format() = 0x02;
    const game::Image i = g[Guest<game::Image>{kImage}];
    i.width() = kSide;
    i.height() = kSide;
    i.depth() = 32;
    i.stride() = kSide * 4;
    i.pixels() = kImagePixels;
    const std::vector<uint8_t> picture = Picture();
    std::memcpy(base + kImagePixels, picture.data(), picture.size());
    return base;
  }();
  return mem;
}

void BM_DeviceRasterFromImage(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx{};
  Env g{ctx, mem};
  const game::DeviceStandardFunction slot7 = game::EngineStandardFunctions(g).slot()[7];
  for (auto _ : state) {
    // Set again on every pass, so each call starts at the same stack depth whatever the one before
    // left in esp.
    ctx.esp = kStackTop - 16;
    benchmark::DoNotOptimize(g.Call(slot7, kRaster, kImage, 0u));
    benchmark::ClobberMemory();
  }
  // The first pixel's bytes are 0, 37 and 74, which HostPack565 turns into 9 << 5 | 9 = 297, so a
  // raster that starts with a zero texel means that nothing was written. The check stays outside
  // the timed loop.
  if (mem[kRasterPixels] == 0 && mem[kRasterPixels + 1] == 0) state.SkipWithError("nothing packed");
}
BENCHMARK(BM_DeviceRasterFromImage);

// Keeps the top 5, 6 and 5 bits of the first three bytes and ignores the fourth. Bytes 148, 185,
// 222 give 18 << 11 | 46 << 5 | 27 = 0x95DB. Inlining is forbidden because the loop would then
// lose the call per pixel that it is meant to pay.
__attribute__((noinline)) uint16_t HostPack565(const uint8_t* colour) {
  return static_cast<uint16_t>((colour[0] >> 3) << 11 | (colour[1] >> 2) << 5 | colour[2] >> 3);
}

void BM_HostPack565(benchmark::State& state) {
  const std::vector<uint8_t> picture = Picture();
  std::vector<uint16_t> out(static_cast<size_t>(kSide) * kSide);
  for (auto _ : state) {
    // 65,536 calls a pass, each reading the four bytes at 4 * k.
    for (size_t k = 0; k < out.size(); ++k) out[k] = HostPack565(&picture[4 * k]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HostPack565);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv, {{"BM_DeviceRasterFromImage", "BM_HostPack565"}});
}
