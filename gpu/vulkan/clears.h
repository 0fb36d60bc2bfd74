#pragma once
// The game's clears, a component of the Vulkan backend: whole attachments inside a rendering
// scope, some colour channels through a small pipeline whose write mask is the channel mask.
// A target with a multisample image is cleared in both images, with the clearing-multisample
// mode on so that neither image is carried or resolved into the other.

#include <cstdint>
#include <vector>

#include <vulkan/vulkan.h>

namespace qv::gpu {

class VkBackend;
struct ClearRects;
struct DeviceState;
struct VkTarget;

class VkClears {
 public:
  explicit VkClears(VkBackend& core) : core_(core) {}
  VkClears(const VkClears&) = delete;
  VkClears& operator=(const VkClears&) = delete;

  // The backend's clear: colour (A8R8G8B8) and, by flag bits 0 and 1, depth and stencil.
  void Clear(const DeviceState* state, const ClearRects& rects, uint32_t flags, uint32_t colour,
             float z, uint32_t stencil);
  // The game's rectangles (Rect records, read with ListElement) or the viewport, in the
  // target's drawn pixels, clipped to it, empty ones dropped; viewport rectangles follow the
  // last draw's placement when asked.
  void MakeRects(const DeviceState* state, const VkTarget& target, uint32_t rect_count,
                 const uint8_t* rects, bool placement, std::vector<VkClearRect>* out);
  // The colour drawn with writes limited to the mask (red 1, green 2, blue 4, alpha 8).
  void ClearChannels(const DeviceState* state, VkTarget* colour, uint32_t rect_count,
                     const uint8_t* rects, uint32_t colour_value, uint32_t mask, bool multisample);
  // On while a clear clears targets together with their multisample images.
  bool clearing_multisample() const { return clearing_multisample_; }
  // The channel pipelines of the multisample images, made again on their next use.
  void DestroyMultisamplePipelines();
  // The teardown step: the pipelines and their layout.
  void Release();

  // What tests look at.
  VkPipelineLayout layout() const { return layout_; }
  VkPipeline PipelineForTest(uint32_t slot) const { return pipelines_[slot]; }

 private:
  // Either target may be null; targets of two drawn sizes are cleared one after the other.
  void ClearAttachments(const DeviceState* state, VkTarget* colour, VkTarget* depth,
                        bool multisample, uint32_t rect_count, const uint8_t* rects, uint32_t flags,
                        uint32_t colour_value, float z, uint32_t stencil);

  VkBackend& core_;
  // A push-constant range of one float4 for the fragment stage, no sets.
  VkPipelineLayout layout_ = VK_NULL_HANDLE;
  // By channel mask, plus 16 for the multisample images; an empty slot is tried again.
  VkPipeline pipelines_[32] = {};
  bool clearing_multisample_ = false;
};

}  // namespace qv::gpu
