// game::WidgetDraw over 40 widgets in modes 0, 1, 5, 7, 9 and 15, through its entry, with
// every routine of the engine's 2-D library it reaches an empty fake, against the calls of
// those fakes one pass makes (recorded first), through the dispatcher, in one run. Every
// widget of the front end passes here every frame.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/controller_frame.h"
#include "bench/engine_guest.h"
#include "engine/pictures/raster.h"
#include "engine/pictures/textures.h"
#include "game/components/drawable.h"
#include "game/options/image_data.h"
#include "game/options/texture_slots.h"
#include "game/shell/shell.h"
#include "runtime/dispatch_rows.h"
#include "runtime/guest.h"
#include "symbols/engine/fonts.h"
#include "symbols/game/options.h"
#include "symbols/table.h"

namespace {

using namespace qv;

// Times a full pass over the front end's widgets against a replay of the library calls that pass
// makes, so the gap between the two is the draw code's own work. SetUpOnce plants the guest memory
// and installs the fakes, then Trace draws one pass with recording on and keeps its calls. Both
// benchmarks do these two steps, in that order, before their timed loops, and both move the
// shell's clock on by 16 ms per iteration. They share one block of guest memory, so the clock
// carries over from one run to the next.
constexpr uint32_t kStackTop = bench::GameScene::kStackTop;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x00E00000;
// The lower half holds the planted records and the upper half is the bump heap, so a record must
// end below kHeap + 0x10000.
constexpr uint32_t kHeapSize = 0x20000;
constexpr uint32_t kImageData = 0x2B9000;
constexpr uint32_t kWidgets = kHeap;  // 40 x 80 bytes
constexpr uint32_t kTexture = kHeap + 0x1000;
constexpr uint32_t kRaster = kHeap + 0x1100;
constexpr uint32_t kNode = kHeap + 0x1200;
// Ends at kHeap + 0x446C, which leaves it clear of kScratch.
constexpr uint32_t kPaint = kHeap + 0x2000;  // 9324 bytes
constexpr uint32_t kScratch = kHeap + 0x5000;
constexpr uint32_t kWidgetCount = 40;
constexpr uint8_t kModes[] = {0, 1, 5, 7, 9, 15};
constexpr int32_t kSlot = 5;
using Heap = bench::BumpHeap<kHeap + 0x10000, 0x10000>;

using bench::Note;

// Note takes the entry as a template argument, so each faked routine needs its own instantiation
// to be recorded under its own address.
template <uint32_t kEntry>
u32 Path(Env&, u32 node) {
  Note<kEntry>();
  return node;
}
u32 Rect(Env&, u32 node, f32, f32, f32, f32) {
  Note<sym::game::PathRect.address>();
  return node;
}
template <uint32_t kEntry>
u32 PaintWords(Env&, u32 paint, u32, u32, u32, u32) {
  Note<kEntry>();
  return paint;
}
template <uint32_t kEntry>
u32 PaintWord(Env&, u32 paint, u32) {
  Note<kEntry>();
  return paint;
}

uint8_t* SetUpOnce() {
  static uint8_t* mem = [] {
    uint8_t* base = bench::CommitEngineGuest(kStackTop, kStackSize, kHeap, kHeapSize, kImageData);
    X86Context ctx = bench::EngineGuestContext(kStackTop);
    Env g{ctx, base};
    const dispatch::Row fakes[] = {
        bench::FakeRow("game::PathMakeEditable", Cdecl<Path<sym::game::PathMakeEditable.address>>),
        bench::FakeRow("game::PathReset", Cdecl<Path<sym::game::PathReset.address>>),
        bench::FakeRow("game::PathMakeCompact", Cdecl<Path<sym::game::PathMakeCompact.address>>),
        bench::FakeRow("game::PathRect", Cdecl<Rect>),
        bench::FakeRow("game::PathFill", Cdecl<PaintWord<sym::game::PathFill.address>>),
        bench::FakeRow("game::PaintSetColours",
                       Cdecl<PaintWords<sym::game::PaintSetColours.address>>),
        bench::FakeRow("game::PaintSetUVs", Cdecl<PaintWords<sym::game::PaintSetUVs.address>>),
        bench::FakeRow("game::PaintSetTexture",
                       Cdecl<PaintWord<sym::game::PaintSetTexture.address>>),
    };
    Heap::BuildDispatcher(g, fakes);
    // The effects' constants, as the tests plant them.
    g[game::kFloatZero] = 0.0f;
    g[game::kFloatOne] = 1.0f;
    g[game::kEffectTimeDivisor] = 1000.0;
    g[game::kBlinkNumerator] = 1000.0f;
    g[game::kZoomUnit] = 1.0f;
    g[game::kZoomCentring] = 0.5f;
    g[game::kDriftTimeDivisor] = 1000.0;
    g[game::kDriftFactor] = 1.0f;
    g[game::kEffectDivisor] = 2.0f;
    g[game::kPulseOffsetRise] = 0.25f;
    g[game::kPulseOffsetFall] = 0.75f;
    g[game::kZoomStep] = 0.125f;
    g[game::kPulseAStepFactor] = 20.0f;
    g.Store<f32>(game::k2DColourOffsetStore, 255.0f);
    g[game::kQuadNode] = kNode;
    g[game::kQuadPaint] = kPaint;
    g[Guest<game::Raster>{kRaster}].width() = 32;
    g[Guest<game::Raster>{kRaster}].height() = 32;
    g[Guest<game::Texture>{kTexture}].raster() = kRaster;
    // A widget reaches its picture by slot number: image_id 5 leads to this slot, the slot to
    // kTexture, and the texture to the 32 by 32 raster.
    g[game::TexSlotOf(kSlot)].texture() = kTexture;
    for (uint32_t i = 0; i < kWidgetCount; ++i) {
      const game::Drawable d = g[Guest<game::Drawable>{kWidgets + i * game::Drawable::kSize}];
      d.x() = 0.25f;
      d.y() = 0.25f;
      d.x_scale() = 0.5f;
      d.y_scale() = 0.25f;
      for (uint32_t c = 0; c < 4; ++c) d.colour()[c] = 255;
      d.image_id() = kSlot;
      d.rate() = 0.5f;
      // The modes repeat every six widgets. 40 is 6 * 6 + 4, so modes 0, 1, 5 and 7 get seven
      // widgets each, and 9 and 15 get six.
      d.mode() = kModes[i % std::size(kModes)];
      d.x_factor() = 1.0f;
      d.y_factor() = 1.0f;
    }
    return base;
  }();
  return mem;
}

// The next frame, 16 ms on.
void Tick(Env& g) {
  const game::Shell shell = g[game::CurrentShell(g)];
  shell.previous_frame_time() = u32{shell.frame_time()};
  shell.frame_time() += 16;
}

void DrawAll(X86Context& ctx, uint8_t* mem) {
  for (uint32_t i = 0; i < kWidgetCount; ++i) {
    bench::CallMethod(ctx, mem, sym::game::WidgetDraw.address, kWidgets + i * game::Drawable::kSize,
                      0, kScratch);
  }
}

// The static keeps one recording for both benchmarks, whichever runs first. Recording is on for
// this pass alone, because the fakes also reach Note in the timed passes. Fewer than 120 calls (3
// * 40) stops the run, as the baseline would then replay too little.
const std::vector<bench::TraceCall>& Trace(X86Context& ctx, uint8_t* mem) {
  static const std::vector<bench::TraceCall> trace = [&] {
    bench::g_recording = true;
    DrawAll(ctx, mem);
    bench::g_recording = false;
    std::vector<bench::TraceCall> calls = bench::NotedCalls();
    // Every widget prepares the node; all but the dark blinks draw.
    if (calls.size() < 3 * kWidgetCount) std::abort();
    return calls;
  }();
  return trace;
}

// Trace's result is not used here. The call makes the recorded and checked pass happen outside the
// timed loop.
void BM_WidgetDraw(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx = bench::EngineGuestContext(kStackTop);
  Env g{ctx, mem};
  Trace(ctx, mem);
  for (auto _ : state) {
    Tick(g);
    DrawAll(ctx, mem);
    benchmark::DoNotOptimize(ctx);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WidgetDraw);

void BM_WidgetDrawCalls(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx = bench::EngineGuestContext(kStackTop);
  Env g{ctx, mem};
  const std::vector<bench::TraceCall>& trace = Trace(ctx, mem);
  for (auto _ : state) {
    // The replay ticks the clock too, so that cost falls on both sides of the comparison.
    Tick(g);
    for (const bench::TraceCall& call : trace) {
      // The fakes read nothing through their arguments, so the scratch address can stand in for
      // the object and the words.
      bench::CallMethod(ctx, mem, call.target, kScratch, call.words, kScratch);
    }
    benchmark::DoNotOptimize(ctx);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WidgetDrawCalls);

}  // namespace

int main(int argc, char** argv) {
  // The names must match the registered benchmarks, the measured one first and its baseline
  // second.
  return qv::bench::RunWithBaselines(argc, argv, {{"BM_WidgetDraw", "BM_WidgetDrawCalls"}});
}
