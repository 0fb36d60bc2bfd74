#pragma once
// The 2-D frame of the front end: the drawing state, transform and text defaults it opens
// and closes with, and the quads every picture and box is drawn as, through one node and
// one paint of the engine's 2-D library.

#include "game/components/drawable.h"
#include "runtime/guest.h"

namespace qv::game {

// Opens only with a view camera; the close always runs.
void OptionsApplyValues(Env& g);
void OptionsSetDefaults(Env& g);
// The placement is a widget's first 16 bytes (x, y, w, h); nothing is drawn without a
// placement, a colour or a texture.
void DrawTexturedQuad(Env& g, Guest<Drawable> placement, u32 colour, Guest<TexCoordQuad> coords,
                      u32 texture, f32 scale_x, f32 scale_y);
// The full-screen placement (0, 0, 1, 1) draws past the screen's edges; a non-zero factor
// draws the outline, of that width, instead of the filled quad.
void DrawWidgetGraphics(Env& g, Guest<Drawable> placement, Guest<QuadColours> colours, f32 factor);
// The same with rounded corners of the given size, always at the placement.
void DrawTextBlock(Env& g, Guest<Drawable> placement, f32 corner, Guest<QuadColours> colours,
                   f32 factor);
u32 QuadColoursSetWhite(Env& g, Guest<QuadColours> self);

}  // namespace qv::game
