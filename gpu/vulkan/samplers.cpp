// The samplers of the draw's stages: a description from the game's texture-stage states
// (with the two picture-quality rules for unfiltered enlargement), a cache keyed by the
// description's bytes that is remade when it grows, and the fallback pair for the limit.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "base/settings/settings.h"
#include "gpu/shadergen/hash.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/texture_cache.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

log::LineBudget enlarge_lines{1};
log::LineBudget remake_lines{4};
log::LineBudget limit_lines{2};
log::LineBudget no_compare_lines{1};

// Texture-stage state numbers.
constexpr uint32_t kAddressU = 0;
constexpr uint32_t kMagFilter = 3;
constexpr uint32_t kMinFilter = 4;
constexpr uint32_t kMipFilter = 5;
constexpr uint32_t kLodBias = 6;
constexpr uint32_t kMaxMipLevel = 7;
constexpr uint32_t kMaxAnisotropy = 8;
constexpr uint32_t kBorderColour = 29;
constexpr uint32_t kShadowFunc = 156;
// The alpha-test enable of the register mirror: method 0x300.
constexpr uint32_t kAlphaTestRegister = 0x300 / 4;
constexpr uint8_t kSmooth2d = 0x10;

// The answer when the device cannot be asked: nothing is held back from the description.
constexpr VkFormatFeatureFlags2 kAllFeatures = ~VkFormatFeatureFlags2{0};

// On when the variable exists at all, whatever its value; read on the first request.
bool KeepPoint() {
  static const bool on = std::getenv("XBE_KEEP_POINT") != nullptr;
  return on;
}

// 3 and 5 both clamp to the edge; any value without a case, 0 and 1 included, repeats.
VkSamplerAddressMode AddressMode(uint32_t value) {
  switch (value) {
    case 2:
      return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case 3:
    case 5:
      return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case 4:
      return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    default:
      return VK_SAMPLER_ADDRESS_MODE_REPEAT;
  }
}

// Copies the bits instead of converting the number: 0x3F000000 becomes 0.5.
float BitsAsFloat(uint32_t bits) {
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// Colour keys of the one-bit-alpha formats: A1R5G5B5, DXT1 and linear A1R5G5B5.
bool OneBitAlpha(uint32_t format) {
  return format == 0x02 || format == 0x0C || format == 0x10;
}

bool IsDepthStencil(VkFormat format) {
  switch (format) {
    case VK_FORMAT_D16_UNORM:
    case VK_FORMAT_X8_D24_UNORM_PACK32:
    case VK_FORMAT_D32_SFLOAT:
    case VK_FORMAT_D16_UNORM_S8_UINT:
    case VK_FORMAT_D24_UNORM_S8_UINT:
    case VK_FORMAT_D32_SFLOAT_S8_UINT:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Asks the device once per format and remembers the answer. The early return for an undefined
// format or no physical device is not remembered, so a real answer can still be fetched later.
VkFormatFeatureFlags2 VkTextureCache::FormatFeatures(VkFormat format) {
  if (format == VK_FORMAT_UNDEFINED || core_.physical_device == VK_NULL_HANDLE) return kAllFeatures;
  const auto found = format_features_.find(static_cast<uint32_t>(format));
  if (found != format_features_.end()) return found->second;
  VkFunctionTable& vk = Vk();
  VkFormatFeatureFlags2 features = 0;
  // The wider flags come through a structure chained to the query, which may be passed only when
  // the device knows it; MakeFallbackSamplers finds that out.
  if (format_features2_on_ && vk.vkGetPhysicalDeviceFormatProperties2 != nullptr) {
    VkFormatProperties3 properties3{};
    properties3.sType = VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_3;
    VkFormatProperties2 properties{};
    properties.sType = VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_2;
    properties.pNext = &properties3;
    vk.vkGetPhysicalDeviceFormatProperties2(core_.physical_device, format, &properties);
    features = properties3.optimalTilingFeatures;
  } else if (vk.vkGetPhysicalDeviceFormatProperties != nullptr) {
    VkFormatProperties properties{};
    vk.vkGetPhysicalDeviceFormatProperties(core_.physical_device, format, &properties);
    // The 32-bit flags have the same bit values in the wide type, so they can be taken over
    // unchanged.
    features = properties.optimalTilingFeatures;
    // Without the wider flags a depth format samples with compare, as Vulkan 1.0 has it.
    if (IsDepthStencil(format) && (features & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) != 0)
      features |= VK_FORMAT_FEATURE_2_SAMPLED_IMAGE_DEPTH_COMPARISON_BIT;
  } else {
    features = kAllFeatures;
  }
  format_features_.emplace(static_cast<uint32_t>(format), features);
  return features;
}

// Translates the stage's states first, then lets later rules override earlier ones: anisotropy,
// smooth 2D, depth comparison, enlargement, and last what format and device can do. The order
// matters: a rule placed after the format check could ask again for filtering the format lacks.
VkSamplerCreateInfo VkTextureCache::StageSamplerInfo(const DeviceState& state, uint32_t stage,
                                                     const StageTextureInfo& kind,
                                                     const VkSamplerBinding& binding,
                                                     bool unit_coordinates, float extra_bias,
                                                     bool enlarge_check) {
  // Zeroed whole: the padding after sType is part of the key.
  VkSamplerCreateInfo info;
  std::memset(&info, 0, sizeof(info));
  info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  stage &= 3;
  const auto ts = [&state, stage](uint32_t index) {
    return state.texture_stages[stage * kTextureStageStateCount + index];
  };
  const uint32_t mag = ts(kMagFilter);
  const uint32_t min = ts(kMinFilter);
  const uint32_t mip = ts(kMipFilter);
  const settings::Settings& s = settings::Get();

  // 0 and 1 give point filtering, 2 and above linear; 3 also asks for anisotropy further down.
  info.magFilter = mag >= 2 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  info.minFilter = min >= 2 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  info.mipmapMode = mip == 2 ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;

  VkSamplerAddressMode* modes[3] = {&info.addressModeU, &info.addressModeV, &info.addressModeW};
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t value = ts(kAddressU + i);
    *modes[i] = AddressMode(value);
    // With repeat, a linear filter at the border would blend in the opposite edge. Only a value of
    // exactly 1 on U or V is changed; mirroring and W stay as they are.
    if (i < 2 && unit_coordinates && value == 1) *modes[i] = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  }

  float bias = BitsAsFloat(ts(kLodBias)) + s.graphics_lod_bias;
  if (!binding.render_target) bias += extra_bias;
  // Written as a negated comparison so that NaN, which fails every comparison, also comes in here
  // and becomes 0; a bias of -20 becomes -15.
  if (!(bias >= -15.0f)) bias = std::isnan(bias) ? 0.0f : -15.0f;
  bias = std::min(bias, 15.0f);
  // Steps of 1/64 keep nearly equal biases from each making a sampler of its own: 0.51 * 64 =
  // 32.64 rounds to 33, giving 0.515625.
  info.mipLodBias = std::round(bias * 64.0f) / 64.0f;

  info.minLod = static_cast<float>(ts(kMaxMipLevel));
  // Without mip filtering the range shrinks to one level: a state of 2 gives 2 to 2, and with mip
  // filtering 2 to 1000, in effect no upper limit.
  info.maxLod = mip != 0 ? 1000.0f : info.minLod;

  const uint32_t border = ts(kBorderColour);
  // Only Vulkan's fixed border colours are used, so the game's colour goes to one of three:
  // 0x00FFFFFF becomes transparent black, 0xFFC0C0C0 white, 0xFF404040 black.
  if ((border >> 24) < 0x80)
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
  else if ((border & 0xFFFF80u) >= 0x808080u)
    info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
  else
    info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;

  const bool compare = kind.depthKind != 0;
  uint32_t level = 1;
  if (min == 3 || mag == 3) level = std::max<uint32_t>(ts(kMaxAnisotropy), 1);
  // The setting replaces the game's own level, downwards too, but only for linearly minified
  // textures with mip filtering and at least two levels. A setting of 16 gives 16 even if the game
  // asked for 2; a negative one gives 1, which is off.
  if (s.graphics_anisotropic_filtering != 0 && min >= 2 && mip != 0 && binding.levels >= 2 &&
      !compare)
    level = static_cast<uint32_t>(std::max(s.graphics_anisotropic_filtering, 1));
  // The linear filters are set even if the device has no anisotropy, so such a stage still gets
  // trilinear filtering. Otherwise the level is capped by the device: 16 asked with a limit of 8
  // gives 8.
  if (level >= 2) {
    info.magFilter = VK_FILTER_LINEAR;
    info.minFilter = VK_FILTER_LINEAR;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    if (core_.sampler_anisotropy_on) {
      info.anisotropyEnable = VK_TRUE;
      info.maxAnisotropy =
          std::min({static_cast<float>(level), 16.0f, std::max(max_sampler_anisotropy_, 1.0f)});
    }
  }

  const bool smooth_2d = (kind.flags & kSmooth2d) != 0;
  if (smooth_2d) {
    info.magFilter = VK_FILTER_LINEAR;
    info.minFilter = VK_FILTER_LINEAR;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    // Takes back what the anisotropy step may have set. The unused maximum is zeroed too: the
    // whole description is the key, so a leftover value would make a second sampler for the same
    // behaviour.
    info.anisotropyEnable = VK_FALSE;
    info.maxAnisotropy = 0.0f;
    level = 1;
  }

  if (compare) {
    const uint32_t func = state.render_states[kShadowFunc];
    // Vulkan puts the reference on the left of the operator, so GREATER passes where the reference
    // is greater than the stored depth.
    static constexpr VkCompareOp kOps[8] = {
        VK_COMPARE_OP_NEVER,         VK_COMPARE_OP_GREATER,
        VK_COMPARE_OP_EQUAL,         VK_COMPARE_OP_GREATER_OR_EQUAL,
        VK_COMPARE_OP_LESS,          VK_COMPARE_OP_NOT_EQUAL,
        VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_ALWAYS};
    // 0x200 to 0x207 pick an entry, 0x203 for example index 3, GREATER_OR_EQUAL. Anything else
    // takes index 7 and always passes, which also keeps the index inside the table.
    const uint32_t index = (func & ~7u) == 0x200 ? func - 0x200 : 7;
    info.compareEnable = VK_TRUE;
    info.compareOp = kOps[index];
    // Linear for both directions if either asks for it.
    const VkFilter filter = mag >= 2 || min >= 2 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.magFilter = filter;
    info.minFilter = filter;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.anisotropyEnable = VK_FALSE;
    info.maxAnisotropy = 0.0f;
    info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    // With the border modes above, a lookup outside the map on U or V compares against a depth of
    // 1.0.
    info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
    info.maxLod = info.minLod;
  }

  // Acts only where magnification is still point filtered after the rules above. If minification
  // is linear, magnification follows it. If both are point, they change only when the alpha-test
  // register is set and the texture has a one-bit-alpha format; other point-filtered textures stay
  // as the game set them.
  if (enlarge_check && level < 2 && !binding.render_target && !KeepPoint() && !compare &&
      !smooth_2d && info.magFilter != VK_FILTER_LINEAR) {
    bool changed = false;
    if (info.minFilter == VK_FILTER_LINEAR) {
      info.magFilter = VK_FILTER_LINEAR;
      changed = true;
    } else if (state.regs[kAlphaTestRegister] != 0) {
      const VkGuestServices& guest = ShellServices().guest;
      VkGuestSurface decoded;
      const uint32_t header = state.textures[stage];
      // The checks run left to right, so decoded is read only after the decoder filled it. A zero
      // header, no decoder or a failed decode leaves the filters alone.
      if (header != 0 && guest.decode_surface != nullptr &&
          guest.decode_surface(header, &decoded) && OneBitAlpha(decoded.format)) {
        info.magFilter = VK_FILTER_LINEAR;
        info.minFilter = VK_FILTER_LINEAR;
        changed = true;
      }
    }
    if (changed && enlarge_lines.Take()) {
      log::Write(log::Severity::kInfo,
                 "vulkan: textures the game enlarges unfiltered are enlarged smoothly (above 576 "
                 "lines)");
    }
  }

  // What the view's format cannot do is not asked of it: linear filtering (lavapipe's
  // depth formats have none) and the depth comparison.
  const VkFormatFeatureFlags2 features = FormatFeatures(binding.format);
  // Linear filters on a format without this bit are not allowed in Vulkan, so every filter set
  // above is taken back here, whichever rule set it.
  if ((features & VK_FORMAT_FEATURE_2_SAMPLED_IMAGE_FILTER_LINEAR_BIT) == 0) {
    info.magFilter = VK_FILTER_NEAREST;
    info.minFilter = VK_FILTER_NEAREST;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.anisotropyEnable = VK_FALSE;
    info.maxAnisotropy = 0.0f;
  }
  // What the device takes: a bias within its limit, a range that is not reversed.
  info.mipLodBias = std::clamp(info.mipLodBias, -max_sampler_lod_bias_, max_sampler_lod_bias_);
  // A mip state of 2000 gives a minLod of 2000 against a maxLod of 1000; the maximum is raised to
  // 2000.
  info.maxLod = std::max(info.maxLod, info.minLod);
  if (info.compareEnable == VK_TRUE &&
      (features & VK_FORMAT_FEATURE_2_SAMPLED_IMAGE_DEPTH_COMPARISON_BIT) == 0) {
    info.compareEnable = VK_FALSE;
    // NEVER is zero, the same value a description without comparison holds, so the two can share
    // one cached sampler.
    info.compareOp = VK_COMPARE_OP_NEVER;
    if (no_compare_lines.Take()) {
      log::Write(log::Severity::kInfo,
                 "vulkan: format %d cannot be sampled with a depth comparison; its stages "
                 "sample without one",
                 static_cast<int>(binding.format));
    }
  }
  return info;
}

// Builds the description, finds its key and looks it up; a miss makes a new sampler while the
// limits allow and otherwise returns a fallback. The cache owns the result and may retire it at a
// later miss, so callers should ask again for each draw and not keep the handle.
VkSampler VkTextureCache::StageSampler(const DeviceState& state, uint32_t stage,
                                       const StageTextureInfo& kind,
                                       const VkSamplerBinding& binding, bool unit_coordinates,
                                       float extra_bias, bool enlarge_check) {
  const VkSamplerCreateInfo info =
      StageSamplerInfo(state, stage, kind, binding, unit_coordinates, extra_bias, enlarge_check);
  // 4 bytes of sType, 4 of padding, 8 of pNext and sixteen 4-byte fields. The raw bytes are
  // compared and hashed, so another layout has to stop the build.
  static_assert(sizeof(info) == 80);
  // The key is the description's hash; a stage drawn again with its last description
  // takes the key it had.
  SamplerMemo& last = sampler_memos_[stage & 3];
  // The memo keeps the key and not the sampler, so it stays right when the cache is emptied: the
  // lookup below then misses and makes the sampler anew.
  if (!last.valid || std::memcmp(&last.info, &info, sizeof(info)) != 0) {
    // A byte copy, because plain assignment need not carry over the padding that the next memcmp
    // looks at.
    std::memcpy(&last.info, &info, sizeof(info));
    last.key = Hash64(&info, sizeof(info), kHashSeed);
    last.valid = true;
  }
  const uint64_t key = last.key;
  const auto found = sampler_cache_.find(key);
  if (found != sampler_cache_.end()) return found->second;

  // A remake waits until the samplers of the one before are gone, so at most one old generation is
  // pending. With samplers_kept_ at 3, a fourth description retires the three and leaves the cache
  // holding just the new one.
  if (sampler_cache_.size() >= samplers_kept_ && core_.retired_samplers.empty()) {
    if (remake_lines.Take()) {
      log::Write(log::Severity::kInfo,
                 "vulkan: %zu samplers made: made again from here (the old ones freed when the "
                 "GPU is done with them)",
                 sampler_cache_.size());
    }
    // Retired, not destroyed, because submitted draws may still use them.
    for (const auto& [old_key, sampler] : sampler_cache_) core_.RetireSampler(sampler);
    sampler_cache_.clear();
  }
  // Retired samplers count as well, since they exist on the device until destroyed: with a budget
  // of 10, 4 cached and 6 retired leave no room.
  if (core_.device != VK_NULL_HANDLE &&
      sampler_cache_.size() + core_.retired_samplers.size() < sampler_budget_) {
    VkSampler sampler = VK_NULL_HANDLE;
    if (Vk().vkCreateSampler(core_.device, &info, nullptr, &sampler) == VK_SUCCESS &&
        sampler != VK_NULL_HANDLE) {
      // Only a successful sampler is stored, so after a failure the next request for this
      // description tries again.
      sampler_cache_.emplace(key, sampler);
      return sampler;
    }
  }
  if (limit_lines.Take())
    log::Write(log::Severity::kInfo,
               "vulkan: sampler limit reached, a plain (filtered) sampler is used");
  // Chosen from the final description: if the format check above dropped the comparison, the plain
  // fallback is returned.
  return info.compareEnable == VK_TRUE ? fallback_compare_sampler_ : fallback_sampler_;
}

// Besides the two fallbacks this reads the device limits and the format query mode that
// StageSamplerInfo depends on, so it has to run before the first StageSampler call. If the second
// sampler fails, the first stays and goes in ReleaseSamplers.
bool VkTextureCache::MakeFallbackSamplers() {
  VkFunctionTable& vk = Vk();
  VkPhysicalDeviceProperties properties{};
  if (vk.vkGetPhysicalDeviceProperties != nullptr) {
    vk.vkGetPhysicalDeviceProperties(core_.physical_device, &properties);
    max_sampler_anisotropy_ = properties.limits.maxSamplerAnisotropy;
    // Kept at zero or above, because std::clamp between -limit and limit needs the lower bound not
    // to exceed the upper.
    max_sampler_lod_bias_ = std::max(properties.limits.maxSamplerLodBias, 0.0f);
  }
  uint32_t count = 0;
  // If the properties could not be read the version is 0, and the extension list decides.
  format_features2_on_ = properties.apiVersion >= VK_API_VERSION_1_3;
  if (!format_features2_on_ && vk.vkEnumerateDeviceExtensionProperties != nullptr &&
      vk.vkEnumerateDeviceExtensionProperties(core_.physical_device, nullptr, &count, nullptr) ==
          VK_SUCCESS) {
    std::vector<VkExtensionProperties> list(count);
    // VK_INCOMPLETE is positive and accepted: if the list grew between the two calls, the entries
    // that fitted are still searched. The resize then drops those not written.
    if (vk.vkEnumerateDeviceExtensionProperties(core_.physical_device, nullptr, &count,
                                                list.data()) >= VK_SUCCESS) {
      list.resize(std::min<size_t>(count, list.size()));
      for (const VkExtensionProperties& e : list)
        if (std::strcmp(e.extensionName, VK_KHR_FORMAT_FEATURE_FLAGS_2_EXTENSION_NAME) == 0)
          format_features2_on_ = true;
    }
  }
  // Emptied before the query below, since earlier answers may have come from the other way of
  // asking.
  format_features_.clear();

  // Filtered, unless the depth format has no linear filter: the fallback may meet a depth view.
  const bool linear = (FormatFeatures(core_.depth_format) &
                       VK_FORMAT_FEATURE_2_SAMPLED_IMAGE_FILTER_LINEAR_BIT) != 0;
  VkSamplerCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  info.magFilter = linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  info.minFilter = info.magFilter;
  info.mipmapMode = linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
  info.addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT;
  info.addressModeV = VK_SAMPLER_ADDRESS_MODE_REPEAT;
  info.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
  info.minLod = 0.0f;
  info.maxLod = 1000.0f;
  info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
  VkResult result = vk.vkCreateSampler(core_.device, &info, nullptr, &fallback_sampler_);
  if (result != VK_SUCCESS) {
    // After a failed call the output handle cannot be relied on; null keeps ReleaseSamplers from
    // destroying it.
    fallback_sampler_ = VK_NULL_HANDLE;
    core_.Fail("vkCreateSampler", result);
    return false;
  }
  // Reuses the first description, filters included. White border and LESS_OR_EQUAL mean that a
  // lookup outside the map on U or V passes for references up to 1.0.
  info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
  info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
  info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
  info.maxLod = 0.0f;
  info.compareEnable = VK_TRUE;
  info.compareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
  result = vk.vkCreateSampler(core_.device, &info, nullptr, &fallback_compare_sampler_);
  if (result != VK_SUCCESS) {
    fallback_compare_sampler_ = VK_NULL_HANDLE;
    core_.Fail("vkCreateSampler", result);
    return false;
  }
  return true;
}

// Destroys retired samplers at once as well, without asking whether the GPU is done, so the device
// must be idle; ReleaseAll waits for that first.
void VkTextureCache::ReleaseSamplers() {
  VkFunctionTable& vk = Vk();
  if (core_.device != VK_NULL_HANDLE && vk.vkDestroySampler != nullptr) {
    for (const auto& [key, sampler] : sampler_cache_)
      vk.vkDestroySampler(core_.device, sampler, nullptr);
    for (VkSampler sampler : core_.retired_samplers)
      vk.vkDestroySampler(core_.device, sampler, nullptr);
    if (fallback_sampler_ != VK_NULL_HANDLE)
      vk.vkDestroySampler(core_.device, fallback_sampler_, nullptr);
    if (fallback_compare_sampler_ != VK_NULL_HANDLE)
      vk.vkDestroySampler(core_.device, fallback_compare_sampler_, nullptr);
  }
  sampler_cache_.clear();
  // Has to be emptied here: ReleaseAll goes through the same list afterwards and would otherwise
  // destroy each sampler twice.
  core_.retired_samplers.clear();
  fallback_sampler_ = VK_NULL_HANDLE;
  fallback_compare_sampler_ = VK_NULL_HANDLE;
}

}  // namespace qv::gpu
