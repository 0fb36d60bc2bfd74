#pragma once
// The timed prompt screen between levels: in world-select mode it moves on after 10 s or a
// confirm; in Story Mode it asks after 3 s whether to play on or leave for the title.

#include "game/frontend/screen_constructors.h"
#include "runtime/guest.h"

namespace qv::game {

void UpdateTimedPrompt(Env& g, Guest<TimedPromptScreen> self);
// Draws only while the screen is current.
void DrawTimedPrompt(Env& g, Guest<TimedPromptScreen> self);

}  // namespace qv::game
