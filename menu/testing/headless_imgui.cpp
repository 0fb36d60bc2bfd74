/*
 * Runs Dear ImGui without a window or GPU and turns its output into pixels a test can check. The
 * context comes first, then the fonts and BuildFonts(), then frames; the draw data of a rendered
 * frame goes to Rasterise() or GlyphQuads(). Rasterise() blends triangles into a float buffer in
 * draw order and rounds it to bytes once at the end. The resulting pictures can be probed pixel by
 * pixel or stacked into one PNG.
 */
#include "menu/testing/headless_imgui.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include <stb_image_write.h>

namespace qv::menu::testing {

HeadlessImGui::HeadlessImGui(ImVec2 display_size) {
  IMGUI_CHECKVERSION();
  // CreateContext() makes the new context current when there is none, and GetIO() below works on
  // the current one.
  context_ = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = display_size;
  io.DeltaTime = 1.0f / 60.0f;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
  // As a back end maps them: keyboard navigation needs the keys in the user key table.
  for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
}

// Destroying the current context leaves none current, so a HeadlessImGui made afterwards gets its
// own as the current one.
HeadlessImGui::~HeadlessImGui() {
  ImGui::DestroyContext(context_);
}

void HeadlessImGui::BuildFonts() {
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  // Asking for the pixels is what builds the atlas, which NewFrame() needs; the returned values
  // are not used here.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));
}

// The caller keeps x and y inside the picture. With width 1280, pixel (3, 2) starts at byte (2 *
// 1280 + 3) * 4 = 10252.
uint32_t Picture::At(int x, int y) const {
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  return IM_COL32(p[0], p[1], p[2], p[3]);
}

namespace {

struct Texture {
  const unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
};

// Shifts 0, 8, 16 and 24 pick red, green, blue and alpha in Dear ImGui's default packing; 0x80
// becomes 128 / 255, about 0.502.
float Channel(ImU32 c, int shift) {
  return static_cast<float>((c >> shift) & 0xFF) / 255.0f;
}

void Triangle(std::vector<float>& buffer, int width, int height, const ImVec4& clip,
              const Texture& texture, const ImDrawVert& a, const ImDrawVert& b,
              const ImDrawVert& c) {
  // Twice the signed area. The weights below are divided by it, sign included, so both winding
  // orders give positive weights inside the triangle.
  const float area =
      (b.pos.x - a.pos.x) * (c.pos.y - a.pos.y) - (b.pos.y - a.pos.y) * (c.pos.x - a.pos.x);
  // A triangle with no area covers nothing and would make the weights divide by zero.
  if (std::fabs(area) < 1e-6f) return;
  // The pixel box is the triangle's bounds cut to the clip rectangle and the picture, so writes
  // stay inside the buffer. Bounds from 2.3 to 5.2 give x from 2 up to but not including 6; an
  // empty overlap runs no loop.
  const int x0 = std::max(
      0, static_cast<int>(std::floor(std::max(clip.x, std::min({a.pos.x, b.pos.x, c.pos.x})))));
  const int y0 = std::max(
      0, static_cast<int>(std::floor(std::max(clip.y, std::min({a.pos.y, b.pos.y, c.pos.y})))));
  const int x1 = std::min(
      width, static_cast<int>(std::ceil(std::min(clip.z, std::max({a.pos.x, b.pos.x, c.pos.x})))));
  const int y1 = std::min(
      height, static_cast<int>(std::ceil(std::min(clip.w, std::max({a.pos.y, b.pos.y, c.pos.y})))));
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      // The box was rounded outwards, so each pixel centre is still tested against the exact clip
      // rectangle.
      if (px < clip.x || px >= clip.z || py < clip.y || py >= clip.w) continue;
      // Each weight is the share of the area opposite its corner. For (0,0), (4,0), (0,4) the area
      // is 16, and pixel (1,1), centred at 1.5, gets 0.25, 0.375 and 0.375.
      const float w0 = ((b.pos.x - px) * (c.pos.y - py) - (b.pos.y - py) * (c.pos.x - px)) / area;
      const float w1 = ((c.pos.x - px) * (a.pos.y - py) - (c.pos.y - py) * (a.pos.x - px)) / area;
      const float w2 = 1.0f - w0 - w1;
      if (w0 < 0 || w1 < 0 || w2 < 0) continue;
      float colour[4];
      for (int k = 0; k < 4; ++k) {
        const int shift = k * 8;
        colour[k] =
            w0 * Channel(a.col, shift) + w1 * Channel(b.col, shift) + w2 * Channel(c.col, shift);
      }
      const float u = w0 * a.uv.x + w1 * b.uv.x + w2 * c.uv.x;
      const float v = w0 * a.uv.y + w1 * b.uv.y + w2 * c.uv.y;
      // A coordinate of 1.0 lands one past the last texel, so it is clamped: 512 in a texture 512
      // wide becomes 511.
      const int tx = std::clamp(static_cast<int>(u * texture.width), 0, texture.width - 1);
      const int ty = std::clamp(static_cast<int>(v * texture.height), 0, texture.height - 1);
      const unsigned char* t = &texture.pixels[(static_cast<size_t>(ty) * texture.width + tx) * 4];
      for (int k = 0; k < 4; ++k) colour[k] *= t[k] / 255.0f;
      float* dst = &buffer[(static_cast<size_t>(y) * width + x) * 4];
      const float alpha = colour[3];
      // Colour is not premultiplied, so it is scaled by alpha here. White at alpha 0.5 over opaque
      // black gives 0.5 in each colour, and alpha stays 0.5 + 1 * 0.5 = 1.
      for (int k = 0; k < 3; ++k) dst[k] = colour[k] * alpha + dst[k] * (1.0f - alpha);
      dst[3] = alpha + dst[3] * (1.0f - alpha);
    }
  }
}

}  // namespace

// The atlas comes from the current context, so that must still be the one that produced the draw
// data.
Picture Rasterise(const ImDrawData& data, int width, int height, uint32_t background) {
  ImGuiIO& io = ImGui::GetIO();
  Texture texture;
  unsigned char* pixels = nullptr;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &texture.width, &texture.height);
  texture.pixels = pixels;
  std::vector<float> buffer(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = Channel(background, (i % 4) * 8);
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList* list = data.CmdLists[n];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      // A callback command carries a function instead of triangles; it is passed over without
      // being called.
      if (cmd.UserCallback != nullptr) continue;
      for (unsigned int i = 0; i + 2 < cmd.ElemCount; i += 3) {
        // Indices start at the command's IdxOffset and count from its VtxOffset, not from the
        // start of the list's vertices.
        const ImDrawIdx* idx = &list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)];
        const ImDrawVert* v = &list->VtxBuffer[static_cast<int>(cmd.VtxOffset)];
        Triangle(buffer, width, height, cmd.ClipRect, texture, v[idx[0]], v[idx[1]], v[idx[2]]);
      }
    }
  }
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgba.resize(buffer.size());
  for (size_t i = 0; i < buffer.size(); ++i)
    picture.rgba[i] = static_cast<uint8_t>(std::clamp(buffer[i], 0.0f, 1.0f) * 255.0f + 0.5f);
  return picture;
}

int GlyphQuads(const ImDrawData& data, const ImFontGlyph& glyph) {
  // Dear ImGui lays a glyph's corners clockwise from the top left, each with its texture
  // corner; a glyph cut by the clip rectangle has other texture coordinates.
  auto at = [](const ImDrawVert& v, float u, float w) { return v.uv.x == u && v.uv.y == w; };
  int quads = 0;
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImVector<ImDrawVert>& v = data.CmdLists[l]->VtxBuffer;
    // The window moves one vertex at a time because other shapes share the buffer, so a glyph's
    // quad may start at any index. Exact comparison works since the glyph's coordinates are copied
    // unchanged into its vertices.
    for (int i = 0; i + 3 < v.Size; ++i) {
      if (at(v[i], glyph.U0, glyph.V0) && at(v[i + 1], glyph.U1, glyph.V0) &&
          at(v[i + 2], glyph.U1, glyph.V1) && at(v[i + 3], glyph.U0, glyph.V1))
        ++quads;
    }
  }
  return quads;
}

bool SavePng(const std::vector<const Picture*>& pictures, const std::string& path) {
  if (pictures.empty()) return false;
  const int width = pictures[0]->width;
  std::vector<uint8_t> rgba;
  int height = 0;
  for (const Picture* p : pictures) {
    // Rows are simply appended, which lines up only when all widths match; two pictures of 1280 by
    // 720 become one of 1280 by 1440.
    if (p->width != width) return false;
    rgba.insert(rgba.end(), p->rgba.begin(), p->rgba.end());
    height += p->height;
  }
  std::vector<uint8_t> png;
  auto sink = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
  };
  // The PNG is encoded in memory first, so a failed encoding leaves the file at the path
  // untouched.
  if (stbi_write_png_to_func(sink, &png, width, height, 4, rgba.data(), width * 4) == 0)
    return false;
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return file.good();
}

}  // namespace qv::menu::testing
