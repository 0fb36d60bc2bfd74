#pragma once
// A Dear ImGui context for tests with no renderer: display size set, no settings file,
// keyboard and gamepad navigation on, the font atlas built on demand; and a small
// rasteriser of a frame's draw data into an RGBA picture, saved as a PNG.

#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>

namespace qv::menu::testing {

class HeadlessImGui {
 public:
  explicit HeadlessImGui(ImVec2 display_size = ImVec2(1280, 720));
  ~HeadlessImGui();
  HeadlessImGui(const HeadlessImGui&) = delete;
  HeadlessImGui& operator=(const HeadlessImGui&) = delete;

  // Builds the atlas (after the fonts are added) and gives the texture an id.
  void BuildFonts();
  ImGuiContext* context() const { return context_; }

 private:
  ImGuiContext* context_ = nullptr;
};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // top row first, 4 bytes a pixel

  uint32_t At(int x, int y) const;
};

// The draw data's triangles over `background`, clipped by each command's rectangle, with
// the font atlas as the one texture (sampled nearest) and alpha blending.
Picture Rasterise(const ImDrawData& data, int width, int height, uint32_t background);
// How many quads of the draw data show the glyph whole: how often text was drawn with it.
int GlyphQuads(const ImDrawData& data, const ImFontGlyph& glyph);
// The pictures one below the other, as a PNG file; false when it cannot be written.
bool SavePng(const std::vector<const Picture*>& pictures, const std::string& path);

}  // namespace qv::menu::testing
