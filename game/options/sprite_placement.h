#pragma once
// Placing a widget on the screen and choosing its picture as a texel rectangle of its
// texture's atlas: position and size through the front end's layout, the four corner
// texture coordinates from the rectangle, scaled and normalised by the picture's size.

#include "game/components/drawable.h"
#include "runtime/guest.h"

namespace qv::game {

void WidgetPlaceSprite(Env& g, Guest<Drawable> self, f32 x, f32 y, f32 u, f32 v, f32 w, f32 h);
void WidgetPlaceSpriteAlt(Env& g, Guest<Drawable> self, f32 x, f32 y, f32 u, f32 v, f32 w, f32 h);
void WidgetPlaceSpriteInset(Env& g, Guest<Drawable> self, f32 x, f32 y, f32 u, f32 v, f32 w, f32 h);
// The corners from (us, vs) over (du, dv); `flag` picks which diagonal pair is exchanged.
// Without a texture, or with a picture of no width or height, the coordinates stay.
void BuildFrameGeometry(Env& g, Guest<Drawable> self, f32 us, f32 vs, f32 du, f32 dv, s32 flag);
// The same on the rectangle shrunk by one unit on every side.
void BuildFrameGeometryInset(Env& g, Guest<Drawable> self, f32 us, f32 vs, f32 du, f32 dv,
                             s32 flag);
// Slot 20's 8 x 8 texel square at (0, 18), at (-1, -1).
void WidgetSetDefaultFrame(Env& g, Guest<Drawable> self);

}  // namespace qv::game
