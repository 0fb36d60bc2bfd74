#pragma once
// Our own Dear ImGui renderer for the Vulkan backend. Dear ImGui's Vulkan back end needs a
// render pass; this one records a frame's draw data inside a dynamic rendering the caller
// has opened: the font atlas as a picture with one descriptor set, vertices and 16-bit
// indices through the frame's upload ring, each command's clip rectangle as scissor.

#include <cstdint>

#include <vulkan/vulkan.h>

#include "gpu/vulkan/allocator.h"

struct ImDrawData;

namespace qv::gpu {

class VkBackend;

// The keys of the menu renderer's two shaders.
constexpr uint64_t kMenuVertexKey = 0xB117001A;
constexpr uint64_t kMenuPixelKey = 0xB117001B;

// The renderer's HLSL: "vs" and "ps".
const char* MenuRendererHlsl();

// True when every Vulkan call the renderer records with is in the function table and
// answers through VkImGuiFunctionLookup for the instance.
bool MenuFunctionsPresent(VkInstance instance);

// A colour view the menu draws over, loaded, or cleared to transparent black first.
struct VkMenuTarget {
  VkImageView view = VK_NULL_HANDLE;
  uint32_t width = 0, height = 0;
  bool clear = false;
};

class VkMenuRenderer {
 public:
  // The device objects for drawing into the colour format: sampler, set layout, pipeline
  // layout with the scale and offset push constants, pipeline, and the font picture when a
  // Dear ImGui context exists. False leaves nothing made.
  bool Start(VkBackend& backend, VkFormat colour_format, uint32_t image_count);
  // Everything Start made; again it does nothing.
  void Shutdown(VkBackend& backend);
  bool started() const { return pipeline_ != VK_NULL_HANDLE; }
  VkFormat colour_format() const { return colour_format_; }
  // Vertices go through the upload ring: the counts are only recorded.
  void SetMinImageCount(uint32_t count) { min_image_count_ = count; }
  uint32_t min_image_count() const { return min_image_count_; }
  uint32_t image_count() const { return image_count_; }

  // Before the Dear ImGui frame starts: builds the font atlas when it is not built or not
  // ours and records its upload into the frame's commands. With app::ImGuiMutex held.
  bool NewFrame(VkBackend& backend);
  // Uploads the draw data's vertices and indices, then records them in a rendering of its
  // own over the target (in COLOR_ATTACHMENT_OPTIMAL). The commands are the current slot's;
  // nothing submits. With app::ImGuiMutex held.
  bool Record(VkBackend& backend, VkCommandBuffer commands, const ImDrawData& data,
              const VkMenuTarget& target);

  // What a test reads.
  VkImageView font_view() const { return font_view_; }
  VkDescriptorSet font_set() const { return font_set_; }

 private:
  bool MakeFontPicture(VkBackend& backend);

  VkFormat colour_format_ = VK_FORMAT_UNDEFINED;
  uint32_t min_image_count_ = 2;
  uint32_t image_count_ = 2;
  VkSampler sampler_ = VK_NULL_HANDLE;
  VkDescriptorSetLayout set_layout_ = VK_NULL_HANDLE;
  VkPipelineLayout pipeline_layout_ = VK_NULL_HANDLE;
  VkPipeline pipeline_ = VK_NULL_HANDLE;
  // The font atlas picture, left ready for sampling.
  VkImage font_image_ = VK_NULL_HANDLE;
  VkAllocation* font_memory_ = nullptr;
  VkImageView font_view_ = VK_NULL_HANDLE;
  VkDescriptorSet font_set_ = VK_NULL_HANDLE;
};

}  // namespace qv::gpu
