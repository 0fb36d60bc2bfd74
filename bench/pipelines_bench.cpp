// 64 game::PoolAlloc calls of mixed sizes, half of them freed, then game::PoolReset, against
// malloc and free of the same sizes; and game::SortRecordsByKey over 10,000 twelve-byte
// records in guest memory against std::sort of the same records in host memory, in one run.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/core/image_data.h"
#include "engine/utilities/memory_pool.h"
#include "engine/utilities/record_sort.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/dispatch_rows.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

// Each pair gives the guest routine and its host counterpart identical work: the sizes come from a
// fixed formula and the records from a generator with a fixed seed. GuestOnce commits the stack,
// the heap and a separate record area, and builds the dispatcher before any pool is created. The
// pool comes from the guest heap, while the records are copied into their own area on each pass.
constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x1000000;
// Starts exactly where the heap ends, 0x20000000 + 0x1000000. The records need 120,000 bytes of
// the 0x40000 committed here.
constexpr uint32_t kRecords = 0x21000000;
constexpr uint32_t kRecordCount = 10000;
constexpr uint32_t kRecordSize = 12;
constexpr uint32_t kAllocations = 64;

using Heap = bench::BumpHeap<kHeap, kHeapSize>;

uint8_t* GuestOnce() {
  static uint8_t* const mem = [] {
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kHeap, kHeapSize) || !memory::Commit(kRecords, 0x40000) ||
        !memory::Commit(0x340000, game::kPlaceholderEnd - 0x340000)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    Env g{ctx, base};
    Heap::BuildDispatcher(g);
    return base;
  }();
  return mem;
}

std::array<uint32_t, kAllocations> Sizes() {
  std::array<uint32_t, kAllocations> sizes{};
  // Sizes run from 8 to at most 607 bytes in a scattered order: 8, 105, 202, and 87 at i = 7. One
  // round asks for 19,064 bytes in total, well under the 64 * 1024 given to PoolCreate.
  for (uint32_t i = 0; i < kAllocations; ++i) sizes[i] = 8 + (i * 97) % 600;
  return sizes;
}

void BM_PoolAllocFreeReset(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx{};
  ctx.esp = kStackTop - 16;
  Env g{ctx, mem};
  const Guest<game::Pool> pool{game::PoolCreate(g, 64 * 1024)};
  if (!pool) std::abort();
  const std::array<uint32_t, kAllocations> sizes = Sizes();
  std::array<uint32_t, kAllocations> blocks{};
  for (auto _ : state) {
    for (uint32_t i = 0; i < kAllocations; ++i) blocks[i] = game::PoolAlloc(g, pool, sizes[i]);
    for (uint32_t i = 0; i < kAllocations; i += 2) game::PoolFree(g, pool, blocks[i]);
    // Only the even blocks were freed one by one; the reset takes back the odd ones and leaves the
    // pool ready for the next pass.
    benchmark::DoNotOptimize(game::PoolReset(g, pool));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PoolAllocFreeReset);

void BM_MallocFree(benchmark::State& state) {
  const std::array<uint32_t, kAllocations> sizes = Sizes();
  std::array<void*, kAllocations> blocks{};
  for (auto _ : state) {
    for (uint32_t i = 0; i < kAllocations; ++i) {
      blocks[i] = std::malloc(sizes[i]);
      benchmark::DoNotOptimize(blocks[i]);
    }
    for (uint32_t i = 0; i < kAllocations; i += 2) std::free(blocks[i]);
    // There is no reset for malloc, so the odd blocks are freed singly here. Without this loop
    // each pass would leak 32 blocks.
    for (uint32_t i = 1; i < kAllocations; i += 2) std::free(blocks[i]);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MallocFree);

// Must stay kRecordSize = 12 bytes, since both benchmarks copy the records by that size and not by
// sizeof.
struct Record {
  uint32_t key, a, b;
};

std::vector<Record> Unsorted() {
  std::mt19937 random(11);
  std::vector<Record> records(kRecordCount);
  // The fields a and b mark where a record began: for i = 5 they are 5 and 0xFFFFFFFA.
  for (uint32_t i = 0; i < kRecordCount; ++i) records[i] = {static_cast<uint32_t>(random()), i, ~i};
  return records;
}

void BM_SortRecordsByKey(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx{};
  ctx.esp = kStackTop - 16;
  Env g{ctx, mem};
  const std::vector<Record> records = Unsorted();
  for (auto _ : state) {
    // Restores the unsorted order, as otherwise every pass after the first would sort sorted
    // records. The copy is timed, and the host benchmark times the same copy.
    std::memcpy(mem + kRecords, records.data(), kRecordCount * kRecordSize);
    game::SortRecordsByKey(g, kRecords, kRecordCount, kRecordSize, 0, 0, 0xFFFFFFFF);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SortRecordsByKey);

void BM_StdSortRecords(benchmark::State& state) {
  const std::vector<Record> records = Unsorted();
  std::vector<Record> work(kRecordCount);
  for (auto _ : state) {
    std::memcpy(work.data(), records.data(), kRecordCount * kRecordSize);
    std::sort(work.begin(), work.end(),
              [](const Record& x, const Record& y) { return x.key < y.key; });
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StdSortRecords);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(
      argc, argv,
      {{"BM_PoolAllocFreeReset", "BM_MallocFree"}, {"BM_SortRecordsByKey", "BM_StdSortRecords"}});
}
