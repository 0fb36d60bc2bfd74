#pragma once
// The placement of a drawable from values in screen units: its position, and while it asks
// for it its size as fractions of the screen truncated to whole steps.

#include "game/components/drawable.h"
#include "runtime/guest.h"

namespace qv::game {

// The size is converted only while the drawable's word +56 is set; a negative size counts
// by its magnitude.
void FrontEndComputeLayout(Env& g, Guest<Drawable> self, f32 x, f32 y, f32 width, f32 height);
// The same with the size scaled by the image's sprite scale first.
void FrontEndComputeLayoutScaled(Env& g, Guest<Drawable> self, f32 x, f32 y, f32 width, f32 height);

}  // namespace qv::game
