// The present's menu step: the menu's frame and the frame-rate counter, drawn by our
// renderer straight into the back buffer or, with HDR output, into an 8-bit layer that the
// picture pass lays over the picture.

#include "gpu/d3d12/menu_layer.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "base/hooks/imgui_mutex.h"
#include "base/log.h"
#include "base/log_limit.h"
#include "base/settings/settings.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/resource_desc.h"
#include "gpu/d3d12/shell_services.h"

namespace qv::gpu {
namespace {

// A budget of one line for the whole run: a layer that fails at every present is reported once.
log::LineBudget layer_lines(1);

constexpr float kCounterAlpha = 0.45f;
constexpr uint32_t kCounterFlags =
    kMenuWindowNoTitleBar | kMenuWindowNoResize | kMenuWindowNoScrollbar | kMenuWindowNoCollapse |
    kMenuWindowAutoResize | kMenuWindowNoSavedSettings | kMenuWindowNoMouseInputs |
    kMenuWindowNoFocusOnAppearing | kMenuWindowNoNav;

}  // namespace

// A 120th of the height, but at least 8, which takes over below a height of 960: 2160 gives 18,
// 720 would give 6 and gets 8.
float CounterMargin(float viewport_height) {
  return std::max(viewport_height / 120.0f, 8.0f);
}

D3D12MenuWindow CounterWindow(const D3D12MenuViewport& viewport, double fps, float font_scale) {
  const float margin = CounterMargin(viewport.height);
  D3D12MenuWindow window;
  window.name = "##fps";
  // With the pivot at (1, 0) this is the window's top right corner, so a longer text grows to the
  // left and keeps the margin. 3840 x 2160 at the origin gives (3822, 18).
  window.x = viewport.x + viewport.width - margin;
  window.y = viewport.y + margin;
  window.pivot_x = 1.0f;
  window.pivot_y = 0.0f;
  window.background_alpha = kCounterAlpha;
  window.flags = kCounterFlags;
  window.font_scale = font_scale;
  char text[64];
  // Rounded to whole frames: 59.6 becomes "60 fps". The size argument cuts longer text to fit the
  // buffer.
  std::snprintf(text, sizeof text, "%.0f fps", fps);
  window.text = text;
  return window;
}

// On true the layer has the window's size, is cleared and is bound as the target. On false nothing
// is bound, and the caller must bind the back buffer itself.
bool D3D12Backend::MenuLayerReady() {
  // 6.1.
  if (!menu_layer_ || menu_layer_width_ != window_width_ || menu_layer_height_ != window_height_) {
    // The slot is taken once and kept when the layer is made anew for another size; ~0u means none
    // yet.
    if (menu_layer_slot_ == ~0u && !free_rtv_slots_.empty()) {
      menu_layer_slot_ = free_rtv_slots_.back();
      free_rtv_slots_.pop_back();
    }
    // Command lists the GPU has not finished may still use the old layer, so it is handed to
    // KeepAlive rather than released here.
    if (menu_layer_) KeepAlive(Com<IUnknown>(std::move(menu_layer_)));
    menu_layer_.Reset();
    if (menu_layer_slot_ != ~0u) {
      const D3D12_HEAP_PROPERTIES heap = HeapOfType(D3D12_HEAP_TYPE_DEFAULT);
      const D3D12_RESOURCE_DESC desc =
          Texture2dDesc(window_width_, window_height_, DXGI_FORMAT_B8G8R8A8_UNORM,
                        D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
      // Transparent black like the clear further down; Direct3D 12 clears fastest when both
      // colours agree.
      D3D12_CLEAR_VALUE clear{};
      clear.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
      if (FAILED(device_->CreateCommittedResource(
              &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_RENDER_TARGET, &clear,
              __uuidof(ID3D12Resource), menu_layer_.PutVoid()))) {
        menu_layer_.Reset();
      }
    }
    // Reached without a free slot or after a failed creation. The layer stays null, so the next
    // present tries again.
    if (!menu_layer_) {
      if (layer_lines.Take()) {
        log::Write(log::Severity::kInfo,
                   "d3d12: the menu's layer for HDR could not be made; the menu is drawn straight "
                   "to the screen");
      }
      return false;
    }
    menu_layer_state_ = D3D12_RESOURCE_STATE_RENDER_TARGET;
    device_->CreateRenderTargetView(menu_layer_.Get(), nullptr, RtvHandle(menu_layer_slot_));
    menu_layer_width_ = window_width_;
    menu_layer_height_ = window_height_;
  }
  // 6.2.
  Transition(menu_layer_.Get(), &menu_layer_state_, D3D12_RESOURCE_STATE_RENDER_TARGET);
  // The layer starts fully transparent at every present, so only what the menu draws will cover
  // the picture.
  const float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const D3D12_CPU_DESCRIPTOR_HANDLE rtv = RtvHandle(menu_layer_slot_);
  recorder_.ClearRenderTargetView(rtv, transparent);
  BindPassTarget(rtv, window_width_, window_height_);
  ResetDrawStateCache();
  return true;
}

// The lock is held to the end because the draw data from render() is still being read while it is
// recorded. Each service slot may be null and is then skipped.
void D3D12Backend::DrawMenu(double fps) {
  const D3D12MenuServices& menu = D3D12Services().menu;
  // 1.
  std::lock_guard lock(app::ImGuiMutex());
  // 2.
  menu_renderer_.NewFrame(*this);
  if (menu.begin_frame != nullptr) menu.begin_frame();
  // 3.
  if (menu.draw != nullptr) menu.draw(fps);
  // 4.
  if (settings::Get().display_show_fps && fps > 0.0 && menu.text_window != nullptr) {
    // The window's own size stands in case the menu gives no viewport.
    D3D12MenuViewport viewport{0.0f, 0.0f, static_cast<float>(window_width_),
                               static_cast<float>(window_height_)};
    if (menu.main_viewport != nullptr) menu.main_viewport(&viewport);
    const float scale = menu.overlay_scale != nullptr ? menu.overlay_scale() : 1.0f;
    menu.text_window(CounterWindow(viewport, fps, scale));
  }
  // 5.
  const D3D12MenuDrawData* data = menu.render != nullptr ? menu.render() : nullptr;
  // Tested only after render(), so a begun menu frame is also finished when it has nothing to
  // draw. No layer is made then, and the backend's bindings are untouched.
  if (data == nullptr || data->VertexCount() == 0 || !menu_renderer_.started()) return;
  // 6.
  const bool layer = hdr_output_ && MenuLayerReady();
  if (!layer) BindBackBuffer();
  // 7.
  ID3D12GraphicsCommandList* list = CommandList();
  ID3D12DescriptorHeap* heaps[] = {menu_heap_.Get()};
  // This replaces all heaps bound on the list, the backend's included, which is why they are set
  // again in step 8.
  list->SetDescriptorHeaps(1, heaps);
  // The format must be that of the bound target: the 8-bit layer or the back buffer.
  menu_renderer_.Record(*this, list, *data, layer ? kFormatBgra8 : back_buffer_format_,
                        window_width_, window_height_);
  // 8. The backend's heaps and root signature again, whether or not the layer was used.
  ID3D12DescriptorHeap* own[] = {main_heap_.Get(), sampler_heap_.Get()};
  recorder_.SetDescriptorHeaps(2, own);
  recorder_.SetGraphicsRootSignature(root_signature_.Get());
  // The cached state and views describe bindings from before the menu; left in place, they would
  // make later draws skip bindings they need.
  ResetDrawStateCache();
  draw_state_.last_ring_table = -1;
  last_views_ = ViewTable{};
  BindBackBuffer();
  SetViewport(0.0f, 0.0f, static_cast<float>(window_width_), static_cast<float>(window_height_));
  SetScissor({0, 0, static_cast<LONG>(window_width_), static_cast<LONG>(window_height_)});
  if (!layer) return;
  // The layer was a render target until now and must change state before the picture pass can
  // sample it.
  Transition(menu_layer_.Get(), &menu_layer_state_, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
  PictureOptions options;
  // The layer's alpha has to reach the blend, or its empty parts would cover the picture.
  options.keep_alpha = true;
  options.output_format = back_buffer_format_;
  options.blend = true;
  options.hdr = true;
  options.menu_layer = true;
  const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  PicturePass(menu_layer_.Get(), kFormatBgra8, whole, options);
}

}  // namespace qv::gpu
