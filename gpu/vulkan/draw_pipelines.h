#pragma once
// What a draw's shaders and pipeline are looked up by: the live keys of its two shader
// modules, the 256-byte pipeline key (also the record of the pipeline list file) and the
// pieces of vertex text and per-draw constants that belong to points; and the draw
// pipelines, a component of the Vulkan backend: the draw's shader modules, its pipeline from
// the map, the warm-up or made now, and the pipeline list file.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <vulkan/vulkan.h>

#include "gpu/shadergen/pixel_shader_key.h"
#include "gpu/state/device_state.h"

namespace qv::gpu {

// Little-endian words, no padding: equal states give equal bytes, and unused attribute and
// binding slots stay zero. Factors, equations, compare functions and stencil operations
// keep the console's register encodings.
struct VkPipelineKey {
  uint64_t vertex_shader = 0;  // SpirvShaderKey of the vertex SPIR-V
  uint64_t pixel_shader = 0;
  uint32_t attribute_mask = 0;  // bit j: attribute slot j is used
  uint32_t binding_count = 0;
  uint32_t strides[16] = {};
  // Bits 0-7 format code, 8-15 binding, 16-31 byte offset in the vertex.
  uint32_t attributes[16] = {};
  uint32_t primitive_class = 0;  // 0 points, 1 lines, 2 triangles, 3 points drawn as quads
  uint32_t strip = 0;
  uint32_t colour_target = 0;
  uint32_t depth_target = 0;
  uint32_t blend_enable = 0;
  uint32_t source_factor = 0;
  uint32_t destination_factor = 0;
  uint32_t blend_equation = 0;
  uint32_t colour_write_mask = 0;  // R 1, G 2, B 4, A 8
  uint32_t depth_test = 0;
  uint32_t depth_write = 0;
  uint32_t depth_function = 0;
  uint32_t stencil_test = 0;
  uint32_t stencil_function = 0;
  uint32_t stencil_compare_mask = 0;
  uint32_t stencil_write_mask = 0;
  uint32_t stencil_fail = 0;
  uint32_t stencil_depth_fail = 0;
  uint32_t stencil_pass = 0;
  uint32_t cull_enable = 0;
  uint32_t counter_clockwise = 0;  // non-zero: counter-clockwise triangles face the front
  uint32_t fill_mode = 0;          // 0x1B00 points, 0x1B01 lines, 0x1B02 solid
  int32_t depth_bias = 0;
  float depth_bias_slope = 0.0f;
  uint32_t samples = 0;  // 0 is taken as 1
  uint32_t alpha_to_coverage = 0;
};
static_assert(sizeof(VkPipelineKey) == 256);
static_assert(offsetof(VkPipelineKey, vertex_shader) == 0);
static_assert(offsetof(VkPipelineKey, pixel_shader) == 8);
static_assert(offsetof(VkPipelineKey, attribute_mask) == 16);
static_assert(offsetof(VkPipelineKey, binding_count) == 20);
static_assert(offsetof(VkPipelineKey, strides) == 24);
static_assert(offsetof(VkPipelineKey, attributes) == 88);
static_assert(offsetof(VkPipelineKey, primitive_class) == 152);
static_assert(offsetof(VkPipelineKey, strip) == 156);
static_assert(offsetof(VkPipelineKey, colour_target) == 160);
static_assert(offsetof(VkPipelineKey, depth_target) == 164);
static_assert(offsetof(VkPipelineKey, blend_enable) == 168);
static_assert(offsetof(VkPipelineKey, source_factor) == 172);
static_assert(offsetof(VkPipelineKey, destination_factor) == 176);
static_assert(offsetof(VkPipelineKey, blend_equation) == 180);
static_assert(offsetof(VkPipelineKey, colour_write_mask) == 184);
static_assert(offsetof(VkPipelineKey, depth_test) == 188);
static_assert(offsetof(VkPipelineKey, depth_write) == 192);
static_assert(offsetof(VkPipelineKey, depth_function) == 196);
static_assert(offsetof(VkPipelineKey, stencil_test) == 200);
static_assert(offsetof(VkPipelineKey, stencil_function) == 204);
static_assert(offsetof(VkPipelineKey, stencil_compare_mask) == 208);
static_assert(offsetof(VkPipelineKey, stencil_write_mask) == 212);
static_assert(offsetof(VkPipelineKey, stencil_fail) == 216);
static_assert(offsetof(VkPipelineKey, stencil_depth_fail) == 220);
static_assert(offsetof(VkPipelineKey, stencil_pass) == 224);
static_assert(offsetof(VkPipelineKey, cull_enable) == 228);
static_assert(offsetof(VkPipelineKey, counter_clockwise) == 232);
static_assert(offsetof(VkPipelineKey, fill_mode) == 236);
static_assert(offsetof(VkPipelineKey, depth_bias) == 240);
static_assert(offsetof(VkPipelineKey, depth_bias_slope) == 244);
static_assert(offsetof(VkPipelineKey, samples) == 248);
static_assert(offsetof(VkPipelineKey, alpha_to_coverage) == 252);

// The pipeline map's key: the record's 256 bytes hashed with kHashSeed.
uint64_t PipelineKeyHash(const VkPipelineKey& key);

// The vertex module's live key: the cache key, or for points drawn one pixel each its
// point-size variant's key.
constexpr uint64_t kPointSizeVariant = 0x9017C0DE5EED0001ull;
uint64_t VertexLiveKey(uint64_t cache_key, uint32_t primitive_class);
// The pixel module's live key, from all 368 bytes.
uint64_t PixelLiveKey(const PixelShaderKey& key);

// A vertex attribute's format code (DXGI numbering) as Vulkan's; VK_FORMAT_UNDEFINED for a
// code Vulkan is not given.
VkFormat VkVertexFormat(uint32_t code);

// The register encodings of the key as Vulkan's; `alpha` picks the alpha column of the
// factors (colour factors become their alpha forms). Unknown values: one, add, always, keep.
VkBlendFactor VkBlendFactorFor(uint32_t value, bool alpha);
VkBlendOp VkBlendOpFor(uint32_t value);
VkCompareOp VkCompareOpFor(uint32_t value);
VkStencilOp VkStencilOpFor(uint32_t value);

// The vertex text that also writes a point size of 1.0, which Vulkan needs to draw point
// lists; a text without the generator's output head is given back unchanged.
std::string PointSizeVertexHlsl(std::string text);

// The once-per-run lines of pipeline creation as at start.
void ResetPipelineLinesForTest();

class VkBackend;
struct AssembledVertices;
struct PipelineWarmUpJob;
struct SeedShaderWork;
struct StageTextureInfo;
struct VertexShaderKey;

class VkDrawPipelines {
 public:
  explicit VkDrawPipelines(VkBackend& core) : core_(core) {}
  VkDrawPipelines(const VkDrawPipelines&) = delete;
  VkDrawPipelines& operator=(const VkDrawPipelines&) = delete;

  // The draw's vertex module (null: leave the draw out); *key receives the vertex key,
  // whose programmable, edge-unstretch and fixed-function flags the draw goes on with.
  VkShaderModule VertexModule(const DeviceState& state, const AssembledVertices& draw,
                              uint32_t primitive, VertexShaderKey* key);
  // The draw's pixel module from the four stages' texture bytes; null: leave the draw out.
  VkShaderModule PixelModule(const DeviceState& state, const StageTextureInfo* stages,
                             bool edge_unstretch);
  // The draw's pipeline key; false leaves the draw out (a module the map does not know, or
  // an attribute format Vulkan is not given, with its line).
  bool MakeKey(const DeviceState& state, const AssembledVertices& draw, VkShaderModule vertex,
               VkShaderModule pixel, bool colour, bool depth, bool companion,
               uint32_t depth_drawn_width, uint32_t depth_guest_width, VkPipelineKey* key);
  // The key's pipeline: from the map, else from the warm-up, else made now and listed;
  // null (also remembered) when it cannot be made.
  VkPipeline Pipeline(const VkPipelineKey& key, VkShaderModule vertex, VkShaderModule pixel);
  // Made at once; only reads the backend, so the warm-up may call it beside the draw.
  VkPipeline Make(const VkPipelineKey& key, VkShaderModule vertex, VkShaderModule pixel) const;
  // With the device idle: the map's pipelines destroyed (made for another sample count).
  void DestroyDrawn();
  // Pipelines made while drawing and taken from the warm-up; the count since the pipeline
  // cache was last saved.
  uint32_t made_drawing() const { return made_drawing_; }
  uint32_t from_warmup() const { return from_warmup_; }
  uint32_t since_progress() const { return since_progress_; }
  void ProgressSaved() { since_progress_ = 0; }
  // Teardown steps: the warm-up stopped after its current pipeline, the list file closed,
  // then (after the GPU is idle) every pipeline.
  void StopWarmUp();
  void CloseList();
  void Release();

  // What tests look at and plant.
  void SetCountsForTest(uint32_t made_drawing, uint32_t from_warmup, uint32_t since_progress) {
    made_drawing_ = made_drawing;
    from_warmup_ = from_warmup;
    since_progress_ = since_progress;
  }
  std::unordered_map<uint64_t, VkPipeline>& DrawnForTest() { return drawn_; }
  std::unordered_map<uint64_t, VkPipeline>& WarmedForTest() { return warmed_; }
  std::unordered_set<uint64_t>& ClaimedForTest() { return claimed_; }
  std::unordered_set<uint64_t>& ListedForTest() { return listed_; }
  std::FILE*& ListFileForTest() { return list_; }
  std::mutex& WarmUpMutexForTest() { return warmup_mutex_; }
  std::thread& WarmUpThreadForTest() { return warmup_thread_; }
  const VkPhysicalDeviceLimits& LimitsForTest() const { return warmup_limits_; }

 private:
  // The warm-up (pipeline_warmup.cpp) shares the hand-over, the list and the stop flag.
  friend bool ReadPipelineList(PipelineWarmUpJob& job, const std::filesystem::path& path,
                               bool record_as_known);
  friend void StartPipelineWarmUp(VkBackend& backend);
  friend void PipelineWarmUp(PipelineWarmUpJob& job);
  friend void CompileSeedShaders(const SeedShaderWork& work);
  friend bool PipelineRecordUsable(const VkBackend& backend, const VkPipelineKey& key);

  VkBackend& core_;
  // By PipelineKeyHash; null entries are keys that failed. The render thread's own.
  std::unordered_map<uint64_t, VkPipeline> drawn_;
  // Shared with the warm-up, under its mutex: what it made, and what the draw makes itself.
  std::mutex warmup_mutex_;
  std::unordered_map<uint64_t, VkPipeline> warmed_;
  std::unordered_set<uint64_t> claimed_;
  uint32_t made_drawing_ = 0;
  uint32_t from_warmup_ = 0;
  uint32_t since_progress_ = 0;
  // The pipeline list file open for appending, and the keys known to be in it.
  std::FILE* list_ = nullptr;
  std::unordered_set<uint64_t> listed_;
  // The warm-up thread; the stop flag ends it after its current pipeline. The device's
  // limits it checks listed records against, read at its start.
  std::thread warmup_thread_;
  std::atomic<bool> warmup_stop_{false};
  bool warmup_started_ = false;
  VkPhysicalDeviceLimits warmup_limits_{};
};

}  // namespace qv::gpu
