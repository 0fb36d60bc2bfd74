// The Direct3D 12 draw path against a bare draw: a repeated draw (same state, the repeat
// path) and a full draw with everything cached, each against the same vertex upload,
// vertex-buffer binding and DrawInstanced recorded straight on the command list. Under
// Wine, on the tests' small shader texts. Every loop submits and waits every 512 draws
// outside the timing, so each figure is the recording cost of its draw alone.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/paths.h"
#include "bench/windows/small_bench.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/perf_counters.h"
#include "gpu/d3d12/shell_services.h"
#include "gpu/d3d12/testing/guest_surface.h"
#include "gpu/d3d12/testing/pass_texts.h"
#include "gpu/d3d12/testing/test_window.h"
#include "gpu/state/backend_factory.h"
#include "gpu/state/device_state.h"
#include "runtime/memory.h"

namespace qv::gpu {
namespace {

constexpr uint32_t kHeaders = 0x10000000;
constexpr uint32_t kColourPixels = 0x00200000;
constexpr uint32_t kVertices = 0x00800000;
// Work recorded between submissions, alike for every benchmark.
constexpr uint64_t kDrawsPerSubmission = 512;

struct Bench {
  std::unique_ptr<Backend> owner;
  D3D12Backend* backend = nullptr;
  DeviceState state;
  const float vertices[9] = {-1, 1, 0.5f, 1, 1, 0.5f, -1, -1, 0.5f};
  // A timed draw that did not take its loop's path (not repeated, or compiled or made a
  // pipeline): the figure would not be the one named.
  bool off_path = false;
};

bool SetUp(Bench& bench) {
  app::SetCommandLine({"d3d12_draw_bench", "--no-dialogs"});
  // The shader cache and pipeline list go to a folder of the benchmark's own.
  std::error_code error;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "qv_d3d12_draw_bench";
  std::filesystem::create_directories(folder, error);
  app::SetExeFolderForTest(folder);
  if (!memory::Reserve() || !memory::Commit(kHeaders, 0x10000)) return false;
  testing::ShowMainWindow();
  InstallD3D12Backend(D3D12ShellServices{});
  bench.owner = MakeD3D12Backend();
  bench.backend = static_cast<D3D12Backend*>(bench.owner.get());
  D3D12PassTexts texts;
  texts.screen_pass = testing::kTestScreenPass;
  texts.depth_resolve = testing::kTestDepthResolve;
  texts.draw_vertex = testing::kTestDrawVertex;
  texts.draw_pixel = testing::kTestDrawPixel;
  bench.backend->SetPassTextsForTest(texts);
  if (!bench.backend->Start(64, 48)) return false;
  DeviceState& state = bench.state;
  state.color_target = testing::PlantSurface(kHeaders, kColourPixels, 64, 48);
  state.viewport = {0, 0, 64, 48, 0.0f, 1.0f};
  state.vertex_shader_handle = 0x002;
  state.regs[0x358 / 4] = 0x01010101;
  state.vertex_constants[0] = {1, 0, 0, 0};
  state.vertex_constants[1] = {0, 1, 0, 0};
  state.vertex_constants[2] = {0, 0, 1, 0};
  state.vertex_constants[3] = {0, 0, 0, 1};
  state.vertex_constants[4] = {1, 0, 0, 1};
  const uint32_t words[2] = {0x00040001, kVertices};
  std::memcpy(memory::Base() + kHeaders + 0x100, words, sizeof words);
  std::memcpy(memory::Base() + memory::PhysicalToVirtual(kVertices), bench.vertices,
              sizeof bench.vertices);
  state.streams[0] = {kHeaders + 0x100, 12};
  return true;
}

void FullDraw(Bench& bench) {
  DrawCall call;
  call.primitive = 5;
  call.count = 3;
  bench.backend->Draw(&bench.state, call);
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
  DrawCall call;
  call.primitive = 5;
  call.count = 3;
  call.same_state = same_state;
  const uint64_t repeats = perfCounters.repeat_draws;
  const uint64_t made = perfCounters.pipelines_made + perfCounters.shaders_compiled;
  for (uint64_t i = 1; i <= iterations; ++i) {
    bench.backend->Draw(&bench.state, call);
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
  if (!qv::gpu::SetUp(bench)) {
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
