// Sequential reads of a large file on a disc image in pieces below the cache's
// bypass size: through the block cache (with its read-ahead) and, as the
// baseline, pread of the same bytes from the same image file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "boot/testing/xiso_writer.h"
#include "boot/xiso/block_cache.h"
#include "boot/xiso/image.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;
using namespace qv;

constexpr uint64_t kFileBytes = 96ull << 20;  // more than the cache holds

struct Setup {
  fs::path folder;
  fs::path image_path;
  uint64_t file_offset = 0;
};

const Setup& GetSetup() {
  static Setup* setup = [] {
    auto* s = new Setup();
    s->folder = fs::temp_directory_path() /
                ("qv-xiso-bench-" + std::to_string(platform::CurrentProcessId()));
    fs::create_directories(s->folder);
    s->image_path = s->folder / "bench.iso";
    xiso::fixtures::IsoBuilder builder;
    builder.PatternFile("movie.xmv", kFileBytes);
    builder.Write(s->image_path);
    xiso::Image image;
    std::string error;
    if (!image.Open(s->image_path, error)) std::abort();
    s->file_offset = xiso::FindPath(image, "movie.xmv")->offset;
    return s;
  }();
  return *setup;
}

void BM_BlockCache(benchmark::State& state) {
  const Setup& setup = GetSetup();
  const uint32_t piece = static_cast<uint32_t>(state.range(0));
  xiso::Image image;
  std::string error;
  if (!image.Open(setup.image_path, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<uint8_t> buffer(piece);
  for (auto _ : state) {
    for (uint64_t at = 0; at < kFileBytes; at += piece) {
      uint32_t n = image.ReadCached(setup.file_offset + at, buffer.data(), piece);
      benchmark::DoNotOptimize(n);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void BM_Pread(benchmark::State& state) {
  const Setup& setup = GetSetup();
  const uint32_t piece = static_cast<uint32_t>(state.range(0));
  int fd = ::open(setup.image_path.c_str(), O_RDONLY);
  if (fd < 0) {
    state.SkipWithError("cannot open the image");
    return;
  }
  std::vector<uint8_t> buffer(piece);
  for (auto _ : state) {
    for (uint64_t at = 0; at < kFileBytes; at += piece) {
      ssize_t n = ::pread(fd, buffer.data(), piece, static_cast<off_t>(setup.file_offset + at));
      benchmark::DoNotOptimize(n);
    }
    benchmark::ClobberMemory();
  }
  ::close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

// Wall time: the cache's read-ahead thread works beside the reader.
BENCHMARK(BM_Pread)
    ->Arg(4096)
    ->Arg(64 * 1024)
    ->Arg(256 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BlockCache)
    ->Arg(4096)
    ->Arg(64 * 1024)
    ->Arg(256 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(GetSetup().folder, ec);
  return 0;
}
