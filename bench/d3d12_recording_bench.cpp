// Recording on worker threads against direct recording: the driving thread's CPU time to
// record a frame of 10,000 draws up to the close of its lists, with four workers (fewer on
// a machine with fewer than five hardware threads) against the same frame recorded straight
// on the main list; and the whole frame's time, the workers' wait in the close included.
// Under Wine, on the tests' small shader texts. Between frames the GPU's work is waited for
// outside the timing.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>

#include <windows.h>

#include "bench/windows/d3d12_scene.h"
#include "bench/windows/small_bench.h"
#include "gpu/d3d12/d3d12_backend.h"

namespace qv::gpu {
namespace {

constexpr uint32_t kFrameDraws = 10000;
// Frames are recorded until the driving thread has spent this long in them (the seconds of
// --benchmark_min_time instead when given; with 0, one frame).
constexpr double kMeasuredCpuSeconds = 1.5;
constexpr uint32_t kLeastFrames = 8;

double ThreadCpuMs() {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0.0;
  const auto ticks = [](const FILETIME& t) {
    return static_cast<double>(uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime);
  };
  return (ticks(kernel) + ticks(user)) / 1e4;
}

double WallMs() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

struct FrameFigures {
  double cpu_ms = 0.0;   // the driving thread's, per frame
  double wall_ms = 0.0;  // the whole frame's, per frame
};

// Frames of one draw binding everything, then draws with the state unchanged, closed and
// handed to the queue; `direct` switches each frame to the main list before it records.
FrameFigures RecordFrames(bench::Scene& scene, bool direct, double measured_cpu_seconds) {
  D3D12Backend& backend = *scene.backend;
  const uint32_t least_frames = measured_cpu_seconds > 0 ? kLeastFrames : 1;
  double cpu = 0.0, wall = 0.0;
  uint32_t frames = 0;
  while (frames < least_frames || cpu < measured_cpu_seconds * 1000.0) {
    backend.Flush();
    if (direct) backend.Recorder().DirectList();
    const double cpu_start = ThreadCpuMs();
    const double wall_start = WallMs();
    bench::SceneDraw(scene);
    for (uint32_t i = 1; i < kFrameDraws; ++i) bench::SceneDraw(scene, true);
    backend.Submit(false);
    wall += WallMs() - wall_start;
    cpu += ThreadCpuMs() - cpu_start;
    ++frames;
  }
  backend.Flush();
  return {cpu / frames, wall / frames};
}

}  // namespace
}  // namespace qv::gpu

int main(int argc, char** argv) {
  const uint32_t hardware = std::max(1u, std::thread::hardware_concurrency());
  const uint32_t workers = hardware >= 5 ? 4 : std::max(1u, std::min(4u, hardware - 1));
  const std::string count = std::to_string(workers);
  _putenv_s("XBE_D3D12_WORKERS", count.c_str());
  static qv::gpu::bench::Scene scene;
  if (!qv::gpu::bench::SetUpScene(scene, "d3d12_recording_bench") ||
      scene.backend->Recorder().WorkerCount() != workers) {
    std::printf("d3d12_recording_bench: the backend did not start with %u workers\n", workers);
    return 1;
  }
  const std::regex kept = qv::bench::BenchmarkFilter(argc, argv);
  if (!std::regex_search("BM_D3d12DeferredRecording", kept) &&
      !std::regex_search("BM_D3d12DirectRecording", kept)) {
    return 0;
  }
  std::printf(
      "d3d12_recording_bench: %u worker threads (%u hardware threads), %u draws a frame, "
      "the driving thread's CPU time\n",
      workers, hardware, qv::gpu::kFrameDraws);
  const double seconds = qv::bench::MinSeconds(argc, argv, qv::gpu::kMeasuredCpuSeconds);
  // The shaders and pipeline made before either is measured.
  qv::gpu::RecordFrames(scene, true, seconds);
  const qv::gpu::FrameFigures direct = qv::gpu::RecordFrames(scene, true, seconds);
  const qv::gpu::FrameFigures deferred = qv::gpu::RecordFrames(scene, false, seconds);
  qv::bench::PrintRatio("BM_D3d12DeferredRecording", deferred.cpu_ms, "BM_D3d12DirectRecording",
                        direct.cpu_ms, "ms");
  qv::bench::PrintRatio("BM_D3d12DeferredRecordingWholeFrame", deferred.wall_ms,
                        "BM_D3d12DirectRecordingWholeFrame", direct.wall_ms, "ms");
  std::fflush(stdout);
  // The backend stays: the process ends without tearing the device down.
  std::_Exit(0);
}
