#pragma once
// The game's gamma ramp, a component of the Vulkan backend: the ramp with the brightness
// setting on top as a 256 x 1 lookup the final picture samples; an identity lookup is left
// off.

#include <cstdint>

#include "gpu/vulkan/vk_picture.h"

namespace qv::gpu {

class VkBackend;

class VkGamma {
 public:
  explicit VkGamma(VkBackend& core) : core_(core) {}
  VkGamma(const VkGamma&) = delete;
  VkGamma& operator=(const VkGamma&) = delete;

  // Red, green and blue, 256 each.
  void SetRamp(const uint8_t* ramp);
  // The lookup from the ramp and the brightness setting, uploaded when it changed; before
  // the final picture, which samples it while active.
  void Update();
  bool active() const { return active_; }
  // Empty until the game sets a ramp.
  const VkPicture& table() const { return table_; }
  // The teardown step.
  void Release();

  // What tests plant.
  VkPicture& TableForTest() { return table_; }

 private:
  VkBackend& core_;
  uint8_t ramp_[768] = {};
  bool game_ramp_set_ = false;
  bool ramp_changed_ = false;
  float brightness_applied_ = 1.0f;
  VkPicture table_;
  bool active_ = false;
};

}  // namespace qv::gpu
