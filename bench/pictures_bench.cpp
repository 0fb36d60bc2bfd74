// game::ImageResampleInto from 512 x 512 to 256 x 256 in guest memory against the same
// filter on host arrays, in one run.

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "engine/core/image_data.h"
#include "engine/pictures/resample.h"
#include "engine/testing/host_pictures.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

constexpr int kSide = 512;
constexpr int kOutSide = 256;
constexpr uint32_t kSource = 0x10000000;
constexpr uint32_t kDestination = kSource + 0x40;
constexpr uint32_t kSourcePixels = kSource + 0x1000;
constexpr uint32_t kDestinationPixels = kSourcePixels + kSide * kSide * 4;

std::vector<uint8_t> Picture() {
  std::vector<uint8_t> bytes(static_cast<size_t>(kSide) * kSide * 4);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>((i * 37 + i / 4096) % 256);
  return bytes;
}

void PlantImage(uint8_t* mem, uint32_t at, int side, uint32_t pixels) {
  const uint32_t fields[6] = {0,  static_cast<uint32_t>(side),     static_cast<uint32_t>(side),
                              32, static_cast<uint32_t>(side * 4), pixels};
  std::memcpy(mem + at, fields, sizeof(fields));
}

uint8_t* GuestOnce() {
  static uint8_t* const mem = [] {
    if (!memory::Reserve() || !memory::Commit(kSource, 0x200000) ||
        !memory::Commit(game::kPlaceholderBlock, game::kPlaceholderEnd - game::kPlaceholderBlock)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    const testing::ResampleScales s;
    const std::pair<uint32_t, float> constants[] = {{game::kPaletteChannelScale, s.channel},
                                                    {game::kResampleFixedToFloat, s.fixed_to_float},
                                                    {game::kResampleFloatToFixed, s.float_to_fixed},
                                                    {game::kResampleNumerator, s.numerator},
                                                    {game::kResampleOutputScale, s.out_scale},
                                                    {game::kResampleOutputBias, s.out_bias}};
    for (const auto& [address, value] : constants) std::memcpy(base + address, &value, 4);
    const std::vector<uint8_t> picture = Picture();
    std::memcpy(base + kSourcePixels, picture.data(), picture.size());
    PlantImage(base, kSource, kSide, kSourcePixels);
    PlantImage(base, kDestination, kOutSide, kDestinationPixels);
    return base;
  }();
  return mem;
}

void BM_ImageResampleInto(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  Env g{ctx, mem};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        game::ImageResampleInto(g, Guest<game::Image>{kDestination}, Guest<game::Image>{kSource}));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ImageResampleInto);

void BM_HostResample(benchmark::State& state) {
  const std::vector<uint8_t> picture = Picture();
  const testing::ResampleScales s;
  for (auto _ : state) {
    benchmark::DoNotOptimize(testing::HostResample(picture, kSide, kSide, kOutSide, kOutSide, s));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HostResample);

}  // namespace

int main(int argc, char** argv) {
  bench::RunWithBaselines(argc, argv, {{"BM_ImageResampleInto", "BM_HostResample"}});
  return 0;
}
