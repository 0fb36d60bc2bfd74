// The driver's pipeline cache kept between runs in vk_pipeline_cache.bin: loaded at the
// start when it is this card's and driver's, written again at teardown.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "base/paths.h"
#include "gpu/vulkan/cache_file.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

// Vulkan's version one header: four 32-bit fields (length, version, vendor, device) and a 16-byte
// UUID, 4 x 4 + 16 = 32.
constexpr size_t kHeaderSize = 32;
// One byte under 512 MiB, which also fits a 32-bit long.
constexpr long kLargestFile = 536870911;

std::filesystem::path PipelineCachePath() {
  return app::ShaderCacheFolder() / "vk_pipeline_cache.bin";
}

// Puts the lowest byte first whatever the host's byte order, and needs no alignment: 20 00 00 00
// in hex reads as 32.
uint32_t ReadU32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

// Returns an empty vector for every failure, so the caller treats a missing, badly sized or partly
// read file alike.
std::vector<uint8_t> ReadCacheFile() {
  std::vector<uint8_t> bytes;
  std::FILE* file = std::fopen(PipelineCachePath().string().c_str(), "rb");
  if (file == nullptr) return bytes;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    // The lower bound lets the caller read the whole header without checking again; it also turns
    // away the -1 of a failed ftell.
    if (size >= static_cast<long>(kHeaderSize) && size <= kLargestFile &&
        std::fseek(file, 0, SEEK_SET) == 0) {
      bytes.resize(static_cast<size_t>(size));
      if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
    }
  }
  std::fclose(file);
  return bytes;
}

}  // namespace

void VkBackend::LoadPipelineCache() {
  VkFunctionTable& vk = Vk();
  std::vector<uint8_t> bytes = ReadCacheFile();
  if (!bytes.empty()) {
    VkPhysicalDeviceProperties properties{};
    vk.vkGetPhysicalDeviceProperties(physical_device, &properties);
    const uint8_t* header = bytes.data();
    // The stored length may exceed 32. The UUID tells apart drivers of the same card whose cache
    // data do not match.
    const bool ours = ReadU32(header) >= kHeaderSize &&
                      ReadU32(header + 4) == VK_PIPELINE_CACHE_HEADER_VERSION_ONE &&
                      ReadU32(header + 8) == properties.vendorID &&
                      ReadU32(header + 12) == properties.deviceID &&
                      std::memcmp(header + 16, properties.pipelineCacheUUID, VK_UUID_SIZE) == 0;
    if (!ours) {
      log::Write(log::Severity::kAlways,
                 "vulkan: the saved pipeline cache is another card's or driver's; started again");
      bytes.clear();
    }
  }
  VkPipelineCacheCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
  info.initialDataSize = bytes.size();
  info.pInitialData = bytes.empty() ? nullptr : bytes.data();
  if (vk.vkCreatePipelineCache(device, &info, nullptr, &pipeline_cache) == VK_SUCCESS) {
    if (!bytes.empty()) {
      log::Write(log::Severity::kAlways, "vulkan: pipeline cache of %zu KB from the last run",
                 bytes.size() / 1024);
    }
    return;
  }
  pipeline_cache = VK_NULL_HANDLE;
  // With no saved data the same call has just failed, so a retry is pointless. Otherwise the
  // driver may have refused the data, and an empty cache is tried. If that fails too the handle
  // stays null, which Vulkan accepts when pipelines are made.
  if (bytes.empty()) return;
  info.initialDataSize = 0;
  info.pInitialData = nullptr;
  if (vk.vkCreatePipelineCache(device, &info, nullptr, &pipeline_cache) != VK_SUCCESS)
    pipeline_cache = VK_NULL_HANDLE;
}

void VkBackend::SavePipelineCache() {
  // Needs a live device, so teardown must call this before destroying it.
  if (pipeline_cache == VK_NULL_HANDLE || device == VK_NULL_HANDLE) return;
  VkFunctionTable& vk = Vk();
  size_t size = 0;
  // The first call only asks for the size; less than a header is not worth saving.
  if (vk.vkGetPipelineCacheData(device, pipeline_cache, &size, nullptr) != VK_SUCCESS ||
      size < kHeaderSize)
    return;
  std::vector<uint8_t> bytes(size);
  // If the cache grew between the calls, the result is VK_INCOMPLETE, not success, and the file is
  // left as it was.
  if (vk.vkGetPipelineCacheData(device, pipeline_cache, &size, bytes.data()) != VK_SUCCESS) return;
  WriteCacheFile(PipelineCachePath(), bytes.data(), std::min(size, bytes.size()));
}

}  // namespace qv::gpu
