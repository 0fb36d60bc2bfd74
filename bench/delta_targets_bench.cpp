// game::DeltaTargetRenderCallback on a part whose weight for one target of 4,000 changed
// vertices (positions, normals and prelit colours) alternates between 0.25 and 0.75, against
// the same blend in plain C++ on host arrays with the same truncating conversion, in one run.
// The geometry lock and unlock and the part's own draw answer at once.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/image_data.h"
#include "engine/morphing/delta_targets.h"
#include "runtime/cpu.h"
#include "runtime/dispatch_rows.h"
#include "runtime/memory.h"
#include "symbols/engine/worlds.h"

namespace {

using namespace qv;

// Times a weight change travelling through a guest model part, and the same arithmetic on host
// vectors. SceneOnce builds the geometry, its one delta target and the part on a bump heap, with
// small host functions answering for the lock, the unlock and the final draw. Each guest pass
// stores a new weight and calls the render function held by the part. HostOnce derives the same
// base values and deltas directly, so the formulas in the two builders have to be changed
// together.
constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x1000000;
constexpr uint32_t kImageData = 0x2B0000;
constexpr uint32_t kVertices = 4000;
constexpr uint32_t kGeometryBytes = game::Geometry::kSize;
constexpr uint32_t kPartBytes = game::ModelPart::kSize;
constexpr float kWeights[2] = {0.25f, 0.75f};

using Heap = bench::BumpHeap<kHeap, kHeapSize>;

// Answers for both the unlock and the default render: handing back the argument costs next to
// nothing and gives the caller a non-zero result.
u32 Same(u32 object) {
  return object;
}
u32 Lock(u32 geometry, u32) {
  return geometry;
}

// Takes a block from the bump heap and clears it byte by byte; returns its guest address. The
// geometry, part and vertex arrays rely on this for every field that SceneOnce doesn't set.
uint32_t Zeroed(Env& g, uint32_t bytes) {
  const uint32_t block = Heap::Malloc(bytes);
  for (uint32_t i = 0; i < bytes; ++i) g.Store<u8>(block + i, 0);
  return block;
}

// part is a guest address and mem the host base it is relative to, so neither is of use without
// the other.
struct Scene {
  uint32_t part = 0;
  uint8_t* mem = nullptr;
};

// A geometry of 4,000 vertices with one target that changes every vertex's position,
// normal and colour, and a part on it with delta blending enabled.
Scene SceneOnce() {
  static const Scene scene = [] {
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kHeap, kHeapSize) ||
        !memory::Commit(kImageData, game::kPlaceholderEnd - kImageData)) {
      std::abort();
    }
    Scene s;
    s.mem = memory::Base();
    X86Context ctx{};
    ctx.esp = kStackTop - 16;
    ctx.fpu_control = 0x27F;
    Env g{ctx, s.mem};
    const std::vector<dispatch::Row> extra = {
        bench::FakeRow("game::GeometryLock", Cdecl<Lock>),
        bench::FakeRow("game::GeometryUnlock", Cdecl<Same>),
        bench::FakeRow("game::ModelPartDefaultRender", Cdecl<Same>),
    };
    Heap::BuildDispatcher(g, extra);
    // The offsets place the delta data right behind the plain structs. The geometry is therefore
    // allocated 4 bytes larger and the part PartDeltaWeights::kSize larger, and both offsets are
    // stored before the delta functions are called.
    g.Store<u32>(game::kDeltaTargetGeometryOffset, kGeometryBytes);
    g.Store<u32>(game::kDeltaTargetPartOffset, kPartBytes);
    const uint32_t geometry = Zeroed(g, kGeometryBytes + 4);
    const game::Geometry geo = game::GeometryAt(g, geometry);
    geo.vertex_count() = static_cast<s32>(kVertices);
    geo.morph_target_count() = 1;
    geo.morph_targets() = Zeroed(g, game::MorphTarget::kSize);
    const game::MorphTarget first = g[geo.TargetAt(0)];
    first.positions() = Zeroed(g, 12 * kVertices);
    first.normals() = Zeroed(g, 12 * kVertices);
    geo.prelight() = Zeroed(g, 4 * kVertices);
    const uint32_t positions = Zeroed(g, 12 * kVertices);
    const uint32_t normals = Zeroed(g, 12 * kVertices);
    const uint32_t colours = Zeroed(g, 4 * kVertices);
    // The target is half a unit from the base in each coordinate, and its normals differ from the
    // zeroed base normals. Colours wrap to bytes: vertex 1, channel 1 has base 1 + 50 = 51 and
    // target 7 + 1 = 8.
    for (uint32_t v = 0; v < kVertices; ++v) {
      for (uint32_t c = 0; c < 3; ++c) {
        g.Store<f32>(first.positions() + 12 * v + 4 * c, static_cast<float>(v + c));
        g.Store<f32>(positions + 12 * v + 4 * c, static_cast<float>(v + c) + 0.5f);
        g.Store<f32>(normals + 12 * v + 4 * c, c == 2 ? 1.0f : 0.25f);
      }
      for (uint32_t c = 0; c < 4; ++c) {
        g.Store<u8>(geo.prelight() + 4 * v + c, static_cast<u8>(v + 50 * c));
        g.Store<u8>(colours + 4 * v + c, static_cast<u8>(v * 7 + c));
      }
    }
    // A zero result from either step ends the run, since there would be no deltas left to time.
    if (game::GeometryDeltaTargetsCreate(g, geometry, 1) == 0 ||
        game::GeometryDeltaTargetBuild(
            g, geometry, 0, positions, normals, colours, 0,
            game::kDeltaPositions | game::kDeltaNormals | game::kDeltaColours) == 0) {
      std::abort();
    }
    s.part = Zeroed(g, kPartBytes + game::PartDeltaWeights::kSize);
    const game::ModelPart p = g[Guest<game::ModelPart>{s.part}];
    p.geometry() = geometry;
    // The render field gets the default function before PartDeltaEnable is called on the part.
    p.render() = sym::game::ModelPartDefaultRender;
    game::PartDeltaEnable(g, s.part);
    if (game::PartDeltaGetWeights(g, s.part) == 0) std::abort();
    return s;
  }();
  return scene;
}

void BM_DeltaBlend(benchmark::State& state) {
  const Scene scene = SceneOnce();
  X86Context ctx{};
  ctx.esp = kStackTop - 16;
  ctx.fpu_control = 0x27F;
  Env g{ctx, scene.mem};
  const uint32_t weights = game::PartDeltaData(g, scene.part).weights();
  // Read from the part after SceneOnce has enabled the deltas, so the benchmark calls what the
  // part itself holds at offset 72 and not a function named here.
  const GuestFn<u32(u32)> render{g.Load<u32>(scene.part + 72)};
  uint32_t i = 0;
  for (auto _ : state) {
    // The low bit of i picks 0.25, 0.75, 0.25 and so on. With a constant weight there would be no
    // change to blend after the first pass.
    g.Store<f32>(weights, kWeights[i++ & 1]);
    benchmark::DoNotOptimize(g.Call(render, scene.part));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DeltaBlend);

// The same blend on host arrays: runs walked, products of the weight change added, colour
// bytes taken out and put back through the truncating conversion.
struct Host {
  std::vector<uint8_t> runs;
  std::vector<float> positions, normals, position_deltas, normal_deltas;
  std::vector<uint8_t> colours, colour_deltas;
  float applied = 0;
};

// Nothing is cached here, unlike in SceneOnce: each call builds new arrays with applied at 0,
// matching base values that have no delta blended in yet.
Host HostOnce() {
  Host h;
  for (uint32_t left = kVertices; left > 0;) {
    // A run's length shares its byte with the changed flag, so 4,000 vertices are split into runs
    // of at most kRunMaxLength, the last one taking the remainder.
    const uint32_t n = left < game::kRunMaxLength ? left : game::kRunMaxLength;
    h.runs.push_back(static_cast<uint8_t>(game::kRunChanged | n));
    left -= n;
  }
  for (uint32_t v = 0; v < kVertices; ++v) {
    for (uint32_t c = 0; c < 3; ++c) {
      h.positions.push_back(static_cast<float>(v + c));
      h.position_deltas.push_back(0.5f);
      h.normals.push_back(0.0f);
      h.normal_deltas.push_back(c == 2 ? 1.0f : 0.25f);
    }
    for (uint32_t c = 0; c < 4; ++c) {
      h.colours.push_back(static_cast<uint8_t>(v + 50 * c));
      // The difference is kept modulo 256. For vertex 1, channel 1 it is 8 - 51 = -43, stored as
      // 213, and 51 + 213 wraps back to 8.
      h.colour_deltas.push_back(static_cast<uint8_t>(v * 7 + c - (v + 50 * c)));
    }
  }
  return h;
}

void BM_DeltaBlendHostReference(benchmark::State& state) {
  Host h = HostOnce();
  uint32_t i = 0;
  for (auto _ : state) {
    const float wanted = kWeights[i++ & 1];
    // Exact comparison is enough, as applied is a copy of an earlier wanted value.
    if (wanted != h.applied) {
      // Positions and normals get only the change in weight. The first x goes from 0 to 0.25 * 0.5
      // = 0.125, then by 0.5 * 0.5 to 0.375, then back to 0.125. These values are exact in a
      // float, so repeated passes don't drift.
      const float u = wanted - h.applied;
      uint32_t v = 0;
      uint32_t k = 0;
      for (const uint8_t run : h.runs) {
        // An unchanged run moves the vertex number v but not the delta number k, because deltas
        // exist for changed vertices only. HostOnce marks every run as changed, so the branch
        // costs a test here and is not taken.
        if ((run & game::kRunChanged) == 0) {
          v += run;
          continue;
        }
        for (uint32_t j = 0; j < (run & game::kRunLength); ++j, ++v, ++k) {
          for (uint32_t c = 0; c < 3; ++c) {
            h.positions[3 * v + c] += u * h.position_deltas[3 * k + c];
            h.normals[3 * v + c] += u * h.normal_deltas[3 * k + c];
          }
          for (uint32_t c = 0; c < 4; ++c) {
            const double d = h.colour_deltas[4 * k + c];
            uint8_t& byte = h.colours[4 * v + c];
            // Takes out the truncated amount the old weight put in, then adds that of the new one,
            // wrapping to a byte. With base 51 and delta 213, weight 0.25 gives 51 + 53 = 104,
            // weight 0.75 gives 104 - 53 + 159 = 210, and 0.25 again gives 210 - 159 + 53 = 104.
            // Both products must be truncated separately for the byte to return to its old value.
            byte = static_cast<uint8_t>(
                byte - static_cast<uint32_t>(cpu::TruncateToInt<int64_t>(d * h.applied)) +
                static_cast<uint32_t>(cpu::TruncateToInt<int64_t>(d * wanted)));
          }
        }
      }
    }
    // Has to follow the loop, which still needs the old weight to remove the old colour amounts.
    h.applied = wanted;
    benchmark::DoNotOptimize(h.positions.data());
    benchmark::DoNotOptimize(h.colours.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DeltaBlendHostReference);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv, {{"BM_DeltaBlend", "BM_DeltaBlendHostReference"}});
}
