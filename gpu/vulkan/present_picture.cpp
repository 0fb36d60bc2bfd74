// The picture the present draws into the acquired swapchain image: the front buffer's target
// at the game's aspect in the middle of the screen, black around it, shrunk first when it was
// drawn larger than its place.

#include <algorithm>
#include <cmath>

#include "base/hooks/display.h"
#include "base/settings/settings.h"
#include "gpu/core/movie_layout.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/picture_commands.h"
#include "gpu/vulkan/present.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

constexpr double kShrinkAbove = 1.01;
constexpr float kFullWidth = 0.999f;

// The hook is loaded once, so the pointer tested is the pointer called. A missing hook, zero, a
// negative value or NaN gives 4:3, which keeps the divisions by the aspect in PlacePicture valid.
float GameAspect() {
  float (*aspect)() = hooks::GameAspect.load();
  const float value = aspect != nullptr ? aspect() : 4.0f / 3.0f;
  return value > 0.0f ? value : 4.0f / 3.0f;
}

}  // namespace

// Fits the largest rectangle of the given aspect into the screen: the height sets the width unless
// the screen is too narrow. At 4:3, 1280 x 720 gives 960 x 720, while 1000 x 1000 is limited by
// its width and gives 1000 x 750. Screen sizes and aspect must be above zero, since the results
// are divisors; a drawn size of zero gives ratio 0 and no shrink.
PicturePlacement PlacePicture(uint32_t screen_width, uint32_t screen_height, float aspect,
                              uint32_t drawn_width, uint32_t drawn_height, float width_factor) {
  PicturePlacement place;
  const double w = screen_width, h = screen_height, a = aspect;
  const double n = std::min(h * a, w);
  const double m = n / a;
  place.place_width = static_cast<float>(n);
  place.place_height = static_cast<float>(m);
  place.ratio = static_cast<float>(std::max(drawn_width / n, drawn_height / m));
  place.downscale = std::max(drawn_width / n, drawn_height / m) > kShrinkAbove;
  place.downscale_width = static_cast<uint32_t>(std::lround(n));
  place.downscale_height = static_cast<uint32_t>(std::lround(m));
  // Taps along each axis: 1.333 times gives ceil(1.323) = 2. The 0.01 taken off keeps 2.005 times
  // at 2 instead of 3, and the lower limit of 1 covers enlarged pictures.
  place.taps = static_cast<uint32_t>(
      std::max(1.0, std::ceil(std::max(drawn_width / n, drawn_height / m) - 0.01)));
  const double o = n, r = o / a;
  place.viewport[0] = static_cast<float>((w - o) / 2);
  // The viewport starts at the bottom edge and has a negative height, which flips y: 960 x 720 on
  // 1280 x 720 becomes 160, 720, 960, -720.
  place.viewport[1] = static_cast<float>((h - r) / 2 + r);
  place.viewport[2] = static_cast<float>(o);
  place.viewport[3] = static_cast<float>(-r);
  if (width_factor < kFullWidth) {
    // The factor narrows the placed picture, not the screen: 0.5 of a 960 wide picture on 1280
    // leaves columns 400 to 879 and blacks out the rest.
    const double narrow = static_cast<double>(width_factor) * o;
    place.left = static_cast<uint32_t>(std::max(0.0, std::trunc((w - narrow) / 2)));
    place.right = static_cast<uint32_t>(std::min(w, std::trunc((w + narrow) / 2)));
    place.bands = place.left >= 1 || place.right < screen_width;
  }
  return place;
}

void MakeFinalPictureParams(ScreenPassParams& params, uint32_t source_width, uint32_t source_height,
                            bool gamma, bool hdr) {
  MakeScreenPassParams(params, source_width, source_height, gamma, true);
  const settings::Settings& s = settings::Get();
  const float paper_white = static_cast<float>(std::clamp(s.graphics_hdr_paper_white, 80, 500));
  const float peak = static_cast<float>(std::clamp(s.graphics_hdr_peak, 400, 10000));
  params.hdr[0] = hdr ? 1.0f : 0.0f;
  params.hdr[1] = paper_white / 80.0f;
  // The peak is stored relative to paper white and never falls below 1: paper white 500 with peak
  // 400 gives 500 / 500.
  params.hdr[2] = std::max(peak, paper_white) / paper_white;
  params.hdr[3] = 0.0f;
}

// Gamma and sharpening stay off because the final pass applies them; done here as well they would
// act twice on a shrunk picture.
void MakeDownscaleParams(ScreenPassParams& params, uint32_t drawn_width, uint32_t drawn_height,
                         uint32_t taps) {
  MakeScreenPassParams(params, drawn_width, drawn_height, false, false);
  params.opts[1] = 1.0f;
  params.opts[2] = static_cast<float>(std::max(taps, 1u));
  params.sharp[0] = 0.0f;
}

MoviePlacement PlaceMoviePicture(uint32_t width, uint32_t height) {
  const MovieLayout layout =
      PictureLayout(static_cast<uint32_t>(settings::Get().graphics_movie_display));
  MoviePlacement place;
  place.uv[0] = layout.source.x;
  place.uv[1] = layout.source.y;
  place.uv[2] = layout.source.width;
  place.uv[3] = layout.source.height;
  const double w = width, h = height;
  double o = w, r = h;
  if (!layout.stretch && layout.aspect > 0.0f) {
    o = std::min(static_cast<double>(layout.aspect) * h, w);
    r = o / layout.aspect;
  }
  place.viewport[0] = static_cast<float>((w - o) / 2);
  place.viewport[1] = static_cast<float>((h - r) / 2 + r);
  place.viewport[2] = static_cast<float>(o);
  place.viewport[3] = static_cast<float>(-r);
  return place;
}

void VkPresentation::DrawPicture(VkCommandBuffer commands, VkTarget* target, uint32_t image_index) {
  const uint32_t screen_width = core_.extent_width, screen_height = core_.extent_height;
  const float aspect = GameAspect();
  VkImageView source = VK_NULL_HANDLE;
  uint32_t source_layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
  uint32_t source_width = 0, source_height = 0;
  const PicturePlacement place =
      PlacePicture(screen_width, screen_height, aspect, target != nullptr ? target->drawn_width : 0,
                   target != nullptr ? target->drawn_height : 0, frame_width_factor_);

  // While a movie plays the picture comes from the movie history, held back for the sound.
  const VkMovieHistory::Slot* movie = target != nullptr ? core_.movie_history.Delayed() : nullptr;
  if (target != nullptr) {
    source = target->attachment_view;
    source_width = target->drawn_width;
    source_height = target->drawn_height;
    // A movie frame is drawn from its history slot, so a shrunk copy of the target would go
    // unused.
    if (place.downscale && movie == nullptr) {
      const uint32_t w = place.downscale_width, h = place.downscale_height;
      // Commands already submitted may still read the old picture, so a change of size hands it
      // over for a later release; the null test below then makes the new one.
      if (downscale_picture_.image != VK_NULL_HANDLE &&
          (downscale_picture_.width != w || downscale_picture_.height != h))
        core_.ReleaseLater(downscale_picture_);
      if (downscale_picture_.image == VK_NULL_HANDLE) {
        const VkImageCreateInfo info =
            PictureInfo(VK_FORMAT_B8G8R8A8_UNORM, w, h,
                        VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
        if (!core_.MakeImage(downscale_picture_, info, VK_IMAGE_VIEW_TYPE_2D,
                             VK_IMAGE_ASPECT_COLOR_BIT))
          core_.ReleasePicture(downscale_picture_);
      }
      // When the image could not be made, or the pass drew nothing, the source stays the full-size
      // target and the final pass scales it alone.
      if (downscale_picture_.image != VK_NULL_HANDLE) {
        // Both layout changes come before the scope opens: image barriers of this kind are not
        // allowed inside dynamic rendering.
        core_.PrepareTarget(*target, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        core_.SetImageLayout(downscale_picture_.image, false, &downscale_picture_.layout,
                             VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        BeginPictureScope(commands, downscale_picture_.view, w, h, VK_ATTACHMENT_LOAD_OP_DONT_CARE);
        SetViewport(commands, 0.0f, static_cast<float>(h), static_cast<float>(w),
                    -static_cast<float>(h));
        SetFullScissor(commands, w, h);
        ScreenPassParams params;
        MakeDownscaleParams(params, target->drawn_width, target->drawn_height, place.taps);
        const bool drew = core_.ScreenPass(target->attachment_view, target->layout, params,
                                           VK_FORMAT_B8G8R8A8_UNORM, false, 0);
        Vk().vkCmdEndRenderingKHR(commands);
        core_.SetImageLayout(downscale_picture_.image, false, &downscale_picture_.layout,
                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        if (drew) {
          source = downscale_picture_.view;
          source_width = w;
          source_height = h;
        }
      }
    }
    // Needed on the path without a shrink too: source_layout stays fixed at shader read-only, so
    // whatever ends up as source must be in that layout.
    core_.PrepareTarget(*target, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // Anti-aliasing of the picture as shown: the blended picture becomes the source.
    core_.smaa.Step(&source, &source_width, &source_height);
  }

  core_.SetImageLayout(core_.swapchain_images[image_index], false, &swapchain_layout_,
                       VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  // The clear supplies the black around the picture, and the whole black frame when there is no
  // target.
  BeginPictureScope(commands, core_.swapchain_views[image_index], screen_width, screen_height,
                    VK_ATTACHMENT_LOAD_OP_CLEAR);
  SetFullScissor(commands, screen_width, screen_height);
  if (movie != nullptr) {
    core_.movie_history.Draw(*movie, *target);
  } else if (source != VK_NULL_HANDLE) {
    SetViewport(commands, place.viewport[0], place.viewport[1], place.viewport[2],
                place.viewport[3]);
    ScreenPassParams params;
    MakeFinalPictureParams(params, source_width, source_height, core_.gamma.active(), core_.hdr_on);
    core_.ScreenPass(source, source_layout, params, core_.surface_format, false, 0);
    if (place.bands) ClearBands(commands, place.left, place.right, screen_width, screen_height);
  }
  Vk().vkCmdEndRenderingKHR(commands);
}

}  // namespace qv::gpu
