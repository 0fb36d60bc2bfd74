// Pictures of a presented target as the player sees it, without the menu: the copy the
// screenshots and the snapshot history are made from, and the screenshot itself.

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "base/game/game_info.h"
#include "base/hooks/display.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/settings/settings.h"
#include "gpu/core/screen_picture_names.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/resource_desc.h"
#include "gpu/d3d12/shell_services.h"
#include "gpu/up/image_writer.h"

namespace qv::gpu {
namespace {

// File names are kept within the length the name buffer of the shell's pictures takes.
constexpr size_t kMaxScreenshotName = 95;

// Draws a target into a new picture with the gamma ramp, sharpening and colour look applied, and
// turns such a picture into a screenshot. SaveScreenshot calls MakePictureCopy, reads the pixels
// back, reorders them and queues the image for writing. An empty picture is the one sign that the
// copy failed, so callers test it before using the size. The sharpening switch belongs to the
// shell services and may be absent, which counts as not switched off.
bool SharpeningOff() {
  const std::atomic<bool>* off = D3D12Services().sharpening_off;
  return off != nullptr && off->load();
}

}  // namespace

// Maps the setting to 0 to 1: 35 gives 0.35 and 150 is held at 1. The shell's switch wins over the
// setting.
float ShownSharpening() {
  if (SharpeningOff()) return 0.0f;
  return static_cast<float>(std::clamp(settings::Get().graphics_sharpening, 0, 100)) / 100.0f;
}

// The picture is emptied first, so a failure cannot leave an old one behind. Width and height are
// written even when no picture is made.
void D3D12Backend::MakePictureCopy(Target& target, Com<ID3D12Resource>* picture, uint32_t limit,
                                   uint32_t* width, uint32_t* height) {
  picture->Reset();
  const ScreenPictureSize size = ChooseScreenPictureSize(
      target.scaled_width, target.scaled_height, hooks::WidescreenActive.load()(),
      hooks::GameAspect.load()(), false, 0, 0, limit);
  *width = size.width;
  *height = size.height;
  // TakeScratchRtv needs a free slot, and a texture cannot have a side of 0.
  if (free_rtv_slots_.empty() || size.width == 0 || size.height == 0) return;

  PictureOptions options;
  options.gamma_lut = ramp_not_identity_;
  options.output_format = kFormatBgra8;
  options.sharpening = ShownSharpening();
  // The step is one texel of the source, not of the picture: 1 / 1280 for a target 1280 wide. The
  // max avoids a division by zero.
  options.texel_step_x = 1.0f / static_cast<float>(std::max(target.scaled_width, 1u));
  options.texel_step_y = 1.0f / static_cast<float>(std::max(target.scaled_height, 1u));
  options.colour_look = true;

  const D3D12_HEAP_PROPERTIES heap = HeapOfType(D3D12_HEAP_TYPE_DEFAULT);
  const D3D12_RESOURCE_DESC desc = Texture2dDesc(
      size.width, size.height, DXGI_FORMAT_B8G8R8A8_UNORM, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
  D3D12_CLEAR_VALUE clear{};
  clear.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  Com<ID3D12Resource> made;
  if (FAILED(device_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                              D3D12_RESOURCE_STATE_RENDER_TARGET, &clear,
                                              __uuidof(ID3D12Resource), made.PutVoid()))) {
    return;
  }
  // Taken only once the texture exists, so a failed creation uses up no slot.
  const D3D12_CPU_DESCRIPTOR_HANDLE rtv = TakeScratchRtv();
  device_->CreateRenderTargetView(made.Get(), nullptr, rtv);
  FlushMergedDraw();
  Transition(target.resource.Get(), &target.state, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
  BindPassTarget(rtv, size.width, size.height);
  ResetDrawStateCache();
  const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  PicturePass(target.resource.Get(), target.format, whole, options);
  uint32_t state = D3D12_RESOURCE_STATE_RENDER_TARGET;
  // The copy source state is what the read back needs next.
  Transition(made.Get(), &state, D3D12_RESOURCE_STATE_COPY_SOURCE);
  *picture = std::move(made);
}

void D3D12Backend::SaveScreenshot(Target& target, const std::string& suffix) {
  Com<ID3D12Resource> picture;
  uint32_t width = 0, height = 0;
  MakePictureCopy(target, &picture, 0, &width, &height);
  std::vector<uint8_t> pixels;
  if (!picture || !ReadPicture(picture.Get(), width, height, &pixels)) {
    // Recorded commands may still refer to the picture, so it is handed over instead of being
    // released here.
    if (picture) KeepAlive(Com<IUnknown>(std::move(picture)));
    log::Write(log::Severity::kWarn, "screenshot: the frame could not be read back");
    return;
  }
  OpaqueRgbaFromBgra(pixels);
  std::string name = ScreenshotFileName(GetGameInfo().short_name, ScreenPictureLocalTime(), suffix);
  if (name.size() > kMaxScreenshotName) name.resize(kMaxScreenshotName);
  const std::filesystem::path path = app::ScreenshotsFolder() / name;
  // The pixels are moved away and must not be used after this.
  QueueImageWrite(path, width, height, std::move(pixels));
  // The path's UTF-8 bytes are copied into a plain string, since the log's %s takes char and not
  // char8_t.
  const std::u8string text = path.u8string();
  log::Write(log::Severity::kAlways, "screenshot: %s (%ux%u)",
             std::string(text.begin(), text.end()).c_str(), width, height);
}

}  // namespace qv::gpu
