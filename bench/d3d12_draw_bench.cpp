// The Direct3D 12 draw path against a bare draw: a repeated draw (same state, the repeat
// path) and a full draw with everything cached, each against the same vertex upload,
// vertex-buffer binding and DrawInstanced recorded straight on the command list. Under
// Wine, on the tests' small shader texts. Every loop submits and waits every 512 draws
// outside the timing, so each figure is the recording cost of its draw alone.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/windows/d3d12_scene.h"
#include "bench/windows/small_bench.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/perf_counters.h"

namespace qv::gpu {
namespace {

// Work recorded between submissions, alike for every benchmark.
constexpr uint64_t kDrawsPerSubmission = 512;

struct Bench : bench::Scene {
  // A timed draw that did not take its loop's path (not repeated, or compiled or made a
  // pipeline): the figure would not be the one named.
  bool off_path = false;
};

void FullDraw(Bench& bench) {
  bench::SceneDraw(bench);
}

// Outside the timing, alike for every loop: the recorded work goes to the GPU and is waited
// for, and a full draw binds the pipeline, targets and state again for the next batch.
void SubmitAndDrawAgain(Bench& bench, qv::bench::Timing& timing) {
  timing.Pause();
  bench.backend->Flush();
  FullDraw(bench);
  timing.Resume();
}

void Draws(Bench& bench, uint64_t iterations, qv::bench::Timing& timing, bool same_state) {
  SubmitAndDrawAgain(bench, timing);
  const uint64_t repeats = perfCounters.repeat_draws;
  const uint64_t made = perfCounters.pipelines_made + perfCounters.shaders_compiled;
  for (uint64_t i = 1; i <= iterations; ++i) {
    bench::SceneDraw(bench, same_state);
    if (i % kDrawsPerSubmission == 0) SubmitAndDrawAgain(bench, timing);
  }
  if (same_state ? perfCounters.repeat_draws - repeats != iterations
                 : perfCounters.repeat_draws != repeats ||
                       perfCounters.pipelines_made + perfCounters.shaders_compiled != made) {
    bench.off_path = true;
  }
}

void BareDraws(Bench& bench, uint64_t iterations, qv::bench::Timing& timing) {
  D3D12Backend& backend = *bench.backend;
  SubmitAndDrawAgain(bench, timing);
  for (uint64_t i = 1; i <= iterations; ++i) {
    const UploadAllocation at = backend.AllocUpload(sizeof bench.vertices, 16);
    std::memcpy(at.cpu, bench.vertices, sizeof bench.vertices);
    const D3D12_VERTEX_BUFFER_VIEW view{at.gpu, sizeof bench.vertices, 12};
    ID3D12GraphicsCommandList* list = backend.Recorder().DirectList();
    list->IASetVertexBuffers(0, 1, &view);
    list->DrawInstanced(3, 1, 0, 0);
    if (i % kDrawsPerSubmission == 0) SubmitAndDrawAgain(bench, timing);
  }
}

}  // namespace
}  // namespace qv::gpu

int main(int argc, char** argv) {
  static qv::gpu::Bench bench;
  if (!qv::gpu::bench::SetUpScene(bench, "d3d12_draw_bench")) {
    std::printf("d3d12_draw_bench: the backend did not start\n");
    return 1;
  }
  using qv::bench::SmallBenchmark;
  const std::vector<SmallBenchmark> benchmarks = {
      {"BM_D3d12BareDraw",
       [](uint64_t n, qv::bench::Timing& timing) { qv::gpu::BareDraws(bench, n, timing); }},
      {"BM_D3d12RepeatDraw",
       [](uint64_t n, qv::bench::Timing& timing) { qv::gpu::Draws(bench, n, timing, true); }},
      {"BM_D3d12CachedDraw",
       [](uint64_t n, qv::bench::Timing& timing) { qv::gpu::Draws(bench, n, timing, false); }},
  };
  int result = qv::bench::RunSmallBenchmarks(
      argc, argv, benchmarks,
      {{"BM_D3d12RepeatDraw", "BM_D3d12BareDraw"}, {"BM_D3d12CachedDraw", "BM_D3d12BareDraw"}});
  if (bench.off_path) {
    std::printf("d3d12_draw_bench: a timed draw left its loop's path\n");
    result = 1;
  }
  std::fflush(stdout);
  // The backend stays: the process ends without tearing the device down.
  std::_Exit(result);
}
