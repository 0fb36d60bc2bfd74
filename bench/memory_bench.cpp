// memory::IsCommitted against a plain read of a byte table of the same size, and a 4 KB
// memory::Commit/Decommit cycle against the platform calls under it, in one run.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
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
  uint8_t* page = memory::Base() + 0x30000000;
  for (auto _ : state) {
    platform::CommitPages(page, 0x1000);
    platform::DecommitPages(page, 0x1000);
  }
}
BENCHMARK(BM_PlatformCommitDecommit4K);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(
      argc, argv,
      {{"BM_IsCommitted", "BM_PlainRead"}, {"BM_CommitDecommit4K", "BM_PlatformCommitDecommit4K"}});
}
