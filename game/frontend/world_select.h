#pragma once
// The world select screen: a row of eight world frames with arrows, a colour frame on the
// chosen world, its name, and three buttons below; its start, input, slide animations (with
// the requests that leave it) and drawing, and the placement of its colour frame.

#include "game/components/drawable.h"
#include "game/frontend/screen_constructors.h"
#include "runtime/guest.h"

namespace qv::game {

// The cursor starts on the current world; `world` is not read.
void StartWorldSelect(Env& g, Guest<WorldSelectScreen> self, u8 world);
// The prompt's step comes first; the edges are taken only while the screen is ready, each
// test reading them again, so that several may act in one frame.
void HandleWorldSelectInput(Env& g, Guest<WorldSelectScreen> self);
// Every animation moves in ticks of more than 20 ms; a step entered by an earlier one runs
// in the same call.
void AnimateWorldSelect(Env& g, Guest<WorldSelectScreen> self);
void DrawWorldSelect(Env& g, Guest<WorldSelectScreen> self);
// At (x, y) with the picture rectangle (u, v, width, height), all scaled by the layout scale.
void PlaceWorldSelectFrame(Env& g, Guest<Drawable> self, f32 x, f32 y, f32 u, f32 v, f32 width,
                           f32 height, s32 flag);

}  // namespace qv::game
