#pragma once
// Compiled shaders kept in the shader-cache folder between runs: the shader key, the file
// of each key, and the module lookup of the pipeline warm-up. The version text is part of
// every name, so files of another compiler or legalisation are never found.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <vulkan/vulkan.h>

#include "gpu/vulkan/spirv_compiler.h"

namespace qv::gpu {

class VkBackend;

// Names this compiler's files; hashed with its terminating zero.
constexpr char kSpirvCacheVersion[] = "spv glslang-12.0.0 spirv-tools-legalise v1";
static_assert(sizeof(kSpirvCacheVersion) == 43);

uint64_t SpirvShaderKey(std::string_view source, std::string_view entry, spirv::Stage stage);
std::filesystem::path SpirvCachePath(uint64_t key);
// False, with the words emptied, for a missing, short, misaligned, oversized or wrongly
// headed file, and for one whose words are not valid SPIR-V for Vulkan.
bool LoadCachedSpirv(uint64_t key, std::vector<uint32_t>& words);
void StoreCachedSpirv(uint64_t key, const std::vector<uint32_t>& words);

// The module of the key's file, made once per table; null (also remembered) when the file
// is missing or the module cannot be made.
using WarmUpModules = std::unordered_map<uint64_t, VkShaderModule>;
VkShaderModule WarmUpModule(WarmUpModules& table, const VkBackend& backend, uint64_t key);

}  // namespace qv::gpu
