#pragma once
// The texture cache, a component of the Vulkan backend: samplers from texture-stage states,
// textures made from the game's texels and kept while unchanged, texture-pack pictures, and
// what each stage of a draw samples (samplers.cpp, textures.cpp, pack_images.cpp).

#include <array>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <vulkan/vulkan.h>

#include "gpu/core/surface.h"
#include "gpu/shadergen/stage_texture_info.h"
#include "gpu/state/device_state.h"
#include "gpu/up/picture.h"
#include "gpu/vulkan/vk_picture.h"

namespace qv::gpu {

class VkBackend;
struct VkTarget;

// Samplers and textures of the draw: what a stage's sampler depends on beyond its states.
struct VkSamplerBinding {
  bool render_target = false;
  uint32_t levels = 1;
  // The format of the view the stage samples; undefined when not known.
  VkFormat format = VK_FORMAT_UNDEFINED;
};

// One texture of the game's memory as the draw samples it, and what its change detection
// remembers.
struct VkTexture {
  VkPicture image;
  // A second picture the draw path may attach; the sweep releases it with the entry.
  VkPicture extra;
  SurfaceDesc description;
  uint32_t upload_levels = 0, upload_width = 0, upload_height = 0;
  // 0: nothing uploaded, or the last upload was cut short.
  uint64_t content_hash = 0;
  // Frame number + 1 of the last check.
  uint64_t last_check_frame = 0;
  uint64_t palette_hash = 0;
  uint64_t write_count = 0;
  uint64_t write_count_at_check = 0;
  uint64_t full_hash_until = 0;
  bool check_every_draw = false;
  bool last_hash_full = false;
  // The pack picture sampled instead; owned by the replacement cache.
  VkImageView replacement_view = VK_NULL_HANDLE;
  uint32_t replacement_width = 0, replacement_height = 0, replacement_levels = 0;
  uint64_t pack_hash = 0;
  uint32_t upload_count = 0;
  // Presented-frame serial of the last draw that used it.
  uint64_t last_use = 0;
};

// A pack picture made into an image, kept for the run; without a view when it was unusable.
struct VkReplacement {
  VkPicture picture;
  uint32_t width = 0, height = 0;
};

// What one stage of a draw samples.
struct VkStageTexture {
  StageTextureInfo bytes;
  VkImageView view = VK_NULL_HANDLE;
  uint32_t layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
  bool render_target = false;
  uint32_t guest_width = 0, guest_height = 0;
  uint32_t width = 0, height = 0, levels = 0;
  // For flag 0x04: the target's drawn-to-guest width ratio.
  float ratio = 1.0f;
  VkFormat format = VK_FORMAT_UNDEFINED;
};

// The sampler's view of a stage. A stage left without a view samples the empty texture of
// its kind: give the depth format for a depth kind.
inline VkSamplerBinding StageBindingOf(const VkStageTexture& stage) {
  return {stage.render_target, stage.levels, stage.format};
}

class VkTextureCache {
 public:
  explicit VkTextureCache(VkBackend& core) : core_(core) {}
  VkTextureCache(const VkTextureCache&) = delete;
  VkTextureCache& operator=(const VkTextureCache&) = delete;

  // The sampler of a stage of the draw, cached by its description; never null after start.
  VkSampler StageSampler(const DeviceState& state, uint32_t stage, const StageTextureInfo& kind,
                         const VkSamplerBinding& binding, bool unit_coordinates, float extra_bias,
                         bool enlarge_check);
  // The description the request gives, every byte of it set: its 80 bytes are the key.
  VkSamplerCreateInfo StageSamplerInfo(const DeviceState& state, uint32_t stage,
                                       const StageTextureInfo& kind,
                                       const VkSamplerBinding& binding, bool unit_coordinates,
                                       float extra_bias, bool enlarge_check);
  // The samplers made before the cache starts over, and the device's budget for them.
  void SetSamplerLimits(uint32_t budget, uint32_t kept) {
    sampler_budget_ = budget;
    samplers_kept_ = kept;
  }
  uint32_t sampler_budget() const { return sampler_budget_; }
  uint32_t samplers_kept() const { return samplers_kept_; }
  // The plain filtered sampler and its compare counterpart, for the limit; a start step.
  bool MakeFallbackSamplers();
  // The optimal-tiling features of a format, asked once per format.
  VkFormatFeatureFlags2 FormatFeatures(VkFormat format);
  // Whether the device makes images of the description, asked once per format, kind,
  // usage and flags.
  bool ImageSupported(const VkImageCreateInfo& info);
  // A sampled image with every level of the picture, uploaded through the ring.
  bool MakePackImage(const PackPicture& picture, const char* name, VkPicture& out);
  // What the stage samples, with its stage bytes for the pixel-shader key; the draw's
  // targets (either may be null) decide how a target sampled as a texture is read.
  VkStageTexture StageTexture(const DeviceState& state, uint32_t stage, VkTarget* colour,
                              VkTarget* depth);
  // Set by a draw whose texture is checked on every draw: the next draw is not repeated.
  bool checked_this_draw() const { return checked_this_draw_; }
  void set_checked_this_draw(bool checked) { checked_this_draw_ = checked; }
  // Once per presented frame: textures unused for 600 frames go when many are held.
  void ReleaseUnusedTextures();
  // Teardown steps.
  void ReleaseSamplers();
  void ReleaseTextures();

  // What tests look at and plant.
  VkSampler fallback_sampler() const { return fallback_sampler_; }
  VkSampler fallback_compare_sampler() const { return fallback_compare_sampler_; }
  std::unordered_map<uint64_t, VkSampler>& SamplersForTest() { return sampler_cache_; }
  std::unordered_map<uint64_t, VkTexture>& TexturesForTest() { return textures_; }
  std::unordered_map<uint64_t, VkReplacement>& ReplacementsForTest() { return replacements_; }

 private:
  // A sampled target, and the upload of one texture's levels; parts of StageTexture.
  bool TargetAsTexture(const SurfaceDesc& desc, uint32_t header, VkTarget& target, VkTarget* colour,
                       VkStageTexture& out);
  bool UploadTexture(VkTexture& texture, const SurfaceDesc& desc, const uint8_t* palette,
                     const uint8_t* texels, uint64_t new_hash);

  // The textured draw's per-stage memo: the last sampler description of each stage and its
  // cache key, so that a stage whose description did not change is not hashed again.
  struct SamplerMemo {
    VkSamplerCreateInfo info{};
    uint64_t key = 0;
    bool valid = false;
  };

  VkBackend& core_;
  std::unordered_map<uint64_t, VkSampler> sampler_cache_;
  VkSampler fallback_sampler_ = VK_NULL_HANDLE;
  VkSampler fallback_compare_sampler_ = VK_NULL_HANDLE;
  uint32_t samplers_kept_ = 3000;
  uint32_t sampler_budget_ = 3936;
  float max_sampler_anisotropy_ = 16.0f;
  float max_sampler_lod_bias_ = 15.0f;
  bool format_features2_on_ = false;
  std::unordered_map<uint32_t, VkFormatFeatureFlags2> format_features_;
  std::array<SamplerMemo, kTextureStageCount> sampler_memos_{};
  // By palette data address << 32 | texture address.
  std::unordered_map<uint64_t, VkTexture> textures_;
  std::unordered_map<uint64_t, VkReplacement> replacements_;
  bool checked_this_draw_ = false;
  // Guest address of a colour target sampled as a texture: its hash and the frame of it.
  std::unordered_map<uint32_t, std::pair<uint64_t, uint64_t>> target_hashes_;
  // Texture hashes dumped this run.
  std::unordered_set<uint64_t> dumped_textures_;
  // Image support of a format, kind and usage, asked once each.
  std::unordered_map<uint64_t, bool> image_support_;
};

}  // namespace qv::gpu
