// The synthetic title's frames (a clear, a textured quad, a lit mesh, a vertex-program quad, a
// combiner quad, a pad read and the sound's work each) through the whole program on lavapipe,
// with the render thread on against off, as frames a second and their ratio in one run. Each
// side is one run of QuillbyVantageSynthetic under an X server of the benchmark's own, v-sync
// and the frame-rate cap off.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "platform/process.h"
#include "platform/testing/xvfb.h"
#include "tests/program/synthetic_title.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWaitMs = 120'000;
constexpr char kFrameLine[] = "title: frames ";
constexpr uint32_t kTimedFrames = synthetic_title::kFrames - synthetic_title::kTimedFrom;

// main's, stopped when the benchmarks end.
platform::testing::XvfbServer* server = nullptr;

double frames_per_second[2] = {0, 0};  // off, on

// Seconds a frame in one run, 0 when the run gave no timing.
double SecondsAFrame(bool render_thread) {
  const fs::path root = fs::temp_directory_path() /
                        ("qv-program-bench-" + std::to_string(platform::CurrentProcessId()) +
                         (render_thread ? "-on" : "-off"));
  fs::remove_all(root);
  fs::create_directories(root / "data");
  synthetic_title::WriteTitleDisc(root / "synthetic.iso");
  std::ofstream(root / "data" / "settings.toml") << "[display]\nvsync = false\n"
                                                    "[graphics]\nfps_cap = 0\n";
  const std::vector<std::string> args = {"--no-dialogs",
                                         "--data",
                                         (root / "data").string(),
                                         "--game",
                                         (root / "synthetic.iso").string(),
                                         "--saves",
                                         (root / "saves").string(),
                                         "--screenshots",
                                         (root / "shots").string(),
                                         "--shader-cache",
                                         (root / "shaders").string()};
  const std::vector<std::string> environment = {
      "DISPLAY=" + server->display(),
      "TIDEWRIGHT=",
      "XBE_LOG_ALL=1",
      "VK_ICD_FILENAMES=" QV_LAVAPIPE_ICD,
      "XBE_VK_VALIDATE=0",
      "SDL_AUDIODRIVER=dummy",
      std::string("XBE_RENDER_THREAD=") + (render_thread ? "1" : "0")};
  int exit_code = -1;
  const int pid = platform::testing::StartChild(QV_SYNTHETIC_PROGRAM, args, environment);
  if (pid <= 0 || !platform::testing::WaitForChild(pid, kWaitMs, exit_code)) return 0;
  std::ifstream in(root / "data" / "logs" / "quillby.log", std::ios::binary);
  const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  fs::remove_all(root);
  const size_t at = log.find(kFrameLine);
  unsigned first = 0, last = 0, microseconds = 0;
  if (exit_code != 0 || at == std::string::npos ||
      std::sscanf(log.c_str() + at, "title: frames %u to %u in %u us", &first, &last,
                  &microseconds) != 3 ||
      microseconds == 0)
    return 0;
  return microseconds * 1e-6 / kTimedFrames;
}

void BM_TitleFrames(benchmark::State& state, bool render_thread) {
  for (auto _ : state) {
    const double seconds = SecondsAFrame(render_thread);
    if (seconds <= 0) {
      state.SkipWithError("the program gave no frame timing");
      return;
    }
    state.SetIterationTime(seconds);
    frames_per_second[render_thread ? 1 : 0] = 1 / seconds;
  }
  state.counters["fps"] = frames_per_second[render_thread ? 1 : 0];
}
BENCHMARK_CAPTURE(BM_TitleFrames, render_thread_off, false)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TitleFrames, render_thread_on, true)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  qv::platform::testing::XvfbServer server;
  qv::server = &server;
  std::string error;
  if (!server.Start(error)) {
    std::fprintf(stderr, "program_bench: %s\n", error.c_str());
    return 1;
  }
  const int status = qv::bench::RunWithBaselines(argc, argv, {});
  const double off = qv::frames_per_second[0], on = qv::frames_per_second[1];
  if (off > 0 && on > 0)
    std::printf("the title's frames: %.1f a second with the render thread, %.1f without: %.2fx\n",
                on, off, on / off);
  return status;
}
