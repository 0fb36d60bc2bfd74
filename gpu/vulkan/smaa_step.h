#pragma once
// SMAA over the picture the present is about to show, a component of the Vulkan backend: the
// edges, weights and blend passes of gpu/smaa's text at the source's size, with the two
// lookup tables uploaded once.

#include <cstdint>
#include <string>
#include <unordered_map>

#include <vulkan/vulkan.h>

#include "gpu/vulkan/vk_picture.h"

namespace qv::gpu {

class VkBackend;

class VkSmaa {
 public:
  // What SMAA compiles and uploads: gpu/smaa's text and tables unless a test put small ones
  // in before the first present (the text's entries "vs", "edges", "weights", "blend").
  struct TableData {
    const uint8_t* data = nullptr;
    uint32_t width = 0, height = 0, row_bytes = 0;
  };
  struct Sources {
    const std::string* text = nullptr;
    TableData area, search;
  };

  explicit VkSmaa(VkBackend& core) : core_(core) {}
  VkSmaa(const VkSmaa&) = delete;
  VkSmaa& operator=(const VkSmaa&) = delete;

  // Anti-aliasing of the picture as shown; the source and its size become the blended
  // picture when it ran.
  bool Step(VkImageView* source, uint32_t* source_width, uint32_t* source_height);
  // The teardown step: the pass pipelines, the tables and the targets.
  void Release();

  // What tests look at and plant.
  Sources& SourcesForTest() { return sources_; }
  VkPicture& TargetForTest(int index) { return targets_[index]; }
  const VkPicture& AreaTable() const { return area_; }
  const VkPicture& SearchTable() const { return search_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  bool Off() const { return off_; }
  // Null for a pass whose pipeline could not be made.
  const std::unordered_map<uint64_t, VkPipeline>& Pipelines() const { return pipelines_; }

 private:
  // The table's image made when missing, its rows uploaded through the ring (no submit).
  bool MakeTable(VkPicture& picture, VkFormat format, uint32_t width, uint32_t height,
                 uint32_t row_bytes, const uint8_t* data);
  // One pass over the whole target from up to three views (null: none), all sampleable; true
  // when it drew. The target is left sampleable.
  bool Pass(VkPicture& target, VkFormat format, bool clear, const char* pass,
            const VkImageView* inputs);

  VkBackend& core_;
  Sources sources_;
  VkPicture area_;
  VkPicture search_;
  // Edges, weights, blend; made for the source size below.
  VkPicture targets_[3];
  uint32_t width_ = 0, height_ = 0;
  std::unordered_map<uint64_t, VkPipeline> pipelines_;
  // Hash64 of the text in use, taken at its first pass.
  uint64_t text_hash_ = 0;
  bool off_ = false;
};

}  // namespace qv::gpu
