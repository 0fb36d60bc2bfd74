#pragma once
// The frame capture, a component of the Vulkan backend: frame.txt with every clear, draw and
// copy of one frame, the shaders' HLSL, and BMP pictures of the targets as the frame moves
// through them (the pictures in capture_pictures.cpp).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <unordered_set>
#include <vector>

#include <vulkan/vulkan.h>

#include "gpu/vulkan/vk_picture.h"

namespace qv::gpu {

class VkBackend;
struct AssembledVertices;
struct DeviceState;
struct StageTextureInfo;
struct SurfaceRef;
struct VertexShaderKey;
struct VkPipelineKey;
struct VkStageTexture;
struct VkTarget;

class VkFrameCapture {
 public:
  explicit VkFrameCapture(VkBackend& core) : core_(core) {}
  VkFrameCapture(const VkFrameCapture&) = delete;
  VkFrameCapture& operator=(const VkFrameCapture&) = delete;

  // True while a capture is written.
  bool Running() const { return file_ != nullptr; }
  // The present's step: a running capture ends with the front buffer's picture; otherwise
  // the capture key or the schedule may begin one for the frame that now starts.
  void AtPresent(const SurfaceRef& front);
  void Begin();
  void End(const SurfaceRef& front);
  // The draw path's calls: the step before a draw (its count kept for the line), and after
  // the constants the whole line with vertices and constants, then both shaders.
  void CaptureDrawStart(const DeviceState& state, uint32_t count);
  void CaptureDraw(const DeviceState& state, uint32_t primitive, const AssembledVertices& vertices,
                   const VkPipelineKey& key, const uint8_t* block, bool depth_bound,
                   const VkStageTexture* stages, const StageTextureInfo* kinds,
                   const VertexShaderKey& vertex_key);
  void CaptureClear(const DeviceState& state, uint32_t flags, uint32_t colour, float z);
  void CaptureCopy(const SurfaceRef& source, const VkTarget* from, const SurfaceRef& destination);
  void CaptureCopyPicture(VkTarget& destination);
  void CaptureDepthCopy(uint32_t source_address, uint32_t destination_address);
  // The draw's line up to its textures, which it collects for the end.
  void LogDraw(const DeviceState& state, uint32_t primitive, uint32_t count,
               const VkPipelineKey& key, const uint8_t* block, bool depth_bound,
               const VkStageTexture* stages, const StageTextureInfo* kinds);
  // The target at its guest size; false when no picture was written.
  bool WriteTargetBmp(VkTarget& target, const char* name);
  // 1 (point) unless the depth format filters linearly.
  uint32_t DepthPictureSampler();
  // A picture released while a capture runs waits for its end: the textures collected for it
  // must stay alive. The record is emptied.
  void Hold(VkPicture& picture);
  // Teardown: the open file closed and the pictures waiting for the capture's end destroyed.
  void Release();

  // What tests look at.
  const std::filesystem::path& folder() const { return folder_; }
  size_t CollectedTextures() const { return textures_.size(); }
  uint32_t CollectedTextureAddress(size_t index) const { return textures_[index].address; }
  size_t HeldPictures() const { return held_.size(); }

 private:
  struct CapturedTexture {
    VkImageView view = VK_NULL_HANDLE;
    uint32_t layout = 0;
    uint32_t address = 0;
    uint32_t width = 1, height = 1;
  };

  // Before a clear or draw logs its command: the pictures of a target the frame leaves, and
  // every 64th command a half-size step picture of the one it stays on.
  void CaptureTargetPictures(bool colour_set, uint32_t address);
  // Sampler 0 linear, 1 point. Ends the frame's recording with a waiting submit.
  bool WriteViewBmp(VkImageView view, uint32_t layout, uint32_t source_width,
                    uint32_t source_height, uint32_t picture_width, uint32_t picture_height,
                    const char* name, uint32_t sampler);
  // The HLSL of a key not yet dumped into its file, listed in frame.txt.
  void DumpShader(const char* kind, uint64_t key, const char* hlsl);

  VkBackend& core_;
  // Open while a capture is written.
  std::FILE* file_ = nullptr;
  std::filesystem::path folder_;
  uint32_t commands_ = 0;
  uint32_t draw_count_ = 0;
  // Virtual address of the colour target the frame draws into; 0 when none.
  uint32_t followed_ = 0;
  // The depth surface bound with the followed colour target, and the one the caller of
  // CaptureTargetPictures has bound now (virtual addresses, 0 when none).
  uint32_t followed_depth_ = 0;
  uint32_t bound_depth_ = 0;
  int64_t last_step_ = -1;
  uint32_t steps_ = 0;
  std::unordered_set<uint32_t> texture_addresses_;
  std::vector<CapturedTexture> textures_;
  std::unordered_set<uint64_t> dumped_shaders_;
  std::vector<VkPicture> held_;
};

}  // namespace qv::gpu
