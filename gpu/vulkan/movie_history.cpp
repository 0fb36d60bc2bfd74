// The movie picture history: while the game shows a movie, each presented frame is drawn
// into one of 32 pictures with its time, so that the present can show the one as old as the
// cutscene sound delay, matching sound that arrives late. The newest one also serves the art
// pictures.

#include "gpu/vulkan/movie_history.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "base/log.h"
#include "base/log_limit.h"
#include "base/settings/settings.h"
#include "gpu/core/art_picture.h"
#include "gpu/core/frame_stats.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/picture_commands.h"
#include "gpu/vulkan/present.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

// One allowance for every caller of the choice: the present and the screen pictures.
log::LineBudget delay_held_lines{1};

// Delayed clamps the setting to this. At 60 presents a second 500 ms is 30 frames, which the 32
// slots can hold; at a faster rate the history may not reach back that far.
constexpr int32_t kMaxDelayMs = 500;

// The whole picture, flipped, its old content dropped.
void BeginWholePicture(VkCommandBuffer commands, const VkPicture& picture) {
  BeginPictureScope(commands, picture.view, picture.width, picture.height,
                    VK_ATTACHMENT_LOAD_OP_DONT_CARE);
  // Starting at the bottom edge with a negative height turns the y axis over, since Vulkan's clip
  // space points down.
  SetViewport(commands, 0.0f, static_cast<float>(picture.height), static_cast<float>(picture.width),
              -static_cast<float>(picture.height));
  SetFullScissor(commands, picture.width, picture.height);
}

}  // namespace

MovieCapturePlan PlanMovieCapture(uint32_t guest_width, uint32_t guest_height, uint32_t drawn_width,
                                  uint32_t drawn_height) {
  MovieCapturePlan plan;
  plan.width = std::min(2 * std::max(guest_width, 1u), drawn_width);
  plan.height = std::min(2 * std::max(guest_height, 1u), drawn_height);
  // Leaves before the divisions below; Capture takes a zero side as nothing to keep.
  if (plan.width == 0 || plan.height == 0) return plan;
  const double r = std::max(static_cast<double>(drawn_width) / plan.width,
                            static_cast<double>(drawn_height) / plan.height);
  // The 0.01 stops a ratio barely above a whole number from costing another tap per side: 2.005
  // gives ceil(1.995) = 2, where ceil(2.005) would be 3.
  plan.taps = static_cast<uint32_t>(std::max(1.0, std::ceil(r - 0.01)));
  return plan;
}

// The count rises only as the last step, so every early return leaves the history's length as it
// was and the next call tries the same slot.
void VkMovieHistory::Capture(VkTarget& target) {
  // The first capture after End restarts the count but keeps the old pictures for reuse. Their old
  // times do no harm, because Delayed looks only at entries below the count.
  if (!active_) {
    active_ = true;
    count_ = 0;
  }
  if (!core_.dynamic_rendering_on || Vk().vkCmdBeginRenderingKHR == nullptr) return;
  Slot& slot = slots_[count_ % kSlots];
  const MovieCapturePlan plan =
      PlanMovieCapture(target.width, target.height, target.drawn_width, target.drawn_height);
  const uint32_t w = plan.width, h = plan.height;
  if (w == 0 || h == 0) return;
  VkPicture& picture = slot.picture;
  // A size change replaces a picture only when its slot comes round, so slots can differ in size.
  // Draw and ExportArtPicture therefore take the size from the slot's own picture.
  if (picture.image != VK_NULL_HANDLE && (picture.width != w || picture.height != h))
    core_.ReleaseLater(picture);
  if (picture.image == VK_NULL_HANDLE) {
    const VkImageCreateInfo info =
        PictureInfo(VK_FORMAT_B8G8R8A8_UNORM, w, h,
                    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    if (!core_.MakeImage(picture, info, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT)) return;
  }
  if (core_.FrameCommands() == VK_NULL_HANDLE) return;
  // Layout barriers are not allowed inside a dynamic rendering scope, so an open one has to end
  // before the layouts change.
  core_.EndRendering();
  core_.FlushWrites();
  core_.PrepareTarget(target, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  core_.SetImageLayout(picture.image, false, &picture.layout,
                       VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  VkCommandBuffer commands = core_.FrameCommands();
  if (commands == VK_NULL_HANDLE) return;
  BeginWholePicture(commands, picture);

  ScreenPassParams params;
  MakeScreenPassParams(params, target.drawn_width, target.drawn_height, false, false);
  params.opts[1] = 1.0f;
  params.opts[2] = static_cast<float>(plan.taps);
  params.opts[3] = 1.0f;
  // Frames are kept unsharpened. Draw sets the strength when a frame is shown, so a changed
  // setting also reaches frames captured before it.
  params.sharp[0] = 0.0f;
  // The result is acted on only after the scope is closed and the picture is back in its sampling
  // layout; returning at once would leave the scope open.
  const bool drew = core_.ScreenPass(target.attachment_view, target.layout, params,
                                     VK_FORMAT_B8G8R8A8_UNORM, false, 0);
  Vk().vkCmdEndRenderingKHR(commands);
  core_.writes_pending = true;
  core_.repeat_valid = false;
  core_.SetImageLayout(picture.image, false, &picture.layout,
                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  // A slot not drawn is drawn again next frame.
  if (!drew) return;
  slot.time = NowSeconds();
  ++count_;
}

const VkMovieHistory::Slot* VkMovieHistory::Delayed() {
  if (!active_ || count_ == 0) return nullptr;
  const int32_t delay_ms =
      std::clamp(settings::Get().graphics_cutscene_audio_delay, 0, kMaxDelayMs);
  const double t = NowSeconds() - delay_ms / 1000.0;
  const uint32_t newest = count_ - 1;
  const uint32_t oldest = count_ > kSlots ? count_ - kSlots : 0;
  uint32_t chosen = oldest;
  bool old_enough = false;
  // Walks from the newest back and stops at the first frame old enough. Comparing before
  // decrementing lets the unsigned index reach 0 without wrapping. With 40 frames at 60 a second
  // and a delay of 250 ms it tries 39 down to 24; with none old enough the oldest stays chosen.
  for (uint32_t i = newest + 1; i-- > oldest;) {
    if (slots_[i % kSlots].time <= t) {
      chosen = i;
      old_enough = true;
      break;
    }
  }
  // Early in a movie no frame may be old enough yet, which is normal, so only a full history
  // counts. Take comes last so that the single line is spent on a real hold.
  if (count_ >= kSlots && !old_enough && delay_held_lines.Take()) {
    log::Write(log::Severity::kInfo,
               "vulkan: cutscene sound delay held to %u frames (the game presents faster than "
               "the delay allows)",
               kSlots);
  }
  const Slot& slot = slots_[chosen % kSlots];
  // In a full history the oldest entry sits in the slot the next capture writes. If that capture
  // dropped a picture of another size and could not make a new one, there is no image here.
  return slot.picture.image != VK_NULL_HANDLE ? &slot : nullptr;
}

// The target gives only its guest size, for the sharpening's reach: 1/640 of the width for a 640
// wide game, whatever size the kept picture has.
void VkMovieHistory::Draw(const Slot& slot, const VkTarget& target) {
  const MoviePlacement place = PlaceMoviePicture(core_.extent_width, core_.extent_height);
  VkCommandBuffer commands = core_.slots[core_.current_slot].command_buffer;
  const VkViewport viewport{
      place.viewport[0], place.viewport[1], place.viewport[2], place.viewport[3], 0.0f, 1.0f};
  Vk().vkCmdSetViewport(commands, 0, 1, &viewport);
  ScreenPassParams params;
  MakeFinalPictureParams(params, slot.picture.width, slot.picture.height, core_.gamma.active(),
                         core_.hdr_on);
  std::copy(std::begin(place.uv), std::end(place.uv), params.uvrect);
  params.sharp[0] =
      static_cast<float>(std::clamp(settings::Get().graphics_movie_sharpening, 0, 100)) / 100.0f;
  // The sharpening reaches as far as one of the game's own pixels.
  params.sharp[1] = 1.0f / static_cast<float>(std::max(target.width, 1u));
  params.sharp[2] = 1.0f / static_cast<float>(std::max(target.height, 1u));
  core_.ScreenPass(slot.picture.view, slot.picture.layout, params, core_.surface_format, false, 0);
}

void VkMovieHistory::ExportArtPicture() {
  const std::filesystem::path path = ArtRequest().Get();
  if (path.empty() || count_ == 0) return;
  VkPicture& picture = slots_[(count_ - 1) % kSlots].picture;
  if (picture.image == VK_NULL_HANDLE) return;
  const uint32_t w = picture.width, h = picture.height;
  const VkDeviceSize bytes = VkDeviceSize{w} * h * 4;
  if (!core_.ReserveReadbackBuffer(bytes)) return;
  if (core_.FrameCommands() == VK_NULL_HANDLE) return;
  core_.SetImageLayout(picture.image, false, &picture.layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  VkCommandBuffer commands = core_.FrameCommands();
  if (commands == VK_NULL_HANDLE) return;
  CopyPictureToBuffer(commands, picture.image, w, h, core_.readback_buffer);
  core_.SetImageLayout(picture.image, false, &picture.layout,
                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  // The mapped bytes are read right below, so this submit has to wait for the copy to finish.
  core_.Submit(true);
  if (core_.device_lost || core_.readback_mapped == nullptr) return;
  const std::vector<uint8_t> pixels(core_.readback_mapped, core_.readback_mapped + bytes);
  SaveArtPicture(path, pixels.data(), w, h);
}

void VkMovieHistory::Release() {
  for (Slot& slot : slots_) {
    core_.ReleasePicture(slot.picture);
    slot.time = 0.0;
  }
  active_ = false;
  count_ = 0;
}

}  // namespace qv::gpu
