// An entry through the whole Direct3D prologue (count, device lock, depth, a look for
// pushed commands with none there) against an uncontended std::recursive_mutex lock and
// unlock, in one run.

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "d3d/entry.h"
#include "d3d/library_data.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

uint8_t* GuestOnce() {
  static uint8_t* mem = [] {
    if (!memory::Reserve() || !memory::Commit(d3d::kLibrary.address, 4)) std::abort();
    return memory::Base();
  }();
  return mem;
}

void BM_EntryPrologue(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  for (auto _ : state) {
    const d3d::DeviceEntry entry(mem);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EntryPrologue);

void BM_RecursiveMutexLockUnlock(benchmark::State& state) {
  std::recursive_mutex mutex;
  for (auto _ : state) {
    mutex.lock();
    benchmark::ClobberMemory();
    mutex.unlock();
  }
}
BENCHMARK(BM_RecursiveMutexLockUnlock);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv, {{"BM_EntryPrologue", "BM_RecursiveMutexLockUnlock"}});
}
