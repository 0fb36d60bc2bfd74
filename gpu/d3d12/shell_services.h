#pragma once
// What the Direct3D 12 renderer asks of the shell above it (fast forward, the colour look
// and sharpening switches, the texture-pack switch, the picture requests and folders, the
// in-game menu's frame), and the one call through which a Windows program installs the
// renderer. Null slots answer as a shell that never asks: no fast forward, no requests,
// packs on, sharpening as the settings say, no menu. The base layer's own answers (the
// main window, the output size and render scale, the menu lock, the fatal exit, the
// folders) are read from there directly.

#include <atomic>
#include <cstdint>
#include <filesystem>

#include "gpu/d3d12/menu_draw_data.h"

namespace qv::gpu {

// The in-game menu above the renderer, for the menu layer.
struct D3D12MenuServices {
  // Starts the Dear ImGui frame (in place of ImGui::NewFrame).
  void (*begin_frame)() = nullptr;
  // The menu, its notes and captions, given the frame rate.
  void (*draw)(double fps) = nullptr;
  float (*overlay_scale)() = nullptr;
  // The main viewport; null: the swap chain's size at (0, 0).
  void (*main_viewport)(D3D12MenuViewport* viewport) = nullptr;
  // One window of text in this frame.
  void (*text_window)(const D3D12MenuWindow& window) = nullptr;
  // Ends the frame (ImGui::Render) and hands over its draw data; null: none. It stays valid
  // until the next frame starts.
  const D3D12MenuDrawData* (*render)() = nullptr;
  // The font atlas as R8G8B8A8 rows of width x 4 bytes; false while there is none.
  bool (*font_pixels)(const uint8_t** rgba, uint32_t* width, uint32_t* height) = nullptr;
  // The font texture's name in the draw commands from now on.
  void (*set_font_texture)(uint64_t texture) = nullptr;
};

struct D3D12ShellServices {
  bool (*guest_clock_fast)() = nullptr;
  // The process-wide colour look (0 to 3) that start sets and the picture pass reads.
  std::atomic<int32_t>* colour_look = nullptr;
  // The sharpening hot-key's switch.
  std::atomic<bool>* sharpening_off = nullptr;
  // The game's own textures instead of pack pictures.
  std::atomic<bool>* texture_packs_off = nullptr;
  // Requests the present takes with an exchange to false: a screenshot, the diagnostic
  // snapshot's pictures and the texture-pack comparison pair.
  std::atomic<bool>* screenshot_request = nullptr;
  std::atomic<bool>* snapshot_request = nullptr;
  std::atomic<bool>* comparison_request = nullptr;
  // The folder a diagnostic snapshot left for its pictures (taken: empty afterwards).
  std::filesystem::path (*take_pictures_folder)() = nullptr;
  // The capture key's request: the next present starts a frame capture.
  std::atomic<bool>* capture_request = nullptr;
  // A new folder for a frame capture; empty when none could be made.
  std::filesystem::path (*new_capture_folder)() = nullptr;
  D3D12MenuServices menu{};
};

// Before any guest thread runs: the services, and the Direct3D 12 backend as the factory's.
void InstallD3D12Backend(const D3D12ShellServices& services);
// Read only after the install.
const D3D12ShellServices& D3D12Services();

// The slots' answers, null slots included.
bool ShellGuestClockFast();
bool ShellTakeRequest(std::atomic<bool>* request);

}  // namespace qv::gpu
