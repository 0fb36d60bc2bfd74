// game::DebugTextBuildQuads of 1,024 characters, every one visible on a 16384 x 480 target,
// into the printer's vertex and index buffers, against the same quads built on host arrays
// (the tests' oracle), in one run.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/device.h"
#include "engine/core/image_data.h"
#include "engine/fonts/debug_text.h"
#include "engine/pictures/raster.h"
#include "engine/testing/host_debug_text.h"
#include "engine/transforms/cameras.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

// Builds one guest scene by hand and times the quad builder on it beside a host builder given the
// same string. GuestOnce commits the pages, fills in the camera, the two rasters and the text, and
// returns the host address of guest address 0, so that base + kText is the string itself. Text,
// the target size and kNearClip feed both sides, which keeps their work equal when one of them is
// changed.
constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x100000;
constexpr uint32_t kData = 0x10000000;
constexpr uint32_t kDataSize = 0x30000;
constexpr uint32_t kCamera = kData;
constexpr uint32_t kTarget = kData + 0x200;
constexpr uint32_t kFontRaster = kData + 0x300;
constexpr uint32_t kText = kData + 0x400;
constexpr uint32_t kVertices = kData + 0x1000;
// 0x1C000 bytes are 28 for each of the 4 * 1024 = 4,096 vertices, so the indices start right
// behind them. A larger kCharacters needs this offset moved and kDataSize checked again.
constexpr uint32_t kIndices = kVertices + 0x1C000;
constexpr uint32_t kImageData = 0x2B0000;
constexpr uint32_t kImageDataSize = 0x40000;
constexpr int32_t kCharacters = 1024;
constexpr int32_t kTargetWidth = 16384;
constexpr int32_t kTargetHeight = 480;
constexpr float kNearClip = 0.5f;

using Heap = bench::BumpHeap<kHeap, kHeapSize>;

std::string Text() {
  std::string text;
  // The codes run from 33 to 122 and, as 7 and 90 share no factor, all 90 come up before one
  // repeats: i = 0 gives 33, i = 13 gives 33 + 91 % 90 = 34. There is no blank and no zero byte
  // among them.
  for (int i = 0; i < kCharacters; ++i) text += static_cast<char>(' ' + 1 + (i * 7) % 90);
  return text;
}

uint8_t* GuestOnce() {
  // The static's initialiser runs on the first call only; later calls, as when the library repeats
  // the benchmark to settle its iteration count, get the same base.
  static uint8_t* const mem = [] {
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kHeap, kHeapSize) || !memory::Commit(kData, kDataSize) ||
        !memory::Commit(kImageData, kImageDataSize) ||
        !memory::Commit(0x340000, game::kPlaceholderEnd - 0x340000)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    ctx.esp = kStackTop - 16;
    Env g{ctx, base};
    Heap::BuildDispatcher(g, {});
    g.Store<f32>(game::kFloatOne.address, 1.0f);
    g.Store<f32>(game::kFloatHalf.address, 0.5f);
    g.Store<u8>(game::kDebugTextSkipChar, 0);
    game::EngineDevice(g).near_screen_z() = 0.25f;
    const game::Camera camera = g[Guest<game::Camera>{kCamera}];
    camera.raster() = kTarget;
    camera.near_clip() = kNearClip;
    g[Guest<game::Raster>{kTarget}].width() = kTargetWidth;
    g[Guest<game::Raster>{kTarget}].height() = kTargetHeight;
    g[Guest<game::Raster>{kFontRaster}].width() = 128;
    g[Guest<game::Raster>{kFontRaster}].height() = 128;
    g.Store<u32>(game::kCurrentCamera, kCamera);
    const std::string text = Text();
    // The extra byte is the terminator. The 1,025 bytes end at kData + 0x801, below kVertices.
    std::memcpy(base + kText, text.c_str(), text.size() + 1);
    return base;
  }();
  return mem;
}

void BM_DebugTextBuildQuads(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  ctx.esp = kStackTop - 16;
  Env g{ctx, mem};
  for (auto _ : state) {
    benchmark::DoNotOptimize(game::DebugTextBuildQuads(g, kFontRaster, 100, kText, kCharacters, 0,
                                                       kVertices, kIndices, 0, 1));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DebugTextBuildQuads);

void BM_DebugTextQuadsHost(benchmark::State& state) {
  testing::HostDebugTarget target{kTargetWidth, kTargetHeight};
  // 1 / 0.5 = 2, from the same constant the guest camera got as its near clip.
  target.rhw = 1.0f / kNearClip;
  const std::string text = Text();
  // Four corners and six indices a character; the highest vertex number, 4,095, fits the 16-bit
  // indices.
  std::vector<testing::HostDebugVertex> vertices(4 * kCharacters);
  std::vector<uint16_t> indices(6 * kCharacters);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        testing::HostDebugQuads(target, text, 0, 100, vertices.data(), indices.data()));
    benchmark::DoNotOptimize(vertices.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DebugTextQuadsHost);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv, {{"BM_DebugTextBuildQuads", "BM_DebugTextQuadsHost"}});
}
