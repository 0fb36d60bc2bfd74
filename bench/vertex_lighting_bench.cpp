// The vertex lighting node over 4,096 vertices with one directional and two point lights,
// its packet laid out by hand in guest memory, against the same sums over host arrays.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/image_data.h"
#include "engine/pipelines/pipeline_records.h"
#include "engine/pipelines/vertex_records.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/lights.h"
#include "engine/worlds/packet_records.h"
#include "engine/worlds/vertex_lighting.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

// The heap's 16 MiB end at 0x21000000, exactly where kData begins, so a larger kHeapSize means
// moving kData as well.
constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x1000000;
constexpr uint32_t kData = 0x21000000;
constexpr uint32_t kVertexCount = 4096;
constexpr uint32_t kSlots = 8;

using Heap = bench::BumpHeap<kHeap, kHeapSize>;

// A light's frame: its world matrix 16 bytes in.
u32 FrameGetWorldMatrix(u32 frame) {
  return frame + 16;
}

// One light as both benchmarks read it. The host sums use `at` only for the directional light, and
// `position` and `radius` only for point lights; the guest frames get both vectors for every
// light.
struct HostLight {
  uint8_t type;
  float position[3], at[3], colour[3], radius;
};
const HostLight kLights[] = {
    {game::kLightDirectional, {0, 0, 0}, {0, -0.6f, -0.8f}, {1.0f, 0.9f, 0.8f}, 0},
    {game::kLightPoint, {2, 8, 2}, {0, 0, 1}, {0.5f, 0.4f, 0.3f}, 12},
    {game::kLightPoint, {-3, 6, -1}, {0, 0, 1}, {0.2f, 0.3f, 0.9f}, 9},
};
constexpr float kDiffuse = 0.5f;

struct HostVertex {
  float position[3], normal[3];
};
// Places the vertices on a circle of radius 4, at heights from 0 to 6.3 that repeat every 64
// vertices. The normals have unit length (0.36 + 0.64 = 1). Vertex 0 lies at (4, 0, 0) with the
// normal (0.6, 0.8, 0). Both benchmarks take their input from here, so they light the same
// geometry.
std::vector<HostVertex> Vertices() {
  std::vector<HostVertex> v(kVertexCount);
  for (uint32_t i = 0; i < kVertexCount; ++i) {
    const float a = 0.01f * static_cast<float>(i);
    v[i] = {{std::cos(a) * 4, static_cast<float>(i % 64) * 0.1f, std::sin(a) * 4},
            {std::cos(a) * 0.6f, 0.8f, std::sin(a) * 0.6f}};
  }
  return v;
}

struct Guest {
  uint8_t* mem;
  X86Context ctx;
  uint32_t pipeline, node, packet, colours;
};

// The packet: the object (identity matrix), the input vertices, the output colours and the
// list of the three lights, every cluster caller-owned and written in place.
Guest& Once() {
  // Built on the first call and kept until the process ends: the library may call a benchmark
  // function several times while it settles on an iteration count, and the later calls reuse this
  // layout.
  static Guest* const guest = [] {
    uint8_t* mem = bench::CommitEngineGuest(kStackTop, kStackSize, kHeap, kHeapSize, 0x340000);
    if (!memory::Commit(kData, 0x400000)) std::abort();
    auto* s = new Guest{mem, bench::EngineGuestContext(kStackTop), 0, 0, 0, 0};
    Env g{s->ctx, mem};
    const dispatch::Row extra[] = {
        bench::FakeRow("game::FrameGetWorldMatrix", Cdecl<FrameGetWorldMatrix>)};
    // The extra row files the function above under the game's name for it, which is why the frames
    // below keep their matrix 16 bytes in.
    Heap::BuildDispatcher(g, extra);
    uint32_t next = kData;
    // Hands out consecutive blocks, each size rounded up to 16 bytes: the 12-byte light list takes
    // 16. kData is a multiple of 16, so every block starts on a 16-byte boundary.
    const auto take = [&](uint32_t size) {
      const uint32_t at = next;
      next += (size + 15) & ~15u;
      return at;
    };
    const uint32_t object = take(game::PacketObject::kSize);
    const game::PacketObject o = g[qv::Guest<game::PacketObject>{object}];
    o.matrix_flags() = game::kMatrixIdentity | game::kMatrixOrthonormal;
    g.Store<f32>(o.Factors(), 1.0f);
    g.Store<f32>(o.Factors() + 8, kDiffuse);
    o.clip_and() = 0;
    // Each 36-byte vertex has its position at 0 and its normal at 12; the last 12 bytes are not
    // written here. The stride is repeated in the stores and in the cluster table, and all of them
    // must agree.
    const uint32_t vertices = take(36 * kVertexCount);
    const std::vector<HostVertex> host = Vertices();
    for (uint32_t i = 0; i < kVertexCount; ++i) {
      for (uint32_t k = 0; k < 3; ++k) {
        g.Store<f32>(vertices + 36 * i + 4 * k, host[i].position[k]);
        g.Store<f32>(vertices + 36 * i + 12 + 4 * k, host[i].normal[k]);
      }
    }
    s->colours = take(40 * kVertexCount);
    const uint32_t list = take(4 * 3);
    for (uint32_t l = 0; l < 3; ++l) {
      const uint32_t light = take(64);
      const uint32_t frame = take(96);
      const game::Light r = g[qv::Guest<game::Light>{light}];
      r.light_type() = kLights[l].type;
      r.private_flags() = 0;
      g.Store<u32>(light + 4, frame);
      r.radius() = kLights[l].radius;
      for (uint32_t k = 0; k < 3; ++k) {
        r.colour()[k] = kLights[l].colour[k];
        // 16 skips to the matrix, as FrameGetWorldMatrix does; 32 and 48 are its third and fourth
        // rows of 16 bytes, for the direction and the position.
        g.Store<f32>(frame + 16 + 32 + 4 * k, kLights[l].at[k]);
        g.Store<f32>(frame + 16 + 48 + 4 * k, kLights[l].position[k]);
      }
      g.Store<u32>(list + 4 * l, light);
    }
    s->packet = take(game::Packet::kSize + game::Cluster::kSize * kSlots);
    s->pipeline = take(game::Pipeline::kSize);
    s->node = take(game::PipelineNode::kSize);
    const uint32_t map = take(4 * kSlots);
    const uint32_t references = take(4 * kSlots);
    const uint32_t continuation = take(4 * (kSlots + 1));
    for (uint32_t k = 0; k < kSlots; ++k) {
      // Slots 0 to 3 map to the cluster of the same number; the remaining four are marked
      // unconnected.
      g.Store<u32>(map + 4 * k, k < 4 ? k : game::kUnconnected);
      g.Store<u32>(references + 4 * k, 0);
    }
    const game::Packet p = g[qv::Guest<game::Packet>{s->packet}];
    p.slot_count() = kSlots;
    p.pipeline() = s->pipeline;
    p.cluster_map() = map;
    p.slot_references() = references;
    p.continuation() = continuation;
    // The order is the slot order, because the map is the identity: object, input vertices, output
    // colours, light list. `used` counts elements, not bytes.
    const struct {
      uint32_t data, stride, used;
    } clusters[] = {{object, 208, 1},
                    {vertices, 36, kVertexCount},
                    {s->colours, 40, kVertexCount},
                    {list, 4, 3}};
    for (uint32_t k = 0; k < 4; ++k) {
      const game::Cluster c = g[p.cluster(k)];
      c.flags() = game::kClusterValid | game::kClusterExternal | game::kClusterWritableInPlace;
      c.stride() = static_cast<u16>(clusters[k].stride);
      c.data() = clusters[k].data;
      c.current() = clusters[k].data;
      c.allocated() = clusters[k].used;
      c.used() = clusters[k].used;
    }
    const game::PipelineNode n = g[qv::Guest<game::PipelineNode>{s->node}];
    // The node points at the same three arrays as the packet, so a change to the map reaches both.
    n.cluster_map() = map;
    n.slot_references() = references;
    n.continuation() = continuation;
    const game::Pipeline r = g[qv::Guest<game::Pipeline>{s->pipeline}];
    r.node_count() = 1;
    r.nodes() = s->node;
    r.packet() = s->packet;
    return s;
  }();
  return *guest;
}

void BM_VertexLighting4096(benchmark::State& state) {
  Guest& s = Once();
  Env g{s.ctx, s.mem};
  for (auto _ : state) {
    // The run state is stored afresh before each call, so that every iteration starts as a pending
    // packet in a run that has not failed. These stores are part of the measured time.
    g.Store<u32>(game::kRunningPipeline, s.pipeline);
    g.Store<u32>(game::kRunSucceeded, 1);
    g[qv::Guest<game::Pipeline>{s.pipeline}].packet_state() = game::kPacketPending;
    benchmark::DoNotOptimize(game::VertexLightingNodeBody(g, {s.node}, game::kRunParameters));
    benchmark::ClobberMemory();
  }
  state.counters["red0"] = g.Load<f32>(s.colours + 16);
}
BENCHMARK(BM_VertexLighting4096);

// The same sums in host floats: directional, then the two point lights.
void BM_HostVertexLighting4096(benchmark::State& state) {
  const std::vector<HostVertex> v = Vertices();
  std::vector<float> colours(4 * kVertexCount, 0.0f);
  const float intensity = 255.0f * kDiffuse;
  for (auto _ : state) {
    for (const HostLight& l : kLights) {
      // The directional light has radius 0, so the division is made for point lights only.
      const float inverse_radius = l.type == game::kLightPoint ? 1.0f / l.radius : 0.0f;
      for (uint32_t i = 0; i < kVertexCount; ++i) {
        const HostVertex& x = v[i];
        float k = 0;
        if (l.type == game::kLightDirectional) {
          const float dot =
              -(x.normal[0] * l.at[0] + x.normal[1] * l.at[1] + x.normal[2] * l.at[2]);
          // Written as a negated comparison so that a NaN is skipped too. Vertex 0 gives 0.8 * 0.6
          // = 0.48, so k is 127.5 * 0.48 = 61.2.
          if (!(dot > 0)) continue;
          k = intensity * dot;
        } else {
          const float d[3] = {l.position[0] - x.position[0], l.position[1] - x.position[1],
                              l.position[2] - x.position[2]};
          const float dot = x.normal[0] * d[0] + x.normal[1] * d[1] + x.normal[2] * d[2];
          if (!(dot > 0)) continue;
          const float s = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
          // Compares squares, which spares the root for vertices out of reach. For vertex 0 the
          // first point light has s = 72 against 144 and counts; the second has s = 86 against 81
          // and is skipped.
          if (!(s < l.radius * l.radius)) continue;
          const float dist = std::sqrt(s);
          // `dot` still carries the length of d, so the product equals intensity * cosine * (1 -
          // dist / radius), which falls to zero at the radius. For vertex 0 and the first point
          // light: 127.5 * 5.2 * (0.1179 - 0.0833), about 22.9.
          k = intensity * dot * ((dist > 0 ? 1.0f / dist : 0.0f) - inverse_radius);
        }
        colours[4 * i] += l.colour[0] * k;
        colours[4 * i + 1] += l.colour[1] * k;
        colours[4 * i + 2] += l.colour[2] * k;
      }
    }
    benchmark::DoNotOptimize(colours.data());
    benchmark::ClobberMemory();
  }
  state.counters["red0"] = colours[0];
}
BENCHMARK(BM_HostVertexLighting4096);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv,
                                 {{"BM_VertexLighting4096", "BM_HostVertexLighting4096"}});
}
