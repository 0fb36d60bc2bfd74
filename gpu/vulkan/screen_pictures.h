#pragma once
// The screen pictures of the Vulkan backend: screenshots, the small-picture history and the
// texture-pack comparison pair (their names and sizes: gpu/core/screen_picture_names.h).

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "gpu/core/screen_picture_names.h"
#include "gpu/vulkan/vk_picture.h"

namespace qv::gpu {

class VkBackend;
struct VkTarget;

// The screen pictures, a component of the Vulkan backend: screenshots, the small-picture
// history a snapshot writes out, and the texture-pack comparison pair.
class VkScreenPictures {
 public:
  struct SmallPicture {
    VkPicture picture;
    uint32_t width = 0, height = 0;
    uint64_t time_ms = 0;  // PresentTickMs when it was made
  };

  explicit VkScreenPictures(VkBackend& core) : core_(core) {}
  VkScreenPictures(const VkScreenPictures&) = delete;
  VkScreenPictures& operator=(const VkScreenPictures&) = delete;

  // The present's step before the acquire: the screenshot and snapshot requests, the
  // history and the comparison pair; nothing without a front buffer.
  void TakeAtPresent(VkTarget* target);
  // The front buffer drawn as the present shows it, without the menu, into a new picture
  // left for a transfer; a maximum height above 0 shrinks it to that height.
  bool MakeScreenPicture(VkTarget& target, uint32_t max_height, VkPicture* picture, uint32_t* width,
                         uint32_t* height, bool* drew);
  // R, G, B, A pixels (A 255), rows top first; ends the recording with a waiting submit.
  bool ReadScreenPicture(VkPicture& picture, uint32_t width, uint32_t height,
                         std::vector<uint8_t>* pixels);
  // A PNG in the screenshots folder: named by the time with an empty suffix, else by it.
  void TakeScreenshot(VkTarget& target, const std::string& suffix);
  // Twice a second: a picture at most 360 lines high into the history of the last 20.
  void KeepSmallPicture(VkTarget& target);
  // The history, oldest first, as before_NN PNG files in the folder.
  void WriteSnapshotPictures(const std::filesystem::path& folder);
  // The teardown step: the history's pictures.
  void Release();

  // What tests look at.
  std::deque<SmallPicture>& SmallPicturesForTest() { return small_pictures_; }

 private:
  VkBackend& core_;
  std::deque<SmallPicture> small_pictures_;
  uint64_t small_picture_attempt_ms_ = 0;
  // The first half of a comparison pair was taken; the second uses the same stem.
  bool comparison_pending_ = false;
  std::string comparison_stem_;
};

}  // namespace qv::gpu
