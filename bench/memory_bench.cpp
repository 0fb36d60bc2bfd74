// memory::IsCommitted against a plain read of a byte table of the same size, and a 4 KB
// memory::Commit/Decommit cycle against the platform calls under it, in one run.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/virtual_memory.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

constexpr uint32_t kPages = 1u << 20;
// Walks the pages with a stride that touches many cache lines of the map.
constexpr uint32_t kStride = 0x1000 * 97;

void ReserveOnce() {
  static const bool reserved = memory::Reserve();
  if (!reserved) std::abort();
}

void BM_IsCommitted(benchmark::State& state) {
  ReserveOnce();
  memory::Commit(0x10000, 0x100000);
  uint32_t address = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(memory::IsCommitted(address));
    address += kStride;
  }
}
BENCHMARK(BM_IsCommitted);

void BM_PlainRead(benchmark::State& state) {
  static std::vector<uint8_t>* table = new std::vector<uint8_t>(kPages);
  const uint8_t* bytes = table->data();
  uint32_t address = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bytes[address >> 12] != 0);
    address += kStride;
  }
}
BENCHMARK(BM_PlainRead);

void BM_CommitDecommit4K(benchmark::State& state) {
  ReserveOnce();
  for (auto _ : state) {
    memory::Commit(0x20000000, 0x1000);
    memory::Decommit(0x20000000, 0x1000);
  }
}
BENCHMARK(BM_CommitDecommit4K);

void BM_PlatformCommitDecommit4K(benchmark::State& state) {
  ReserveOnce();
  uint8_t* page = memory::GuestBase() + 0x30000000;
  for (auto _ : state) {
    platform::CommitPages(page, 0x1000);
    platform::DecommitPages(page, 0x1000);
  }
}
BENCHMARK(BM_PlatformCommitDecommit4K);

// Prints each figure beside its baseline once all have run.
class BaselineReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) ns_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    Compare("BM_IsCommitted", "BM_PlainRead");
    Compare("BM_CommitDecommit4K", "BM_PlatformCommitDecommit4K");
  }

 private:
  void Compare(const std::string& figure, const std::string& baseline) {
    if (ns_.count(figure) == 0 || ns_.count(baseline) == 0 || ns_[baseline] <= 0) return;
    std::printf("%s: %.2f ns, %.2fx %s (%.2f ns)\n", figure.c_str(), ns_[figure],
                ns_[figure] / ns_[baseline], baseline.c_str(), ns_[baseline]);
  }
  std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BaselineReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
