// Fuzz target: reading a cached SPIR-V file back, over arbitrary file bytes in a scratch
// shader-cache folder. A file is taken whole or not at all: taken, its words are exactly
// its bytes with the SPIR-V magic first, and storing them again gives the same file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/paths.h"
#include "fuzz/scratch_file.h"
#include "gpu/vulkan/spirv_cache.h"

namespace {

constexpr uint64_t kKey = 0x0123456789ABCDEFull;
constexpr uint32_t kMagic = 0x07230203;

std::filesystem::path CacheFolder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path made = qv::fuzz::ScratchFile("shader_cache");
    std::filesystem::create_directories(made);
    qv::app::SetCommandLine({"fuzz_spirv_cache", "--shader-cache", made.string()});
    return made;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CacheFolder();
  const std::filesystem::path file = qv::gpu::SpirvCachePath(kKey);
  qv::fuzz::WriteScratch(file, 0, data, size);
  std::vector<uint32_t> words{1, 2, 3};
  if (!qv::gpu::LoadCachedSpirv(kKey, words)) {
    if (!words.empty()) std::abort();
    return 0;
  }
  if (words.size() * 4 != size || words[0] != kMagic ||
      std::memcmp(words.data(), data, size) != 0) {
    std::abort();
  }
  qv::gpu::StoreCachedSpirv(kKey, words);
  std::vector<uint32_t> again;
  if (!qv::gpu::LoadCachedSpirv(kKey, again) || again != words) std::abort();
  return 0;
}
