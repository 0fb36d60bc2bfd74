#pragma once
// The open prompt drawn over a screen: a framed box sized by its labels and its title, the
// second text, the title, and the items under a pulsing highlight bar.

#include "game/frontend/front_end_screen.h"
#include "runtime/guest.h"

namespace qv::game {

// Draws nothing while the prompt is closed (a count above 3).
void DrawPrompt(Env& g, Guest<FrontEndScreen> self);
GuestFn<void(u32), Convention::kThiscall> ScreenDrawPrompt(Env& g, u32 self);
// The filled box of the size, centred, and its frame.
void DrawPromptBox(Env& g, u32 self, f32 width, f32 height);
// The prompt's filled box and frame at the place and size, from records on self's frame.
void DrawFramedBox(Env& g, u32 self, f32 x, f32 y, f32 width, f32 height);
// The highlight bar and the labels, the last item nearest the box's top line.
void DrawPromptItems(Env& g, Guest<FrontEndScreen> self, f32 width, f32 height);

}  // namespace qv::game
