#pragma once
// The front end's text: up to ten font slots with their size factors, the text colour held
// by a paint, and the two printers, into the shared text rectangle with the selected font,
// over an optional background box.

#include "runtime/guest.h"

namespace qv::game {

void TextInit(Env& g);
// `which` -1 loads every empty slot of 0, 2, 4 and 6, a slot number that slot; above 10
// nothing happens. The spacing and the size factors are refreshed in every other case.
void LoadFonts(Env& g, u8 which);
void UnloadFonts(Env& g);
f32 SelectedFontSize(Env& g);
void SetDrawColour(Env& g, u32 red, u32 green, u32 blue, u32 alpha);
// Nothing with an empty selected slot.
void TextPrint(Env& g, u32 text);
// Leaves slot 0 selected.
void TextPrintBox(Env& g, u32 text, f32 x, f32 y, f32 w, f32 h, u8 slot);
void ClearTextFlag(Env& g);
// Every byte below 32 or above 122, compared signed, becomes 161.
void TextSanitise(Env& g, u32 text);

}  // namespace qv::game
