/*
 * Draws the menu's widgets by adding shapes and text to an ImGui draw list, in one of two styles
 * chosen by asking LookOne() on the spot. Sizes are design units multiplied by the layout's scale,
 * mostly with a floor in pixels so that thin lines stay visible. Gradients are made afterwards: a
 * function notes the vertex count, draws a shape, then recolours the vertices added since, so
 * nothing else may be drawn in between. Buttons, switches and tabs first submit an invisible ImGui
 * button, read its state while it is still the last item, and then paint over its rectangle. Later
 * shapes cover earlier ones, so shadows come first and outlines last.
 */
#include "menu/widgets.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>

#include <imgui_internal.h>

#include "menu/imgui_compat.h"

namespace qv::menu {
namespace {

constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kInk = IM_COL32(8, 28, 92, 255);  // look 1's outlines

ImU32 Rgba(int r, int g, int b, int a = 255) {
  return IM_COL32(r, g, b, a);
}

int AlphaOf(ImU32 colour) {
  return static_cast<int>((colour >> IM_COL32_A_SHIFT) & 0xFF);
}

// Replaces the alpha and leaves the colour channels alone. The clamp keeps an out-of-range value
// from spilling into the neighbouring channels when shifted: 300 becomes 255 and -5 becomes 0.
ImU32 WithAlpha(ImU32 colour, int alpha) {
  return (colour & ~IM_COL32_A_MASK) |
         (static_cast<ImU32>(std::clamp(alpha, 0, 255)) << IM_COL32_A_SHIFT);
}

// Moves each colour channel towards 255 by the given share and keeps the alpha. A channel of 100
// with amount 0.6 gives 100 + 155 * 0.6 = 193.
ImU32 Lighten(ImU32 colour, float amount) {
  auto channel = [&](int shift) {
    const float c = static_cast<float>((colour >> shift) & 0xFF);
    return static_cast<int>(c + (255.0f - c) * amount + 0.5f);
  };
  return Rgba(channel(IM_COL32_R_SHIFT), channel(IM_COL32_G_SHIFT), channel(IM_COL32_B_SHIFT),
              AlphaOf(colour));
}

// A layout may carry a null font; ImGui's current font then stands in, for measuring and drawing
// alike, so the two agree.
ImFont* FontOr(ImFont* font) {
  return font != nullptr ? font : ImGui::GetFont();
}

// Measures on one line, since a wrap width of 0 turns wrapping off. A null `end` means up to the
// terminator.
ImVec2 TextSize(ImFont* font, float size, const char* text, const char* end = nullptr) {
  return FontOr(font)->CalcTextSizeA(size, FLT_MAX, 0.0f, text, end);
}

// Shapes drawn in white since `start` take the colours from c0 at p0 to c1 at p1.
void Shade(ImDrawList* dl, int start, ImVec2 p0, ImVec2 p1, ImU32 c0, ImU32 c1) {
  // Only red, green and blue are replaced, so the alphas of c0 and c1 have no effect here. Keeping
  // the vertex alpha preserves the transparent fringe that ImGui adds for smooth edges. Vertices
  // beyond p0 or p1 take the nearer end's colour.
  ImGui::ShadeVertsLinearColorGradientKeepAlpha(dl, start, dl->VtxBuffer.Size, p0, p1, c0, c1);
}

// Vertices since `start` fade from alpha a0 at y0 to a1 at y1 (a scale of their own alpha).
void FadeAlpha(ImDrawList* dl, int start, float y0, float y1, int a0, int a1) {
  // The new alpha is a share of the old one, so fringe vertices at 0 stay at 0. With a0 = 107 and
  // a1 = 0, an opaque vertex halfway down gets 53.5, rounded to 54. If y1 is not below y0, t stays
  // 0 and a0 applies throughout, which also avoids dividing by zero.
  for (int i = start; i < dl->VtxBuffer.Size; ++i) {
    ImDrawVert& v = dl->VtxBuffer[i];
    const float t = y1 > y0 ? std::clamp((v.pos.y - y0) / (y1 - y0), 0.0f, 1.0f) : 0.0f;
    const float alpha = (a0 + (a1 - a0) * t) * AlphaOf(v.col) / 255.0f;
    v.col = WithAlpha(v.col, static_cast<int>(alpha + 0.5f));
  }
}

// Fills a rectangle with a vertical gradient. As Shade keeps the vertex alpha, the whole rectangle
// has one opacity, the larger of the two colours' alphas.
void ShadedRect(ImDrawList* dl, ImVec2 min, ImVec2 max, float rounding, ImU32 top, ImU32 bottom) {
  const int start = dl->VtxBuffer.Size;
  dl->AddRectFilled(min, max, WithAlpha(kWhite, std::max(AlphaOf(top), AlphaOf(bottom))), rounding);
  Shade(dl, start, ImVec2(min.x, min.y), ImVec2(min.x, max.y), top, bottom);
}

void Diamond(ImDrawList* dl, ImVec2 centre, float half, ImU32 colour) {
  dl->AddQuadFilled(ImVec2(centre.x, centre.y - half), ImVec2(centre.x + half, centre.y),
                    ImVec2(centre.x, centre.y + half), ImVec2(centre.x - half, centre.y), colour);
}

// Points into `label` itself, at the first "##" or at the terminator, so the result lives no
// longer than the label. "Quit##quit" ends after "Quit", while a single hash is kept as text.
const char* LabelEnd(const char* label) {
  const char* hashes = std::strstr(label, "##");
  return hashes != nullptr ? hashes : label + std::strlen(label);
}

// Asks about the item submitted last, so call it right after the invisible button. Focus counts
// only while the navigation cursor shows; otherwise an item that merely kept the focus would stay
// highlighted.
bool Hot() {
  return ImGui::IsItemHovered() || (ImGui::IsItemFocused() && NavCursorVisible());
}

ImVec2 Text(ImDrawList* dl, ImFont* font, float size, ImVec2 pos, ImU32 colour, const char* text,
            const char* end = nullptr) {
  dl->AddText(FontOr(font), size, pos, colour, text, end);
  return TextSize(font, size, text, end);
}

// The test for an empty text must come first: strchr also finds the terminator, so "" would pass
// as a letter, and text[1] would lie past its end. Lower case does not match.
bool IsFaceLetter(const char* text) {
  return text[0] != '\0' && text[1] == '\0' && std::strchr("ABXY", text[0]) != nullptr;
}

// Look 1 shades the disc from `top` to `bottom`; look 0 fills it with `flat`.
struct FaceColours {
  ImU32 top, bottom, flat;
};

// The default case serves 'Y', because the caller has already let only the four face letters
// through.
FaceColours FaceOf(char letter) {
  switch (letter) {
    case 'A':
      return {Rgba(150, 250, 120), Rgba(24, 170, 40), Rgba(70, 140, 60)};
    case 'B':
      return {Rgba(255, 140, 130), Rgba(214, 30, 36), Rgba(170, 50, 44)};
    case 'X':
      return {Rgba(140, 210, 255), Rgba(30, 110, 230), Rgba(44, 96, 168)};
    default:
      return {Rgba(255, 240, 130), Rgba(240, 170, 20), Rgba(196, 156, 40)};
  }
}

}  // namespace

// Builds the lettering from fourteen copies of the text: one shadow, twelve outline copies in a
// ring, and the shaded face on top. The opacity of all of them comes from `bottom`; the alpha of
// `top` is ignored. The returned size is that of the plain text, without the outline and shadow
// that stick out around it.
ImVec2 DrawOutlinedText(ImDrawList* dl, ImFont* font, float size, ImVec2 position, ImU32 top,
                        ImU32 bottom, const char* text) {
  font = FontOr(font);
  // Rounds to the nearest whole pixel, so 10.4 becomes 10 and 10.5 becomes 11. All copies are
  // placed from this one point, which keeps the outline even around the face.
  const ImVec2 p(std::floor(position.x + 0.5f), std::floor(position.y + 0.5f));
  // The outline's radius grows with the text: 1.74 pixels at size 30. Below a size of about 20.7
  // the floor of 1.2 takes over.
  const float o = std::max(0.058f * size, 1.2f);
  const int alpha = AlphaOf(bottom);
  dl->AddText(font, size, ImVec2(p.x + 0.6f * o, p.y + 2.2f * o),
              Rgba(0, 20, 70, static_cast<int>(0.35f * alpha)), text);
  // Twelve steps of 30 degrees make a full turn, close enough together to read as one outline.
  for (int i = 0; i < 12; ++i) {
    const float angle = static_cast<float>(i) * std::numbers::pi_v<float> / 6.0f;
    dl->AddText(font, size, ImVec2(p.x + o * std::cos(angle), p.y + o * std::sin(angle)),
                WithAlpha(kInk, alpha), text);
  }
  // Taken after the shadow and outline, so that the shading below reaches the face alone.
  const int start = dl->VtxBuffer.Size;
  dl->AddText(font, size, p, WithAlpha(kWhite, alpha), text);
  // The gradient covers the part of the line where the letters sit. At size 30 it runs from 6.6 to
  // 28.5 pixels below the top; above and below that the end colours continue.
  Shade(dl, start, ImVec2(p.x, p.y + 0.22f * size), ImVec2(p.x, p.y + 0.95f * size), top, bottom);
  return TextSize(font, size, text);
}

// In look 1 the given colour becomes the bottom of the gradient and a version 60% nearer to white
// the top. In look 0 the shadow goes down first, offset by 5% of the size to the right and 7%
// down. Either way the result is the plain text's size, which callers use to place what follows.
ImVec2 DrawShadowText(ImDrawList* dl, ImFont* font, float size, ImVec2 position, ImU32 colour,
                      const char* text) {
  if (LookOne())
    return DrawOutlinedText(dl, font, size, position, Lighten(colour, 0.6f), colour, text);
  Text(dl, font, size, ImVec2(position.x + 0.05f * size, position.y + 0.07f * size),
       Rgba(0, 0, 0, 170), text);
  return Text(dl, font, size, position, colour, text);
}

// Stacks a shadow, the shaded body, a gloss, an outline and, if selected, a white ring. The shadow
// reaches 5t below the box and the ring lies 3t outside it, so neighbours need that much room.
void DrawChip(ImDrawList* dl, ImVec2 min, ImVec2 max, float rounding, ImU32 top, ImU32 bottom,
              float t, bool selected) {
  dl->AddRectFilled(ImVec2(min.x + 2 * t, min.y + 5 * t), ImVec2(max.x + 2 * t, max.y + 5 * t),
                    Rgba(0, 0, 70, 89), rounding);
  ShadedRect(dl, min, max, rounding, top, bottom);
  const float inset = 4 * t;
  const float gloss_bottom = min.y + 0.46f * (max.y - min.y);
  // The gloss covers the upper part inside the outline. With t = 1 a box 50 high gets it from 4 to
  // 23 pixels down; one 8 high would end it at 3.68, above its own start, so it is left out.
  if (gloss_bottom > min.y + inset && max.x - inset > min.x + inset) {
    const int start = dl->VtxBuffer.Size;
    dl->AddRectFilled(ImVec2(min.x + inset, min.y + inset), ImVec2(max.x - inset, gloss_bottom),
                      kWhite, std::max(rounding - inset, 0.0f));
    FadeAlpha(dl, start, min.y + inset, gloss_bottom, 107, 0);
  }
  dl->AddRect(min, max, kInk, rounding, 0, std::max(3.2f * t, 2.0f));
  if (selected) {
    const float out = 3 * t;
    dl->AddRect(ImVec2(min.x - out, min.y - out), ImVec2(max.x + out, max.y + out), kWhite,
                rounding + out, 0, std::max(3 * t, 2.0f));
  }
}

void DrawBackdrop(ImDrawList* dl, const Layout& l) {
  // Passing false replaces the window's clip rectangle instead of intersecting with it, so the
  // backdrop can reach the screen's edges from any window. The pop at the end must match it, or
  // later drawing would keep this clip.
  dl->PushClipRect(ImVec2(0, 0), ImVec2(l.width, l.height), false);
  if (LookOne()) {
    const ImU32 top = Rgba(236, 246, 255, 237);
    const ImU32 bottom = Rgba(116, 178, 236, 237);
    // The colours go clockwise from the upper left corner, so this order gives a vertical
    // gradient.
    dl->AddRectFilledMultiColor(ImVec2(0, 0), ImVec2(l.width, l.height), top, top, bottom, bottom);
  } else {
    const ImU32 edge = Rgba(6, 5, 4, 240);
    const ImU32 middle = Rgba(8, 6, 4, 184);
    // Three bands share their border colour, so no seam shows. A height of 1000 splits at 220 and
    // 780.
    const float y1 = 0.22f * l.height;
    const float y2 = 0.78f * l.height;
    dl->AddRectFilledMultiColor(ImVec2(0, 0), ImVec2(l.width, y1), edge, edge, middle, middle);
    dl->AddRectFilled(ImVec2(0, y1), ImVec2(l.width, y2), middle);
    dl->AddRectFilledMultiColor(ImVec2(0, y2), ImVec2(l.width, l.height), middle, middle, edge,
                                edge);
    // With side margins beside the content area, they are darkened too, and the shade fades out
    // over 48 units inside the content's edges.
    if (l.left > 0) {
      const ImU32 dark = Rgba(0, 0, 0, 120);
      const ImU32 clear = Rgba(0, 0, 0, 0);
      const float fade = 48 * l.scale;
      dl->AddRectFilled(ImVec2(0, 0), ImVec2(l.left, l.height), dark);
      // Dark, clear, clear, dark runs from left to right; the right-hand strip below mirrors it.
      dl->AddRectFilledMultiColor(ImVec2(l.left, 0), ImVec2(l.left + fade, l.height), dark, clear,
                                  clear, dark);
      dl->AddRectFilled(ImVec2(l.right, 0), ImVec2(l.width, l.height), dark);
      dl->AddRectFilledMultiColor(ImVec2(l.right - fade, 0), ImVec2(l.right, l.height), clear, dark,
                                  dark, clear);
    }
  }
  dl->PopClipRect();
}

// Places the menu title first, because the game title starts where its measured width ends. The
// status is aligned to the right margin instead. The result, 103.72 at scale 1, is where the
// caller's content can start from.
float DrawHeader(ImDrawList* dl, const Layout& l, const char* game_title, const char* status) {
  const float s = l.scale;
  const float title_size = 62 * s;
  const float x = l.left + 64 * s;
  const char* title = MenuTitle().c_str();
  // A line near the foot of the title on which the smaller texts are hung. At scale 1 it is 78.36,
  // so look 1's game title of size 34 starts at 78.36 - 31.28 = 47.08.
  const float y1 = 30 * s + 0.78f * title_size;
  float width = 0;
  if (LookOne()) {
    width = DrawOutlinedText(dl, l.fonts.title, title_size, ImVec2(x, 22 * s), Rgba(190, 255, 110),
                             Rgba(36, 190, 40), title)
                .x;
    if (game_title != nullptr && game_title[0] != '\0') {
      const float size = 34 * s;
      DrawOutlinedText(dl, l.fonts.heading, size, ImVec2(x + width + 30 * s, y1 - 0.92f * size),
                       Rgba(120, 236, 255), Rgba(20, 120, 240), game_title);
    }
  } else {
    width =
        DrawShadowText(dl, l.fonts.title, title_size, ImVec2(x, 30 * s), Rgba(236, 204, 128), title)
            .x;
    if (game_title != nullptr && game_title[0] != '\0') {
      const float size = 30 * s;
      const float top = y1 - 0.86f * size;
      Diamond(dl, ImVec2(x + width + 22 * s, top + 0.55f * size), 5 * s, AccentColour(1));
      DrawShadowText(dl, l.fonts.heading, size, ImVec2(x + width + 38 * s, top),
                     Rgba(170, 154, 126), game_title);
    }
  }
  if (status != nullptr && status[0] != '\0') {
    const float size = 27 * s;
    // Text is drawn from its left edge, so the width must be known before the status can end 64
    // units short of the right side.
    const float status_width = TextSize(l.fonts.body, size, status).x;
    const ImU32 colour = LookOne() ? Rgba(196, 226, 255) : Rgba(170, 154, 126);
    DrawShadowText(dl, l.fonts.body, size,
                   ImVec2(l.right - 64 * s - status_width, y1 - 0.86f * size), colour, status);
  }
  const float rule_y = 8 * s + 1.06f * title_size + 30 * s;
  DrawHeaderRule(dl, l, x, l.right - 64 * s, rule_y);
  return rule_y;
}

void DrawHeaderRule(ImDrawList* dl, const Layout& l, float x0, float x1, float y) {
  const float s = l.scale;
  // Too short a rule could not hold the flourish, whose curls, diamond and dot take the last 26
  // units, so nothing is drawn in either look.
  if (x1 - x0 < 80 * s) return;
  if (LookOne()) {
    dl->AddRectFilled(ImVec2(x0, y - 3.5f * s), ImVec2(x1, y + 3.5f * s), Rgba(8, 28, 92, 217),
                      3.5f * s);
    dl->AddRectFilled(ImVec2(x0 + 1.5f * s, y - 2 * s), ImVec2(x1 - 1.5f * s, y + 2 * s), kWhite,
                      2 * s);
    return;
  }
  const ImU32 gold = Rgba(206, 166, 78, 230);
  const float thickness = std::max(1.0f, 1.5f * s);
  // At scale 1 with x1 = 500 the line stops at 474, the curls return at 484, the diamond spans 486
  // to 494, and the dot ends at 500 exactly.
  const float end = x1 - 26 * s;
  dl->AddLine(ImVec2(x0, y), ImVec2(end, y), gold, thickness);
  // The flourish: two curls from the line's end, a diamond and a dot.
  dl->AddBezierCubic(ImVec2(end, y), ImVec2(end + 6 * s, y - 9 * s),
                     ImVec2(end + 12 * s, y - 6 * s), ImVec2(end + 10 * s, y), gold, thickness);
  dl->AddBezierCubic(ImVec2(end, y), ImVec2(end + 6 * s, y + 9 * s),
                     ImVec2(end + 12 * s, y + 6 * s), ImVec2(end + 10 * s, y), gold, thickness);
  Diamond(dl, ImVec2(end + 16 * s, y), 4 * s, gold);
  dl->AddCircleFilled(ImVec2(end + 24 * s, y), 2 * s, gold);
}

void DrawPanel(ImDrawList* dl, ImVec2 min, ImVec2 max, const Layout& l) {
  const float s = l.scale;
  if (LookOne()) {
    const float r = 26 * s;
    dl->AddRectFilled(ImVec2(min.x + 3 * s, min.y + 7 * s), ImVec2(max.x + 3 * s, max.y + 7 * s),
                      Rgba(0, 20, 70, 77), r);
    ShadedRect(dl, min, max, r, Rgba(40, 124, 226), Rgba(16, 66, 170));
    dl->AddRect(min, max, kInk, r, 0, std::max(4 * s, 2.0f));
    // The inner line is inset by 5 units and its radius is 26 - 5 = 21, so that its corners run
    // parallel to the outer ones.
    dl->AddRect(ImVec2(min.x + 5 * s, min.y + 5 * s), ImVec2(max.x - 5 * s, max.y - 5 * s),
                Rgba(255, 255, 255, 217), 21 * s, 0, std::max(2.5f * s, 1.5f));
    return;
  }
  const float r = 12 * s;
  dl->AddRectFilled(ImVec2(min.x + 4 * s, min.y + 6 * s), ImVec2(max.x + 4 * s, max.y + 6 * s),
                    Rgba(0, 0, 0, 90), r);
  dl->AddRectFilled(min, max, Rgba(20, 17, 13, 230), r);
  const float sheen_bottom = min.y + 0.18f * (max.y - min.y);
  const int start = dl->VtxBuffer.Size;
  // A sheen over the top 18% of the panel: drawn opaque, then scaled by FadeAlpha to about a tenth
  // at the top and nothing at its lower edge. The outlines must follow the fade, which changes
  // everything added since `start`.
  dl->AddRectFilled(min, ImVec2(max.x, sheen_bottom), AccentColour(1), r,
                    ImDrawFlags_RoundCornersTop);
  FadeAlpha(dl, start, min.y, sheen_bottom, 26, 0);
  dl->AddRect(min, max, AccentColour(217 / 255.0f), r, 0, std::max(1.6f * s, 1.0f));
  dl->AddRect(ImVec2(min.x + 5 * s, min.y + 5 * s), ImVec2(max.x - 5 * s, max.y - 5 * s),
              Rgba(150, 150, 144, 46), std::max(r - 5 * s, 0.0f), 0, 1.0f);
  // Small ornaments: a diamond between two short strokes at the top and bottom centre.
  const float cx = (min.x + max.x) / 2;
  // The ornaments are centred on the panel's edges, so half of each diamond lies outside the
  // panel. They come last to cover the outlines.
  for (float y : {min.y, max.y}) {
    Diamond(dl, ImVec2(cx, y), 5 * s, AccentColour(1));
    dl->AddLine(ImVec2(cx - 28 * s, y), ImVec2(cx - 9 * s, y), AccentColour(1),
                std::max(1.6f * s, 1.0f));
    dl->AddLine(ImVec2(cx + 9 * s, y), ImVec2(cx + 28 * s, y), AccentColour(1),
                std::max(1.6f * s, 1.0f));
  }
}

// Draws one heading and returns how far to move down for the next line, which shrinks together
// with the text. The 18 units left for look 0's diamond are counted in look 1 as well, so a
// heading shrinks by the same rule in both.
float DrawHeading(ImDrawList* dl, const Layout& l, ImVec2 position, const char* text,
                  float base_size, float max_width) {
  const float s = l.scale;
  const float full = base_size * 1.35f * s;
  float d = full;
  if (max_width > 0) {
    const float width = TextSize(l.fonts.heading, full, text).x;
    // Text width grows in proportion to size, so one division finds the size that fits. At scale 1
    // a heading of size 32.4 and width 400 in a room of 338 gets 32.4 * 320 / 400 = 25.92. The
    // size stops at 60%, here 19.44, and a longer text then runs past the limit. The check on
    // `width` keeps an empty text from dividing by zero.
    if (18 * s + width > max_width && width > 0)
      d = std::max(full * (max_width - 18 * s) / width, 0.6f * full);
  }
  if (LookOne()) {
    DrawOutlinedText(dl, l.fonts.heading, d, position, Rgba(255, 244, 96), Rgba(255, 132, 20),
                     text);
    return 1.35f * d;
  }
  Diamond(dl, ImVec2(position.x + 5 * s, position.y + 0.55f * d), 4 * s, AccentColour(1));
  DrawShadowText(dl, l.fonts.heading, d, ImVec2(position.x + 18 * s, position.y),
                 Rgba(236, 204, 128), text);
  return 1.25f * d;
}

float DrawKeyGlyph(ImDrawList* dl, const Layout& l, ImVec2 position, float g, const char* text,
                   bool draw) {
  const float s = l.scale;
  const bool one = LookOne();
  ImFont* font = l.fonts.heading;
  if (IsFaceLetter(text)) {
    // Measuring ends here for a letter: a disc is exactly as wide as it is high, and the draw list
    // is left untouched.
    if (!draw) return g;
    const float r = g / 2;
    const ImVec2 c(position.x + r, position.y);
    const FaceColours face = FaceOf(text[0]);
    const float letter = 0.575f * g;
    const ImVec2 size = TextSize(font, letter, text);
    const ImVec2 at(c.x - size.x / 2, c.y - size.y / 2);
    if (one) {
      dl->AddCircleFilled(ImVec2(c.x + s, c.y + 3 * s), r, Rgba(0, 0, 70, 89));
      // Noted after the shadow disc, so that only the button's own disc takes the gradient.
      const int start = dl->VtxBuffer.Size;
      dl->AddCircleFilled(c, r, kWhite);
      Shade(dl, start, ImVec2(c.x, c.y - r), ImVec2(c.x, c.y + r), face.top, face.bottom);
      dl->AddCircle(c, r, kInk, 0, std::max(2.4f * s, 1.5f));
      DrawOutlinedText(dl, font, letter, at, kWhite, kWhite, text);
    } else {
      dl->AddCircleFilled(ImVec2(c.x + s, c.y + 3 * s), r, Rgba(0, 0, 0, 140));
      dl->AddCircleFilled(c, r, face.flat);
      dl->AddCircle(c, r, Rgba(255, 240, 210, 89), 0, std::max(1.5f * s, 1.0f));
      Text(dl, font, letter, at, Rgba(255, 251, 240), text);
    }
    return g;
  }
  const float text_size = g / 2;
  const ImVec2 size = TextSize(font, text_size, text);
  // The text gets 0.7g of padding, but a cap is never narrower than 1.1g. With g = 38, a text 60
  // wide gives 86.6, while one 10 wide would give 36.6 and is raised to 41.8.
  const float width = std::max(0.7f * g + size.x, 1.1f * g);
  if (!draw) return width;
  const ImVec2 min(position.x, position.y - g / 2);
  const ImVec2 max(position.x + width, position.y + g / 2);
  const ImVec2 at(min.x + (width - size.x) / 2, position.y - size.y / 2);
  if (one) {
    DrawChip(dl, min, max, 0.3f * g, kWhite, Rgba(190, 220, 250), s, false);
    Text(dl, font, text_size, at, kInk, text);
  } else {
    ShadedRect(dl, min, max, 0.22f * g, Rgba(58, 50, 38), Rgba(30, 26, 20));
    dl->AddRect(min, max, AccentColour(191 / 255.0f), 0.22f * g, 0, std::max(s, 1.0f));
    Text(dl, font, text_size, at, Rgba(236, 226, 204), text);
  }
  return width;
}

// Submits the hit area first, then paints the button over it, so the colours follow this frame's
// state. True is returned in the frame of the press, in both looks.
bool MenuButton(const Layout& l, const char* label, ImVec2 size, bool primary) {
  const float s = l.scale;
  // The whole label goes into the ID, including what follows "##", so two buttons with the same
  // visible text can be told apart.
  ImGui::PushID(label);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  // Invisible buttons are skipped by keyboard and gamepad navigation unless this flag is set.
  // ImGui also requires both sides of `size` to be nonzero.
  const bool pressed = ImGui::InvisibleButton("##b", size, ImGuiButtonFlags_EnableNav);
  const bool hot = Hot();
  const bool active = ImGui::IsItemActive();
  ImGui::PopID();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const char* end = LabelEnd(label);
  if (LookOne()) {
    // A held button is painted 2 units lower, text included. The hit area stays at `min`, so the
    // press cannot slip off because of the shift.
    const float down = active ? 2 * s : 0;
    const ImVec2 a(min.x, min.y + down);
    const ImVec2 b(min.x + size.x, min.y + size.y + down);
    ImU32 top, bottom;
    if (primary) {
      top = hot ? Rgba(190, 255, 130) : Rgba(140, 236, 90);
      bottom = hot ? Rgba(40, 200, 50) : Rgba(24, 160, 36);
    } else {
      top = hot ? Rgba(255, 170, 130) : Rgba(255, 130, 100);
      bottom = hot ? Rgba(240, 50, 40) : Rgba(204, 30, 30);
    }
    DrawChip(dl, a, b, size.y / 2, top, bottom, s, hot);
    const float text_size = 30 * s;
    const ImVec2 text = TextSize(l.fonts.heading, text_size, label, end);
    // The lettering functions take a terminated string and have no end pointer, so the visible
    // part has to be copied.
    const std::string shown(label, end);
    DrawOutlinedText(dl, l.fonts.heading, text_size,
                     ImVec2(a.x + (size.x - text.x) / 2, a.y + (size.y - text.y) / 2), kWhite,
                     kWhite, shown.c_str());
    return pressed;
  }
  const float r = 6 * s;
  const ImVec2 max(min.x + size.x, min.y + size.y);
  dl->AddRectFilled(ImVec2(min.x + 3 * s, min.y + 4 * s), ImVec2(max.x + 3 * s, max.y + 4 * s),
                    Rgba(0, 0, 0, 110), r);
  ImU32 top, bottom;
  if (primary) {
    // Held is tested before hot, since a button being held is usually hovered as well and would
    // otherwise not look pressed.
    top = active ? Rgba(110, 80, 36) : hot ? Rgba(178, 136, 66) : Rgba(150, 110, 50);
    bottom = active ? Rgba(80, 56, 24) : hot ? Rgba(120, 88, 38) : Rgba(98, 70, 30);
  } else {
    top = active ? Rgba(36, 30, 22) : hot ? Rgba(62, 52, 38) : Rgba(40, 34, 26);
    bottom = active ? Rgba(24, 20, 15) : hot ? Rgba(38, 32, 24) : Rgba(24, 21, 17);
  }
  ShadedRect(dl, min, max, r, top, bottom);
  const ImU32 outline = hot ? AccentHotColour(1) : AccentColour(primary ? 242 / 255.0f : 0.6f);
  dl->AddRect(min, max, outline, r, 0, std::max(primary ? 1.8f * s : 1.3f * s, 1.0f));
  dl->AddRect(ImVec2(min.x + 3 * s, min.y + 3 * s), ImVec2(max.x - 3 * s, max.y - 3 * s),
              Rgba(150, 150, 144, hot ? 102 : 46), std::max(r - 3 * s, 0.0f), 0, 1.0f);
  const float mid = min.y + size.y / 2;
  const float ax = min.x + 14 * s;
  dl->AddTriangleFilled(ImVec2(ax, mid - 5 * s), ImVec2(ax + 7 * s, mid), ImVec2(ax, mid + 5 * s),
                        hot ? AccentHotColour(1) : AccentColour(1));
  const float text_size = 30 * s;
  const ImVec2 text = TextSize(l.fonts.body, text_size, label, end);
  const std::string shown(label, end);
  DrawShadowText(dl, l.fonts.body, text_size,
                 ImVec2(min.x + (size.x - text.x) / 2, min.y + (size.y - text.y) / 2),
                 TextColour(1), shown.c_str());
  return pressed;
}

// Lays out a word and a track at the right end of `size`, takes the press, and paints the
// resulting state. `value` must point to a bool, as it is read every time.
bool ToggleSwitch(const Layout& l, const char* id, bool* value, ImVec2 size) {
  const float s = l.scale;
  const bool one = LookOne();
  ImFont* word_font = one ? l.fonts.heading : l.fonts.body;
  const float word_size = 34 * s;
  const float k = std::min(38 * s, size.y);
  const float track_width = 2 * k;
  // Measured with "Off" whatever the state, so the hit area keeps its width when the switch flips.
  // At scale 1 and a size of 480 by 52 the track is 76 wide; if "Off" takes 50, the total is 150
  // and starts 330 from the cursor.
  const float total =
      std::min(size.x, 24 * s + track_width + TextSize(word_font, word_size, "Off").x);
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  const float x0 = cursor.x + size.x - total;
  ImGui::SetCursorScreenPos(ImVec2(x0, cursor.y));
  ImGui::PushID(id);
  const bool pressed =
      ImGui::InvisibleButton("##switch", ImVec2(total, size.y), ImGuiButtonFlags_EnableNav);
  const bool hot = Hot();
  ImGui::PopID();
  // The flip comes before `on` is read, so the new state is drawn in the same frame as the press.
  if (pressed) *value = !*value;
  const bool on = *value;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float cy = cursor.y + size.y / 2;
  const ImVec2 track_min(x0 + total - track_width, cy - k / 2);
  const ImVec2 track_max(x0 + total, cy + k / 2);
  // The knob's centre stays half a track height from the end it rests at: for a 76 by 38 track, 19
  // or 57 from the left.
  const float knob_x = on ? track_max.x - k / 2 : track_min.x + k / 2;
  const char* word = on ? "On" : "Off";
  const ImVec2 word_extent = TextSize(word_font, word_size, word);
  const ImVec2 word_at(track_min.x - 14 * s - word_extent.x, cy - word_extent.y / 2);
  if (one) {
    DrawChip(dl, track_min, track_max, k / 2, on ? Rgba(150, 240, 100) : Rgba(40, 100, 200),
             on ? Rgba(24, 160, 36) : Rgba(10, 44, 130), s, hot);
    const float knob_r = std::max(k / 2 - 5 * s, 1.0f);
    dl->AddCircleFilled(ImVec2(knob_x, cy), knob_r, kWhite);
    dl->AddCircle(ImVec2(knob_x, cy), knob_r, kInk, 0, std::max(2 * s, 1.5f));
    if (on) {
      DrawOutlinedText(dl, word_font, word_size, word_at, Rgba(255, 244, 96), Rgba(255, 132, 20),
                       word);
    } else {
      DrawOutlinedText(dl, word_font, word_size, word_at, Rgba(255, 255, 255, 204),
                       Rgba(206, 232, 255, 204), word);
    }
  } else {
    dl->AddRectFilled(track_min, track_max, on ? Rgba(44, 96, 168, 235) : Rgba(30, 26, 20, 235),
                      k / 2);
    dl->AddRect(track_min, track_max, hot ? AccentHotColour(1) : AccentColour(0.8f), k / 2, 0,
                std::max(1.3f * s, 1.0f));
    const float knob_r = std::max(k / 2 - 5 * s, 1.0f);
    dl->AddCircleFilled(ImVec2(knob_x + s, cy + 2 * s), knob_r, Rgba(0, 0, 0, 140));
    dl->AddCircleFilled(ImVec2(knob_x, cy), knob_r, Rgba(236, 226, 204));
    Text(dl, word_font, word_size, word_at, on ? TextColour(1) : DimTextColour(1), word);
  }
  return pressed;
}

// Puts a key glyph at each end of the strip and shares the space between them among the tabs. It
// only reports a press; the highlight follows `selected`, so the caller has to pass the new index
// back in.
int DrawPageTabs(const Layout& l, ImVec2 min, ImVec2 max, const std::vector<std::string>& names,
                 int selected, const char* previous_glyph, const char* next_glyph) {
  const float s = l.scale;
  const float h = max.y - min.y;
  const float g = 0.58f * h;
  const float mid = min.y + h / 2;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float previous_width = DrawKeyGlyph(dl, l, ImVec2(min.x, mid), g, previous_glyph);
  // Measured before it is drawn, because the right glyph must end at max.x. The position does not
  // matter while measuring.
  const float next_width = DrawKeyGlyph(dl, l, ImVec2(0, 0), g, next_glyph, false);
  DrawKeyGlyph(dl, l, ImVec2(max.x - next_width, mid), g, next_glyph);
  // The glyphs are still drawn for an empty list, but the widths below divide by the number of
  // tabs.
  if (names.empty()) return -1;
  const float start = min.x + previous_width + 16 * s;
  const float end = max.x - next_width - 16 * s;
  const float space = end - start;
  const auto n = static_cast<float>(names.size());
  const float gap = 8 * s;
  // Tabs share the space evenly up to 300 units each. At scale 1 with a space of 1000, four tabs
  // get (1000 - 24) / 4 = 244; three would get 328, are held to 300, and their row of 916 starts
  // 42 in.
  const float w = std::min(300 * s, (space - (n - 1) * gap) / n);
  const float row = n * w + (n - 1) * gap;
  const float x = start + (space - row) / 2;
  const float y0 = min.y;
  const float y1 = max.y - 8 * s;
  const bool one = LookOne();
  const float name_size = 29 * s;
  int result = -1;
  for (size_t i = 0; i < names.size(); ++i) {
    // Both edges are rounded from the exact position, not from the previous tab, so rounding
    // errors do not add up along the row.
    const float left = std::round(x + static_cast<float>(i) * (w + gap));
    const float right = std::round(x + static_cast<float>(i) * (w + gap) + w);
    ImGui::SetCursorScreenPos(ImVec2(left, y0));
    ImGui::PushID(static_cast<int>(i));
    // ImGui does not accept an invisible button of zero width, so a very narrow strip still gets
    // one pixel per tab.
    if (ImGui::InvisibleButton("##tab", ImVec2(std::max(right - left, 1.0f), y1 - y0),
                               ImGuiButtonFlags_EnableNav))
      result = static_cast<int>(i);
    const bool hot = ImGui::IsItemHovered();
    ImGui::PopID();
    const bool is_selected = static_cast<int>(i) == selected;
    std::string name = names[i];
    if (one) {
      const ImVec2 a(left, y0 + 2 * s);
      const ImVec2 b(right, y1);
      ImU32 top, bottom;
      if (is_selected) {
        top = Rgba(255, 236, 96);
        bottom = Rgba(255, 140, 24);
      } else {
        top = hot ? Rgba(110, 200, 255) : Rgba(70, 160, 245);
        bottom = hot ? Rgba(30, 110, 230) : Rgba(18, 80, 196);
      }
      DrawChip(dl, a, b, (b.y - a.y) / 2, top, bottom, s, is_selected);
      const ImVec2 size = TextSize(l.fonts.heading, name_size, name.c_str());
      DrawOutlinedText(dl, l.fonts.heading, name_size,
                       ImVec2((a.x + b.x - size.x) / 2, (a.y + b.y - size.y) / 2), kWhite,
                       is_selected ? kWhite : Rgba(206, 232, 255), name.c_str());
      continue;
    }
    const float bevel = std::min(0.3f * h, 9 * s);
    // Six points, clockwise from the lower left, with the two upper corners cut off. ImGui's
    // smooth edges for filled shapes depend on that direction.
    const ImVec2 shape[6] = {{left, y1},          {left, y0 + bevel},  {left + bevel, y0},
                             {right - bevel, y0}, {right, y0 + bevel}, {right, y1}};
    const ImU32 fill = is_selected ? Rgba(54, 44, 30, 245)
                       : hot       ? Rgba(40, 33, 24, 235)
                                   : Rgba(18, 15, 12, 209);
    dl->AddConvexPolyFilled(shape, 6, fill);
    if (is_selected) {
      const float sheen = y0 + 0.6f * (y1 - y0);
      const ImVec2 top_part[6] = {{left, sheen},       {left, y0 + bevel},  {left + bevel, y0},
                                  {right - bevel, y0}, {right, y0 + bevel}, {right, sheen}};
      const int start_vertex = dl->VtxBuffer.Size;
      dl->AddConvexPolyFilled(top_part, 6, Rgba(232, 196, 112, 255));
      FadeAlpha(dl, start_vertex, y0, sheen, 41, 0);
    }
    const ImU32 outline = is_selected ? AccentColour(1)
                          : hot       ? AccentColour(204 / 255.0f)
                                      : AccentColour(115 / 255.0f);
    dl->AddPolyline(shape, 6, outline, ImDrawFlags_Closed, std::max(1.3f * s, 1.0f));
    if (is_selected) Diamond(dl, ImVec2((left + right) / 2, y0), 4.5f * s, AccentHotColour(1));
    // Look 0 shows names in capitals. Only ASCII letters change, so the bytes of a multi-byte
    // UTF-8 character stay intact. This must precede the measuring, as capitals differ in width.
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    const ImU32 colour = is_selected ? AccentHotColour(1)
                         : hot       ? Rgba(170, 154, 126)
                                     : Rgba(236, 226, 204);
    const ImVec2 size = TextSize(l.fonts.heading, name_size, name.c_str());
    DrawShadowText(dl, l.fonts.heading, name_size,
                   ImVec2((left + right - size.x) / 2, (y0 + y1 - size.y) / 2), colour,
                   name.c_str());
  }
  // Drawn after the tabs, so that the line runs over their lower edges and across the full strip.
  if (!one)
    dl->AddLine(ImVec2(min.x, y1), ImVec2(max.x, y1), AccentColour(140 / 255.0f),
                std::max(1.0f, s));
  return result;
}

// Works in two passes: the first adds up the widths, the second draws from the centred start. Both
// must use the same glyph size, font and gaps, or the row would sit off centre.
void DrawHintBar(ImDrawList* dl, const Layout& l, const std::vector<Hint>& hints) {
  if (hints.empty()) return;
  const float s = l.scale;
  const float g = 38 * s;
  const float label_size = 30 * s;
  const bool one = LookOne();
  ImFont* font = one ? l.fonts.heading : l.fonts.body;
  float total = 0;
  for (const Hint& hint : hints) {
    total += DrawKeyGlyph(dl, l, ImVec2(0, 0), g, hint.glyph.c_str(), false) + 10 * s +
             TextSize(font, label_size, hint.label.c_str()).x + 40 * s;
  }
  // Each hint added a gap after itself; the last one has no neighbour and gives it back.
  total -= 40 * s;
  // Centred, but never starting left of the 64-unit margin. At scale 1 between 0 and 1920, a row
  // of 600 starts at 660; one of 1900 would start at 10 and is moved to 64.
  float x = std::max(l.left + (l.right - l.left - total) / 2, l.left + 64 * s);
  const float mid = l.height - 36 * s - g / 2;
  for (const Hint& hint : hints) {
    x += DrawKeyGlyph(dl, l, ImVec2(x, mid), g, hint.glyph.c_str()) + 10 * s;
    const ImVec2 size = TextSize(font, label_size, hint.label.c_str());
    const ImVec2 at(x, mid - 0.55f * size.y);
    if (one) {
      DrawOutlinedText(dl, font, label_size, at, Rgba(120, 236, 255), Rgba(20, 120, 240),
                       hint.label.c_str());
    } else {
      DrawShadowText(dl, font, label_size, at, Rgba(170, 154, 126), hint.label.c_str());
    }
    x += size.x + 40 * s;
  }
}

}  // namespace qv::menu
