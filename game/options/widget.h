#pragma once
// The setters of the 80-byte widget (game::Drawable) of every front-end picture: its
// texture coordinates, its texture slot and the texture resolved from it, its position
// sized to its picture, its scale, and the corner colours of a quad.

#include "game/components/drawable.h"
#include "runtime/guest.h"

namespace qv::game {

// Called on the widget's texture coordinates; gives them.
u32 WidgetSetParams(Env& g, Guest<TexCoordQuad> self, u32 u0, u32 v0, u32 u1, u32 v1, u32 u2,
                    u32 v2, u32 u3, u32 v3);
u32 WidgetSetValue(Env& g, Guest<Drawable> self, s32 slot);
// 1 when the widget has a texture after it; slot -1 leaves the texture and gives 0.
u32 WidgetResolveTexture(Env& g, Guest<Drawable> self);
void WidgetSetValuePlaceSprite(Env& g, Guest<Drawable> self, s32 slot, f32 x, f32 y, f32 u, f32 v,
                               f32 w, f32 h);
void WidgetSetValuePlaceSpriteInset(Env& g, Guest<Drawable> self, s32 slot, f32 x, f32 y, f32 u,
                                    f32 v, f32 w, f32 h);
// With a resolved texture the size becomes the picture's, truncated to the size quantum.
void WidgetSetPosition(Env& g, Guest<Drawable> self, f32 x, f32 y);
// The scale's bits.
u32 WidgetSetScale(Env& g, Guest<Drawable> self, f32 scale);
u32 WidgetReleaseTexture(Env& g, Guest<Drawable> self);
void QuadSetRed(Env& g, Guest<QuadColours> self, u8 value);
void QuadSetGreen(Env& g, Guest<QuadColours> self, u8 value);

}  // namespace qv::game
