// Shader modules from HLSL: by the caller's key for the backend's life (failures included,
// so a broken shader is tried once), and as SPIR-V on disk by a hash of the text.

#include <string>
#include <vector>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/spirv_cache.h"
#include "gpu/vulkan/spirv_compiler.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

log::LineBudget shader_warnings{4};
log::LineBudget shader_failures{8};

}  // namespace

VkShaderModule VkBackend::ShaderModule(uint64_t key, const char* hlsl, uint32_t stage,
                                       const char* entry) {
  const auto found = shader_modules.find(key);
  if (found != shader_modules.end()) return found->second;
  if (device == VK_NULL_HANDLE) return VK_NULL_HANDLE;
  const spirv::Stage kind = stage == 0 ? spirv::Stage::kVertex : spirv::Stage::kPixel;
  const char* word = stage == 0 ? "vertex" : "pixel";
  const uint64_t hash = SpirvShaderKey(hlsl, entry, kind);
  std::vector<uint32_t> words;
  if (!LoadCachedSpirv(hash, words)) {
    std::string messages;
    if (!spirv::Compile(hlsl, entry, kind, words, messages)) {
      if (shader_failures.Take())
        log::Write(log::Severity::kInfo, "vulkan: a %s shader did not compile: %s", word,
                   messages.c_str());
      words.clear();
    } else if (!messages.empty()) {
      // Kept off the disk, so the warning is seen again on the next run.
      if (shader_warnings.Take())
        log::Write(log::Severity::kInfo, "vulkan: a %s shader: %s", word, messages.c_str());
    } else {
      StoreCachedSpirv(hash, words);
    }
  }
  VkShaderModule module = VK_NULL_HANDLE;
  if (!words.empty()) {
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = words.size() * 4;
    info.pCode = words.data();
    if (Vk().vkCreateShaderModule(device, &info, nullptr, &module) != VK_SUCCESS)
      module = VK_NULL_HANDLE;
  }
  shader_modules.emplace(key, module);
  if (module != VK_NULL_HANDLE) module_hashes[module] = hash;
  return module;
}

}  // namespace qv::gpu
