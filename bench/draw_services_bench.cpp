// The per-draw services of the backends, each against the plainest work of the same size:
// a 16 MB guest-memory hash against Hash64 of the 4 KB its 64 samples read, and a
// fixed-function draw with 8 lights (the four constant routines, the vertex-shader key
// and its cache key) against memcpy of the DC image.

#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "gpu/core/content_hash.h"
#include "gpu/core/draw_constants.h"
#include "gpu/core/vertex_assembly.h"
#include "gpu/core/vertex_shader_key.h"
#include "gpu/shadergen/hash.h"
#include "gpu/state/device_state.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

constexpr uint32_t kRange = 0x20000000;
constexpr uint32_t kRangeSize = 16u << 20;

bool GuestRange() {
  static const bool ok = memory::Reserve() && memory::Commit(kRange, kRangeSize);
  return ok;
}

void BM_HashGuestMemory16Mb(benchmark::State& state) {
  if (!GuestRange()) return state.SkipWithError("no guest memory");
  for (auto _ : state) benchmark::DoNotOptimize(gpu::HashGuestMemory(kRange, kRangeSize));
}
BENCHMARK(BM_HashGuestMemory16Mb);

void BM_Hash64Of4Kb(benchmark::State& state) {
  if (!GuestRange()) return state.SkipWithError("no guest memory");
  const uint8_t* bytes = memory::Base() + kRange;
  for (auto _ : state) benchmark::DoNotOptimize(gpu::Hash64(bytes, 4096, gpu::kHashSeed));
}
BENCHMARK(BM_Hash64Of4Kb);

gpu::DeviceState LitState() {
  gpu::DeviceState s;
  s.vertex_shader_handle = 0x152;
  s.render_states[92] = 1;
  for (int i = 0; i < 16; ++i) {
    s.transforms[gpu::kViewTransform][i] = (i % 5 == 0) ? 1.0f : 0.0f;
    s.transforms[gpu::kProjectionTransform][i] = (i % 5 == 0) ? 2.0f : 0.0f;
    s.transforms[gpu::kWorldTransform0][i] = (i % 5 == 0) ? 0.5f : 0.1f;
  }
  s.light_enable_mask = 0xFF;
  for (int n = 0; n < gpu::kLightCount; ++n) {
    s.lights[n].type = 1 + n % 3;
    s.lights[n].theta = 0.5f;
    s.lights[n].phi = 1.0f;
  }
  return s;
}

void BM_FixedFunctionDraw(benchmark::State& state) {
  const gpu::DeviceState s = LitState();
  gpu::AssembledVertices vertices;
  vertices.attribute_mask = 0x207;
  gpu::DrawConstants dc{};
  for (auto _ : state) {
    gpu::VertexShaderKey key = gpu::MakeVertexShaderKey(s, vertices, 5);
    key.fixedFunction.lightTypes = 0xFFFF;  // 8 lights whatever the key's rules make of them
    key.cacheKey = gpu::VertexShaderCacheKey(s, vertices, key);
    gpu::FogConstants(s, false, dc);
    gpu::CombinerConstants(s, dc);
    gpu::FixedFunctionTransforms(s, 640, 480, dc, 1.0f, 0.0f);
    gpu::LightConstants(s, key.fixedFunction, dc);
    benchmark::DoNotOptimize(key.cacheKey);
    benchmark::DoNotOptimize(dc.lt[55][0]);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FixedFunctionDraw);

void BM_MemcpyDrawConstants(benchmark::State& state) {
  gpu::DrawConstants from{};
  gpu::DrawConstants to{};
  for (auto _ : state) {
    std::memcpy(&to, &from, sizeof(to));
    benchmark::DoNotOptimize(&to);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyDrawConstants);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv,
                                 {{"BM_HashGuestMemory16Mb", "BM_Hash64Of4Kb"},
                                  {"BM_FixedFunctionDraw", "BM_MemcpyDrawConstants"}});
}
