#pragma once
// Drawing a widget for the current frame: its texture resolved, then its picture drawn
// plainly or animated by its effect mode (scrolls, a blink, a shake, a drift, a card flip,
// alpha and zoom pulses, a bob, a dimmed colour, fixed zooms). Each effect keeps one clock
// for the whole game, so every widget of an effect moves in step.
// A blink of no period stays dark while its clock runs.

#include "game/components/drawable.h"
#include "runtime/guest.h"

namespace qv::game {

// 0 when the texture is not resolved (nothing drawn, no clock moved), else 1, also for a
// mode that draws nothing.
u32 WidgetDraw(Env& g, Guest<Drawable> self);

}  // namespace qv::game
