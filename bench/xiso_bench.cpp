// Reads of a large file on a disc image, sequential in pieces below the cache's bypass size
// and above it, and at random offsets: through the block cache (with its read-ahead) and,
// as the baseline, pread of the same bytes from the same image file.

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "boot/testing/xiso_writer.h"
#include "boot/xiso/block_cache.h"
#include "boot/xiso/image.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;
using namespace qv;

constexpr uint64_t kFileBytes = 96ull << 20;  // more than the cache holds

// One image open for the whole run, as the game keeps its disc image open: what a first
// read of each page costs is paid once, not again in every round of every benchmark.
struct Setup {
  fs::path folder;
  fs::path image_path;
  uint64_t file_offset = 0;
  xiso::Image image;
};

Setup& GetSetup() {
  static Setup* setup = [] {
    auto* s = new Setup();
    s->folder = fs::temp_directory_path() /
                ("qv-xiso-bench-" + std::to_string(platform::CurrentProcessId()));
    fs::create_directories(s->folder);
    s->image_path = s->folder / "bench.iso";
    xiso::fixtures::IsoBuilder builder;
    builder.PatternFile("movie.xmv", kFileBytes);
    builder.Write(s->image_path);
    std::string error;
    if (!s->image.Open(s->image_path, error)) std::abort();
    s->file_offset = xiso::FindPath(s->image, "movie.xmv")->offset;
    return s;
  }();
  return *setup;
}

// The offsets of the random pattern: as many pieces as the sequential pattern reads, each
// wholly inside the file and at no particular alignment.
std::vector<uint64_t> RandomOffsets(uint32_t piece) {
  std::mt19937_64 random(piece);
  std::uniform_int_distribution<uint64_t> at(0, kFileBytes - piece);
  std::vector<uint64_t> offsets(kFileBytes / piece);
  for (uint64_t& offset : offsets) offset = at(random);
  return offsets;
}

std::vector<uint64_t> SequentialOffsets(uint32_t piece) {
  std::vector<uint64_t> offsets;
  for (uint64_t at = 0; at < kFileBytes; at += piece) offsets.push_back(at);
  return offsets;
}

void ReadCached(benchmark::State& state, const std::vector<uint64_t>& offsets) {
  Setup& setup = GetSetup();
  const uint32_t piece = static_cast<uint32_t>(state.range(0));
  xiso::Image& image = setup.image;
  std::vector<uint8_t> buffer(piece);
  for (auto _ : state) {
    for (uint64_t at : offsets) {
      uint32_t n = image.ReadCached(setup.file_offset + at, buffer.data(), piece);
      benchmark::DoNotOptimize(n);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * offsets.size() * piece));
}

void Pread(benchmark::State& state, const std::vector<uint64_t>& offsets) {
  const Setup& setup = GetSetup();
  const uint32_t piece = static_cast<uint32_t>(state.range(0));
  int fd = ::open(setup.image_path.c_str(), O_RDONLY);
  if (fd < 0) {
    state.SkipWithError("cannot open the image");
    return;
  }
  std::vector<uint8_t> buffer(piece);
  for (auto _ : state) {
    for (uint64_t at : offsets) {
      ssize_t n = ::pread(fd, buffer.data(), piece, static_cast<off_t>(setup.file_offset + at));
      benchmark::DoNotOptimize(n);
    }
    benchmark::ClobberMemory();
  }
  ::close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * offsets.size() * piece));
}

void BM_BlockCache(benchmark::State& state) {
  ReadCached(state, SequentialOffsets(static_cast<uint32_t>(state.range(0))));
}
void BM_Pread(benchmark::State& state) {
  Pread(state, SequentialOffsets(static_cast<uint32_t>(state.range(0))));
}
void BM_BlockCacheRandom(benchmark::State& state) {
  ReadCached(state, RandomOffsets(static_cast<uint32_t>(state.range(0))));
}
void BM_PreadRandom(benchmark::State& state) {
  Pread(state, RandomOffsets(static_cast<uint32_t>(state.range(0))));
}

constexpr int64_t kSequentialPieces[] = {4096, 64 * 1024, 256 * 1024, 1024 * 1024};
constexpr int64_t kRandomPieces[] = {4096, 64 * 1024};

// Wall time: the cache's read-ahead thread works beside the reader.
void Pieces(benchmark::internal::Benchmark* b, const int64_t* pieces, size_t count) {
  for (size_t i = 0; i < count; ++i) b->Arg(pieces[i]);
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_Pread)->Apply([](auto* b) { Pieces(b, kSequentialPieces, 4); });
BENCHMARK(BM_BlockCache)->Apply([](auto* b) { Pieces(b, kSequentialPieces, 4); });
BENCHMARK(BM_PreadRandom)->Apply([](auto* b) { Pieces(b, kRandomPieces, 2); });
BENCHMARK(BM_BlockCacheRandom)->Apply([](auto* b) { Pieces(b, kRandomPieces, 2); });

}  // namespace

int main(int argc, char** argv) {
  bench::Comparisons comparisons;
  auto compare = [&](const char* figure, const char* baseline, int64_t piece) {
    std::string suffix = "/";
    suffix += std::to_string(piece);
    suffix += "/real_time";
    comparisons.emplace_back(std::string(figure) + suffix, std::string(baseline) + suffix);
  };
  for (int64_t piece : kSequentialPieces) compare("BM_BlockCache", "BM_Pread", piece);
  for (int64_t piece : kRandomPieces) compare("BM_BlockCacheRandom", "BM_PreadRandom", piece);
  return bench::RunWithBaselines(argc, argv, std::move(comparisons));
  std::error_code ec;
  GetSetup().image.Close();
  fs::remove_all(GetSetup().folder, ec);
  return 0;
}
