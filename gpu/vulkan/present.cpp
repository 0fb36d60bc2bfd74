// The Present slot: the frame statistics, the checks that remake the swapchain or the
// targets, the front buffer, acquire, the picture, one submit and the present with its
// queue limit.

#include "gpu/vulkan/present.h"

#include <atomic>
#include <chrono>
#include <cstdint>

#include "base/hooks/frame_info.h"
#include "base/log.h"
#include "base/log_limit.h"
#include "base/main_window.h"
#include "base/settings/settings.h"
#include "gpu/core/frame_stats.h"
#include "gpu/core/picture_width.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/perf.h"
#include "gpu/vulkan/report.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/vk_backend.h"
#include "platform/window_system.h"

namespace qv::gpu {
namespace {

// Budgets for the whole process: a failure that repeats at every present writes its first few
// lines and then stays quiet.
log::LineBudget swapchain_failures{4};
log::LineBudget no_front_buffer{2};
log::LineBudget acquire_failures{4};
log::LineBudget submit_failures{4};
log::LineBudget present_failures{4};
log::LineBudget queue_limit_lines{1};

constexpr uint64_t kStatisticsPeriodMs = 5000;
constexpr uint32_t kPipelinesPerSave = 64;
constexpr uint64_t kPipelineSaveMs = 60001;
// In nanoseconds: 100 ms, so a screen that stops showing frames slows the game but does not hang
// it.
constexpr uint64_t kPresentWaitNs = 100000000;

std::atomic<uint64_t (*)()> tick_for_test{nullptr};

// Process-wide: a second backend of the run goes on counting the same period.
struct StatisticsPeriod {
  bool started = false;
  uint64_t start_ms = 0;
  uint64_t presents = 0;
};
StatisticsPeriod& Period() {
  static StatisticsPeriod period;
  return period;
}

// Asks the window system for the size as a sign of life; the size itself is not used. No main
// window counts as not alive.
bool WindowAlive() {
  platform::Window* window = app::MainWindow();
  int32_t w = 0, h = 0;
  return window != nullptr && platform::Windows().ClientSize(window, &w, &h);
}

// Adds the present's milliseconds to the statistics on every way out.
class PresentTimer {
 public:
  // The switch is read once and kept, so the destructor never measures from a start that was not
  // taken.
  explicit PresentTimer(double& milliseconds) : milliseconds_(milliseconds), on_(PerfStatsOn()) {
    if (on_) start_ = std::chrono::steady_clock::now();
  }
  PresentTimer(const PresentTimer&) = delete;
  PresentTimer& operator=(const PresentTimer&) = delete;
  ~PresentTimer() {
    if (!on_) return;
    milliseconds_ +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
            .count();
  }

 private:
  double& milliseconds_;
  bool on_;
  std::chrono::steady_clock::time_point start_;
};

// Without draws the result is 0 instead of a division by zero. Percentages pass the count times
// 100: 750 repeats in 1000 draws give 75.
double PerDraw(double value, uint64_t draws) {
  return draws == 0 ? 0.0 : value / static_cast<double>(draws);
}

}  // namespace

uint64_t PresentTickMs() {
  // Loaded once into a local, so a hook taken away between the check and the call cannot lead to a
  // call through null.
  if (uint64_t(*now)() = tick_for_test.load(); now != nullptr) return now();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void SetPresentTickForTest(uint64_t (*now_ms)()) {
  tick_for_test.store(now_ms);
}

void ResetPresentStatsForTest() {
  Period() = StatisticsPeriod{};
}

// The checks that may destroy the swapchain or the targets come before anything here points into
// them. The acquire waits until there is a command buffer, because an acquired image has to be
// submitted and presented.
void VkPresentation::Present(const PresentInfo* info) {
  PresentTimer timer(milliseconds_);
  if (core_.device_lost || core_.device == VK_NULL_HANDLE) return;
  // This clears milliseconds_ while the timer above is running, so the present that writes the
  // lines is itself counted in the next period.
  CountStatistics();
  if (!CheckSwapchain()) return;
  // Without an info the front buffer is an empty reference, and the frame goes on with it.
  const SurfaceRef front = info != nullptr ? *info : SurfaceRef{};
  core_.frame_capture.AtPresent(front);
  if (!CheckRenderScale()) return;

  // Looked up after CheckRenderScale, which empties the target map; a pointer taken earlier would
  // dangle.
  VkTarget* target = core_.FindTarget(front, false);
  if (target != nullptr && target->CpuWroteMemory()) core_.DrawCpuPixels(*target, front.surface);
  // The budget is asked last, so presents that do find a target use up none of its lines.
  if (target == nullptr && no_front_buffer.Take()) {
    log::Write(log::Severity::kInfo,
               "vulkan: Present found no target for the front buffer %08X (black)", front.data);
  }
  core_.EnsureFrameRoom(8);
  core_.gamma.Update();
  // Read and set back to 1 in one step: the factor holds for one frame unless it is set again. A
  // present that ended in the checks above leaves it for the next one.
  frame_width_factor_ = PictureWidthFactor.exchange(1.0f);
  const bool movie = hooks::MoviePlaying.load();
  if (!movie) core_.movie_history.End();
  core_.screen_pictures.TakeAtPresent(target);

  if (target != nullptr && movie) {
    core_.movie_history.Capture(*target);
    core_.movie_history.ExportArtPicture();
  }

  VkCommandBuffer commands = core_.FrameCommands();
  // Left before the acquire, so no image is held without a submit to use it.
  if (commands == VK_NULL_HANDLE) return;
  core_.EndRendering();

  VkFunctionTable& vk = Vk();
  uint32_t index = 0;
  const VkResult acquired = vk.vkAcquireNextImageKHR(core_.device, core_.swapchain, UINT64_MAX,
                                                     core_.slots[core_.current_slot].image_acquired,
                                                     VK_NULL_HANDLE, &index);
  // No image was acquired and its semaphore will not be signalled, so the frame's work goes out
  // through Submit and not through SubmitFrame, which waits for that semaphore.
  if (acquired == VK_ERROR_OUT_OF_DATE_KHR) {
    core_.Submit(true);
    RemakeSwapchain();
    return;
  }
  // A surface lost together with its window is a normal close and is not logged. With the window
  // still there it falls through to the failure line below.
  if (acquired == VK_ERROR_SURFACE_LOST_KHR && !WindowAlive()) {
    core_.Submit(false);
    return;
  }
  if (acquired == VK_ERROR_DEVICE_LOST) {
    core_.DeviceLost("acquire", acquired);
    return;
  }
  // A suboptimal acquire did deliver an image and signal the semaphore, so the frame is drawn and
  // shown before the swapchain is remade.
  if (acquired != VK_SUCCESS && acquired != VK_SUBOPTIMAL_KHR) {
    if (acquire_failures.Take()) {
      log::Write(log::Severity::kInfo, "vulkan: vkAcquireNextImageKHR failed (%s)",
                 VkResultName(acquired));
    }
    core_.Submit(false);
    return;
  }

  // Counted from here on, so a present that got no image moves neither this serial nor the shared
  // frame number.
  ++core_.presented_serial;
  core_.readbacks.NotePresent(core_.presented_serial);
  hooks::PresentedFrameNumber.fetch_add(1);
  core_.texture_cache.ReleaseUnusedTextures();
  SavePipelineCacheWhenDue();

  // The image's old content is not needed, so its layout starts as undefined whatever the last
  // present left it in.
  swapchain_layout_ = VK_IMAGE_LAYOUT_UNDEFINED;
  DrawPicture(commands, target, index);
  core_.menu.Draw(commands, index);
  core_.menu.CountFrame();
  // Vulkan presents an image only in this layout; swapchain_layout_ carries the state that the
  // picture and the menu left.
  core_.SetImageLayout(core_.swapchain_images[index], false, &swapchain_layout_,
                       VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
  // After a failed submit nothing will signal the semaphore that the present would wait for.
  if (!SubmitFrame(index)) return;
  PresentImage(index, acquired == VK_SUBOPTIMAL_KHR);
}

void VkPresentation::CountStatistics() {
  StatisticsPeriod& period = Period();
  const uint64_t now = PresentTickMs();
  if (!period.started) {
    period.started = true;
    period.start_ms = now;
  }
  ++period.presents;
  const uint64_t elapsed = now - period.start_ms;
  // The period ends at the first present at or after 5000 ms, and the rates divide by the time
  // really elapsed: 300 presents in 5000 ms give 60.0 fps and 16.67 ms a frame.
  if (elapsed < kStatisticsPeriodMs) return;
  const double ms = static_cast<double>(elapsed);
  const double presents = static_cast<double>(period.presents);
  log::Write(log::Severity::kAlways, "fps: %.1f (%.2f ms a frame, the last 5 s; vulkan)",
             presents * 1000.0 / ms, ms / presents);
  if (PerfStatsOn()) {
    // Totals since the last line, turned into values a frame by the present count and values a
    // draw by the draw count.
    const VkDrawStats& s = core_.draw_path.stats();
    const double draw_ms = s.draw_seconds * 1000.0;
    log::Write(log::Severity::kAlways,
               "perf: vulkan %.0f draws a frame, %.0f%% repeats, %u descriptor sets in the last "
               "frame",
               static_cast<double>(s.draws) / presents,
               PerDraw(static_cast<double>(s.repeats) * 100.0, s.draws),
               core_.slots[core_.current_slot].sets_allocated);
    log::Write(log::Severity::kAlways,
               "perf: vulkan render thread a frame: draws %.2f ms (%.1f us a draw), present "
               "%.2f ms, waits for the GPU %.1f (%.2f ms, in those)",
               draw_ms / presents, PerDraw(draw_ms * 1000.0, s.draws), milliseconds_ / presents,
               static_cast<double>(core_.waited_submits) / presents,
               core_.wait_milliseconds / presents);
    if (s.draws > 0) {
      log::Write(log::Severity::kAlways,
                 "perf: vulkan repeat path not taken: state changed %.0f%%, no draw to repeat "
                 "%.0f%%, another rendering %.0f%%, other 2D placement or vertex layout %.0f%%",
                 PerDraw(static_cast<double>(s.misses[0]) * 100.0, s.draws),
                 PerDraw(static_cast<double>(s.misses[1]) * 100.0, s.draws),
                 PerDraw(static_cast<double>(s.misses[2]) * 100.0, s.draws),
                 PerDraw(static_cast<double>(s.misses[3]) * 100.0, s.draws));
    }
  }
  // Cleared even when the perf lines are off, so that switching them on does not report totals
  // from many periods.
  core_.draw_path.ResetStats();
  milliseconds_ = 0.0;
  core_.waited_submits = 0;
  core_.wait_milliseconds = 0.0;
  period.presents = 0;
  period.start_ms = now;
}

bool VkPresentation::RemakeSwapchain() {
  // Frames in flight may still use the swapchain's images and semaphores, so the device goes idle
  // before they are replaced.
  Vk().vkDeviceWaitIdle(core_.device);
  if (core_.MakeSwapchain()) return true;
  if (swapchain_failures.Take()) {
    log::Write(log::Severity::kInfo, "vulkan: the swapchain could not be made again: %s",
               core_.error.c_str());
  }
  return false;
}

bool VkPresentation::CheckSwapchain() {
  const settings::Settings& s = settings::Get();
  const VkShellServices& shell = ShellServices();
  const bool fast = shell.guest_clock_fast != nullptr && shell.guest_clock_fast();
  // Vsync gives way while the guest clock runs fast; without that service the setting alone
  // decides.
  const bool vsync_wanted = s.display_vsync && !fast;
  // HDR against what was asked for at the last creation: a screen without HDR keeps its
  // normal swapchain however often the setting is on.
  if (core_.swapchain != VK_NULL_HANDLE && core_.vsync_in_force == vsync_wanted &&
      core_.hdr_wanted == s.graphics_hdr)
    return true;
  // Recorded work goes out before the swapchain changes under it.
  core_.Submit(true);
  if (!RemakeSwapchain()) return false;
  // MakeSwapchain can report success and still leave no swapchain. The present ends then, and the
  // null handle makes the next one try again.
  if (core_.swapchain != VK_NULL_HANDLE) return true;
  core_.Submit(false);
  return false;
}

bool VkPresentation::CheckRenderScale() {
  const VkShellServices& shell = ShellServices();
  // Without the service the scale is 1.
  const float scale = shell.render_scale != nullptr ? shell.render_scale(core_.height) : 1.0f;
  const float across = 1.0f;
  const uint32_t wanted_samples = core_.ChooseSampleCount();
  // An exact comparison of floats works here because the stored values are the ones assigned
  // below, so an unchanged source compares equal.
  if (scale == core_.render_scale && across == core_.horizontal_correction &&
      wanted_samples == core_.samples)
    return true;
  VkFunctionTable& vk = Vk();
  // The targets may still be in use by recorded or running commands, so the work is submitted and
  // the device idle before they are released.
  core_.Submit(true);
  vk.vkDeviceWaitIdle(core_.device);
  for (auto& [key, target] : core_.targets) core_.ReleaseTarget(target);
  core_.targets.clear();
  core_.target_use.clear();
  // Pipelines are fixed to a sample count, not to a target size, so a change of scale alone keeps
  // them.
  if (wanted_samples != core_.samples) {
    // Made for the old sample count. The map is the draw pipelines' only owner, and the
    // device is idle: they go at once.
    core_.pipelines.DestroyDrawn();
    // The passes of their own that draw into multisample images: the carries and the
    // channel clears of the multisample slots; made again on their next use.
    for (VkPipeline& pipeline : core_.carry_pipelines) {
      if (pipeline != VK_NULL_HANDLE) vk.vkDestroyPipeline(core_.device, pipeline, nullptr);
      pipeline = VK_NULL_HANDLE;
    }
    core_.clears.DestroyMultisamplePipelines();
  }
  core_.render_scale = scale;
  core_.horizontal_correction = across;
  core_.samples = wanted_samples;
  log::Write(log::Severity::kAlways,
             "vulkan: render scale %.3f (%.2f across), anti-aliasing %ux: targets made again",
             static_cast<double>(scale), static_cast<double>(scale * across), core_.samples);
  // The front buffer's target has just been released, so this present ends without a picture; the
  // next one finds the values equal and goes on.
  return false;
}

void VkPresentation::SavePipelineCacheWhenDue() {
  static_assert(kPipelinesPerSave == 64);
  const uint64_t now = PresentTickMs();
  // The first present only starts the clock; otherwise the time since zero would make a single new
  // pipeline due at once.
  if (!pipeline_save_noted_) {
    pipeline_save_noted_ = true;
    pipeline_save_ms_ = now;
  }
  const uint32_t since_progress = core_.pipelines.since_progress();
  // 64 new pipelines are saved at once, fewer when the interval has passed, and none never. The
  // interval runs from the last save, not from the first new pipeline, so after a long quiet time
  // a single one is saved at the next present.
  const bool due = since_progress >= kPipelinesPerSave ||
                   (since_progress >= 1 && now - pipeline_save_ms_ >= kPipelineSaveMs);
  if (!due) return;
  core_.pipelines.ProgressSaved();
  pipeline_save_ms_ = now;
  core_.SavePipelineCache();
  log::Write(log::Severity::kInfo,
             "vulkan: pipelines so far: %u made while drawing, %u from the warm-up",
             core_.pipelines.made_drawing(), core_.pipelines.from_warmup());
}

bool VkPresentation::SubmitFrame(uint32_t image_index) {
  VkFunctionTable& vk = Vk();
  VkFrameSlot& slot = core_.slots[core_.current_slot];
  core_.EndRendering();
  vk.vkEndCommandBuffer(slot.command_buffer);
  core_.recording = false;
  // Reset right before the submit that signals it. Resetting it on a path that may still leave
  // without a submit would make a later wait for this slot hang.
  vk.vkResetFences(core_.device, 1, &slot.fence);

  // No command of the buffer starts before the image is acquired, the first layout change
  // included.
  const VkPipelineStageFlags stage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
  // The value this submit signals: with the timeline at 41 it is 42. The counter itself moves only
  // once the queue has taken the work.
  const uint64_t next = core_.timeline_value.load() + 1;
  // The present semaphore belongs to the image and not to the frame slot: the screen may still be
  // waiting on it when the slot comes round again, but not once the same image has been acquired
  // again.
  const VkSemaphore signals[2] = {core_.swapchain_semaphores[image_index], core_.timeline};
  // The binary semaphores' values are ignored.
  const uint64_t wait_values[1] = {0};
  // Matched by position to signals: 0 for the binary semaphore, next for the timeline.
  const uint64_t signal_values[2] = {0, next};
  VkTimelineSemaphoreSubmitInfo values{};
  values.sType = VK_STRUCTURE_TYPE_TIMELINE_SEMAPHORE_SUBMIT_INFO;
  values.waitSemaphoreValueCount = 1;
  values.pWaitSemaphoreValues = wait_values;
  values.signalSemaphoreValueCount = 2;
  values.pSignalSemaphoreValues = signal_values;
  VkSubmitInfo submit{};
  submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  submit.waitSemaphoreCount = 1;
  submit.pWaitSemaphores = &slot.image_acquired;
  submit.pWaitDstStageMask = &stage;
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &slot.command_buffer;
  // Without a timeline the second entry is a null handle, so the count stops before it and the
  // values are not chained.
  submit.signalSemaphoreCount = core_.timeline != VK_NULL_HANDLE ? 2 : 1;
  submit.pSignalSemaphores = signals;
  if (core_.timeline != VK_NULL_HANDLE) submit.pNext = &values;
  const VkResult result = vk.vkQueueSubmit(core_.queue, 1, &submit, slot.fence);
  if (result == VK_ERROR_DEVICE_LOST) {
    core_.DeviceLost("queue submit", result);
    return false;
  }
  if (result != VK_SUCCESS) {
    // The fence was reset and nothing will signal it now. Marking the device lost makes Present
    // return at its first check from here on.
    core_.device_lost = true;
    if (submit_failures.Take())
      log::Write(log::Severity::kInfo, "vulkan: vkQueueSubmit failed (%s)", VkResultName(result));
    return false;
  }
  if (core_.timeline != VK_NULL_HANDLE) core_.timeline_value.exchange(next);
  return true;
}

void VkPresentation::PresentImage(uint32_t image_index, bool remake) {
  VkFunctionTable& vk = Vk();
  VkPresentInfoKHR present{};
  present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
  present.waitSemaphoreCount = 1;
  present.pWaitSemaphores = &core_.swapchain_semaphores[image_index];
  present.swapchainCount = 1;
  present.pSwapchains = &core_.swapchain;
  present.pImageIndices = &image_index;
  uint64_t id = 0;
  VkPresentIdKHR ids{};
  if (core_.present_wait_on) {
    // Ids must grow from present to present on a swapchain, so each one is used once, even when
    // its present fails.
    id = core_.last_present_id + 1;
    ids.sType = VK_STRUCTURE_TYPE_PRESENT_ID_KHR;
    ids.swapchainCount = 1;
    ids.pPresentIds = &id;
    present.pNext = &ids;
  }
  const VkResult result = vk.vkQueuePresentKHR(core_.queue, &present);
  // Flips between slots 0 and 1 whatever the result: this slot's commands are with the queue
  // already, so the next frame has to use the other one.
  core_.current_slot ^= 1;
  const bool shown = result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR;
  if (core_.present_wait_on) {
    core_.last_present_id = id;
    if (core_.first_present_id == 0) core_.first_present_id = id;
    // A failed present may never be shown, so its id must not be waited for; counting starts again
    // after it.
    if (!shown) core_.first_present_id = id + 1;
    // With a first id of 1, ids 1 and 2 go through without a wait, and id 3 waits until 1 is on
    // the screen.
    if (shown && id >= core_.first_present_id + 2) {
      if (queue_limit_lines.Take())
        log::Write(log::Severity::kAlways, "vulkan: at most 2 frames queued for the screen");
      vk.vkWaitForPresentKHR(core_.device, core_.swapchain, id - 2, kPresentWaitNs);
    }
  }
  if (result == VK_ERROR_DEVICE_LOST) {
    core_.DeviceLost("present", result);
    return;
  }
  // An out-of-date swapchain is expected, after a resize for one, and is remade below without a
  // failure line.
  if (!shown && result != VK_ERROR_OUT_OF_DATE_KHR && present_failures.Take()) {
    log::Write(log::Severity::kInfo, "vulkan: vkQueuePresentKHR failed (%s)", VkResultName(result));
  }
  // A suboptimal acquire shows its frame first; the swapchain is made again after it.
  if (result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_SUBOPTIMAL_KHR || remake)
    RemakeSwapchain();
}

void VkPresentation::Release() {
  core_.ReleasePicture(downscale_picture_);
}

void VkBackend::Present(const PresentInfo* info) {
  presentation.Present(info);
}

}  // namespace qv::gpu
