#pragma once
// The in-game menu's frame as the Direct3D 12 renderer takes it: the draw data a Windows
// program's Dear ImGui hands over after its Render, in records of our own (the Windows build
// has no Dear ImGui), and the frame-rate counter's window the renderer asks the menu for.

#include <cstdint>
#include <string>

namespace qv::gpu {

// As Dear ImGui's vertex: position and uv in display units, colour as R, G, B, A bytes.
struct D3D12MenuVertex {
  float x = 0, y = 0;
  float u = 0, v = 0;
  uint32_t colour = 0;
};
static_assert(sizeof(D3D12MenuVertex) == 20);

struct D3D12MenuCommand {
  // Left, top, right, bottom in display units.
  float clip[4] = {0, 0, 0, 0};
  // The GPU handle of the texture's view in the menu heap; 0: the font.
  uint64_t texture = 0;
  uint32_t index_count = 0;
  // Into the list's indices and vertices.
  uint32_t index_offset = 0, vertex_offset = 0;
};

// One list's vertices, 16-bit indices and commands.
struct D3D12MenuDrawList {
  const D3D12MenuVertex* vertices = nullptr;
  uint32_t vertex_count = 0;
  const uint16_t* indices = nullptr;
  uint32_t index_count = 0;
  const D3D12MenuCommand* commands = nullptr;
  uint32_t command_count = 0;
};

struct D3D12MenuDrawData {
  float display_x = 0, display_y = 0;
  float display_width = 0, display_height = 0;
  const D3D12MenuDrawList* lists = nullptr;
  uint32_t list_count = 0;

  uint32_t VertexCount() const {
    uint32_t count = 0;
    for (uint32_t i = 0; i < list_count; ++i) count += lists[i].vertex_count;
    return count;
  }
};

// The place and size of the menu's main viewport.
struct D3D12MenuViewport {
  float x = 0, y = 0;
  float width = 0, height = 0;
};

// Dear ImGui's window flags the counter's window takes, by meaning.
enum D3D12MenuWindowFlag : uint32_t {
  kMenuWindowNoTitleBar = 1u << 0,
  kMenuWindowNoResize = 1u << 1,
  kMenuWindowNoScrollbar = 1u << 2,
  kMenuWindowNoCollapse = 1u << 3,
  kMenuWindowAutoResize = 1u << 4,
  kMenuWindowNoSavedSettings = 1u << 5,
  kMenuWindowNoMouseInputs = 1u << 6,
  kMenuWindowNoFocusOnAppearing = 1u << 7,
  kMenuWindowNoNav = 1u << 8,
};

// A window of one text line: placed every frame at (x, y), its pivot there.
struct D3D12MenuWindow {
  const char* name = "";
  float x = 0, y = 0;
  float pivot_x = 0, pivot_y = 0;
  float background_alpha = 1.0f;
  uint32_t flags = 0;
  float font_scale = 1.0f;
  std::string text;
};

}  // namespace qv::gpu
