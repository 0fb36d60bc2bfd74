// The per-element path of every simulated body each frame: one body of 200 live, fading,
// growing elements in instance mode updated once through its entry with the runtime's
// frame-rate hooks in the patch slots and every other routine it reaches an empty fake,
// against the same number of calls to those fakes through the dispatcher (counted in the
// figure's first run). And the billboards' facing pass, run for every billboard each frame:
// 64 visible billboards turned once through its entry with the engine routines it reaches
// as empty fakes, against the same number of dispatched calls to those fakes. And the body
// list's pass, run for every body each frame: 64 visible, emitting bodies stepped once
// through its entry with their update and draw and the engine routines as empty fakes,
// against the same number of dispatched calls to those fakes. And the level ring effect's
// frame: one step, spin and upload of its 186 vertices in the column state through its
// update entry, against the calls it makes to the same fakes.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/game/quillby.h"
#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/image_data.h"
#include "engine/utilities/billboard_sets.h"
#include "game/bodies/billboard_objects.h"
#include "game/bodies/body_list.h"
#include "game/bodies/level_ring_effect.h"
#include "game/bodies/sim_body.h"
#include "game/common/image_data.h"
#include "runtime/cpu.h"
#include "runtime/dispatch_rows.h"
#include "runtime/memory.h"
#include "symbols/game/bodies.h"
#include "symbols/table.h"

namespace {

using namespace qv;

constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x1000000;
constexpr uint32_t kImageData = 0x2B0000;
constexpr uint32_t kElements = 200;
constexpr uint32_t kPartOffset = 0x48;
constexpr uint32_t kUpdate = sym::game::SimBodyUpdate.address;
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
    "game::CameraTestSphere",
    "game::FrameGetWorldMatrix",
    "game::Vec3Normalize",
    "game::MatrixTranslate",
    "game::FrameTransform",
    "game::SimBodyUpdateAndDraw",
    "game::MatrixRotate",
    "game::BodySoundCue",
};
constexpr uint32_t kNormalize = 14;
constexpr uint32_t kFakes = std::size(kFaked);
// Each fake's stack words and entry, as the table gives them.
uint32_t stack_words[kFakes];
uint32_t addresses[kFakes];
uint32_t* counting = nullptr;  // where the fakes count their calls, when they do

uint32_t body = 0;
uint32_t matrices = 0;  // the matrix stream
uint32_t colours = 0;   // the colour stream
uint32_t frame_matrix = 0;
uint32_t effect = 0;
uint32_t ring_positions = 0;
uint32_t ring_coords = 0;
constexpr uint32_t kRingCode = 0x40000;  // the ring's colour rule table lies here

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
u32 Rotate(u32 frame, u32, f32, u32) {
  Count<1>();
  return frame;
}
u32 Lock(Env& g, u32, u32 out, u32 kind, u32) {
  Count<3>();
  g.Store<u32>(out, kind == 8   ? matrices
                    : kind == 1 ? ring_positions
                    : kind == 4 ? ring_coords
                                : colours);
  g.Store<u32>(out + 4, kind == 8 ? 64 : kind == 1 ? 12 : kind == 4 ? 8 : 4);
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
u32 Visible(u32, u32) {
  Count<12>();
  return 2;
}
u32 WorldMatrix(u32) {
  Count<13>();
  return frame_matrix;
}
f32 Normalize(u32, u32) {
  Count<kNormalize>();
  return 1.0f;
}
template <uint32_t kIndex>
u32 Word1(u32 a) {
  Count<kIndex>();
  return a;
}
u32 Turn(u32 matrix, u32, f32, u32) {
  Count<18>();
  return matrix;
}
void Cue(u32, u32) {
  Count<19>();
}

constexpr uint32_t kBodies = 64;
constexpr uint32_t kFirstSerialId = 0x7100100;
uint32_t body_camera = 0;

// List B of bodies with serial ids, each with a model frame, emitting and in view; the
// image's values of the pass; the camera's frame.
void PlantBodies(Env& g) {
  g.Store<f32>(game::kClockDivisor.address, 1000.0f);
  g.Store<f32>(game::kBodyCueTimerLimit.address, 5.0f);
  g.Store<f32>(game::kGridPitchMargin.address, 2.0f);
  g.Store<u32>(game::kBodySerialFirst.address, kFirstSerialId);
  g.Store<u32>(game::kBodySerialLast.address, kFirstSerialId + 0xFFFF);
  g.Store<u32>(game::kBodyFixedFirst.address, kFirstSerialId - 0x100);
  g.Store<u32>(game::kBodyFixedLast.address, kFirstSerialId - 0xF0);
  body_camera = Heap::Malloc(16);
  const uint32_t frame = Heap::Malloc(128);
  std::memset(g.mem + frame, 0, 128);
  g.Store<u32>(body_camera + 4, frame);
  g.Store<u32>(game::kBodyCamera.address, body_camera);
  uint32_t previous = 0;
  for (uint32_t i = 0; i < kBodies; ++i) {
    const uint32_t node = Heap::Malloc(game::LevelObjectNode::kSize);
    const uint32_t record = Heap::Malloc(game::SimBody::kSize);
    std::memset(g.mem + node, 0, game::LevelObjectNode::kSize);
    std::memset(g.mem + record, 0, game::SimBody::kSize);
    const game::SimBody b = g[Guest<game::SimBody>{record}];
    b.model() = Heap::Malloc(16);
    g.Store<u32>(b.model() + 4, frame);
    b.emitting() = 1;
    b.looping() = 1;
    b.box_height() = 1.0f;
    b.bound_radius() = 1.0f;
    const game::LevelObjectNode n = g[Guest<game::LevelObjectNode>{node}];
    n.object() = record;
    n.id() = kFirstSerialId + i;
    n.previous() = previous;
    if (previous == 0) {
      g.Store<u32>(game::kBodyListHead, node);
    } else {
      g[Guest<game::LevelObjectNode>{previous}].next() = node;
    }
    previous = node;
  }
}

constexpr uint32_t kBillboards = 64;
uint32_t billboard_camera = 0;

// List A of billboards, each a record whose model has a root frame; the camera's frame.
void PlantBillboards(Env& g) {
  uint32_t previous = 0;
  for (uint32_t i = 0; i < kBillboards; ++i) {
    const uint32_t node = Heap::Malloc(game::LevelObjectNode::kSize);
    const uint32_t record = Heap::Malloc(game::Billboard::kSize);
    const uint32_t model = Heap::Malloc(64);
    const uint32_t frame = Heap::Malloc(164);
    std::memset(g.mem + node, 0, game::LevelObjectNode::kSize);
    std::memset(g.mem + record, 0, game::Billboard::kSize);
    std::memset(g.mem + frame, 0, 164);
    const game::Billboard b = g[Guest<game::Billboard>{record}];
    b.width() = 2.0f;
    b.height() = 3.0f;
    b.facing_mode() = i % 2;
    b.model() = model;
    g.Store<u32>(model + 4, frame);
    const game::LevelObjectNode n = g[Guest<game::LevelObjectNode>{node}];
    n.object() = record;
    n.id() = i;
    n.previous() = previous;
    if (previous == 0) {
      g.Store<u32>(game::kBillboardListHead, node);
    } else {
      g[Guest<game::LevelObjectNode>{previous}].next() = node;
    }
    previous = node;
  }
  g.Store<u32>(game::kBillboardCount, kBillboards);
  billboard_camera = Heap::Malloc(392);
  std::memset(g.mem + billboard_camera, 0, 392);
  g.Store<u32>(billboard_camera + 4, Heap::Malloc(164));
}

// The ring effect in its column state, with the image values its step reads.
void PlantRingEffect(Env& g) {
  if (!memory::Commit(kRingCode, 0x10000)) std::abort();
  const uint32_t cases[4] = {0x4656D, 0x46606, 0x4668E, 0x4672F};
  for (uint32_t i = 0; i < 4; ++i) g.Store<u32>(0x4686E + 4 * i, cases[i]);
  g.Store<f32>(0x2B9BEC, 5.0f);
  g.Store<f32>(0x2BAC88, 20.0f);
  g.Store<f32>(0x2BAD0C, 90.0f);
  g.Store<f32>(0x2B9BD4, 1.0f);
  g.Store<f32>(0x2B9B28, -1.0f);
  const uint32_t root = Heap::Malloc(128);
  std::memset(g.mem + root, 0, 128);
  g.Store<u32>(game::kWorldRootPointer.address, root);
  g.Store<u32>(root + 56, 1016);
  g.Store<u32>(root + 60, 1000);
  effect = Heap::Malloc(game::LevelRingEffect::kSize);
  std::memset(g.mem + effect, 0, game::LevelRingEffect::kSize);
  const game::LevelRingEffect r = g[Guest<game::LevelRingEffect>{effect}];
  r.translation() = Heap::Malloc(64);
  r.directions() = Heap::Malloc(game::kRingEffectVertices * 12);
  r.vertices() = Heap::Malloc(game::kRingEffectVertices * 12);
  // The part holds a pointer to its billboard set at the plug offset, as an attached part does.
  r.part() = Heap::Malloc(512);
  std::memset(g.mem + r.part(), 0, 512);
  const uint32_t set = Heap::Malloc(game::BillboardSet::kSize);
  std::memset(g.mem + set, 0, game::BillboardSet::kSize);
  g.Store<u32>(r.part() + kPartOffset, set);
  r.upload_count() = game::kRingEffectVertices;
  r.state() = 2;
  r.radius() = 6.0f;
  ring_positions = Heap::Malloc(game::kRingEffectVertices * 12);
  ring_coords = Heap::Malloc(game::kRingEffectVertices * 8);
}

uint8_t* GuestOnce() {
  static uint8_t* const mem = [] {
    uint8_t* base = bench::CommitEngineGuest(kStackTop, kStackSize, kHeap, kHeapSize, kImageData);
    X86Context ctx = bench::EngineGuestContext(kStackTop);
    Env g{ctx, base};
    const std::vector<dispatch::Row> extra = {
        bench::FakeRow(kFaked[0], Cdecl<Rand>),
        bench::FakeRow(kFaked[1], Cdecl<Rotate>),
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
        bench::FakeRow(kFaked[12], Cdecl<Visible>),
        bench::FakeRow(kFaked[13], Cdecl<WorldMatrix>),
        bench::FakeRow(kFaked[14], Cdecl<Normalize>),
        bench::FakeRow(kFaked[15], Cdecl<Word2<15>>),
        bench::FakeRow(kFaked[16], Cdecl<Word2<16>>),
        bench::FakeRow(kFaked[17], Cdecl<Word1<17>>),
        bench::FakeRow(kFaked[18], Cdecl<Turn>),
        bench::FakeRow(kFaked[19], Cdecl<Cue>),
    };
    Heap::BuildDispatcher(g, extra);
    for (uint32_t i = 0; i < kFakes; ++i) {
      const game::Symbol* s = game::FindSymbolNamed(kFaked[i]);
      if (s == nullptr) std::abort();
      stack_words[i] = s->shape.stack_words;
      addresses[i] = s->address;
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
    PlantBillboards(g);
    PlantBodies(g);
    PlantRingEffect(g);
    return base;
  }();
  return mem;
}

constexpr uint32_t kFaceCamera = sym::game::BillboardsFaceCamera.address;

constexpr uint32_t kBodiesUpdate = sym::game::SimBodiesUpdate.address;
constexpr uint32_t kRingUpdate = sym::game::LevelRingEffectUpdate.address;

// The figures: a body's update and the billboards' facing pass, each an entry called with
// one word, the body list's pass (world, camera, elapsed milliseconds) and the ring effect's
// update, a method; with the calls each makes of the fakes, counted in its first run.
enum Pass : int { kBodyUpdate, kFacing, kBodyList, kRing };
uint32_t pass_counts[4][kFakes];
bool counted[4] = {false, false, false, false};

void RunPass(X86Context& ctx, uint8_t* mem, Pass pass) {
  if (pass == kBodyList) {
    ctx.esp = kStackTop - 16;
    Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
    Store<uint32_t>(mem, ctx.esp + 4, 0);
    Store<uint32_t>(mem, ctx.esp + 8, body_camera);
    Store<uint32_t>(mem, ctx.esp + 12, 17);
    dispatch::CallIndirect(ctx, mem, kBodiesUpdate);
    return;
  }
  if (pass == kRing) {
    // The column sinks from the same height each time, so every frame stays in its state.
    Store<f32>(mem, effect + 12, 40.0f);
    ctx.esp = kStackTop - 4;
    ctx.ecx = effect;
    Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
    dispatch::CallIndirect(ctx, mem, kRingUpdate);
    return;
  }
  ctx.esp = kStackTop - 8;
  Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
  Store<uint32_t>(mem, ctx.esp + 4, pass == kBodyUpdate ? body : billboard_camera);
  dispatch::CallIndirect(ctx, mem, pass == kBodyUpdate ? kUpdate : kFaceCamera);
}

void CountOnce(X86Context& ctx, uint8_t* mem, Pass pass) {
  if (counted[pass]) return;
  counted[pass] = true;
  counting = pass_counts[pass];
  RunPass(ctx, mem, pass);
  counting = nullptr;
}

template <Pass kPass>
void Figure(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx = bench::EngineGuestContext(kStackTop);
  CountOnce(ctx, mem, kPass);
  for (auto _ : state) {
    RunPass(ctx, mem, kPass);
    benchmark::DoNotOptimize(ctx);
  }
}

template <Pass kPass>
void Calls(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx = bench::EngineGuestContext(kStackTop);
  CountOnce(ctx, mem, kPass);
  const uint32_t* counts = pass_counts[kPass];
  for (auto _ : state) {
    for (uint32_t f = 0; f < kFakes; ++f) {
      for (uint32_t n = 0; n < counts[f]; ++n) {
        ctx.esp = kStackTop - 4 - 4 * stack_words[f];
        Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
        for (uint32_t w = 0; w < stack_words[f]; ++w)
          Store<uint32_t>(mem, ctx.esp + 4 + 4 * w, frame_matrix);
        dispatch::CallIndirect(ctx, mem, addresses[f]);
        // As the caller takes the normalisation's length off the x87 stack.
        if (f == kNormalize) cpu::FpuPop(ctx);
      }
    }
    benchmark::DoNotOptimize(ctx);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("BM_SimBodyUpdate", Figure<kBodyUpdate>);
  benchmark::RegisterBenchmark("BM_SimBodyUpdateCalls", Calls<kBodyUpdate>);
  benchmark::RegisterBenchmark("BM_BillboardsFaceCamera", Figure<kFacing>);
  benchmark::RegisterBenchmark("BM_BillboardsFaceCameraCalls", Calls<kFacing>);
  benchmark::RegisterBenchmark("BM_SimBodiesUpdate", Figure<kBodyList>);
  benchmark::RegisterBenchmark("BM_SimBodiesUpdateCalls", Calls<kBodyList>);
  benchmark::RegisterBenchmark("BM_LevelRingEffectUpdate", Figure<kRing>);
  benchmark::RegisterBenchmark("BM_LevelRingEffectUpdateCalls", Calls<kRing>);
  return bench::RunWithBaselines(argc, argv,
                                 {{"BM_SimBodyUpdate", "BM_SimBodyUpdateCalls"},
                                  {"BM_BillboardsFaceCamera", "BM_BillboardsFaceCameraCalls"},
                                  {"BM_SimBodiesUpdate", "BM_SimBodiesUpdateCalls"},
                                  {"BM_LevelRingEffectUpdate", "BM_LevelRingEffectUpdateCalls"}});
}
