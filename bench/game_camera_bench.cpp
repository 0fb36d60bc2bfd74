// game::CameraModeFollow, one frame of mode 0 with a moving subject and the selection word
// 1, through its row with the engine's real normalisation, frame and matrix rows behind it,
// against game::CameraLookAt, the placement the frame ends in, alone through its row.

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/image_data.h"
#include "engine/transforms/cameras.h"
#include "engine/transforms/frames.h"
#include "game/camera/camera_modes.h"
#include "game/camera/camera_state.h"
#include "game/common/image_data.h"
#include "runtime/dispatch_rows.h"
#include "runtime/guest.h"
#include "runtime/memory.h"
#include "symbols/game/camera.h"

namespace {

using namespace qv;

// Times one guest frame of the follow camera against the look-at placement alone, both entered by
// address through the dispatcher on the same guest memory. SetUpOnce builds that memory once,
// ResetFollow puts the eased values and the subject back before a call, and CallRow lays out the
// guest stack and makes the call. Both timed loops pay for the reset, so its cost sits in both
// figures. Wrong results abort the run instead of giving a meaningless number.
constexpr uint32_t kFollow = sym::game::CameraModeFollow.address;
constexpr uint32_t kLookAt = sym::game::CameraLookAt.address;
constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kRecords = 0x00E00000;  // camera, frame, subject, point
constexpr uint32_t kCamera = kRecords;
constexpr uint32_t kFrame = kRecords + 0x400;
constexpr uint32_t kSubject = kRecords + 0x800;
constexpr uint32_t kPoint = kRecords + 0xC00;
constexpr uint32_t kHeap = 0x01000000;
constexpr uint32_t kHeapSize = 0x10000;
constexpr uint32_t kSelectionBlocks[] = {0x5F698, 0x5F6A4, 0x5FAC6, 0x5FADE, 0x5FAF6};
using Heap = bench::BumpHeap<kHeap, kHeapSize>;

void PlantF32(Env& g, uint32_t at, f32 v) {
  g.Store<f32>(at, v);
}

// The static initialiser runs the lambda on the first call, and later calls return the same base.
// The benchmark library may enter a benchmark function several times while it settles the
// iteration count, so setup must not repeat.
uint8_t* SetUpOnce() {
  static uint8_t* mem = [] {
    const uint32_t pages[] = {0x2B9000, 0x2BA000, 0x2BB000,
                              0x2C6000, 0x2D3000, 0x333000,
                              0x352000, 0x5F000,  game::kPlaceholderBlock};
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kRecords, 0x10000) || !memory::Commit(kHeap, kHeapSize) ||
        !memory::Commit(game::kMemoryFunctions & ~0xFFFu, 0x1000)) {
      std::abort();
    }
    for (const uint32_t page : pages) {
      if (!memory::Commit(page, 0x1000)) std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    ctx.fpu_control = 0x27F;
    Env g{ctx, base};
    ctx.esp = kStackTop - 0x100;
    Heap::BuildDispatcher(g);
    const struct {
      uint32_t at;
      f32 v;
    } constants[] = {
        {0x2B9B30, 0.0f},    {0x2B9BD4, 1.0f},   {0x2B9B28, -1.0f},   {0x2BAC70, 360.0f},
        {0x2B9D18, 90.0f},   {0x2BAEBC, -90.0f}, {0x2B9D20, 180.0f},  {0x2BAE88, 3.14159274f},
        {0x2B9B24, 0.0001f}, {0x2BAC90, 100.0f}, {0x2BAD78, 1000.0f}, {0x2BAEC0, 10.0f},
        {0x2B9B4C, 0.01f},   {0x2BAC78, 10.0f},  {0x2BAC88, 10.0f},   {0x2BAE84, 10.0f}};
    for (const auto& c : constants) PlantF32(g, c.at, c.v);
    // These are eight bytes wide, unlike the floats above. The one at 0x2BAE78 ends at 0x2BAE7F,
    // short of the float at 0x2BAE84, so neither group overwrites the other.
    g.Store<f64>(0x2BAE78, 3.141592653589793);
    g.Store<f64>(0x2BAE68, 180.0);
    g.Store<f64>(0x2BAEB0, 1.0);
    g.Store<f64>(game::kCameraNearJump.address, 0.1);
    PlantF32(g, game::kDegreesToRadians, 0.0174532924f);
    // Both words of the list head point back at the head, the empty state of a circular list.
    g.Store<u32>(game::kDirtyFrames, game::kDirtyFrames);
    g.Store<u32>(game::kDirtyFrames + 4, game::kDirtyFrames);
    const uint32_t table[] = {kSelectionBlocks[0], kSelectionBlocks[1], kSelectionBlocks[2],
                              kSelectionBlocks[1], kSelectionBlocks[3], kSelectionBlocks[4]};
    for (uint32_t i = 0; i < 6; ++i) g.Store<u32>(game::kCameraSelectionTable + 4 * i, table[i]);
    const game::Frame f = g[Guest<game::Frame>{kFrame}];
    f.root() = Guest<game::Frame>{kFrame};
    // Writes the diagonal of a matrix with 16-byte rows that begins 16 bytes into the frame:
    // offsets 16, 36 and 56 for r of 0, 1 and 2.
    for (uint32_t r = 0; r < 3; ++r) g.Store<f32>(kFrame + 16 + 16 * r + 4 * r, 1.0f);
    g[f.modelling()].flags() = game::kMatrixTypeBits;
    const game::Camera c = g[Guest<game::Camera>{kCamera}];
    c.frame() = Guest<game::Frame>{kFrame};
    const game::CameraState s = game::CameraStateRecord(g);
    s.camera() = kCamera;
    s.subject() = kSubject;
    s.orbit() = 1;
    s.hold() = 0;
    s.selection() = 1;
    s.option_byte() = 1;
    s.rate() = 5.0f;
    PlantF32(g, game::kCameraFrameDelta.address, 16.0f);
    const game::CameraSubject subject = g[Guest<game::CameraSubject>{kSubject}];
    subject.direction_x() = 0.6f;
    subject.direction_z() = 0.8f;
    PlantF32(g, kPoint, 3.0f);
    PlantF32(g, kPoint + 4, 1.0f);
    PlantF32(g, kPoint + 8, -2.0f);
    return base;
  }();
  return mem;
}

// A frame of a camera easing toward its goal after a subject that walks on.
void ResetFollow(uint8_t* mem, uint32_t step) {
  X86Context ctx{};
  Env g{ctx, mem};
  const game::CameraState s = game::CameraStateRecord(g);
  const game::CameraFrame f = g[s.frame()];
  // The start lies below the goal in yaw, pitch and distance. Without this reset each iteration
  // would start from wherever the last one left the camera.
  f.yaw() = 30.0f;
  f.pitch() = 10.0f;
  f.distance() = 50.0f;
  const game::CameraFrame goal = g[s.goal()];
  goal.yaw() = 80.0f;
  goal.pitch() = 20.0f;
  goal.distance() = 70.0f;
  s.pending_yaw() = 0.0f;
  const game::CameraSubject r = g[Guest<game::CameraSubject>{kSubject}];
  // The subject steps 0.5 along x from its previous position and wraps after 64 steps: step 65
  // gives 1.0 and 1.5. Values this small are exact in a float, so the stride does not vary.
  const f32 x = static_cast<f32>(step % 64);
  r.previous_x() = x;
  r.position_x() = x + 0.5f;
  r.position_z() = 0.25f;
}

void CallRow(X86Context& ctx, uint8_t* mem, uint32_t entry, uint32_t a = 0, uint32_t b = 0) {
  // esp is set afresh for each call because the callee's return moves it. The sentinel takes the
  // return address slot, a and b follow, and the last word written ends 4 bytes below kStackTop.
  ctx.esp = kStackTop - 16;
  Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
  Store<uint32_t>(mem, ctx.esp + 4, a);
  Store<uint32_t>(mem, ctx.esp + 8, b);
  dispatch::CallIndirect(ctx, mem, entry);
}

void BM_CameraModeFollow(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  Env g{ctx, mem};
  // The frame must move the camera, or the figure means nothing.
  ResetFollow(mem, 0);
  CallRow(ctx, mem, kFollow);
  const game::CameraFrame f = g[game::CameraStateRecord(g).frame()];
  // One frame has to raise both values from their reset levels of 30 and 50. The negated
  // comparison also aborts on a NaN, which a plain <= test would let through.
  if (!(f.yaw() > 30.0f) || !(f.distance() > 50.0f)) std::abort();
  uint32_t step = 0;
  for (auto _ : state) {
    ResetFollow(mem, ++step);
    CallRow(ctx, mem, kFollow);
    benchmark::DoNotOptimize(ctx);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CameraModeFollow);

void BM_CameraLookAt(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  uint32_t step = 0;
  for (auto _ : state) {
    ResetFollow(mem, ++step);
    // The arguments are the address of the planted point (3, 1, -2) and a zero.
    CallRow(ctx, mem, kLookAt, kPoint, 0);
    if (ctx.eax != 1) std::abort();
    benchmark::DoNotOptimize(ctx);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CameraLookAt);

}  // namespace

int main(int argc, char** argv) {
  return qv::bench::RunWithBaselines(argc, argv, {{"BM_CameraModeFollow", "BM_CameraLookAt"}});
}
