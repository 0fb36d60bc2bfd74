// game::BitmapFontDrawString of a 100-byte string in a one-raster font, 64 quads and then
// 36, into an immediate mode that takes every batch and draws nothing, with one user unit
// a pixel of a 640 x 480 view, against the same 400 vertices and two batches built on host
// arrays, in one run.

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
#include "engine/fonts/bitmap_text.h"
#include "engine/fonts/font.h"
#include "engine/fonts/module_2d.h"
#include "engine/fonts/paint.h"
#include "engine/testing/host_text.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x100000;
constexpr uint32_t kData = 0x10000000;
constexpr uint32_t kFont = kData;
constexpr uint32_t kPaint = kData + 0x2000;
constexpr uint32_t kMatrices = kData + 0x5000;
constexpr uint32_t kText = kData + 0x5100;
constexpr uint32_t kPosition = kData + 0x5200;
constexpr uint32_t kImageData = 0x2B0000;
constexpr uint32_t kImageDataSize = 0x20000;
// Each lower-case glyph carries this one value, so the raster never changes within the string.
constexpr uint32_t kRaster = 0x7100;
constexpr uint32_t kSetRenderState = dispatch::StandInAddress(dispatch::kFirstTestStandIn);

using Heap = bench::BumpHeap<kHeap, kHeapSize>;

// Hands back its first argument, so a nonzero vertex address comes back as a nonzero result. The
// Accept functions below return 1 whatever they are given.
u32 TakeBatch(u32 vertices, u32, u32, u32) {
  return vertices;
}
u32 Accept3(u32, u32, u32) {
  return 1;
}
u32 Accept2(u32, u32) {
  return 1;
}
u32 Accept() {
  return 1;
}

testing::HostText HostFont() {
  testing::HostText host;
  for (int c = 'a'; c <= 'z'; ++c) {
    const float k = static_cast<float>(c - 'a');
    host.glyphs[c] = {0.5f + k / 64, kRaster, k / 26, 0, (k + 1) / 26, 1};
  }
  return host;
}

// Steps through the alphabet by 7, which shares no factor with 26, so all 26 letters appear before
// one repeats: a, h, o, v, c and so on.
std::string Text() {
  std::string text;
  for (int i = 0; i < 100; ++i) text += static_cast<char>('a' + (i * 7) % 26);
  return text;
}

void Identity(const Env& g, uint32_t at) {
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  std::memcpy(g.mem + at, m, sizeof m);
  // Has to follow the copy, which writes a float 0 to this same offset 12. The word is stored as
  // an integer, not as a matrix element.
  g.Store<u32>(at + 12, 0x20003);
}

// Sets up the font, text and 2D module on the first call only. It aborts when memory can't be
// committed, so callers always get a usable base.
uint8_t* GuestOnce() {
  static uint8_t* const mem = [] {
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kHeap, kHeapSize) || !memory::Commit(kData, 0x10000) ||
        !memory::Commit(kImageData, kImageDataSize) ||
        !memory::Commit(0x340000, game::kPlaceholderEnd - 0x340000)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    ctx.esp = kStackTop - 16;
    Env g{ctx, base};
    const dispatch::Row extra[] = {bench::FakeRow("game::Immediate3DTransform", Cdecl<TakeBatch>),
                                   bench::FakeRow("game::Immediate3DDrawIndexed", Cdecl<Accept3>),
                                   bench::FakeRow("game::Immediate3DEnd", Cdecl<Accept>),
                                   {kSetRenderState, Cdecl<Accept2>, "bench::SetRenderState"}};
    Heap::BuildDispatcher(g, extra);
    g.Store<f32>(game::kFloatZero.address, 0.0f);
    g.Store<f32>(game::kFloatOne.address, 1.0f);
    g.Store<f32>(game::kFloatHalf.address, 0.5f);
    // Just a nonzero word: no camera is planted at this address.
    g.Store<u32>(game::kCurrentCamera, 1);
    g[Guest<game::DeviceRecord>{game::kDeviceRecord}].set_render_state() = {kSetRenderState};
    // The module as the library's open and a 640 x 480 view rectangle leave it.
    const game::Module2D m = game::Module2DBlock(g);
    Identity(g, kMatrices);
    Identity(g, kMatrices + 64);
    m.ctm_stack()[0] = Guest<game::Matrix>{kMatrices};
    m.ctm_stack()[1] = Guest<game::Matrix>{kMatrices + 64};
    m.depth() = 1.0f;
    m.view_width2() = 2.0f;
    m.view_height2() = 1.5f;
    m.raster_width() = 640.0f;
    m.raster_height() = 480.0f;
    // One unit is one pixel in both directions: 2.0 / 640 and 1.5 / 480 are both 1 / 320. The view
    // widths and heights above and these factors have to change together.
    const float scale[3] = {-1.0f / 320, 1.0f / 320, 1};
    // A step of 20 bytes walks the diagonal, elements 0, 5 and 10. Only the first matrix is
    // scaled; the second stays as Identity left it.
    for (int i = 0; i < 3; ++i) g.Store<f32>(kMatrices + 20 * static_cast<uint32_t>(i), scale[i]);
    const testing::HostText host = HostFont();
    const game::Font f = g[Guest<game::Font>{kFont}];
    // Copies the whole table, not just the letters, so characters without a glyph of their own
    // also match the host.
    for (int c = 0; c < 256; ++c) {
      const game::Glyph glyph = g[f.GlyphOf(static_cast<u32>(c))];
      glyph.advance() = host.glyphs[c].advance;
      glyph.raster() = host.glyphs[c].raster;
      glyph.left_u() = host.glyphs[c].left_u;
      glyph.top_v() = host.glyphs[c].top_v;
      glyph.right_u() = host.glyphs[c].right_u;
      glyph.bottom_v() = host.glyphs[c].bottom_v;
    }
    const std::string text = Text();
    // The extra byte copies the terminating zero, as the draw call gets no length.
    std::memcpy(base + kText, text.c_str(), text.size() + 1);
    return base;
  }();
  return mem;
}

void BM_BitmapFontDrawString(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  ctx.esp = kStackTop - 16;
  Env g{ctx, mem};
  for (auto _ : state) {
    // The draw gets the position by address, so it is written again on every pass. Each draw then
    // starts at (100, 200), whatever the one before left there.
    g.Store<f32>(kPosition, 100.0f);
    g.Store<f32>(kPosition + 4, 200.0f);
    benchmark::DoNotOptimize(
        game::BitmapFontDrawString(g, Guest<game::Font>{kFont}, kText, 12.0f, kPosition, kPaint));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BitmapFontDrawString);

void BM_BitmapFontQuadsHost(benchmark::State& state) {
  const testing::HostText host = HostFont();
  const std::string text = Text();
  // Lives outside the loop, so its storage can be reused from pass to pass rather than allocated
  // anew within the timing.
  std::vector<testing::HostTextBatch> batches;
  for (auto _ : state) {
    benchmark::DoNotOptimize(host.Quads(text, batches));
    benchmark::DoNotOptimize(batches.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BitmapFontQuadsHost);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv,
                                 {{"BM_BitmapFontDrawString", "BM_BitmapFontQuadsHost"}});
}
