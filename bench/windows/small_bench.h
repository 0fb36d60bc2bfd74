#pragma once
// A small benchmark harness for the Windows tree, which has no Google Benchmark build: each
// benchmark is a loop body timed until it has run long enough (a body can stop the clock
// around work that is not its figure), and each figure is printed as a ratio against its
// baseline in the line the Linux reporter prints. It applies --benchmark_filter (a regular
// expression on the names) and --benchmark_min_time (the seconds a loop is timed for at
// least; 0 runs one iteration, as the test tree's run of every benchmark asks) and ignores
// the other --benchmark_ flags.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace qv::bench {

// The clock of one run, running from its making; Pause and Resume keep work out of it.
class Timing {
 public:
  void Pause() { elapsed_ += std::chrono::steady_clock::now() - start_; }
  void Resume() { start_ = std::chrono::steady_clock::now(); }
  // The time run so far; call while paused or at the run's end.
  double Nanoseconds() const { return std::chrono::duration<double, std::nano>(elapsed_).count(); }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration elapsed_{0};
};

struct SmallBenchmark {
  std::string name;
  // Runs the body `iterations` times on a running clock, and leaves it running.
  std::function<void(uint64_t iterations, Timing& timing)> run;
};

// The value of a --benchmark_ flag (the last given), or null.
inline const char* FlagValue(int argc, char** argv, const char* flag) {
  const char* value = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) value = argv[i] + std::strlen(flag);
  }
  return value;
}

// --benchmark_min_time's seconds, or `otherwise` without it.
inline double MinSeconds(int argc, char** argv, double otherwise) {
  const char* value = FlagValue(argc, argv, "--benchmark_min_time=");
  return value != nullptr ? std::max(0.0, std::strtod(value, nullptr)) : otherwise;
}

// Nanoseconds an iteration: the loop is run with more iterations until it has been timed
// for `min_seconds`; with 0, one iteration.
inline double NanosecondsPerIteration(const SmallBenchmark& benchmark, double min_seconds) {
  const double target_ns = min_seconds * 1e9;
  uint64_t iterations = target_ns > 0 ? 16 : 1;
  for (;;) {
    Timing timing;
    benchmark.run(iterations, timing);
    timing.Pause();
    const double ns = timing.Nanoseconds();
    if (ns >= target_ns || iterations >= (uint64_t{1} << 30)) {
      return ns / static_cast<double>(iterations);
    }
    // The next run is aimed a little past the target from this one's rate, at most ten times
    // as long: the untimed work of a body (submissions) makes every extra run dear.
    const double multiplier = ns > 0 ? std::min(10.0, 1.4 * target_ns / ns) : 10.0;
    iterations = std::max(iterations + 1, static_cast<uint64_t>(iterations * multiplier));
  }
}

// The names --benchmark_filter keeps (all without it).
inline std::regex BenchmarkFilter(int argc, char** argv) {
  const char* filter = FlagValue(argc, argv, "--benchmark_filter=");
  return std::regex(filter != nullptr ? filter : ".*");
}

// The reporter's line of a figure against its baseline.
inline void PrintRatio(const std::string& figure, double value, const std::string& baseline,
                       double base, const char* unit) {
  std::printf("%s: %.2f %s, %.2fx %s (%.2f %s)\n", figure.c_str(), value, unit, value / base,
              baseline.c_str(), base, unit);
}

// Runs the benchmarks the filter keeps and prints each {figure, baseline} pair measured.
inline int RunSmallBenchmarks(int argc, char** argv, const std::vector<SmallBenchmark>& benchmarks,
                              const std::vector<std::pair<std::string, std::string>>& pairs) {
  const std::regex kept = BenchmarkFilter(argc, argv);
  const double min_seconds = MinSeconds(argc, argv, 0.2);
  std::map<std::string, double> measured;
  for (const SmallBenchmark& benchmark : benchmarks) {
    if (!std::regex_search(benchmark.name, kept)) continue;
    const double ns = NanosecondsPerIteration(benchmark, min_seconds);
    measured[benchmark.name] = ns;
    std::printf("%-40s %12.2f ns\n", benchmark.name.c_str(), ns);
  }
  for (const auto& [figure, baseline] : pairs) {
    const auto f = measured.find(figure);
    const auto b = measured.find(baseline);
    if (f == measured.end() || b == measured.end() || b->second <= 0) continue;
    PrintRatio(figure, f->second, baseline, b->second, "ns");
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace qv::bench
