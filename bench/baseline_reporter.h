#pragma once
// Runs the registered benchmarks and prints each figure as a ratio against the
// baseline measured in the same run.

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
    for (const Run& run : runs) ns_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [figure, baseline] : comparisons_) {
      if (ns_.count(figure) == 0 || ns_.count(baseline) == 0 || ns_[baseline] <= 0) continue;
      std::printf("%s: %.2f ns, %.2fx %s (%.2f ns)\n", figure.c_str(), ns_[figure],
                  ns_[figure] / ns_[baseline], baseline.c_str(), ns_[baseline]);
    }
  }

 private:
  Comparisons comparisons_;
  std::map<std::string, double> ns_;
};

inline void RunWithBaselines(int argc, char** argv, Comparisons comparisons) {
  benchmark::Initialize(&argc, argv);
  BaselineReporter reporter(std::move(comparisons));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}

}  // namespace qv::bench
