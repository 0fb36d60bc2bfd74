// Pictures of what the screen shows, without the menu: screenshots, the texture-pack
// comparison pair, and the small pictures of the last ten seconds that a diagnostic snapshot
// writes out. All are drawn from the front buffer as the present draws it, into an offscreen
// picture, and read back with a waiting submit; the image writer makes the PNG files later.

#include "gpu/vulkan/screen_pictures.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

#include "base/game/game_info.h"
#include "base/hooks/display.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/settings/settings.h"
#include "gpu/up/image_writer.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/picture_commands.h"
#include "gpu/vulkan/present.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

constexpr uint32_t kSmallPictureHeight = 360;
constexpr uint64_t kSmallPictureEveryMs = 500;
// Twenty entries at one every 500 ms span the ten seconds. The snapshot's log line counts two
// entries to a second, so it has to follow any change of these constants.
constexpr size_t kSmallPictures = 20;
constexpr float kFullWidth = 0.999f;

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The hook is loaded once, so the pointer tested is the pointer called. A missing hook and a value
// that is not above zero, NaN included, both end as 4:3.
float WideAspect() {
  float (*aspect)() = hooks::GameAspect.load();
  const float value = aspect != nullptr ? aspect() : 4.0f / 3.0f;
  return value > 0.0f ? value : 4.0f / 3.0f;
}

bool WidescreenOn() {
  bool (*active)() = hooks::WidescreenActive.load();
  return active != nullptr && active();
}

}  // namespace

// The return value and drew answer different questions. False leaves the caller no picture: the
// failure paths after its creation release it. True hands the picture over with its commands
// recorded but not waited for, and drew is still false if the screen pass did not draw.
bool VkScreenPictures::MakeScreenPicture(VkTarget& target, uint32_t max_height, VkPicture* picture,
                                         uint32_t* out_width, uint32_t* out_height, bool* drew) {
  *drew = false;
  const VkMovieHistory::Slot* movie = core_.movie_history.Delayed();
  if (movie != nullptr && movie->picture.image == VK_NULL_HANDLE) movie = nullptr;
  const ScreenPictureSize size = ChooseScreenPictureSize(
      target.drawn_width, target.drawn_height, WidescreenOn(), WideAspect(), movie != nullptr,
      core_.extent_width, core_.extent_height, max_height);
  if (size.width == 0 || size.height == 0) return false;
  const uint32_t w = size.width, h = size.height;

  const VkImageCreateInfo info =
      PictureInfo(VK_FORMAT_B8G8R8A8_UNORM, w, h,
                  VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
  if (!core_.MakeImage(*picture, info, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT)) {
    core_.ReleasePicture(*picture);
    return false;
  }
  core_.EnsureFrameRoom(2);
  VkCommandBuffer commands = core_.FrameCommands();
  if (commands == VK_NULL_HANDLE) {
    core_.ReleasePicture(*picture);
    return false;
  }

  core_.PrepareTarget(target, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  core_.SetImageLayout(picture->image, false, &picture->layout,
                       VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  commands = core_.FrameCommands();
  if (commands == VK_NULL_HANDLE) {
    core_.ReleasePicture(*picture);
    return false;
  }
  // The clear matters when a movie's viewport covers only part of the picture: what lies outside
  // it would otherwise be undefined in a new image.
  BeginPictureScope(commands, picture->view, w, h, VK_ATTACHMENT_LOAD_OP_CLEAR);
  SetFullScissor(commands, w, h);

  ScreenPassParams params;
  MakeFinalPictureParams(params, target.drawn_width, target.drawn_height, core_.gamma.active(),
                         false);
  for (float& field : params.hdr) field = 0.0f;
  if (movie != nullptr) {
    // Placed at full height on the screen's aspect, then shrunk with the picture.
    const MoviePlacement place = PlaceMoviePicture(size.full_width, size.full_height);
    const double s = size.scale;
    SetViewport(commands, static_cast<float>(place.viewport[0] * s),
                static_cast<float>(place.viewport[1] * s),
                static_cast<float>(place.viewport[2] * s),
                static_cast<float>(place.viewport[3] * s));
    std::copy(std::begin(place.uv), std::end(place.uv), params.uvrect);
    // The percentage is clamped before it is scaled: 50 gives 0.5, 250 gives 1.0. The next two
    // fields are reciprocals of the target's size, held at 1 or more so that a zero cannot divide.
    params.sharp[0] =
        static_cast<float>(std::clamp(settings::Get().graphics_movie_sharpening, 0, 100)) / 100.0f;
    params.sharp[1] = 1.0f / static_cast<float>(std::max(target.width, 1u));
    params.sharp[2] = 1.0f / static_cast<float>(std::max(target.height, 1u));
    *drew = core_.ScreenPass(movie->picture.view, movie->picture.layout, params,
                             VK_FORMAT_B8G8R8A8_UNORM, false, 0);
  } else {
    // Starting at the bottom edge with a negative height turns Vulkan's downward y axis over, so
    // the first row in memory is the top of the screen.
    SetViewport(commands, 0.0f, static_cast<float>(h), static_cast<float>(w),
                -static_cast<float>(h));
    *drew = core_.ScreenPass(target.attachment_view, target.layout, params,
                             VK_FORMAT_B8G8R8A8_UNORM, false, 0);
    // The bands are cleared over what the pass drew. With w 3413 and a factor of 0.5, narrow is
    // 1706.5, left is trunc(853.25) = 853 and right is trunc(2559.75) = 2559; the max and min keep
    // both edges inside the picture.
    if (core_.presentation.frame_width_factor() < kFullWidth) {
      const double narrow = static_cast<double>(core_.presentation.frame_width_factor()) * w;
      const uint32_t left = static_cast<uint32_t>(std::max(0.0, std::trunc((w - narrow) / 2)));
      const uint32_t right =
          static_cast<uint32_t>(std::min<double>(w, std::trunc((w + narrow) / 2)));
      ClearBands(commands, left, right, w, h);
    }
  }
  // The layout change has to follow the end of rendering, since an attachment cannot change layout
  // inside a dynamic rendering scope.
  Vk().vkCmdEndRenderingKHR(commands);
  core_.SetImageLayout(picture->image, false, &picture->layout,
                       VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  *out_width = w;
  *out_height = h;
  return true;
}

bool VkScreenPictures::ReadScreenPicture(VkPicture& picture, uint32_t picture_width,
                                         uint32_t picture_height, std::vector<uint8_t>* pixels) {
  const VkDeviceSize bytes = VkDeviceSize{picture_width} * picture_height * 4;
  if (picture.image == VK_NULL_HANDLE || bytes == 0 || !core_.ReserveReadbackBuffer(bytes))
    return false;
  VkCommandBuffer commands = core_.FrameCommands();
  if (commands == VK_NULL_HANDLE) return false;
  // A copy is not allowed inside a rendering scope, so an open one is ended before the transition
  // and the copy are recorded.
  core_.EndRendering();
  core_.SetImageLayout(picture.image, false, &picture.layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  commands = core_.FrameCommands();
  if (commands == VK_NULL_HANDLE) return false;
  CopyPictureToBuffer(commands, picture.image, picture_width, picture_height,
                      core_.readback_buffer);
  // The wait makes the mapped memory readable: the copy has run when Submit returns. On a lost
  // device that no longer holds, so the bytes are not used.
  core_.Submit(true);
  if (core_.device_lost || core_.readback_mapped == nullptr) return false;
  pixels->assign(core_.readback_mapped, core_.readback_mapped + bytes);
  // The picture holds B, G, R, A and the caller gets R, G, B, A: 30 20 C0 becomes C0 20 30. Alpha
  // is overwritten, so what the pass left there does not reach the file.
  for (size_t i = 0; i < pixels->size(); i += 4) {
    std::swap((*pixels)[i], (*pixels)[i + 2]);
    (*pixels)[i + 3] = 255;
  }
  return true;
}

void VkScreenPictures::TakeScreenshot(VkTarget& target, const std::string& suffix) {
  VkPicture picture;
  uint32_t w = 0, h = 0;
  bool drew = false;
  std::vector<uint8_t> pixels;
  bool read = false;
  if (MakeScreenPicture(target, 0, &picture, &w, &h, &drew) && drew)
    read = ReadScreenPicture(picture, w, h, &pixels);
  // A finished read-back has waited for the GPU; otherwise the recording may still use it.
  if (read)
    core_.ReleasePicture(picture);
  else
    core_.ReleaseLater(picture);
  if (!read) {
    log::Write(log::Severity::kWarn, "screenshot: the frame could not be read back");
    return;
  }
  const std::filesystem::path path =
      app::ScreenshotsFolder() /
      ScreenshotFileName(GetGameInfo().short_name, ScreenPictureLocalTime(), suffix);
  log::Write(log::Severity::kAlways, "screenshot: %s (%ux%u)", PathText(path).c_str(), w, h);
  QueueImageWrite(path, w, h, std::move(pixels));
}

void VkScreenPictures::KeepSmallPicture(VkTarget& target) {
  const uint64_t now = PresentTickMs();
  if (now - small_picture_attempt_ms_ < kSmallPictureEveryMs) return;
  // Stamped before the attempt, so after a failure the next try waits 500 ms instead of coming at
  // the next present.
  small_picture_attempt_ms_ = now;
  SmallPicture entry;
  bool drew = false;
  if (!MakeScreenPicture(target, kSmallPictureHeight, &entry.picture, &entry.width, &entry.height,
                         &drew))
    return;
  if (!drew) {
    core_.ReleaseLater(entry.picture);
    return;
  }
  entry.time_ms = now;
  small_pictures_.push_back(entry);
  while (small_pictures_.size() > kSmallPictures) {
    core_.ReleaseLater(small_pictures_.front().picture);
    small_pictures_.pop_front();
  }
}

void VkScreenPictures::WriteSnapshotPictures(const std::filesystem::path& folder) {
  const uint64_t now = PresentTickMs();
  // Counts only the pictures that were read back, so the numbers in the file names stay
  // consecutive when one is skipped.
  int written = 0;
  for (SmallPicture& entry : small_pictures_) {
    std::vector<uint8_t> pixels;
    if (!ReadScreenPicture(entry.picture, entry.width, entry.height, &pixels)) continue;
    ++written;
    const double before = static_cast<double>(now - entry.time_ms) / 1000.0;
    QueueImageWrite(folder / SnapshotPictureName(written, before), entry.width, entry.height,
                    std::move(pixels));
  }
  // Two pictures make a second, rounded up: 20 give 10, 3 give 2. The seconds come from the
  // history's length, the picture count from what was read.
  log::Write(log::Severity::kAlways,
             "snapshot: the last %d seconds as %d small pictures (before_*.png)",
             static_cast<int>((small_pictures_.size() + 1) / 2), written);
}

void VkScreenPictures::TakeAtPresent(VkTarget* target) {
  if (target == nullptr || core_.device_lost) return;
  const VkShellServices& shell = ShellServices();
  // The exchange takes and clears the request in one step, so several requests between two
  // presents make one screenshot, and one set after it waits for the next present.
  if (shell.screenshot_request != nullptr && shell.screenshot_request->exchange(false))
    TakeScreenshot(*target, "");
  if (shell.take_pictures_folder != nullptr) {
    const std::filesystem::path folder = shell.take_pictures_folder();
    if (!folder.empty()) WriteSnapshotPictures(folder);
  }
  KeepSmallPicture(*target);

  // The pair spans two presents: the game draws the frame between them with the other
  // texture choice, and the switch ends as it began.
  std::atomic<bool>* packs_off = shell.texture_packs_off;
  if (!comparison_pending_) {
    // The request is consumed even when the switch turns out to be missing, so it does not come
    // back at each present.
    if (shell.comparison_request == nullptr || !shell.comparison_request->exchange(false)) return;
    // Without the switch there is no other half to take.
    if (packs_off == nullptr) return;
    // Saved for the second half, which is taken at a later present when the clock may have moved
    // on; one stem keeps the two files together.
    comparison_stem_ = ComparisonStem(ScreenPictureLocalTime());
    TakeScreenshot(*target, ComparisonSuffix(comparison_stem_, packs_off->load()));
    packs_off->store(!packs_off->load());
    comparison_pending_ = true;
    log::Write(log::Severity::kAlways, "texture pack: comparison pair (F7)");
    return;
  }
  if (packs_off == nullptr) {
    comparison_pending_ = false;
    return;
  }
  TakeScreenshot(*target, ComparisonSuffix(comparison_stem_, packs_off->load()));
  // A comparison request made while the second half was due has not been looked at, so it stays
  // set and starts a new pair at the next present.
  packs_off->store(!packs_off->load());
  comparison_pending_ = false;
}

// Frees at once instead of through ReleaseLater, so the GPU must be done with the history's
// pictures by then.
void VkScreenPictures::Release() {
  for (SmallPicture& entry : small_pictures_) core_.ReleasePicture(entry.picture);
  small_pictures_.clear();
  comparison_pending_ = false;
}

}  // namespace qv::gpu
