// Vertex assembly of a 10,000-vertex indexed draw through each of its three paths, each
// measured against a memcpy of the vertex bytes that path points at or produces.

#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "gpu/core/vertex_assembly.h"
#include "gpu/state/device_state.h"
#include "runtime/guest_view.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

constexpr uint32_t kHeader = 0x00300000;
constexpr uint32_t kVertices = 0x00400000;  // physical: the first view
constexpr uint32_t kCount = 10'000;
constexpr uint32_t kStride = 24;           // position, colour, one texture set
constexpr uint32_t kGatherSpacing = 18;    // every 18th vertex: a span past 4 x count
constexpr uint32_t kConvertedStride = 26;  // not a multiple of 4: converted on the CPU

uint8_t* Memory() {
  static uint8_t* mem = [] {
    if (!memory::Reserve() || !memory::Commit(kHeader, memory::kPageSize)) {
      return static_cast<uint8_t*>(nullptr);
    }
    uint8_t* m = memory::Base();
    Store<uint32_t>(m, kHeader, 0x00040001);
    Store<uint32_t>(m, kHeader + 4, kVertices);
    uint8_t* v = m + memory::PhysicalToVirtual(kVertices);
    for (uint32_t i = 0; i < 65536 * kConvertedStride; ++i) v[i] = static_cast<uint8_t>(i * 7);
    return m;
  }();
  return mem;
}

struct Draw {
  gpu::DeviceState state;
  std::vector<uint16_t> indices;
  gpu::AssembledVertices out;
};

// Every vertex of the range once, in a scattered order.
std::vector<uint16_t> Scattered() {
  std::vector<uint16_t> indices(kCount);
  for (uint32_t k = 0; k < kCount; ++k) {
    indices[k] = static_cast<uint16_t>(k * 7919 % kCount);
  }
  return indices;
}

// A mesh part's triangles (t, t + 1, t + 2) over every spacing-th vertex of a shared
// buffer, in the rising order of a mesh laid out for the vertex cache.
std::vector<uint16_t> MeshPart(uint32_t spacing) {
  std::vector<uint16_t> indices(kCount);
  for (uint32_t k = 0; k < kCount; ++k) {
    indices[k] = static_cast<uint16_t>((k / 3 + k % 3) * spacing);
  }
  return indices;
}

std::unique_ptr<Draw> MakeDraw(bool gathered, bool converted) {
  auto d = std::make_unique<Draw>();
  d->indices = gathered ? MeshPart(kGatherSpacing) : Scattered();
  if (converted) {
    auto shader = std::make_shared<gpu::VertexShader>();
    shader->attributes[0] = {0, 0, 0x32};
    shader->attributes[3] = {0, 12, 0x40};
    shader->attributes[9] = {0, 16, 0x22};
    d->state.vertex_shader = shader;
    d->state.vertex_shader_handle = 0x41;
    d->state.streams[0] = {kHeader, kConvertedStride};
  } else {
    d->state.vertex_shader_handle = 0x142;
    d->state.streams[0] = {kHeader, kStride};
  }
  return d;
}

void Assemble(benchmark::State& state, bool gathered, bool converted) {
  uint8_t* mem = Memory();
  if (mem == nullptr) return state.SkipWithError("no guest memory");
  auto d = MakeDraw(gathered, converted);
  for (auto _ : state) {
    if (!gpu::AssembleVertices(mem, d->state, 5, 0, kCount,
                               reinterpret_cast<const uint8_t*>(d->indices.data()), d->out)) {
      return state.SkipWithError("draw left out");
    }
    benchmark::DoNotOptimize(d->out.buffers[0].data);
    benchmark::ClobberMemory();
  }
  state.counters["held"] = d->out.vertex_count;
  state.counters["bytes"] = d->out.buffers[0].size;
}

void Baseline(benchmark::State& state, size_t bytes) {
  uint8_t* mem = Memory();
  if (mem == nullptr) return state.SkipWithError("no guest memory");
  const uint8_t* src = mem + memory::PhysicalToVirtual(kVertices);
  std::vector<uint8_t> out(bytes);
  for (auto _ : state) {
    std::memcpy(out.data(), src, bytes);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

// The direct path points at the draw's range.
void BM_AssembleDirect(benchmark::State& state) {
  Assemble(state, false, false);
}
BENCHMARK(BM_AssembleDirect);
void BM_MemcpyDirectBytes(benchmark::State& state) {
  Baseline(state, size_t{kCount} * kStride);
}
BENCHMARK(BM_MemcpyDirectBytes);

// The gathered path copies each drawn vertex.
void BM_AssembleGathered(benchmark::State& state) {
  Assemble(state, true, false);
}
BENCHMARK(BM_AssembleGathered);
void BM_MemcpyGatheredBytes(benchmark::State& state) {
  Baseline(state, size_t{kCount} * kStride);
}
BENCHMARK(BM_MemcpyGatheredBytes);

// The converted path writes four floats per input and vertex.
void BM_AssembleConverted(benchmark::State& state) {
  Assemble(state, false, true);
}
BENCHMARK(BM_AssembleConverted);
void BM_MemcpyConvertedBytes(benchmark::State& state) {
  Baseline(state, size_t{kCount} * 3 * 16);
}
BENCHMARK(BM_MemcpyConvertedBytes);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv,
                                 {{"BM_AssembleDirect", "BM_MemcpyDirectBytes"},
                                  {"BM_AssembleGathered", "BM_MemcpyGatheredBytes"},
                                  {"BM_AssembleConverted", "BM_MemcpyConvertedBytes"}});
}
