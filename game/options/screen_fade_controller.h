#pragma once
// The one screen-fade controller's update, once a frame: the overlay quad that covers or
// uncovers the screen, the level every widget's alpha is scaled by, and the overlay's
// drawing.

#include "game/common/screen_fade.h"
#include "game/components/drawable.h"
#include "runtime/guest.h"

namespace qv::game {

// Yields 1 on the call that ends a stepped fade, else 0.
u32 ScreenFade(Env& g);
// Stops the fade, leaving the overlay shown at the alpha it had and the widgets unscaled.
void ScreenFadeReset(Env& g, Guest<ScreenFadeState> self);
// The overlay black and clear, the widgets at their full level, no fade running.
u32 ScreenFadeConstruct(Env& g, Guest<ScreenFadeState> self);
// The colours, the level and the flags stay.
void ScreenFadeClearTimers(Env& g);
u32 QuadSetAlpha(Env& g, Guest<QuadColours> self, u8 alpha);
// Alphas of 15 and below are not drawn.
void DrawScreenFadeOverlay(Env& g);
// The frame's audio, then the fade's mode: non-zero while a fade runs.
u32 AudioFrameAndClock(Env& g);
// Starts the fade to opaque and returns at once: that fade never reports completion, so
// waiting on it could not end.
void RunScreenFade(Env& g, s32 a, s32 b);

}  // namespace qv::game
