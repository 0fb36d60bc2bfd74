// game::CameraZonesUpdate, one frame of the controller over 64 zones turned about the
// vertical, the test point outside every one, through its row with the engine's real point
// transform behind it, against BM_HostPointInBox, the same 64 trigger tests (corners turned,
// edges crossed, heights compared) on host floats.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/image_data.h"
#include "engine/transforms/vectors.h"
#include "game/camera/camera_state.h"
#include "game/camera/camera_zones.h"
#include "game/commands/child_list_owner.h"
#include "game/common/image_data.h"
#include "runtime/dispatch_rows.h"
#include "runtime/guest.h"
#include "runtime/memory.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/camera.h"

namespace {

using namespace qv;

// Times a guest controller update over a linked list of zone boxes against the same point-in-box
// test written on host floats. ZoneMatrix, kBox and kPoint feed both sides, so they work on the
// same geometry. The guest side gets it once, through SetUpOnce, which writes the zones into guest
// memory and links them; the host side builds its matrices before timing and runs HostInBox on
// each. Both expect the point to be outside and abort otherwise.
constexpr uint32_t kUpdate = sym::game::CameraZonesUpdate.address;
constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kRecords = 0x00E00000;  // controller, root, tracked object, zones
constexpr uint32_t kController = kRecords;
constexpr uint32_t kRoot = kRecords + 0x100;
constexpr uint32_t kTracked = kRecords + 0x200;
// The zones run from here to the end of the 0x10000 committed bytes, which leaves 1008 bytes for
// each of the 64.
constexpr uint32_t kZones = kRecords + 0x400;
constexpr uint32_t kZoneCount = 64;
constexpr uint32_t kHeap = 0x01000000;
constexpr uint32_t kHeapSize = 0x10000;
using Heap = bench::BumpHeap<kHeap, kHeapSize>;

// Stands in for the list query the update makes: it returns the head of the controller's own zone
// list.
u32 FirstZone(Env& g, u32 self) {
  return g[Guest<game::CameraController>{self}].first_zone();
}

struct HostBox {
  std::array<std::array<float, 3>, 8> corners;
};

// Zone i: a box 4 by 2 by 6 turned by 7i degrees and placed on a ring about the origin.
std::array<float, 16> ZoneMatrix(uint32_t i) {
  // Zone 1 is turned 7 degrees and centred near (39.8, 0, 4.0). A box reaches at most sqrt(4 + 9),
  // about 3.6, sideways from its centre on the radius-40 ring, while the test point lies about 0.9
  // from the origin, so no zone can hold it.
  const double a = 7.0 * i * 3.141592653589793 / 180.0;
  const float c = static_cast<float>(std::cos(a));
  const float s = static_cast<float>(std::sin(a));
  const float x = static_cast<float>(40.0 * std::cos(0.1 * i));
  const float z = static_cast<float>(40.0 * std::sin(0.1 * i));
  return {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, x, 0, z, 1};
}
// The maximum corner comes first, then the minimum; HostInBox relies on this order when it picks
// corners.
constexpr std::array<float, 6> kBox = {2, 1, 3, -2, -1, -3};
constexpr std::array<float, 3> kPoint = {0.5f, 0.25f, -0.75f};

uint8_t* SetUpOnce() {
  static uint8_t* mem = [] {
    const uint32_t pages[] = {
        0x2B9000, 0x2BA000, 0x2BB000, 0x32F000, 0x333000, 0x352000, game::kPlaceholderBlock};
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kRecords, 0x10000) || !memory::Commit(kHeap, kHeapSize)) {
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
    const dispatch::Row extra[] = {
        bench::FakeRow("game::CameraViewRecordList", Thiscall<FirstZone>)};
    Heap::BuildDispatcher(g, extra);
    g.Store<f32>(game::kFloatZero.address, 0.0f);
    g.Store<f32>(game::kFloatOne.address, 1.0f);
    g.Store<f32>(game::kFrameReadTolerance.address, 0.01f);
    game::VectorModuleBlock(g).transform_points() = sym::game::Vec3TransformPointsDefault.address;
    g.Store<u32>(game::kWorldRootPointer.address, kRoot);
    g.Store<u32>(game::kActorPointer.address, kTracked);
    const game::CameraController c = g[Guest<game::CameraController>{kController}];
    // The current and previous points are equal, so the point does not move between frames.
    for (uint32_t i = 0; i < 3; ++i) {
      c.test_point()[i] = kPoint[i];
      c.previous_test_point()[i] = kPoint[i];
    }
    uint32_t previous = 0;
    for (uint32_t i = 0; i < kZoneCount; ++i) {
      const uint32_t at = kZones + i * game::CameraZone::kSize;
      const game::CameraZone z = g[Guest<game::CameraZone>{at}];
      z.id() = game::kFirstZoneId + i;
      for (uint32_t k = 0; k < 6; ++k) g.Store<f32>(z.box() + 4 * k, kBox[k]);
      const auto m = ZoneMatrix(i);
      for (uint32_t k = 0; k < 16; ++k) g.Store<f32>(z.matrix() + 4 * k, m[k]);
      z.previous() = previous;
      // A zone's address is known only when its turn comes, so the forward link is written into
      // the zone before it. Zone 0 has no predecessor and keeps a previous of 0.
      if (previous != 0) g[Guest<game::CameraZone>{previous}].next() = at;
      previous = at;
    }
    c.first_zone() = kZones;
    c.zone_count() = kZoneCount;
    return base;
  }();
  return mem;
}

void BM_CameraZonesUpdate(benchmark::State& state) {
  uint8_t* mem = SetUpOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  Env g{ctx, mem};
  for (auto _ : state) {
    ctx.esp = kStackTop - 16;
    ctx.ecx = kController;
    Store<uint32_t>(mem, ctx.esp, dispatch::ReturnSentinel);
    dispatch::CallIndirect(ctx, mem, kUpdate);
    benchmark::DoNotOptimize(ctx);
    benchmark::ClobberMemory();
  }
  // The point is outside every zone: none started.
  for (uint32_t i = 0; i < kZoneCount; ++i) {
    // Checked after the loop, so the scan stays out of the timing.
    if (g[Guest<game::CameraZone>{kZones + i * game::CameraZone::kSize}].started() != 0) {
      std::abort();
    }
  }
}
BENCHMARK(BM_CameraZonesUpdate);

// The oracle's trigger test in the routine's order on host floats: the eight corners
// turned, each edge of the bottom face intersected with the vertical ray's line and the
// crossing tested on both segments (snapped onto axis-parallel ones), the height between
// corners 0 and 2.
constexpr double kTolerance = 0.01f;
constexpr float kRayEnd = 10000.0f;

double Slope(double x1, double y1, double x2, double y2) {
  // A vertical line gets the slope 1e10 instead of a division by zero. The ray in HostInBox has
  // equal x at both ends and takes this path each time.
  const double run = x2 - x1;
  return run == 0 ? double{1e10f} : (y2 - y1) / run;
}

bool OnSegment(float x0, float y0, float x1, float y1, float px, float py) {
  float qx = px;
  float qy = py;
  // The ray is a segment of zero width in x, so a crossing computed as 0.5000001 would miss the
  // range 0.5 to 0.5. Snapping to the segment's own coordinate absorbs that rounding, but only
  // when the segment is axis-parallel and the point is within tolerance of it.
  if (std::fabs(double{x1} - x0) < kTolerance && std::fabs(double{qx} - x1) < kTolerance) qx = x1;
  if (std::fabs(double{y1} - y0) < kTolerance && std::fabs(double{qy} - y1) < kTolerance) qy = y1;
  return std::fmin(x0, x1) <= qx && qx <= std::fmax(x0, x1) && std::fmin(y0, y1) <= qy &&
         qy <= std::fmax(y0, y1);
}

bool HostInBox(const std::array<float, 16>& m, float x, float y, float z) {
  HostBox b{};
  for (uint32_t i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of the corner index choose maximum or minimum for x, y and z: corner 0 is
    // (-2, -1, -3) and corner 5 is (2, -1, 3) before turning.
    const float px = (i & 1) ? kBox[0] : kBox[3];
    const float py = (i & 2) ? kBox[1] : kBox[4];
    const float pz = (i & 4) ? kBox[2] : kBox[5];
    for (uint32_t k = 0; k < 3; ++k) {
      b.corners[i][k] = static_cast<float>(double{px} * m[k] + double{py} * m[4 + k] +
                                           double{pz} * m[8 + k] + m[12 + k]);
    }
  }
  // Walks the bottom face around its rim. In the order 0, 1, 4, 5 two of the edges would be
  // diagonals and the crossing count would be wrong.
  constexpr uint32_t loop[] = {0, 1, 5, 4};
  uint32_t count = 0;
  for (uint32_t h = 0; h < 4; ++h) {
    const auto& a = b.corners[loop[h]];
    const auto& e = b.corners[loop[(h + 1) % 4]];
    const double m1 = Slope(a[0], a[2], e[0], e[2]);
    const double m2 = Slope(x, z, x, kRayEnd);
    const double b1 = a[2] - m1 * a[0];
    const double b2 = z - m2 * x;
    const double det = m2 - m1;
    // Equal slopes mean an edge parallel to the ray, with no single crossing and a zero divisor
    // below.
    if (det == 0) continue;
    // Solves m1*x + b1 = m2*x + b2. For zone 0's first edge, from (38, -3) to (42, -3), m1 is 0
    // and b1 is -3, which gives cx of 0.5 and cz of -3; 0.5 is outside 38 to 42, so nothing is
    // counted.
    const float cx = static_cast<float>((b1 - b2) / det);
    const float cz = static_cast<float>((b1 * m2 - b2 * m1) / det);
    if (OnSegment(a[0], a[2], e[0], e[2], cx, cz) && OnSegment(x, z, x, kRayEnd, cx, cz)) ++count;
  }
  // An odd count means inside the outline. The turn leaves heights alone, so they span -1 to 1 and
  // the test point's 0.25 passes; the crossings decide.
  return (count & 1) != 0 && y >= b.corners[0][1] && y <= b.corners[2][1];
}

void BM_HostPointInBox(benchmark::State& state) {
  std::array<std::array<float, 16>, kZoneCount> matrices{};
  for (uint32_t i = 0; i < kZoneCount; ++i) matrices[i] = ZoneMatrix(i);
  for (auto _ : state) {
    uint32_t inside = 0;
    for (const auto& m : matrices) inside += HostInBox(m, kPoint[0], kPoint[1], kPoint[2]);
    if (inside != 0) std::abort();
    benchmark::DoNotOptimize(inside);
  }
}
BENCHMARK(BM_HostPointInBox);

}  // namespace

int main(int argc, char** argv) {
  return qv::bench::RunWithBaselines(argc, argv, {{"BM_CameraZonesUpdate", "BM_HostPointInBox"}});
}
