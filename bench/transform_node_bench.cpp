// game::TransformVerticesPerspective over a batch of 1,024 vertices inside the view volume,
// its clusters opened and allocated through the packet layer's entries and the packet
// released at the end, against the same row-vector transform, classification and projection
// over host arrays, in one run.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/device.h"
#include "engine/core/image_data.h"
#include "engine/pictures/raster.h"
#include "engine/pipelines/pipeline_records.h"
#include "engine/pipelines/transform_node.h"
#include "engine/pipelines/vertex_records.h"
#include "engine/transforms/cameras.h"
#include "engine/utilities/memory_pool.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x1000000;
constexpr uint32_t kRecords = 0x22000000;
constexpr uint32_t kCamera = kRecords;
constexpr uint32_t kRaster = kRecords + 0x400;
constexpr uint32_t kPipeline = kRecords + 0x800;
constexpr uint32_t kPacket = kRecords + 0x900;
constexpr uint32_t kMap = kRecords + 0xA00;
constexpr uint32_t kReferences = kRecords + 0xA40;
constexpr uint32_t kInfo = kRecords + 0xA80;
constexpr uint32_t kInstanceRecord = kRecords + 0xB00;
constexpr uint32_t kObjects = kRecords + 0x1000;
constexpr uint32_t kVertices = 1024;
// The position takes the first 12 bytes and the colour the word at 0x18; setup leaves the
// remaining bytes of each vertex unwritten.
constexpr uint32_t kObjectStride = 36;
constexpr uint32_t kEnd = kObjects + kObjectStride * kVertices;

using Heap = bench::BumpHeap<kHeap, kHeapSize>;

struct HostObject {
  float x, y, z;
  uint32_t colour;
};

// Vertex i: spread over the view at depths 2 to 10.
HostObject ObjectVertex(uint32_t i) {
  // 101 and 37 share no factor, so a pair of s and t repeats only after 3,737 vertices and all
  // 1,024 positions differ.
  const float s = static_cast<float>(i % 101) / 101.0f;
  const float t = static_cast<float>(i % 37) / 37.0f;
  // With kMatrix applied, x and y stay between 0 and 1 while depth is at least 2.5, so each vertex
  // passes the test of 0 to depth and none is clipped. The colour has full alpha and the vertex
  // index in its low bits.
  return {0.2f + 0.5f * s, 0.2f + 0.5f * t, 2.0f + 8.0f * t, 0xFF000000 | i};
}

// The object-to-view matrix: rows right, up, at, position.
constexpr float kMatrix[16] = {1.0f, 0.05f, 0.0f, 0, -0.05f, 1.0f, 0.0f, 0,
                               0.0f, 0.0f,  1.0f, 0, 0.1f,   0.1f, 0.5f, 1};

// Plants the records once and returns the same base afterwards. The timed loop restores only the
// pipeline state and the instance cluster; everything else set here has to survive a run
// unchanged.
uint8_t* GuestOnce() {
  static uint8_t* const mem = [] {
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kHeap, kHeapSize) ||
        !memory::Commit(kRecords, (kEnd - kRecords + 0xFFFF) & ~0xFFFFu) ||
        !memory::Commit(0x340000, game::kPlaceholderEnd - 0x340000)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    ctx.esp = kStackTop - 16;
    Env g{ctx, base};
    Heap::BuildDispatcher(g);
    g.Store<u32>(game::kClusterHeap, game::PoolCreate(g, 0x40000));
    g.Store<f32>(game::kVertexBoundZero, 0.0f);
    g.Store<f32>(game::kVertexBoundOne, 1.0f);
    const game::Raster r = g[Guest<game::Raster>{kRaster}];
    r.width() = 640;
    r.height() = 480;
    const game::Camera c = g[Guest<game::Camera>{kCamera}];
    c.projection() = 1;
    c.raster() = kRaster;
    // These four values, the 640 x 480 raster and kMatrix also feed the host loop, which repeats
    // the camera and raster values as constants. Changing one side alone would make the two do
    // different work.
    c.near_clip() = 1.0f;
    c.far_clip() = 1000.0f;
    c.depth_scale() = -2.0f;
    c.depth_offset() = 1.0f;
    g.Store<u32>(game::kCurrentCamera, kCamera);
    for (uint32_t i = 0; i < kVertices; ++i) {
      const HostObject v = ObjectVertex(i);
      const uint32_t at = kObjects + kObjectStride * i;
      g.Store<f32>(at, v.x);
      g.Store<f32>(at + 4, v.y);
      g.Store<f32>(at + 8, v.z);
      g.Store<u32>(at + 0x18, v.colour);
    }
    const game::RenderInstance m = g[Guest<game::RenderInstance>{kInstanceRecord}];
    m.flags() = game::kInstanceVertexColours;
    for (uint32_t k = 0; k < 16; ++k) g.Store<f32>(m.CameraMatrix() + 4 * k, kMatrix[k]);
    m.vertex_count() = kVertices;
    const game::Packet p = g[Guest<game::Packet>{kPacket}];
    p.slot_count() = 4;
    p.pipeline() = kPipeline;
    p.cluster_map() = kMap;
    p.slot_references() = kReferences;
    for (uint32_t k = 0; k < 4; ++k) {
      // An identity map: entry k names cluster k of the packet.
      g.Store<u32>(kMap + 4 * k, k);
      // The written arrays are the packet's and go back to the heap with it.
      g.Store<u32>(kReferences + 4 * k, k == 0 ? 0 : kInfo);
    }
    // The input points straight at the planted vertices instead of at heap memory. It is filled in
    // only here, unlike the instance cluster, which is written again before each run.
    const game::Cluster objects = g[p.cluster(0)];
    objects.flags() = game::kClusterValid | game::kClusterExternal;
    objects.stride() = kObjectStride;
    objects.data() = kObjects;
    objects.allocated() = kVertices;
    objects.used() = kVertices;
    g.Store<u32>(game::kRunningPipeline, kPipeline);
    g.Store<u32>(game::kRunSucceeded, 0);
    return base;
  }();
  return mem;
}

void BM_TransformNode1024(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx{};
  ctx.esp = kStackTop - 16;
  ctx.fpu_control = 0x27F;
  Env g{ctx, mem};
  const game::Packet p = g[Guest<game::Packet>{kPacket}];
  const game::Pipeline pipeline = g[Guest<game::Pipeline>{kPipeline}];
  uint32_t codes = 0;
  for (auto _ : state) {
    // A run ends with the packet released, so it is put back as pending and attached to the
    // pipeline before the next one.
    pipeline.packet_state() = game::kPacketPending;
    pipeline.packet() = kPacket;
    // The instance, caller-owned and written in place.
    const game::Cluster instance = g[p.cluster(3)];
    instance.flags() = game::kClusterValid | game::kClusterExternal | game::kClusterWritableInPlace;
    instance.stride() = game::RenderInstance::kSize;
    instance.data() = kInstanceRecord;
    instance.allocated() = 1;
    instance.used() = 1;
    instance.reference() = 0;
    // Any result but 1 ends the process, since the time of a failed run would mean nothing.
    if (game::TransformVerticesPerspective(g, kCamera, {0}) != 1) std::abort();
    // Gathers the clip flags of all runs. A nonzero total means some vertex fell outside the view,
    // which would change the work being compared, so the check after the loop aborts.
    codes |= g[Guest<game::RenderInstance>{kInstanceRecord}].clip_or();
  }
  if (codes != 0) std::abort();
}
BENCHMARK(BM_TransformNode1024);

// Keeps the view-space position, the clip flags and the colour split into four floats. HostScreen
// holds the projected result with the colour still packed.
struct HostCamera {
  float x, y, z;
  uint8_t code;
  float red, green, blue, alpha;
};
struct HostScreen {
  float x, y, z, rhw;
  uint32_t colour;
};

void BM_HostTransform1024(benchmark::State& state) {
  std::vector<HostObject> in(kVertices);
  for (uint32_t i = 0; i < kVertices; ++i) in[i] = ObjectVertex(i);
  std::vector<HostCamera> camera(kVertices);
  std::vector<HostScreen> screen(kVertices);
  const float near = 1.0f, far = 1000.0f, width = 640, height = 480, left = 0, top = 0;
  const float scale = -2.0f, offset = 1.0f;
  for (auto _ : state) {
    // The starting values are neutral for OR and AND. Afterwards any tells whether some vertex is
    // outside, and a nonzero all that the whole batch lies beyond one plane.
    uint32_t any = 0, all = 0xFFFFFFFF;
    for (uint32_t i = 0; i < kVertices; ++i) {
      const HostObject& v = in[i];
      HostCamera& w = camera[i];
      HostScreen& s = screen[i];
      // The vertex is a row vector with an implied fourth component of 1, so elements 12 to 14 are
      // added as they are. The first vertex, (0.2, 0.2, 2), becomes (0.29, 0.31, 2.5).
      w.x = v.x * kMatrix[0] + v.y * kMatrix[4] + v.z * kMatrix[8] + kMatrix[12];
      w.y = v.x * kMatrix[1] + v.y * kMatrix[5] + v.z * kMatrix[9] + kMatrix[13];
      w.z = v.x * kMatrix[2] + v.y * kMatrix[6] + v.z * kMatrix[10] + kMatrix[14];
      w.red = static_cast<float>(v.colour >> 16 & 0xFF);
      w.green = static_cast<float>(v.colour >> 8 & 0xFF);
      w.blue = static_cast<float>(v.colour & 0xFF);
      w.alpha = static_cast<float>(v.colour >> 24);
      s.colour = v.colour;
      // Each line sets at most one of two opposite planes, so a vertex carries up to three flags.
      // The bounds are inclusive: x equal to 0 or to depth is inside. The range is 0 to depth, not
      // minus to plus depth, so dividing by depth gives 0 to 1.
      uint8_t code = w.z < near ? game::kClipNear : w.z > far ? game::kClipFar : 0;
      code |= w.y < 0 ? game::kClipTop : w.y > w.z ? game::kClipBottom : 0;
      code |= w.x < 0 ? game::kClipLeft : w.x > w.z ? game::kClipRight : 0;
      w.code = code;
      any |= code;
      all &= code;
      // A clipped vertex gets zeros for z and rhw, while x and y keep their old values. Skipping
      // it also keeps the division below away from a depth of 0, as depths that reach it are at
      // least the near distance of 1.
      if (code != 0) {
        s.z = 0;
        s.rhw = 0;
        continue;
      }
      // For the first vertex r is 1 / 2.5 = 0.4, so x is 640 * 0.116 = 74.24, y is 480 * 0.124 =
      // 59.52 and z is 1 - 2 * 0.4 = 0.2.
      const float r = 1.0f / w.z;
      s.rhw = r;
      s.x = left + width * (w.x * r);
      s.y = top + height * (w.y * r);
      s.z = offset + scale * r;
    }
    // The results are read nowhere else, so these calls keep the compiler from dropping the loop's
    // work.
    benchmark::DoNotOptimize(any);
    benchmark::DoNotOptimize(all);
    benchmark::DoNotOptimize(camera.data());
    benchmark::DoNotOptimize(screen.data());
  }
}
BENCHMARK(BM_HostTransform1024);

}  // namespace

int main(int argc, char** argv) {
  // Names the guest benchmark first and the host loop it is measured against second.
  return bench::RunWithBaselines(argc, argv, {{"BM_TransformNode1024", "BM_HostTransform1024"}});
}
