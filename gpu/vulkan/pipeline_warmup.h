#pragma once
// The pipeline list of earlier runs and the seed lists beside the program, made again on a
// background thread at start so that the game's first draws of a key find their pipeline.
// The draw path takes them through the backend's hand-over (VkDrawPipelines::Pipeline).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "gpu/core/shader_records.h"
#include "gpu/vulkan/draw_pipelines.h"

namespace qv::gpu {

class VkBackend;

// "VPL2" and the record size.
constexpr char kPipelineListMagic[4] = {'V', 'P', 'L', '2'};
constexpr uint32_t kPipelineListRecordSize = 256;
constexpr size_t kPipelineListHeaderSize = 8;

struct PipelineWarmUpJob {
  VkBackend* backend = nullptr;
  std::vector<VkPipelineKey> records;
  // Vertex and pixel sources only.
  std::vector<ShaderRecord> shaders;
};

// Appends the file's records that the backend's list does not hold yet; with
// `record_as_known` they join that list. False for a missing file or a wrong header.
bool ReadPipelineList(PipelineWarmUpJob& job, const std::filesystem::path& path,
                      bool record_as_known);

// Opens the backend's list for appending (cut back to whole records, or begun afresh) and
// starts the warm-up thread when there is anything to warm up. Once per backend.
void StartPipelineWarmUp(VkBackend& backend);

// The warm-up thread's body: seed shaders first, then every record not claimed.
void PipelineWarmUp(PipelineWarmUpJob& job);

// What a seed-shader worker shares with the others.
struct SeedShaderWork {
  const VkBackend* backend = nullptr;
  const std::vector<ShaderRecord>* records = nullptr;
  const std::vector<size_t>* missing = nullptr;
  std::atomic<size_t>* next = nullptr;
  std::atomic<size_t>* compiled = nullptr;
};
void CompileSeedShaders(const SeedShaderWork& work);

// The compile workers for the machine's hardware threads: 1 to 4.
uint32_t SeedShaderWorkers(uint32_t hardware_threads);

// False for a record the driver must not be handed: a used attribute without a Vulkan
// format or beyond the bindings, too many bindings, strides or offsets past the device's
// limits, a sample count the device cannot draw.
bool PipelineRecordUsable(const VkBackend& backend, const VkPipelineKey& key);

}  // namespace qv::gpu
