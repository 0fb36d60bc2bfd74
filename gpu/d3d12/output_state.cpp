// The output state that follows the window and the settings at every present: the swap
// chain's size and format (the client size, and HDR when the setting asks and the screen
// allows), and the gamma table the picture pass maps every colour through.

#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "base/settings/settings.h"
#include "gpu/core/gamma_table.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/main_window.h"
#include "gpu/up/vendor_calls.h"

namespace qv::gpu {
namespace {

// One row of 256 texels with four bytes each, 1024 in all; this is also the copy's row pitch,
// which Direct3D 12 wants as a multiple of 256.
constexpr uint32_t kGammaTableBytes = 256 * 4;

// Failures that concern the device and not the requested size or format, so trying ResizeBuffers
// again with other arguments would not help.
bool DeviceGone(HRESULT result) {
  return result == DXGI_ERROR_DEVICE_REMOVED || result == DXGI_ERROR_DEVICE_HUNG ||
         result == DXGI_ERROR_DEVICE_RESET;
}

}  // namespace

// Collects the wanted size and format and calls ResizeSwapChain once if either differs from the
// current state. A minimised or empty window returns before the HDR setting is read, so a change
// of setting waits until the window is back.
void D3D12Backend::FollowWindow() {
  int32_t client_width = 0, client_height = 0;
  const auto hwnd = static_cast<HWND>(MainWindowHandle(&client_width, &client_height));
  if (hwnd == nullptr || MainWindowMinimized() || client_width <= 0 || client_height <= 0) return;
  const auto width = static_cast<uint32_t>(client_width);
  const auto height = static_cast<uint32_t>(client_height);

  uint32_t format = back_buffer_format_;
  bool hdr = hdr_output_;
  const bool hdr_setting = settings::Get().graphics_hdr;
  // The screen is asked just when the setting changes, and the new value is stored whatever the
  // outcome. An HDR switch that fails is therefore not repeated at each present.
  if (hdr_setting != hdr_setting_at_start_) {
    hdr_setting_at_start_ = hdr_setting;
    if (hdr_setting) {
      float peak = 0.0f;
      const bool screen =
          seam_.screen_hdr != nullptr ? seam_.screen_hdr(hwnd, &peak) : ScreenHdrState(hwnd, &peak);
      if (screen || std::getenv("XBE_HDR_FORCE") != nullptr) {
        format = kFormatRgba16f;
        hdr = true;
        log::Write(log::Severity::kAlways, "d3d12: HDR %s (the screen reports a peak of %.0f nits)",
                   "on", static_cast<double>(peak));
      } else {
        format = kFormatBgra8;
        hdr = false;
        log::Write(log::Severity::kAlways,
                   "d3d12: HDR is on in the settings, but this screen has HDR off (or none): the "
                   "normal picture");
      }
    } else {
      format = kFormatBgra8;
      hdr = false;
      log::Write(log::Severity::kAlways, "d3d12: HDR %s (the screen reports a peak of %.0f nits)",
                 "off", 0.0);
    }
    // A new format deserves an attempt even at a size that failed before, and the test below would
    // otherwise block it.
    if (format != back_buffer_format_) failed_width_ = failed_height_ = 0;
  }
  // A size that failed is passed over until the width or height changes: after 400x300 fails,
  // 400x300 is skipped but 420x300 is tried.
  if ((width != window_width_ || height != window_height_ || format != back_buffer_format_) &&
      (width != failed_width_ || height != failed_height_)) {
    ResizeSwapChain(width, height, format, hdr);
  }
}

void D3D12Backend::ResizeSwapChain(uint32_t width, uint32_t height, uint32_t format, bool hdr) {
  // The GPU must be done with the back buffers before they are released, so recorded work is
  // submitted and the frame slots' fences are waited for.
  Submit(true);
  for (const FrameSlot& slot : slots_) {
    if (slot.fence_value != 0) WaitFence(slot.fence_value);
  }
  if (up::FrameGenerationOn()) up::SuspendFrameGeneration();
  menu_layer_.Reset();
  // ResizeBuffers fails while references to the old buffers are held.
  for (Com<ID3D12Resource>& buffer : back_buffers_) buffer.Reset();
  const auto resize = [&](uint32_t with_format) {
    if (!swap_chain_) return E_FAIL;
    // A result set by a test replaces the real call, either for any format or just for one that
    // differs from the current format.
    if (resize_result_for_test_ != S_OK &&
        (!resize_fails_format_only_ || with_format != back_buffer_format_)) {
      return resize_result_for_test_;
    }
    return swap_chain_->ResizeBuffers(kSwapChainBuffers, width, height,
                                      static_cast<DXGI_FORMAT>(with_format), swap_chain_flags_);
  };
  HRESULT result = resize(format);
  // Falls back to the old format but keeps the new size: going from 320x240 to 400x300 with HDR
  // can still end as 400x300 without it.
  if (FAILED(result) && format != back_buffer_format_ && !DeviceGone(result)) {
    log::Write(log::Severity::kWarn, "d3d12: the picture could not be changed %s HDR (%08lX)",
               hdr ? "to" : "from", static_cast<unsigned long>(result));
    format = back_buffer_format_;
    hdr = hdr_output_;
    result = resize(format);
  }
  if (DeviceGone(result)) DeviceLost("resize", result);
  if (FAILED(result)) {
    log::Write(log::Severity::kWarn,
               "d3d12: the window's new size %ux%u could not be used (%08lX); keeping %ux%u", width,
               height, static_cast<unsigned long>(result), window_width_, window_height_);
    failed_width_ = width;
    failed_height_ = height;
  } else {
    failed_width_ = failed_height_ = 0;
    // Also skipped after the fallback, when format is the old one again, so the colour space keeps
    // matching the buffers.
    if (format != back_buffer_format_) {
      back_buffer_format_ = format;
      hdr_output_ = hdr;
      swap_chain_->SetColorSpace1(hdr ? DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709
                                      : DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709);
    }
  }
  // Needed after a failure too, because the references to the old buffers were released above.
  MakeBackBufferViews();
  if (SUCCEEDED(result)) {
    window_width_ = width;
    window_height_ = height;
    ++resizes_;
  }
}

void D3D12Backend::UpdateGammaTable() {
  const float brightness = settings::Get().graphics_brightness;
  // A NaN on either side counts as a change.
  if (!(brightness == brightness_applied_)) {
    // At brightness 1 without a ramp from the game, ramp_ is filled with the identity before the
    // new brightness works on it. The channels lie one after another, 256 bytes each. A ramp the
    // game has set is kept.
    if (brightness_applied_ == 1.0f && !game_set_ramp_) {
      for (uint32_t channel = 0; channel < 3; ++channel) {
        for (uint32_t i = 0; i < 256; ++i) ramp_[channel * 256 + i] = static_cast<uint8_t>(i);
      }
    }
    brightness_applied_ = brightness;
    ramp_dirty_ = true;
  }
  if (ramp_dirty_ && ramp_texture_) {
    ramp_dirty_ = false;
    // Direct3D 12 wants a texture's data in a buffer to start at a multiple of 512.
    const UploadAllocation upload = AllocUpload(1536, 512);
    if (upload.resource != nullptr) {
      uint8_t texels[kGammaTableBytes];
      ramp_not_identity_ = FillGammaTexels(ramp_.data(), brightness, texels);
      std::memcpy(upload.cpu, texels, sizeof texels);
      Transition(ramp_texture_.Get(), &ramp_texture_state_, D3D12_RESOURCE_STATE_COPY_DEST);
      D3D12_TEXTURE_COPY_LOCATION from{};
      from.pResource = upload.resource;
      from.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
      from.PlacedFootprint.Offset = upload.offset;
      from.PlacedFootprint.Footprint = {DXGI_FORMAT_B8G8R8A8_UNORM, 256, 1, 1, kGammaTableBytes};
      D3D12_TEXTURE_COPY_LOCATION to{};
      to.pResource = ramp_texture_.Get();
      to.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
      recorder_.CopyTextureRegion(to, 0, 0, from, nullptr);
    }
  }
  // Runs without a new table as well, so the texture is left readable for the picture pass; after
  // a copy this takes it out of the copy state.
  if (ramp_texture_) {
    Transition(ramp_texture_.Get(), &ramp_texture_state_,
               D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
  }
}

}  // namespace qv::gpu
