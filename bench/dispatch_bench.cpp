// dispatch::CallIndirect against a plain call through a host function pointer, a call
// through a stand-in address against one inside the code range, and a field read through
// a typed record view against a raw read at the same address.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "runtime/guest.h"

namespace {

using namespace qv;

// Times single calls and single reads, each beside a cheaper or simpler form. The call benchmarks
// all end in Increment, so their difference is the way there; the two dispatched ones need
// BuildOnce first. The read benchmarks walk the same records in the buffer from Memory, one
// through Sample and one through memcpy.
constexpr uint32_t kTarget = 0x00011000;
constexpr uint32_t kStandIn = dispatch::StandInAddress(dispatch::kFirstTestStandIn);
constexpr uint32_t kRecords = 4096;

// Touches only eax and ignores the memory pointer, which is why the benchmarks can pass a null
// one.
void Increment(X86Context& ctx, uint8_t*) {
  ++ctx.eax;
}

struct Sample : GuestRecord<32> {
  auto weight() const { return Field<f32, 20>(); }
};

// The table is built on the first call and shared by both dispatched benchmarks. A failed build
// aborts, as neither call would have a target.
void BuildOnce() {
  static const bool built = [] {
    static const uint32_t kNoResume[] = {0};
    static const dispatch::Image image{
        {0x00011000, 0x0035DE6C, 0x10000, 0x36A0C0, 0x00011000, 0, {0, 0}}, kNoResume, false};
    const std::vector<dispatch::Row> rows = {{kTarget, Increment, "bench::Increment"},
                                             {kStandIn, Increment, "bench::StandIn"}};
    return dispatch::BuildFrom(image, rows);
  }();
  if (!built) std::abort();
}

void BM_CallIndirect(benchmark::State& state) {
  BuildOnce();
  X86Context ctx{};
  for (auto _ : state) {
    dispatch::CallIndirect(ctx, nullptr, kTarget);
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_CallIndirect);

void BM_CallStandIn(benchmark::State& state) {
  BuildOnce();
  X86Context ctx{};
  for (auto _ : state) {
    dispatch::CallIndirect(ctx, nullptr, kStandIn);
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_CallStandIn);

void BM_HostPointerCall(benchmark::State& state) {
  X86Context ctx{};
  HostFunction function = Increment;
  for (auto _ : state) {
    // Hides the pointer's value from the optimiser, which could otherwise call Increment directly
    // or inline it.
    benchmark::DoNotOptimize(function);
    function(ctx, nullptr);
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_HostPointerCall);

// Allocated once and never freed, so the reference holds until exit. The 16 spare bytes leave room
// for the records starting at offset 1.
std::vector<uint8_t>& Memory() {
  static auto* bytes = new std::vector<uint8_t>(kRecords * Sample::kSize + 16);
  return *bytes;
}

void BM_FieldRead(benchmark::State& state) {
  uint8_t* mem = Memory().data();
  uint32_t i = 0;
  for (auto _ : state) {
    // Starting at 1 makes the reads unaligned: record 2 has its weight at 1 + 64 + 20 = 85. The
    // index wraps after 4,096 records, or 128 KB.
    const Sample sample = Deref(mem, Guest<Sample>{1 + (i++ % kRecords) * Sample::kSize});
    benchmark::DoNotOptimize(sample.weight().Get());
  }
}
BENCHMARK(BM_FieldRead);

void BM_RawRead(benchmark::State& state) {
  uint8_t* mem = Memory().data();
  uint32_t i = 0;
  for (auto _ : state) {
    float weight;
    // 32 and 20 repeat Sample's size and field offset and must change with them. memcpy allows the
    // unaligned address.
    std::memcpy(&weight, mem + 1 + (i++ % kRecords) * 32 + 20, sizeof weight);
    benchmark::DoNotOptimize(weight);
  }
}
BENCHMARK(BM_RawRead);

}  // namespace

int main(int argc, char** argv) {
  // The second pair uses a dispatched call as its baseline, so BM_CallIndirect is both measured
  // and compared against.
  return bench::RunWithBaselines(argc, argv,
                                 {{"BM_CallIndirect", "BM_HostPointerCall"},
                                  {"BM_CallStandIn", "BM_CallIndirect"},
                                  {"BM_FieldRead", "BM_RawRead"}});
}
