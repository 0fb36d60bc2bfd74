#pragma once
// Text objects: a string of their own drawn at their origin in a font found by name, at a
// size, with a paint of their own put through the colour transform.

#include "engine/fonts/object_2d.h"
#include "runtime/guest.h"

namespace qv::game {

Guest<Object2D> TextObjectCreate(Env& g, u32 string, u32 font_name);
// A string whose buffer cannot be had leaves string 0 and capacity 0.
Guest<Object2D> TextObjectInit(Env& g, Guest<Object2D> text, u32 string, u32 font_name);
// A NULL string changes nothing; the buffer only grows, and one is taken for any string
// on an object without one.
Guest<Object2D> TextObjectSetString(Env& g, Guest<Object2D> text, u32 string);
u32 TextObjectGetString(Env& g, Guest<Object2D> text);
Guest<Object2D> TextObjectSetFont(Env& g, Guest<Object2D> text, u32 font_name);
// 0 without a font reference.
u32 TextObjectGetFontName(Env& g, Guest<Object2D> text);
// The copied texture takes a reference before the object's own paint lets its old one go.
Guest<Object2D> TextObjectSetPaint(Env& g, Guest<Object2D> text, Guest<Paint> paint);
Guest<Paint> TextObjectGetPaint(Env& g, Guest<Object2D> text);
Guest<Object2D> TextObjectSetSize(Env& g, Guest<Object2D> text, f32 size);
f32 TextObjectGetSize(Env& g, Guest<Object2D> text);
// Draws nothing without a font reference, its font or a string.
Guest<Object2D> TextObjectRender(Env& g, Guest<Object2D> text);
u32 TextObjectDestroy(Env& g, Guest<Object2D> text);

}  // namespace qv::game
