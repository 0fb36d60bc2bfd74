#pragma once
// What the Vulkan renderer asks of the shell above it (render scale, fast forward, the
// colour look of the picture passes), and the one call through which the program installs
// the renderer. Until then the services answer as a shell that scales nothing and never
// runs fast, and device creation gets the stand-in backend.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "gpu/core/surface.h"

namespace qv::gpu {

// A decoded guest surface header, as far as the targets need it.
struct VkGuestSurface {
  uint32_t width = 640, height = 480;
  uint32_t format = 0;
  bool depth = false;
  // Texture headers: a cube map, and the depth of a volume (1 otherwise).
  bool cube = false;
  uint32_t slices = 1;
};

// The guest memory and surface services of the Direct3D layer and the memory layer above.
// Null slots answer as memory that holds nothing: no bytes, no header decodes, nothing ever
// written.
struct VkGuestServices {
  // The host address of the range, or null when it is not all committed guest memory.
  const uint8_t* (*bytes)(uint32_t address, uint32_t size) = nullptr;
  bool (*decode_surface)(uint32_t header, VkGuestSurface* surface) = nullptr;
  // The whole surface of the header in B, G, R, A pixels with its row pitch; false when it
  // does not convert.
  bool (*convert_surface)(uint32_t header, std::vector<uint8_t>* pixels,
                          uint32_t* row_pitch) = nullptr;
  uint64_t (*write_count)(uint32_t data_address) = nullptr;
  uint64_t (*hash)(uint32_t address, uint32_t size) = nullptr;
  uint32_t (*physical_to_virtual)(uint32_t address) = nullptr;
  // The host address of the range for writing, or null when it is not all committed.
  uint8_t* (*writable_bytes)(uint32_t address, uint32_t size) = nullptr;
  // The game's rectangle copy done in guest memory (header addresses; rectangles and points
  // as guest addresses, 0 for none); false when it cannot be done there.
  bool (*copy_surface)(uint32_t source_header, uint32_t destination_header, uint32_t count,
                       uint32_t rects, uint32_t points) = nullptr;

  // The host address of guest address 0, for the vertex assembly that reads the space
  // itself; null: no guest space, and the game's draws are left out.
  const uint8_t* (*base)() = nullptr;

  // The texture or surface header in full; false when it does not decode.
  bool (*decode_texture)(uint32_t header, SurfaceDesc* desc) = nullptr;
  // One level of one face in the host upload layout (SurfaceDesc::ConvertTexels); empty
  // with pitch 0 when it does not convert.
  void (*convert_texels)(const SurfaceDesc& desc, uint32_t level, uint32_t face,
                         const uint8_t* palette, std::vector<uint8_t>* out,
                         uint32_t* row_pitch) = nullptr;
};

// The in-game menu above the renderer, for the menu layer. Null slots: a bare Dear ImGui
// frame with nothing of the menu in it, and an overlay scale of 1.
struct VkMenuServices {
  // Starts the Dear ImGui frame (in place of ImGui::NewFrame).
  void (*begin_frame)() = nullptr;
  // The menu, its notes and captions, given the frame rate.
  void (*draw)(double fps) = nullptr;
  float (*overlay_scale)() = nullptr;
};

struct VkShellServices {
  float (*render_scale)(uint32_t guest_height) = nullptr;
  bool (*guest_clock_fast)() = nullptr;
  // The process-wide colour look the picture passes read.
  std::atomic<int32_t>* colour_look = nullptr;
  // The sharpening hot-key's switch; null: sharpening as the settings say.
  std::atomic<bool>* sharpening_off = nullptr;
  // F8: the game's own textures instead of pack pictures; null: packs on.
  std::atomic<bool>* texture_packs_off = nullptr;
  VkGuestServices guest{};
  VkMenuServices menu{};
  // Screen pictures: the screenshot key's request, the texture-pack comparison pair's, and
  // the folder a diagnostic snapshot left for its pictures (taken: empty afterwards; empty
  // when none). Null: never asked.
  std::atomic<bool>* screenshot_request = nullptr;
  std::atomic<bool>* comparison_request = nullptr;
  std::filesystem::path (*take_pictures_folder)() = nullptr;
  // A new folder for a frame capture; an empty path when none could be made. Null: no
  // captures.
  std::filesystem::path (*new_capture_folder)() = nullptr;
};

// At start-up, before any guest thread runs: the services, and the Vulkan backend and its
// probe as the factory's.
void InstallVulkanBackend(const VkShellServices& services);
// Read only after the install.
const VkShellServices& ShellServices();
// The host address of guest address 0, or null without a guest space.
const uint8_t* GuestBase();

}  // namespace qv::gpu
