// Fuzz target: reading a pipeline list file back, over arbitrary file bytes (damaged
// headers, partial tails, repeated keys). A list is taken only with its header; it gives
// at most one key per whole record, each key once; a second reading of the same file adds
// none of them again; and the warm-up's check of every key it read ends without a fault.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "fuzz/scratch_file.h"
#include "gpu/vulkan/pipeline_warmup.h"
#include "gpu/vulkan/vk_backend.h"

namespace {

qv::gpu::VkBackend& Backend() {
  static auto* backend = [] {
    auto* made = new qv::gpu::VkBackend();
    // A card's usual limits, so that the check reaches every field; the backend never
    // started, so nothing reads them but the check.
    auto& limits = const_cast<VkPhysicalDeviceLimits&>(made->pipelines.LimitsForTest());
    limits.maxVertexInputBindingStride = 2048;
    limits.maxVertexInputAttributeOffset = 2047;
    limits.framebufferColorSampleCounts = 0x0F;
    limits.framebufferDepthSampleCounts = 0x0F;
    limits.framebufferStencilSampleCounts = 0x0F;
    limits.framebufferNoAttachmentsSampleCounts = 0x0F;
    return made;
  }();
  return *backend;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path file = qv::fuzz::ScratchFile("vk_pipelines.bin");
  qv::fuzz::WriteScratch(file, 0, data, size);
  qv::gpu::VkBackend& backend = Backend();
  backend.pipelines.ListedForTest().clear();

  qv::gpu::PipelineWarmUpJob job;
  job.backend = &backend;
  const bool read = qv::gpu::ReadPipelineList(job, file, true);
  const bool header = size >= qv::gpu::kPipelineListHeaderSize &&
                      std::memcmp(data, qv::gpu::kPipelineListMagic, 4) == 0 && data[4] == 0 &&
                      data[5] == 1 && data[6] == 0 && data[7] == 0;
  if (read != header) std::abort();
  if (!read) {
    if (!job.records.empty()) std::abort();
    return 0;
  }
  const size_t whole = (size - qv::gpu::kPipelineListHeaderSize) / qv::gpu::kPipelineListRecordSize;
  if (job.records.size() > whole ||
      backend.pipelines.ListedForTest().size() != job.records.size()) {
    std::abort();
  }
  for (const qv::gpu::VkPipelineKey& key : job.records) {
    qv::gpu::PipelineRecordUsable(backend, key);
  }

  qv::gpu::PipelineWarmUpJob again;
  again.backend = &backend;
  if (!qv::gpu::ReadPipelineList(again, file, true) || !again.records.empty()) std::abort();
  return 0;
}
