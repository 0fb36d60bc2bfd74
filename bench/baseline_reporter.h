#pragma once
// Runs the registered benchmarks and prints each figure as a ratio against the
// baseline measured in the same run. With --benchmark_repetitions the medians of the
// repetitions are compared, which a busy machine disturbs less than any one run. A benchmark
// that ends with an error makes the program's status 1.

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace qv::bench {

// Pairs of {figure, baseline} benchmark names.
using Comparisons = std::vector<std::pair<std::string, std::string>>;

class BaselineReporter final : public benchmark::ConsoleReporter {
 public:
  explicit BaselineReporter(Comparisons comparisons) : comparisons_(std::move(comparisons)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      failed_ = failed_ || run.error_occurred;
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") medians_[run.run_name.str()] = Measure(run);
      } else {
        singles_[run.benchmark_name()] = Measure(run);
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [figure, baseline] : comparisons_) {
      const Measured* f = Find(figure);
      const Measured* b = Find(baseline);
      if (f == nullptr || b == nullptr || b->ns <= 0 || f->ns <= 0) continue;
      std::printf("%s: %.2f %s, %.2fx %s (%.2f %s)%s", figure.c_str(), f->ns, f->unit,
                  f->ns / b->ns, baseline.c_str(), b->ns, b->unit,
                  medians_.count(figure) ? ", medians" : "");
      if (f->bytes_per_second > 0 && b->bytes_per_second > 0) {
        std::printf("; throughput %.2fx", f->bytes_per_second / b->bytes_per_second);
      }
      std::printf("\n");
    }
  }
  bool failed() const { return failed_; }

 private:
  struct Measured {
    double ns = 0;  // in the benchmark's own unit
    const char* unit = "ns";
    double bytes_per_second = 0;
  };

  static Measured Measure(const Run& run) {
    Measured m;
    m.ns = run.GetAdjustedRealTime();
    m.unit = benchmark::GetTimeUnitString(run.time_unit);
    auto bytes = run.counters.find("bytes_per_second");
    if (bytes != run.counters.end()) m.bytes_per_second = bytes->second.value;
    return m;
  }
  const Measured* Find(const std::string& name) const {
    auto median = medians_.find(name);
    if (median != medians_.end()) return &median->second;
    auto single = singles_.find(name);
    return single != singles_.end() ? &single->second : nullptr;
  }

  Comparisons comparisons_;
  std::map<std::string, Measured> medians_;
  std::map<std::string, Measured> singles_;
  bool failed_ = false;
};

// Repetitions run interleaved in random order unless the command line says otherwise, so
// that a load which comes and goes on a shared machine falls on a figure and its baseline
// alike instead of on whichever ran at the time. The program's status: 1 when a benchmark
// ended with an error (the reporter names it), else 0.
[[nodiscard]] inline int RunWithBaselines(int argc, char** argv, Comparisons comparisons) {
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  bool chosen = false;
  for (char* arg : args) {
    chosen = chosen || std::string(arg).starts_with("--benchmark_enable_random_interleaving");
  }
  if (!chosen) args.insert(args.begin() + (argc > 0 ? 1 : 0), interleave);
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&argc, args.data());
  BaselineReporter reporter(std::move(comparisons));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.failed() ? 1 : 0;
}

}  // namespace qv::bench
