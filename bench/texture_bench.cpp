// Texel conversion of swizzled 32- and 16-bit textures and BC1 and BC3 (DXT5) decoding,
// each measured against a memcpy of the same output bytes.

#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "gpu/core/surface.h"
#include "gpu/up/picture.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

constexpr uint32_t kTextureAt = 0x00400000;
constexpr uint32_t kSide = 1024;
// 1024 * 1024 * 4 = 4,194,304 bytes, the size of the four-byte output of each conversion and
// decode. The memcpy baseline moves the same amount.
constexpr size_t kOutBytes = size_t{kSide} * kSide * 4;

// The fixed seed gives the same bytes in every run, so figures from separate runs rest on equal
// input.
std::vector<uint8_t> RandomBytes(size_t size) {
  std::mt19937 random(1);
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Commits and fills the texture on the first call and keeps the outcome, null included, for later
// ones. Callers have to check for null before they read. The buffer is sized for 32-bit texels,
// the widest format converted here.
uint8_t* PlantTexture() {
  static uint8_t* texels = [] {
    if (!memory::Reserve() || !memory::Commit(kTextureAt, kOutBytes)) return (uint8_t*)nullptr;
    uint8_t* at = memory::Base() + kTextureAt;
    std::vector<uint8_t> bytes = RandomBytes(kOutBytes);
    std::memcpy(at, bytes.data(), bytes.size());
    return at;
  }();
  return texels;
}

// Callers pass output bytes, even where the input is smaller, so each rate can be set against the
// memcpy.
void SetBytes(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_MemcpyTextureBytes(benchmark::State& state) {
  const uint8_t* src = PlantTexture();
  if (src == nullptr) return state.SkipWithError("no guest memory");
  std::vector<uint8_t> out(kOutBytes);
  for (auto _ : state) {
    std::memcpy(out.data(), src, kOutBytes);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, kOutBytes);
}
BENCHMARK(BM_MemcpyTextureBytes);

void ConvertSwizzled(benchmark::State& state, uint32_t format) {
  const uint8_t* src = PlantTexture();
  if (src == nullptr) return state.SkipWithError("no guest memory");
  gpu::SurfaceDesc desc{kTextureAt, format, kSide, kSide, 1, 1, kSide * 4, false, false};
  // Declared outside the loop, so the storage of the first conversion can serve the later ones.
  std::vector<uint8_t> out;
  uint32_t pitch = 0;
  for (auto _ : state) {
    desc.ConvertTexels(memory::Base(), 0, 0, src, nullptr, out, pitch);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // Checked once after the loop, as each pass has the same input. Two-byte texels must also give 4
  // bytes each: 1,048,576 texels make 4,194,304 bytes.
  if (out.size() != kOutBytes) state.SkipWithError("nothing converted");
  SetBytes(state, kOutBytes);
}

void BM_ConvertSwizzledA8R8G8B8(benchmark::State& state) {
  ConvertSwizzled(state, 0x06);
}
BENCHMARK(BM_ConvertSwizzledA8R8G8B8);
void BM_ConvertSwizzledX8R8G8B8(benchmark::State& state) {
  ConvertSwizzled(state, 0x07);
}
BENCHMARK(BM_ConvertSwizzledX8R8G8B8);

void BM_ConvertSwizzledR5G6B5(benchmark::State& state) {
  ConvertSwizzled(state, 0x05);
}
BENCHMARK(BM_ConvertSwizzledR5G6B5);

void Decode(benchmark::State& state, uint32_t format, size_t block_bytes) {
  // One block covers 4 x 4 texels, so there are 256 * 256 = 65,536 blocks: 524,288 bytes at 8
  // bytes a block and 1,048,576 at 16.
  const std::vector<uint8_t> blocks = RandomBytes(size_t{kSide / 4} * (kSide / 4) * block_bytes);
  std::vector<uint8_t> out;
  for (auto _ : state) {
    gpu::DecodeToRgba8(format, kSide, kSide, blocks, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, kOutBytes);
}

void BM_DecodeBc1(benchmark::State& state) {
  Decode(state, gpu::kPackBc1, 8);
}
BENCHMARK(BM_DecodeBc1);
void BM_DecodeBc3(benchmark::State& state) {
  Decode(state, gpu::kPackBc3, 16);
}
BENCHMARK(BM_DecodeBc3);

}  // namespace

int main(int argc, char** argv) {
  bench::Comparisons comparisons;
  // The five figures share one baseline, so a new conversion benchmark needs its name in this list
  // to be compared.
  for (const char* figure : {"BM_ConvertSwizzledA8R8G8B8", "BM_ConvertSwizzledX8R8G8B8",
                             "BM_ConvertSwizzledR5G6B5", "BM_DecodeBc1", "BM_DecodeBc3"}) {
    comparisons.emplace_back(figure, "BM_MemcpyTextureBytes");
  }
  return bench::RunWithBaselines(argc, argv, std::move(comparisons));
}
