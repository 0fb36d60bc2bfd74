#pragma once
// The movie picture history, a component of the Vulkan backend: while the game shows a movie,
// the last presented frames with their times, one of them held back for the cutscene sound
// delay; and its plain decision of how large a movie frame is kept.

#include <cstdint>

#include "gpu/vulkan/vk_picture.h"

namespace qv::gpu {

class VkBackend;
struct VkTarget;

struct MovieCapturePlan {
  // At most twice the game's own size per side, never more than drawn.
  uint32_t width = 0, height = 0;
  // Box-filter taps per side: ceil(r - 0.01), at least 1, r the larger drawn-to-kept ratio.
  uint32_t taps = 1;
};
MovieCapturePlan PlanMovieCapture(uint32_t guest_width, uint32_t guest_height, uint32_t drawn_width,
                                  uint32_t drawn_height);

class VkMovieHistory {
 public:
  static constexpr uint32_t kSlots = 32;
  struct Slot {
    VkPicture picture;
    double time = 0.0;  // NowSeconds at its capture
  };

  explicit VkMovieHistory(VkBackend& core) : core_(core) {}
  VkMovieHistory(const VkMovieHistory&) = delete;
  VkMovieHistory& operator=(const VkMovieHistory&) = delete;

  // While the movie flag is set, before the swapchain image is acquired: the front buffer
  // at most twice its guest size into the next slot.
  void Capture(VkTarget& target);
  // A present without the movie flag: the next capture starts a new movie at slot 0.
  void End() { active_ = false; }
  // The history picture to show now, or null (no movie, nothing captured).
  const Slot* Delayed();
  // The movie path of the present picture: the slot placed by the movie display setting,
  // with the movie sharpening, over the scope open on the swapchain image.
  void Draw(const Slot& slot, const VkTarget& target);
  // The newest history picture to the art request's file, when one is pending.
  void ExportArtPicture();
  // The teardown step: every slot's picture.
  void Release();

  // What tests look at.
  bool active() const { return active_; }
  uint32_t count() const { return count_; }
  Slot& SlotForTest(uint32_t index) { return slots_[index]; }
  uint32_t IndexOf(const Slot* slot) const { return static_cast<uint32_t>(slot - slots_); }

 private:
  VkBackend& core_;
  // Active from the first captured frame to the first present without the movie flag; the
  // count of frames captured since, slot = count mod 32.
  bool active_ = false;
  uint32_t count_ = 0;
  Slot slots_[kSlots];
};

}  // namespace qv::gpu
