#pragma once
// The menu's looks: its set-up of Dear ImGui at start (start switches, the default font,
// theme, title, fonts and the base style), the layout every menu drawing routine is
// measured by, the menu window's style and the theme's colours. Look 1 is the game's own
// (light blue, cartoon lettering), look 0 the runtime's (dark with gold accents).

#include <cstdint>
#include <string>

#include <imgui.h>

#include "menu/fonts.h"

namespace qv::menu {

struct Layout {
  float width = 0;
  float height = 0;
  float scale = 1;  // every menu measure is a multiple of it
  float left = 0;   // the centred 16:9 column
  float top = 0;
  float right = 0;
  float bottom = 0;
  bool pad_connected = false;
  Fonts fonts;
};

// The descriptor's theme number as set-up copied it; look 1 is theme 1.
uint32_t Theme();
bool LookOne();
// The menu title; "Veskara" when the descriptor has none.
const std::string& MenuTitle();
// The page the menu shows first, 0 to 3.
int StartPage();
// The fonts set-up loaded; all null before it.
const Fonts& MenuFonts();

// The screen notes' size as a multiple of the default font's 48 pixels, from the main
// viewport's height; with Dear ImGui's lock held.
float OverlayScale();

Layout MakeLayout(ImVec2 viewport_size, const Fonts& fonts, bool pad_connected);

// The menu window's 13 style values and 25 colours in the theme's look.
void PushMenuStyle(const Layout& layout);
void PopMenuStyle();

// Packed colours in the theme's hue; a is the opacity, clamped to 0..1.
ImU32 AccentColour(float a);
ImU32 AccentHotColour(float a);
ImU32 TextColour(float a);
ImU32 DimTextColour(float a);

// Test hooks: the theme number, and the set-up's state back to its start.
void SetThemeForTest(uint32_t theme);
void ResetLookForTest();

}  // namespace qv::menu
