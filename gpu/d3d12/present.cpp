// The present: the target of the surface the game shows becomes the picture on the screen,
// and the frame closes (jitter, motion bookkeeping, counters, the frame ring, the upscaler
// choice and the render scale).

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/hooks/display.h"
#include "base/hooks/frame_info.h"
#include "base/log.h"
#include "base/log_limit.h"
#include "base/settings/settings.h"
#include "gpu/core/render_stats.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/frame_statistics.h"
#include "gpu/d3d12/perf_counters.h"
#include "gpu/d3d12/shell_services.h"
#include "gpu/up/vendor_calls.h"

namespace qv::gpu {
namespace {

// Holds one line, so the vsync override in PresentToScreen, which is decided anew on each present,
// does not fill the log.
log::LineBudget dlss_interval_line(1);

bool FirstCharacterOne(const char* name) {
  // An unset variable counts as off, and so does an empty one, whose first character is the
  // terminator. Only the first character is tested: "1" and "10" switch it on, "true" does not.
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '1';
}

// Read once.
bool ShowMotion() {
  static const bool on = FirstCharacterOne("XBE_UP_SHOW_MOTION");
  return on;
}

// The present's own: one run has one frame rate, whichever backend presents.
FrameStatistics& Statistics() {
  // Allocated once and never deleted, so no destructor runs at process exit while something could
  // still ask for the frame rate.
  static auto* statistics = new FrameStatistics(perfTiming);
  return *statistics;
}

// Tells the loss of the whole device from an ordinary failed present. E_FAIL, the value
// PresentToScreen starts with, is not a loss and only gets logged.
bool DeviceGone(HRESULT result) {
  return result == DXGI_ERROR_DEVICE_REMOVED || result == DXGI_ERROR_DEVICE_HUNG ||
         result == DXGI_ERROR_DEVICE_RESET;
}

}  // namespace

// Runs once per shown frame, and the order of the steps matters: drawing into the back buffer must
// lie between BeginBackBuffer and the barrier back to PRESENT. A null info or an unknown surface
// leaves target null; the frame is then still cleared, given its menu, submitted and closed, only
// without a game picture.
void D3D12Backend::Present(const PresentInfo* info) {
  // 1.
  FlushMergedDraw();
  // 2.
  SweepTextures();
  // 3.
  ScopedTimer timer(&perfCounters.present_ms);
  // 4.
  CaptureAtPresent(info);
  // 5.
  FollowWindow();
  // 6.
  Target* target = nullptr;
  if (info != nullptr) {
    target = GetTarget(*info, false);
    if (target != nullptr) {
      // Pixels the CPU wrote have to be drawn in before ResolveTarget, or the resolved picture
      // would lack them.
      if (TargetMemoryChanged(*target)) DrawCpuPixels(*target, *info);
      ResolveTarget(*target);
    }
  }
  // 7.
  if (target != nullptr) TakeScreenPictures(*target);
  // 8.
  UpdateGammaTable();
  // 9.
  up::LogFrameGenerationStats(0);
  up::LogFrameGenerationStats(1);
  // 10.
  const uint32_t back_buffer = BeginBackBuffer();
  // 11.
  if (target != nullptr) ComposePicture(*target, back_buffer);
  // 12.
  if (back_buffers_[back_buffer])
    DrawMenu(fps_for_test_ >= 0.0 ? fps_for_test_ : Statistics().Fps());
  // 13.
  BackBufferBarrier(D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_PRESENT);
  // The recorded work, including the barrier to PRESENT, has to reach the queue before
  // PresentToScreen calls the swap chain.
  Submit(false);
  up::LogFrameGenerationStats(2);
  // 14.
  if (up::FrameGenerationOn() && !generated_frame_prepared_) up::ResetFrameGeneration();
  // Cleared on every present, so each frame has to set it again; otherwise one prepared frame
  // would hold off the reset for all later ones.
  generated_frame_prepared_ = false;
  // 15-17.
  PresentToScreen();
  // 18.
  if (target != nullptr && std::find(presented_surfaces_.begin(), presented_surfaces_.end(),
                                     target->guest_address) == presented_surfaces_.end()) {
    // Keeps distinct surface addresses, newest arrival first, and drops the last. With three
    // slots, A B C becomes D A B when D is presented, while presenting B changes nothing. The copy
    // runs backward because the ranges overlap to the right.
    std::copy_backward(presented_surfaces_.begin(), presented_surfaces_.end() - 1,
                       presented_surfaces_.end());
    presented_surfaces_[0] = target->guest_address;
  }
  // 19-21.
  NextJitter(target);
  HistoryRule(target != nullptr ? target->guest_address : 0);
  AdvanceMotionBookkeeping();
  // 22-24.
  AdvanceFrame();
  // 25-26.
  Statistics().AfterPresent();
  // 27-28.
  FollowUpscalerChoice();
  FollowRenderScale();
}

uint32_t D3D12Backend::BeginBackBuffer() {
  back_buffer_index_ =
      swap_chain_ ? swap_chain_->GetCurrentBackBufferIndex() % kSwapChainBuffers : 0;
  // Without a buffer the index is still returned; ComposePicture and the menu step test the buffer
  // themselves before drawing.
  if (!back_buffers_[back_buffer_index_]) return back_buffer_index_;
  BackBufferBarrier(D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_RENDER_TARGET);
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  recorder_.ClearRenderTargetView(RtvHandle(kBackBufferRtvSlot + back_buffer_index_), black);
  BindBackBuffer();
  return back_buffer_index_;
}

void D3D12Backend::BackBufferBarrier(uint32_t before, uint32_t after) {
  ID3D12Resource* buffer = back_buffers_[back_buffer_index_].Get();
  if (buffer == nullptr) return;
  // The pending merged draw must be recorded ahead of the barrier, since it was issued while the
  // buffer was in its earlier state.
  FlushMergedDraw();
  D3D12_RESOURCE_BARRIER barrier{};
  barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
  barrier.Transition.pResource = buffer;
  barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
  barrier.Transition.StateBefore = static_cast<D3D12_RESOURCE_STATES>(before);
  barrier.Transition.StateAfter = static_cast<D3D12_RESOURCE_STATES>(after);
  recorder_.ResourceBarrier(barrier);
}

void D3D12Backend::BindBackBuffer() {
  FlushMergedDraw();
  const D3D12_CPU_DESCRIPTOR_HANDLE rtv = RtvHandle(kBackBufferRtvSlot + back_buffer_index_);
  recorder_.OMSetRenderTargets(&rtv, nullptr);
  // The command list now points at the back buffer, so the remembered game targets no longer match
  // it and have to be bound again before the next game draw.
  current_colour_target_ = nullptr;
  current_depth_target_ = nullptr;
  targets_bound_ = false;
}

void D3D12Backend::ComposePicture(Target& target, uint32_t back_buffer) {
  if (!back_buffers_[back_buffer]) return;
  // 11.1.
  const float aspect = hooks::GameAspect.load()();
  const auto screen_w = static_cast<float>(window_width_);
  const auto screen_h = static_cast<float>(window_height_);
  // Fits the picture inside the window at the game's aspect. At 16:9, a 1920x1200 window gives
  // min(2133, 1920) = 1920 by 1080, with 60 rows free above and below; a 2560x1080 window gives
  // 1920x1080 with 320 columns free on each side.
  const float w = std::min(screen_h * aspect, screen_w);
  const float h = w / aspect;
  const auto shown_w = static_cast<uint32_t>(std::lround(w));
  const auto shown_h = static_cast<uint32_t>(std::lround(h));
  // 11.2.
  const bool motion_view = ShowMotion() && UpscalerChosen();

  ID3D12Resource* source = target.resource.Get();
  // A pointer, so that the later transition works on the tracked state of whichever picture ends
  // up as the source.
  uint32_t* source_state = &target.state;
  uint32_t source_format = target.format;
  uint32_t source_w = target.scaled_width, source_h = target.scaled_height;
  // 11.3.
  if (UpscalerChosen() && !motion_view && UpscalerPass(target, shown_w, shown_h, w, h)) {
    source = upscaler_output_.Get();
    source_state = &upscaler_output_state_;
    source_format = DXGI_FORMAT_R8G8B8A8_UNORM;
    source_w = shown_w;
    source_h = shown_h;
  } else {
    // 11.4.
    const float ratio = std::max(static_cast<float>(target.scaled_width) / w,
                                 static_cast<float>(target.scaled_height) / h);
    // Shrinks beforehand only when the target is over one percent larger than the shown size. A
    // 3840x2160 target shown at 1920x1080 has ratio 2 and takes ceil(1.99) = 2 taps; 1.5 also
    // takes 2. The 0.01 taken off keeps rounding noise, such as 2.005, from costing a third tap.
    if (ratio > 1.01f && shown_w != 0 && shown_h != 0) {
      if (shown_picture_ && (shown_picture_width_ != shown_w || shown_picture_height_ != shown_h)) {
        // D3D12 does not hold resources for commands in flight, so the old size is handed over
        // instead of released at once. The pointer is then empty, and the copy below is offered no
        // picture of the wrong size.
        KeepAlive(Com<IUnknown>(std::move(shown_picture_)));
        shown_picture_.Reset();
      }
      PictureSource from;
      from.taps = static_cast<uint32_t>(std::ceil(ratio - 0.01f));
      from.picture = shown_picture_.Get();
      from.picture_state = shown_picture_state_;
      Com<ID3D12Resource> picture = CopyToPicture(target.resource.Get(), &target.state,
                                                  target.format, shown_w, shown_h, from);
      // If no picture comes back, source still names the full-size target and the final pass
      // scales it directly.
      if (picture) {
        shown_picture_ = std::move(picture);
        shown_picture_width_ = shown_w;
        shown_picture_height_ = shown_h;
        shown_picture_state_ = D3D12_RESOURCE_STATE_COPY_SOURCE;
        source = shown_picture_.Get();
        source_state = &shown_picture_state_;
        source_format = kFormatBgra8;
        source_w = shown_w;
        source_h = shown_h;
      }
    }
    BindBackBuffer();
  }
  // 11.5.
  if (settings::Get().graphics_smaa && !motion_view) Smaa(&source, &source_state, &source_format);
  // 11.6.
  SetViewport((screen_w - w) / 2.0f, (screen_h - h) / 2.0f, w, h);
  // The scissor spans the whole window; the viewport alone centres the picture, and the bars keep
  // the black of the clear in BeginBackBuffer.
  SetScissor({0, 0, static_cast<LONG>(window_width_), static_cast<LONG>(window_height_)});
  Transition(source, source_state, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
  PictureOptions options;
  options.gamma_lut = ramp_not_identity_;
  options.output_format = back_buffer_format_;
  options.sharpening = ShownSharpening();
  // One texel of the picture actually sampled, which may be the upscaled or shrunk one. The floor
  // of 1 avoids a division by zero.
  options.texel_step_x = 1.0f / static_cast<float>(std::max(source_w, 1u));
  options.texel_step_y = 1.0f / static_cast<float>(std::max(source_h, 1u));
  options.hdr = hdr_output_;
  options.colour_look = true;
  const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  PicturePass(source, source_format, whole, options);
  // 11.7.
  if (motion_view) {
    MotionView(target);
    BindBackBuffer();
  }
}

void D3D12Backend::PresentToScreen() {
  const settings::Settings& config = settings::Get();
  // 15.
  UINT interval = config.display_vsync && !ShellGuestClockFast() ? 1 : 0;
  if (interval == 1 && tearing_allowed_ && up::DlssFrameGenerationOn()) {
    interval = 0;
    if (dlss_interval_line.Take()) {
      log::Write(log::Severity::kAlways,
                 "frame generation: DLSS-G on: presented without vsync (sync interval 0, tearing "
                 "allowed); the driver keeps to the screen's refresh");
    }
  }
  // DXGI accepts the tearing flag only with sync interval 0, so it is derived after the interval
  // is final.
  const UINT flags = interval == 0 && tearing_allowed_ ? DXGI_PRESENT_ALLOW_TEARING : 0;
  // 16.
  const uint64_t start = PerfNow();
  up::LogFrameGenerationStats(3);
  HRESULT result = E_FAIL;
  if (present_call_ != nullptr) {
    result = present_call_(swap_chain_.Get(), interval, flags, present_call_user_);
  } else if (swap_chain_) {
    result = swap_chain_->Present(interval, flags);
  }
  up::LogFrameGenerationStats(4);
  // Bounded to 100 ms so a waitable that is never signalled cannot hang the frame. The wait counts
  // towards swap_ms along with the present itself.
  if (frame_latency_waitable_ != nullptr) WaitForSingleObjectEx(frame_latency_waitable_, 100, TRUE);
  perfCounters.swap_ms += PerfMsSince(start);
  // 17.
  if (DeviceGone(result)) DeviceLost("present", result);
  // A failure repeated on each frame is logged once; another code is logged again. A success in
  // between does not reset the memory.
  if (FAILED(result) && result != last_present_failure_) {
    last_present_failure_ = result;
    log::Write(log::Severity::kWarn, "d3d12: Present failed (%08lX)",
               static_cast<unsigned long>(result));
  }
}

void D3D12Backend::AdvanceMotionBookkeeping() {
  MotionFrame& current = motion_frames_[motion_frame_];
  // A frame that recorded no motion entries does not start a new motion frame; it stays on the
  // current slot and only empties the lookup data. The draw counters restart either way.
  if (!current.entries.empty()) {
    StartMotionFrame();
  } else {
    current.entries.clear();
    current.index.clear();
    occurrences_.clear();
  }
  motion_draws_ = 0;
  matched_draws_ = 0;
}

}  // namespace qv::gpu
