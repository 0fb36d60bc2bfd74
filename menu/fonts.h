#pragma once
// The menu's fonts: the default font every note and fallback draws in, and the title,
// heading and body fonts of the two looks, from the Windows fonts folder (look 1's Comic
// Sans MS) or embedded.

#include <imgui.h>

namespace qv::menu {

struct Fonts {
  ImFont* title = nullptr;
  ImFont* heading = nullptr;
  ImFont* body = nullptr;
};

// The embedded Liberation Sans at 48 pixels with the menu's glyph ranges.
ImFont* AddDefaultFont(ImFontAtlas* atlas);

// Adds the look's title, heading and body fonts to the atlas (the look as menu::Setup
// copied it); what a look lacks falls back to the heading or the default font.
Fonts LoadFonts(ImFontAtlas* atlas, ImFont* default_font);

}  // namespace qv::menu
