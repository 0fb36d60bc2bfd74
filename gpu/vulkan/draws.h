#pragma once
// The draw path, a component of the Vulkan backend: one game draw turned into one recorded
// Vulkan draw, with the repeat path for runs of draws whose state does not change, the full
// draw (draws.cpp, draw_recording.cpp) and the depth copy (depth_copy.cpp).

#include <array>
#include <cstdint>
#include <vector>

#include <vulkan/vulkan.h>

#include "gpu/core/vertex_assembly.h"
#include "gpu/state/backend.h"
#include "gpu/state/device_state.h"

namespace qv::gpu {

class VkBackend;
struct VkStageTexture;
struct VkTarget;

// The last upload of one constant block: bytes equal to these under the same upload
// generation are already in the current ring at the offset.
struct VkConstantUpload {
  uint64_t generation = 0;
  VkDeviceSize offset = 0;
  std::vector<uint8_t> bytes;
};

// What a draw binds for one texture stage.
struct VkStageBinding {
  VkSampler sampler = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  uint32_t layout = 0;
};

// What the repeat path compares: the last fully recorded draw's targets, placement and
// vertex layout. Its valid flag is the backend's repeat_valid.
struct VkDrawMemo {
  VkTarget* colour = nullptr;
  VkTarget* depth = nullptr;
  bool multisample = false;
  float placement_scale = 1.0f;
  float placement_offset = 0.0f;
  uint16_t attribute_mask = 0;
  uint64_t input_kinds = 0;
  uint8_t topology = 0;
  bool strip = false;
  bool pretransformed = false;
  bool small_2d = false;
  uint32_t stream_count = 0;
  uint32_t strides[kVertexStreamCount] = {};
  std::array<AssembledInput, kVertexRegisterCount> inputs{};
};
static_assert(sizeof(std::array<AssembledInput, kVertexRegisterCount>) == 64);

// Why a draw was not repeated, in the order the first that applies is counted.
enum class VkRepeatMiss : uint32_t {
  kStateChanged,
  kNoDraw,
  kOtherRendering,
  kOtherLayout,
};

// The draw counters the present prints; the reasons and the time only with XBE_PERF.
struct VkDrawStats {
  uint64_t draws = 0;
  uint64_t repeats = 0;
  uint64_t misses[4] = {};
  double draw_seconds = 0.0;
};

// The one process-wide hook that marks a draw as 2-D screen work (its sampling keeps the
// plain bias and no smooth enlargement); null in this build: no draw is marked.
using VkTwoDimensionalDrawHook = bool (*)(const DeviceState& state);
extern VkTwoDimensionalDrawHook two_dimensional_draw_hook;
// The horizontal placement of the picture (x scale, x offset in clip space); null in this
// build: 1 and 0.
using VkAspectHook = void (*)(const DeviceState& state, float* scale, float* offset);
extern VkAspectHook aspect_hook;

class VkDrawPath {
 public:
  explicit VkDrawPath(VkBackend& core) : core_(core) {}
  VkDrawPath(const VkDrawPath&) = delete;
  VkDrawPath& operator=(const VkDrawPath&) = delete;

  // The draw after its timing: everything up to the repeat path.
  void RecordGameDraw(const DeviceState& state, const DrawCall& call);
  // Uploads the streams (16-byte aligned) and indices (4-byte aligned), binds them and
  // records the draw call; false when they do not fit the ring.
  bool DrawAssembled(VkCommandBuffer commands, const AssembledVertices& vertices);
  const VkDrawStats& stats() const { return stats_; }
  void AddDrawTime(double seconds) { stats_.draw_seconds += seconds; }
  void ResetStats() { stats_ = VkDrawStats{}; }
  // The teardown step: the depth copy's pipeline and sampler.
  void Release();

  // What tests look at and plant.
  VkDrawStats& StatsForTest() { return stats_; }
  const VkDrawMemo& memo() const { return memo_; }
  VkDeviceSize VertexConstantsOffset() const { return vertex_constants_.offset; }
  VkDeviceSize DrawConstantsOffset() const { return draw_constants_.offset; }

 private:
  // The stage's image: what the stage texture gives, else the empty texture of its kind.
  VkStageBinding DrawStageImage(const VkStageTexture& texture);
  // The stage's sampler from its states and what it samples (an empty depth texture samples
  // with the depth format).
  VkSampler DrawStageSampler(const DeviceState& state, uint32_t stage,
                             const VkStageTexture& texture, bool unit_coordinates, float mip_bias,
                             bool smooth_enlargement);
  // A set with the two constant blocks (sizes given) at dynamic offsets and the four stage
  // bindings; one per contents within a slot opening; null when no set can be had.
  VkDescriptorSet DrawSet(VkDeviceSize vertex_constant_size, VkDeviceSize draw_constant_size,
                          const VkStageBinding* bindings);
  // The one-texture variant of the depth copy: the depth view with its own sampler.
  VkDescriptorSet DrawSet(VkImageView depth_view);
  // The memo's vertex layout against the draw's.
  bool SameAsLastDraw(const AssembledVertices& vertices, bool small_2d) const;
  // Sets the memo from the draw just recorded.
  void RememberDraw(const AssembledVertices& vertices, VkTarget* colour, VkTarget* depth,
                    bool multisample, bool small_2d);
  // Recognises a depth buffer drawn as a colour texture into another depth buffer's memory
  // and copies depth to depth instead; true when the copy replaced the game's draw.
  bool DepthCopy(const DeviceState& state);
  // Shaders, pipeline, constants, set, rendering, dynamic state and the draw call; true when
  // the draw call was recorded.
  bool RecordFullDraw(const DeviceState& state, uint32_t primitive,
                      const AssembledVertices& vertices, VkTarget* colour, VkTarget* depth,
                      bool multisample, bool small_2d);

  VkBackend& core_;
  AssembledVertices assembled_;
  VkDrawMemo memo_;
  VkConstantUpload vertex_constants_;
  VkConstantUpload draw_constants_;
  VkDrawStats stats_;
  // The last depth-copy test's texture 0, colour data address and target count.
  uint32_t depth_copy_texture_ = 0;
  uint32_t depth_copy_colour_ = 0;
  uint64_t depth_copy_targets_ = 0;
  VkPipeline depth_copy_pipeline_ = VK_NULL_HANDLE;
  VkSampler depth_copy_sampler_ = VK_NULL_HANDLE;
};

}  // namespace qv::gpu
