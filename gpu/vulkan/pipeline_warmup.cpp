// The pipeline warm-up: the list of keys earlier runs made, the seed lists beside the
// program, and the thread that makes their pipelines before the game asks for them.

#include "gpu/vulkan/pipeline_warmup.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/log.h"
#include "base/paths.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/spirv_cache.h"
#include "gpu/vulkan/spirv_compiler.h"
#include "gpu/vulkan/vk_backend.h"
#include "platform/host_thread.h"

namespace qv::gpu {
namespace {

namespace fs = std::filesystem;

// This list lies in the shader cache folder and is written to; the two seed files are only read.
constexpr char kListName[] = "vk_pipelines.bin";
constexpr char kSeedListName[] = "vk_pipelines.seed";
constexpr char kSeedShadersName[] = "shaders.seed";

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The first letter is enough because StartPipelineWarmUp lets through only profiles that begin
// with "vs_" or "ps_". An empty profile counts as a pixel shader.
spirv::Stage StageOf(const ShaderRecord& record) {
  return !record.profile.empty() && record.profile[0] == 'v' ? spirv::Stage::kVertex
                                                             : spirv::Stage::kPixel;
}

bool WriteHeader(std::FILE* file) {
  uint8_t header[kPipelineListHeaderSize];
  std::memcpy(header, kPipelineListMagic, 4);
  const uint32_t size = kPipelineListRecordSize;
  std::memcpy(header + 4, &size, 4);
  // The flush brings a full disk or a similar failure to light here, while the caller can still
  // give up the file.
  return std::fwrite(header, sizeof header, 1, file) == 1 && std::fflush(file) == 0;
}

// Appending to a file that ends in a partial record would put every later record off the
// 256-byte grid: the tail is cut first. False when the file cannot be cut.
bool CutToWholeRecords(const fs::path& path) {
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  // A file without a whole header has nothing worth keeping; OpenList then starts a new one.
  if (error || size < kPipelineListHeaderSize) return false;
  // Integer division drops the partial record: with 700 bytes after the header, 700 / 256 is 2, so
  // 512 bytes stay and 188 are cut.
  const uintmax_t whole = kPipelineListHeaderSize + (size - kPipelineListHeaderSize) /
                                                        kPipelineListRecordSize *
                                                        kPipelineListRecordSize;
  if (whole != size) fs::resize_file(path, whole, error);
  return !error;
}

// Opens the list for appending if it was read successfully and can be cut to whole records, and
// otherwise starts it anew with a header. The caller owns the file; null means that it can't be
// written.
std::FILE* OpenList(const fs::path& path, bool had_list) {
  if (had_list && CutToWholeRecords(path)) {
    if (std::FILE* file = std::fopen(path.string().c_str(), "ab")) return file;
    // Giving up here, instead of going on to "wb", keeps a readable list from being emptied.
    return nullptr;
  }
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  if (file != nullptr && !WriteHeader(file)) {
    std::fclose(file);
    file = nullptr;
  }
  return file;
}

}  // namespace

// False if the file is missing or its header doesn't match, and then no record has been added.
// Keys already in listed_ are passed over, so the run's own list has to be read before the seed
// list.
bool ReadPipelineList(PipelineWarmUpJob& job, const fs::path& path, bool record_as_known) {
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  if (file == nullptr) return false;
  uint8_t header[kPipelineListHeaderSize];
  uint32_t record_size = 0;
  // The comma expression reads the record size only once the magic has matched. A list with
  // records of another size is refused whole, since its bytes would not line up with the key.
  if (std::fread(header, sizeof header, 1, file) != 1 ||
      std::memcmp(header, kPipelineListMagic, 4) != 0 ||
      (std::memcpy(&record_size, header + 4, 4), record_size != kPipelineListRecordSize)) {
    std::fclose(file);
    return false;
  }
  VkPipelineKey key;
  // A partial record at the end fails the read and so ends the loop.
  while (std::fread(&key, sizeof key, 1, file) == 1) {
    const uint64_t hash = PipelineKeyHash(key);
    if (job.backend->pipelines.listed_.count(hash) != 0) continue;
    // Seed keys stay out of listed_, as they are not in the list on disk. A key that occurs twice
    // in the seed is sorted out later through claimed_.
    if (record_as_known) job.backend->pipelines.listed_.insert(hash);
    job.records.push_back(key);
  }
  std::fclose(file);
  return true;
}

// Half the threads, at least 1 and at most 4: 2 gives 1, 8 gives 4, 32 gives 4. A count of 0,
// which the standard library returns when it doesn't know, gives 1.
uint32_t SeedShaderWorkers(uint32_t hardware_threads) {
  if (hardware_threads < 2) return 1;
  if (hardware_threads < 10) return hardware_threads / 2;
  return 4;
}

// Checks what a record from disk could get wrong against the device's limits. It relies on
// warmup_limits_, which StartPipelineWarmUp fills before the thread exists.
bool PipelineRecordUsable(const VkBackend& backend, const VkPipelineKey& key) {
  const VkPhysicalDeviceLimits& limits = backend.pipelines.warmup_limits_;
  if (key.binding_count > 16 || (key.attribute_mask >> 16) != 0) return false;
  for (uint32_t i = 0; i < key.binding_count; ++i)
    if (key.strides[i] > limits.maxVertexInputBindingStride) return false;
  for (uint32_t j = 0; j < 16; ++j) {
    if ((key.attribute_mask >> j & 1) == 0) continue;
    const uint32_t word = key.attributes[j];
    if (VkVertexFormat(word & 0xFF) == VK_FORMAT_UNDEFINED) return false;
    // An attribute has to read from one of the bindings that the key describes.
    if ((word >> 8 & 0xFF) >= key.binding_count) return false;
    if ((word >> 16) > limits.maxVertexInputAttributeOffset) return false;
  }
  const uint32_t samples = key.samples == 0 ? 1 : key.samples;
  // A power of two shares no bit with the number below it: 4 & 3 is 0, but 6 & 5 is 4, so 6 is
  // refused.
  if (samples > 64 || (samples & (samples - 1)) != 0) return false;
  // Starts with every count allowed, and each attachment in use narrows it. A sample count has the
  // same value as its Vulkan flag, so 4 samples are tested as bit 4 at the end.
  VkSampleCountFlags counts = ~VkSampleCountFlags{0};
  if (key.colour_target != 0) counts &= limits.framebufferColorSampleCounts;
  if (key.depth_target != 0)
    counts &= limits.framebufferDepthSampleCounts & limits.framebufferStencilSampleCounts;
  if (key.colour_target == 0 && key.depth_target == 0)
    counts &= limits.framebufferNoAttachmentsSampleCounts;
  return (counts & samples) != 0;
}

// The body of one worker. It ends when the list is used up or a stop is asked for, and a stop
// waits for the shader being compiled. A shader that doesn't compile is passed over.
void CompileSeedShaders(const SeedShaderWork& work) {
  platform::LowerCurrentThreadPriority();
  platform::SetCurrentThreadName("vk seed shaders");
  while (!work.backend->pipelines.warmup_stop_.load(std::memory_order_relaxed)) {
    // The shared counter hands each index to one worker only: with 3 missing shaders the workers
    // draw 0, 1 and 2, and whoever draws 3 or more leaves.
    const size_t at = work.next->fetch_add(1);
    if (at >= work.missing->size()) return;
    const ShaderRecord& record = (*work.records)[(*work.missing)[at]];
    const spirv::Stage stage = StageOf(record);
    std::vector<uint32_t> words;
    std::string message;
    if (spirv::Compile(record.source, record.entry, stage, words, message)) {
      // The key must be built as in PipelineWarmUp's check for missing shaders, or the shader
      // would be compiled again in every run.
      StoreCachedSpirv(SpirvShaderKey(record.source, record.entry, stage), words);
      work.compiled->fetch_add(1);
    }
  }
}

// Runs on the warm-up thread. The seed shaders come first, so that their SPIR-V is cached by the
// time the pipelines are made.
void PipelineWarmUp(PipelineWarmUpJob& job) {
  platform::LowerCurrentThreadPriority();
  platform::SetCurrentThreadName("vk warm-up");
  const auto start = std::chrono::steady_clock::now();
  VkBackend& backend = *job.backend;

  if (!job.shaders.empty()) {
    std::vector<size_t> missing;
    for (size_t i = 0; i < job.shaders.size(); ++i) {
      const ShaderRecord& record = job.shaders[i];
      // With an error code the check doesn't throw; a path that can't be examined counts as
      // missing and is compiled.
      std::error_code error;
      if (!fs::exists(SpirvCachePath(SpirvShaderKey(record.source, record.entry, StageOf(record))),
                      error))
        missing.push_back(i);
    }
    if (!missing.empty()) {
      // The counters, the index list and the work record live in this block and the workers hold
      // references to them, so all workers must be joined before it ends.
      std::atomic<size_t> next{0};
      std::atomic<size_t> compiled{0};
      const SeedShaderWork work{&backend, &job.shaders, &missing, &next, &compiled};
      std::vector<std::thread> workers;
      const uint32_t count = SeedShaderWorkers(std::thread::hardware_concurrency());
      for (uint32_t i = 0; i < count; ++i)
        workers.emplace_back(CompileSeedShaders, std::cref(work));
      for (std::thread& worker : workers) worker.join();
      log::Write(log::Severity::kAlways,
                 "vulkan: compiled %zu seed shaders in %.1f s (%zu were cached already)",
                 compiled.load(), SecondsSince(start), job.shaders.size() - missing.size());
    }
  }

  WarmUpModules modules;
  size_t made = 0;
  bool module_missing = false;
  for (const VkPipelineKey& key : job.records) {
    if (backend.pipelines.warmup_stop_.load(std::memory_order_relaxed)) break;
    const uint64_t hash = PipelineKeyHash(key);
    {
      // Spares the work for keys that are taken already. The lock is released before the pipeline
      // is made, so a slow driver call doesn't block others who need it.
      std::lock_guard<std::mutex> lock(backend.pipelines.warmup_mutex_);
      if (backend.pipelines.claimed_.count(hash) != 0) continue;
    }
    // A damaged or foreign record never reaches the driver.
    if (!PipelineRecordUsable(backend, key)) continue;
    const VkShaderModule vertex = WarmUpModule(modules, backend, key.vertex_shader);
    const VkShaderModule pixel = WarmUpModule(modules, backend, key.pixel_shader);
    if (vertex == VK_NULL_HANDLE || pixel == VK_NULL_HANDLE) {
      module_missing = true;
      continue;
    }
    const VkPipeline pipeline = backend.pipelines.Make(key, vertex, pixel);
    // A failed key stays unclaimed.
    if (pipeline == VK_NULL_HANDLE) continue;
    bool kept;
    {
      // The insertion decides who was first. Claim and pipeline go in under one lock, so no one
      // holding it sees a key claimed here without its pipeline in warmed_.
      std::lock_guard<std::mutex> lock(backend.pipelines.warmup_mutex_);
      kept = backend.pipelines.claimed_.insert(hash).second;
      if (kept) backend.pipelines.warmed_.emplace(hash, pipeline);
    }
    // The draw path made the key meanwhile and uses its own.
    if (!kept) {
      // This pipeline was never put in warmed_, so nothing else can be using it.
      Vk().vkDestroyPipeline(backend.device, pipeline, nullptr);
      continue;
    }
    ++made;
  }
  // Pipelines don't need their modules once they are made. A null entry has nothing to destroy.
  for (const auto& [key, module] : modules)
    if (module != VK_NULL_HANDLE) Vk().vkDestroyShaderModule(backend.device, module, nullptr);
  log::Write(log::Severity::kAlways, "vulkan: warm-up made %zu pipelines in %.1f s%s", made,
             SecondsSince(start), module_missing ? " (some cached shaders were missing)" : "");
}

// Reads the lists, opens the run's own list for writing and starts the thread if there is work.
// Later calls do nothing, but a call without a device doesn't count as the start, so it can be
// repeated once there is one.
void StartPipelineWarmUp(VkBackend& backend) {
  if (backend.pipelines.warmup_started_ || backend.device == VK_NULL_HANDLE) return;
  backend.pipelines.warmup_started_ = true;
  VkPhysicalDeviceProperties properties{};
  Vk().vkGetPhysicalDeviceProperties(backend.physical_device, &properties);
  backend.pipelines.warmup_limits_ = properties.limits;

  auto job = std::make_unique<PipelineWarmUpJob>();
  job->backend = &backend;
  const fs::path folder = app::ShaderCacheFolder();
  const fs::path list = folder / kListName;
  // Read before OpenList, which cuts the file or starts it anew.
  const bool had_list = ReadPipelineList(*job, list, true);
  // The records up to here are the run's own; the log line below counts the rest as seed records.
  const size_t earlier = job->records.size();
  std::error_code error;
  fs::create_directories(folder, error);
  backend.pipelines.CloseList();
  backend.pipelines.list_ = OpenList(list, had_list);
  // Only the writing is lost: the keys read above are still warmed up in this run.
  if (backend.pipelines.list_ == nullptr) {
    log::Write(log::Severity::kWarn,
               "vulkan: the pipeline list %s can't be written; no warm-up "
               "next time",
               list.string().c_str());
  }

  const fs::path exe = app::ExeFolder();
  ReadPipelineList(*job, exe / kSeedListName, false);
  for (ShaderRecord& record : ReadShaderRecords(exe / kSeedShadersName)) {
    if (record.profile.rfind("vs_", 0) == 0 || record.profile.rfind("ps_", 0) == 0)
      job->shaders.push_back(std::move(record));
  }
  if (job->records.empty() && job->shaders.empty()) return;
  log::Write(log::Severity::kAlways,
             "vulkan: warming up %zu pipelines from earlier runs and %zu from the seed, %zu seed "
             "shaders",
             earlier, job->records.size() - earlier, job->shaders.size());
  // The thread owns the job, but the job holds a plain pointer to the backend. The backend must
  // therefore outlive the thread, which StopWarmUp sees to by joining it.
  backend.pipelines.warmup_thread_ = std::thread([job = std::move(job)] { PipelineWarmUp(*job); });
}

void VkDrawPipelines::StopWarmUp() {
  // Set before the join, so that the loops end after the pipeline or shader in hand instead of
  // working through the list. The flag is not cleared here.
  warmup_stop_.store(true);
  // A thread that never started or was joined before is not joinable, so repeated calls do no
  // harm. The id check keeps the warm-up thread from waiting for itself.
  if (warmup_thread_.joinable() && warmup_thread_.get_id() != std::this_thread::get_id())
    warmup_thread_.join();
}

}  // namespace qv::gpu
