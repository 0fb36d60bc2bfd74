// The per-element path of every simulated body each frame: one body of 200 live, fading,
// growing elements in instance mode updated once through its entry with the runtime's
// frame-rate hooks in the patch slots and every other routine it reaches an empty fake,
// against the same number of calls to those fakes through the dispatcher (counted in the
// figure's first run). And the per-body path of the body list each frame: one pass over 64
// visible, emitting bodies whose update and draw and engine neighbours are empty fakes,
// against the same number of dispatched calls to those fakes.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/game/quillby.h"
#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/image_data.h"
#include "engine/symbols.h"
#include "game/bodies/sim_body.h"
#include "runtime/dispatch_rows.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x1000000;
constexpr uint32_t kImageData = 0x2B0000;
constexpr uint32_t kElements = 200;
constexpr uint32_t kPartOffset = 0x48;
constexpr uint32_t kUpdate = game::SymbolAddress("game::SimBodyUpdate");
using Heap = bench::BumpHeap<kHeap, kHeapSize>;

// The fakes by name, each counting its calls while counting is on.
const char* const kFaked[] = {
    "game::CrtRand",
    "game::FrameRotate",
    "game::FrameTranslate",
    "game::BillboardSetLockComponent",
    "game::BillboardSetUnlock",
    "game::SimBodyFrameMatrix",
    "game::BoxFromPoints",
    "game::Vec3Length",
    "game::Vec3TransformVectors",
    "game::Vec3TransformPoints",
    "game::MatrixMarkChanged",
    "game::MatrixScale",
    // The body list's pass.
    "game::SimBodyUpdateAndDraw",
    "game::FrameGetWorldMatrix",
    "game::MatrixRotate",
    "game::CameraTestSphere",
    "game::BodySoundCue",
};
constexpr uint32_t kFakes = std::size(kFaked);
// Each fake's stack words and entry, as the table gives them.
uint32_t stack_words[kFakes];
uint32_t addresses[kFakes];
// The calls of one body update and of one pass over the body list, each counted once.
uint32_t counts[kFakes];
uint32_t list_counts[kFakes];
uint32_t* counting = nullptr;

uint32_t body = 0;
uint32_t matrices = 0;  // the matrix stream
uint32_t colours = 0;   // the colour stream
uint32_t frame_matrix = 0;

template <uint32_t kIndex>
void Count() {
  if (counting != nullptr) ++counting[kIndex];
}
template <uint32_t kIndex>
u32 Word0(u32) {
  Count<kIndex>();
  return 0;
}
template <uint32_t kIndex>
u32 Word2(u32 a, u32, u32) {
  Count<kIndex>();
  return a;
}
template <uint32_t kIndex>
u32 Word3(u32 a, u32, u32, u32) {
  Count<kIndex>();
  return a;
}
u32 Rand() {
  Count<0>();
  return 0;
}
template <uint32_t kIndex>
u32 Rotate(u32 frame, u32, f32, u32) {
  Count<kIndex>();
  return frame;
}
u32 Lock(Env& g, u32, u32 out, u32 kind, u32) {
  Count<3>();
  g.Store<u32>(out, kind == 8 ? matrices : colours);
  g.Store<u32>(out + 4, kind == 8 ? 64 : 4);
  return 1;
}
void Unlock(u32) {
  Count<4>();
}
u32 FrameMatrix(u32) {
  Count<5>();
  return frame_matrix;
}
f32 Length(u32) {
  Count<7>();
  return 1.0f;
}
template <uint32_t kIndex>
u32 Word1(u32 a) {
  Count<kIndex>();
  return a;
}
u32 WorldMatrix(u32) {
  Count<13>();
  return frame_matrix;
}
u32 Visible(u32, u32) {
  Count<15>();
  return 1;
}
void Cue(u32, u32) {
  Count<16>();
}

uint8_t* GuestOnce() {
  static uint8_t* const mem = [] {
    uint8_t* base = bench::CommitEngineGuest(kStackTop, kStackSize, kHeap, kHeapSize, kImageData);
    X86Context ctx = bench::EngineGuestContext(kStackTop);
    Env g{ctx, base};
    const std::vector<dispatch::Row> extra = {
        bench::FakeRow(kFaked[0], Cdecl<Rand>),
        bench::FakeRow(kFaked[1], Cdecl<Rotate<1>>),
        bench::FakeRow(kFaked[2], Cdecl<Word2<2>>),
        bench::FakeRow(kFaked[3], Cdecl<Lock>),
        bench::FakeRow(kFaked[4], Cdecl<Unlock>),
        bench::FakeRow(kFaked[5], Cdecl<FrameMatrix>),
        bench::FakeRow(kFaked[6], Cdecl<Word2<6>>),
        bench::FakeRow(kFaked[7], Cdecl<Length>),
        bench::FakeRow(kFaked[8], Cdecl<Word3<8>>),
        bench::FakeRow(kFaked[9], Cdecl<Word3<9>>),
        bench::FakeRow(kFaked[10], Cdecl<Word0<10>>),
        bench::FakeRow(kFaked[11], Cdecl<Word2<11>>),
        bench::FakeRow(kFaked[12], Cdecl<Word1<12>>),
        bench::FakeRow(kFaked[13], Cdecl<WorldMatrix>),
        bench::FakeRow(kFaked[14], Cdecl<Rotate<14>>),
        bench::FakeRow(kFaked[15], Cdecl<Visible>),
        bench::FakeRow(kFaked[16], Cdecl<Cue>),
    };
    Heap::BuildDispatcher(g, extra);
    for (uint32_t i = 0; i < kFakes; ++i) {
      for (const game::Symbol& s : game::kSymbols) {
        if (s.name != kFaked[i]) continue;
        stack_words[i] = s.shape.stack_words;
        addresses[i] = s.address;
      }
    }
    qv::quillby::InstallGameHooks();
    g.Store<u32>(game::kBillboardPartOffset, kPartOffset);
    body = Heap::Malloc(game::SimBody::kSize);
    std::memset(base + body, 0, game::SimBody::kSize);
    const game::SimBody b = g[Guest<game::SimBody>{body}];
    const uint32_t elements = Heap::Malloc(kElements * game::SimBodyElement::kSize);
    std::memset(base + elements, 0, kElements * game::SimBodyElement::kSize);
    b.elements() = Guest<game::SimBodyElement>{elements};
    b.element_matrices() = Heap::Malloc(kElements * 64);
    b.element_count() = kElements;
    b.emit_cursor() = kElements;
    b.instance_mode() = 1;
    b.fade_out() = 1;
    b.height_growth() = 1.0f;
    b.width_growth() = 1.0f;
    b.box_height() = 1000.0f;
    b.frame_time() = 1.0f / 60.0f;
    b.alpha_sum() = 1;
    const uint32_t model = Heap::Malloc(256);
    b.model() = model;
    g.Store<u32>(model + 4, model + 64);
    const uint32_t part = Heap::Malloc(256);
    b.part() = part;
    g.Store<u32>(part + kPartOffset, Heap::Malloc(128));
    matrices = Heap::Malloc(kElements * 64);
    colours = Heap::Malloc(kElements * 4);
    frame_matrix = Heap::Malloc(64);
    for (uint32_t i = 0; i < kElements; ++i) {
      const game::SimBodyElement e = b.Element(g, i);
      e.alive() = 1;
      e.alpha() = 255;
      e.scale_x() = 1.0f;
      e.scale_y() = 1.0f;
      e.position_y() = 1.0f;
    }
    return base;
  }();
  return mem;
}

void Update(X86Context& ctx, uint8_t* mem) {
  ctx.esp = kStackTop - 8;
  Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
  Store<uint32_t>(mem, ctx.esp + 4, body);
  dispatch::CallIndirect(ctx, mem, kUpdate);
}

void CountOnce(X86Context& ctx, uint8_t* mem) {
  if (counts[3] != 0) return;
  counting = counts;
  Update(ctx, mem);
  counting = nullptr;
}

// The same number of dispatched calls to each fake as one counted run made.
void CallTheFakes(X86Context& ctx, uint8_t* mem, const uint32_t* calls) {
  for (uint32_t f = 0; f < kFakes; ++f) {
    for (uint32_t n = 0; n < calls[f]; ++n) {
      ctx.esp = kStackTop - 4 - 4 * stack_words[f];
      Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
      for (uint32_t w = 0; w < stack_words[f]; ++w)
        Store<uint32_t>(mem, ctx.esp + 4 + 4 * w, frame_matrix);
      dispatch::CallIndirect(ctx, mem, addresses[f]);
    }
  }
}

void BM_SimBodyUpdate(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx = bench::EngineGuestContext(kStackTop);
  CountOnce(ctx, mem);
  for (auto _ : state) {
    Update(ctx, mem);
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_SimBodyUpdate);

void BM_SimBodyUpdateCalls(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx = bench::EngineGuestContext(kStackTop);
  CountOnce(ctx, mem);
  for (auto _ : state) {
    CallTheFakes(ctx, mem, counts);
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_SimBodyUpdateCalls);

constexpr uint32_t kBodies = 64;
constexpr uint32_t kFirstSerialId = 0x7100100;
uint32_t camera = 0;

// List B of 64 visible bodies with serial ids, the image's values of the pass planted.
uint8_t* ListOnce() {
  static uint8_t* const mem = [] {
    uint8_t* base = GuestOnce();
    X86Context ctx = bench::EngineGuestContext(kStackTop);
    Env g{ctx, base};
    g.Store<f32>(0x2BAD78, 1000.0f);
    g.Store<f32>(0x2BACB8, 5.0f);
    g.Store<f32>(0x2B9B30, 0.0f);
    g.Store<f32>(0x2BA028, 2.0f);
    g.Store<u32>(0x2BAD8C, kFirstSerialId);
    g.Store<u32>(0x2BAD90, kFirstSerialId + 0xFFFF);
    g.Store<u32>(0x2BAD94, kFirstSerialId - 0x100);
    g.Store<u32>(0x2BAD98, kFirstSerialId - 0xF0);
    camera = Heap::Malloc(16);
    const uint32_t frame = Heap::Malloc(128);
    std::memset(base + frame, 0, 128);
    g.Store<u32>(camera + 4, frame);
    g.Store<u32>(0x3331E4, camera);
    uint32_t previous = 0;
    for (uint32_t i = 0; i < kBodies; ++i) {
      const uint32_t node = Heap::Malloc(16);
      const uint32_t b = Heap::Malloc(game::SimBody::kSize);
      std::memset(base + b, 0, game::SimBody::kSize);
      const game::SimBody sb = g[Guest<game::SimBody>{b}];
      sb.model() = Heap::Malloc(16);
      g.Store<u32>(sb.model() + 4, frame);
      sb.emitting() = 1;
      sb.looping() = 1;
      sb.box_height() = 1.0f;
      sb.bound_radius() = 1.0f;
      g.Store<u32>(node, b);
      g.Store<u32>(node + 4, kFirstSerialId + i);
      g.Store<u32>(node + 8, 0);
      g.Store<u32>(node + 12, previous);
      if (previous != 0) {
        g.Store<u32>(previous + 8, node);
      } else {
        g.Store<u32>(0x333488, node);
      }
      previous = node;
    }
    return base;
  }();
  return mem;
}

void Pass(X86Context& ctx, uint8_t* mem) {
  ctx.esp = kStackTop - 16;
  Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
  Store<uint32_t>(mem, ctx.esp + 4, 0);
  Store<uint32_t>(mem, ctx.esp + 8, camera);
  Store<uint32_t>(mem, ctx.esp + 12, 17);
  dispatch::CallIndirect(ctx, mem, game::SymbolAddress("game::SimBodiesUpdate"));
}

void CountPassOnce(X86Context& ctx, uint8_t* mem) {
  if (list_counts[12] != 0) return;
  counting = list_counts;
  Pass(ctx, mem);
  counting = nullptr;
}

void BM_SimBodiesUpdate(benchmark::State& state) {
  uint8_t* mem = ListOnce();
  X86Context ctx = bench::EngineGuestContext(kStackTop);
  CountPassOnce(ctx, mem);
  for (auto _ : state) {
    Pass(ctx, mem);
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_SimBodiesUpdate);

void BM_SimBodiesUpdateCalls(benchmark::State& state) {
  uint8_t* mem = ListOnce();
  X86Context ctx = bench::EngineGuestContext(kStackTop);
  CountPassOnce(ctx, mem);
  for (auto _ : state) {
    CallTheFakes(ctx, mem, list_counts);
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_SimBodiesUpdateCalls);

}  // namespace

int main(int argc, char** argv) {
  bench::RunWithBaselines(argc, argv,
                          {{"BM_SimBodyUpdate", "BM_SimBodyUpdateCalls"},
                           {"BM_SimBodiesUpdate", "BM_SimBodiesUpdateCalls"}});
  return 0;
}
