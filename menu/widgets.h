#pragma once
// The menu's own widgets, drawn into a window's draw list in look 1 or look 0 by the menu
// theme and measured by the layout's scale: lettering, chips, the backdrop, the header,
// panels, headings, key glyphs, buttons, switches, the page tabs and the hint bar.
// Interactive ones take their input from invisible buttons, which navigation reaches.

#include <string>
#include <vector>

#include <imgui.h>

#include "menu/look.h"

namespace qv::menu {

// A glyph text and its label, {"A", "Choose"}.
struct Hint {
  std::string glyph;
  std::string label;
};

// Look 1's lettering: an outline, a drop shadow, and the text shaded from top to bottom.
ImVec2 DrawOutlinedText(ImDrawList* draw_list, ImFont* font, float size, ImVec2 position, ImU32 top,
                        ImU32 bottom, const char* text);
// Look 1: outlined lettering lightened at the top; look 0: text with a drop shadow.
ImVec2 DrawShadowText(ImDrawList* draw_list, ImFont* font, float size, ImVec2 position,
                      ImU32 colour, const char* text);
// Look 1's raised box; `t` is its thickness unit.
void DrawChip(ImDrawList* draw_list, ImVec2 min, ImVec2 max, float rounding, ImU32 top,
              ImU32 bottom, float t, bool selected);
void DrawBackdrop(ImDrawList* draw_list, const Layout& layout);
// The menu title, the game title and the status text; returns the header rule's y.
float DrawHeader(ImDrawList* draw_list, const Layout& layout, const char* game_title,
                 const char* status);
void DrawHeaderRule(ImDrawList* draw_list, const Layout& layout, float x0, float x1, float y);
void DrawPanel(ImDrawList* draw_list, ImVec2 min, ImVec2 max, const Layout& layout);
// Returns the line height; a maximum width of 0 or less sets no limit.
float DrawHeading(ImDrawList* draw_list, const Layout& layout, ImVec2 position, const char* text,
                  float base_size = 24, float max_width = 0);
// A face button for "A", "B", "X" or "Y", else a key cap; `position` is its centre-left.
// Returns the width; with `draw` false only measures.
float DrawKeyGlyph(ImDrawList* draw_list, const Layout& layout, ImVec2 position, float size,
                   const char* text, bool draw = true);
// At the cursor, under the label's ID; draws the label up to its "##".
bool MenuButton(const Layout& layout, const char* label, ImVec2 size, bool primary);
// Flips *value when pressed; right-aligned in `size`.
bool ToggleSwitch(const Layout& layout, const char* id, bool* value, ImVec2 size);
// The index of the tab pressed this frame, or -1.
int DrawPageTabs(const Layout& layout, ImVec2 min, ImVec2 max,
                 const std::vector<std::string>& names, int selected, const char* previous_glyph,
                 const char* next_glyph);
void DrawHintBar(ImDrawList* draw_list, const Layout& layout, const std::vector<Hint>& hints);

}  // namespace qv::menu
