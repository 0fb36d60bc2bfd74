#pragma once
// The plain decisions of the Vulkan present, apart from any device: where the game's picture
// sits on the screen, when it is shrunk first and with how many taps, the bands a narrower
// frame leaves black, and the parameter blocks of its passes. Also the millisecond clock the
// present's statistics and its pipeline-cache rule read, with its test hooks. And the present
// itself, a component of the Vulkan backend (present.cpp, present_picture.cpp).

#include <cstdint>

#include <vulkan/vulkan.h>

#include "gpu/state/surface_ref.h"
#include "gpu/vulkan/screen_pass.h"
#include "gpu/vulkan/vk_picture.h"

namespace qv::gpu {

struct PicturePlacement {
  // The place of a picture shrunk to fit: N x M at the game's aspect.
  float place_width = 0, place_height = 0;
  // How much larger the drawn picture is than its place.
  float ratio = 0;
  // Above 1.01 the picture is shrunk into a picture of the place's size (rounded) first.
  bool downscale = false;
  uint32_t downscale_width = 0, downscale_height = 0;
  // Box-filter taps per side of the shrinking pass.
  uint32_t taps = 1;
  // The flipped viewport of the final picture: x, y, width, -height.
  float viewport[4] = {0, 0, 0, 0};
  // With a one-frame width factor below 0.999: the black bands [0, left) and [right, W).
  bool bands = false;
  uint32_t left = 0, right = 0;
};

// W x H the screen, a the game's aspect, the drawn size of the front buffer's target and this
// frame's width factor.
PicturePlacement PlacePicture(uint32_t screen_width, uint32_t screen_height, float aspect,
                              uint32_t drawn_width, uint32_t drawn_height, float width_factor);

// The final picture's block for a source of the size: the settings' sharpening, colour look
// and look strength, the gamma table when active, the HDR output when the swapchain is HDR.
void MakeFinalPictureParams(ScreenPassParams& params, uint32_t source_width, uint32_t source_height,
                            bool gamma, bool hdr);
// The shrinking pass's block: alpha kept, taps, no sharpening, look or HDR strength.
void MakeDownscaleParams(ScreenPassParams& params, uint32_t drawn_width, uint32_t drawn_height,
                         uint32_t taps);

// A movie picture placed in a W x H picture by the movie display setting: the part of the
// frame shown (uv x, y, width, height) and the flipped viewport (x, y, width, -height).
struct MoviePlacement {
  float uv[4] = {0, 0, 1, 1};
  float viewport[4] = {0, 0, 0, 0};
};
MoviePlacement PlaceMoviePicture(uint32_t width, uint32_t height);

// Milliseconds of a steady clock.
uint64_t PresentTickMs();
// Test hooks: the clock (null: the steady clock again) and a new statistics period.
void SetPresentTickForTest(uint64_t (*now_ms)());
void ResetPresentStatsForTest();

class VkBackend;
struct VkTarget;

class VkPresentation {
 public:
  explicit VkPresentation(VkBackend& core) : core_(core) {}
  VkPresentation(const VkPresentation&) = delete;
  VkPresentation& operator=(const VkPresentation&) = delete;

  // The backend's present: statistics, swapchain, render-scale and sample checks, the front
  // buffer, acquire, the picture, one submit and the present.
  void Present(const PresentInfo* info);
  // Presents the image and flips the slot; remakes the swapchain when it asks so or `remake`.
  void PresentImage(uint32_t image_index, bool remake);
  // This frame's width factor, taken from the shared value.
  float frame_width_factor() const { return frame_width_factor_; }
  // Milliseconds in the present since the last statistics line (with XBE_PERF).
  double milliseconds() const { return milliseconds_; }
  // The teardown step: the shrinking picture.
  void Release();

  // What tests look at and plant.
  const VkPicture& DownscalePictureForTest() const { return downscale_picture_; }
  void SetFrameWidthFactorForTest(float factor) { frame_width_factor_ = factor; }

 private:
  // The front buffer's target (or black) into the acquired image; no scope left open.
  void DrawPicture(VkCommandBuffer commands, VkTarget* target, uint32_t image_index);
  // The present's steps; false where the present ends.
  void CountStatistics();
  bool CheckSwapchain();
  bool CheckRenderScale();
  void SavePipelineCacheWhenDue();
  // Waits for the device and makes the swapchain again; the failure logged (first four).
  bool RemakeSwapchain();
  bool SubmitFrame(uint32_t image_index);

  VkBackend& core_;
  double milliseconds_ = 0.0;
  // The clock at the last pipeline-cache save, noted first at the first present.
  uint64_t pipeline_save_ms_ = 0;
  bool pipeline_save_noted_ = false;
  float frame_width_factor_ = 1.0f;
  // The picture a larger drawn front buffer is shrunk into.
  VkPicture downscale_picture_;
  // The acquired swapchain image's layout while the present records.
  uint32_t swapchain_layout_ = 0;
};

}  // namespace qv::gpu
