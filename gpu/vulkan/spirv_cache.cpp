/*
 * Maps a shader's text, entry and stage to a 64-bit key, the key to a file name, and the file to
 * checked SPIR-V words or a Vulkan module. Storing writes the words as they are, so the checks all
 * sit on the loading side. The warm-up goes through the same loader and keeps its answers in a
 * table that the caller owns, along with the modules in it.
 */
#include "gpu/vulkan/spirv_cache.h"

#include <cstdio>

#include <spirv-tools/libspirv.hpp>

#include "base/paths.h"
#include "gpu/shadergen/hash.h"
#include "gpu/vulkan/cache_file.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

constexpr uint32_t kSpirvMagic = 0x07230203;
// Twenty bytes is the five-word SPIR-V header, so words[0] exists in any file that passes.
constexpr long kSmallestFile = 20;
constexpr long kLargestFile = 0x4000000;
constexpr uint64_t kVertexSeed = 0x5653;
constexpr uint64_t kPixelSeed = 0x5053;

// Vulkan's behaviour is undefined for a module that is not valid SPIR-V, and a file with the
// right first word may still be torn or overwritten by anything.
bool ValidSpirv(const std::vector<uint32_t>& words) {
  spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
  tools.SetMessageConsumer(
      [](spv_message_level_t, const char*, const spv_position_t&, const char*) {});
  return tools.Validate(words);
}

}  // namespace

uint64_t SpirvShaderKey(std::string_view source, std::string_view entry, spirv::Stage stage) {
  // The entry's hash, begun from a seed of the stage, becomes the seed for the source, so a change
  // in any of the three changes the input of the final hash.
  const uint64_t seed =
      Hash64(entry.data(), entry.size(), stage == spirv::Stage::kVertex ? kVertexSeed : kPixelSeed);
  return Hash64(source.data(), source.size(), seed);
}

std::filesystem::path SpirvCachePath(uint64_t key) {
  const uint64_t name = Hash64(kSpirvCacheVersion, sizeof(kSpirvCacheVersion), key);
  // Sixteen hex digits, ".spv" and the terminating zero take 21 of the 24 characters.
  char file[24];
  std::snprintf(file, sizeof(file), "%016llX.spv", static_cast<unsigned long long>(name));
  return app::ShaderCacheFolder() / file;
}

bool LoadCachedSpirv(uint64_t key, std::vector<uint32_t>& words) {
  words.clear();
  std::FILE* file = std::fopen(SpirvCachePath(key).string().c_str(), "rb");
  if (file == nullptr) return false;
  bool ok = false;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    // A failed ftell gives -1, which the lower bound turns away before the size is used for the
    // resize.
    if (size >= kSmallestFile && size % 4 == 0 && size < kLargestFile &&
        std::fseek(file, 0, SEEK_SET) == 0) {
      words.resize(static_cast<size_t>(size) / 4);
      ok = std::fread(words.data(), 4, words.size(), file) == words.size() &&
           words[0] == kSpirvMagic && ValidSpirv(words);
    }
  }
  std::fclose(file);
  if (!ok) words.clear();
  return ok;
}

void StoreCachedSpirv(uint64_t key, const std::vector<uint32_t>& words) {
  WriteCacheFile(SpirvCachePath(key), words.data(), words.size() * 4);
}

VkShaderModule WarmUpModule(WarmUpModules& table, const VkBackend& backend, uint64_t key) {
  if (auto found = table.find(key); found != table.end()) return found->second;
  VkShaderModule module = VK_NULL_HANDLE;
  std::vector<uint32_t> words;
  if (backend.device != VK_NULL_HANDLE && LoadCachedSpirv(key, words)) {
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = words.size() * 4;
    info.pCode = words.data();
    // The handle is set back to null because Vulkan does not promise its value after a failed
    // creation.
    if (Vk().vkCreateShaderModule(backend.device, &info, nullptr, &module) != VK_SUCCESS)
      module = VK_NULL_HANDLE;
  }
  // Failures are entered as well, so a later call with this key ends at the lookup and does not
  // read the file again.
  table.emplace(key, module);
  return module;
}

}  // namespace qv::gpu
