#pragma once
// The marked stand-ins the synthetic start-up and the level scratch's frames of play share: the
// one line each logs the first time it answers, and those a level's frames reach (the C
// runtime's generator and the game's routines that no text gives a body).

#include "runtime/guest.h"

namespace qv::game_start {

// Logs once, by the name of the image's routine at `entry` (its address where the table has
// no row), that stand-in `index` answers for it. Indices are given once: 0 to 47 the
// start-up's own, 48 to 63 the C runtime's file routines, 64 to 79 the console library's.
void Marked(Env& g, u32 index, u32 entry);

// The C runtime's generator and its rounding routine, which a level's frames reach too.
u32 Rand(Env& g);
f64 Round(Env& g, f64 value);

// Each answers as a method that does nothing, its caller reading no answer; the player's frame
// counts the frames of play.
void ViewLinkFrame(Env& g, u32 view_link);
void PlayerFrame(Env& g, u32 player);
void UpdateLevelPanels(Env& g);

// The object and clip classes' type queries (slot 0 of their class tables): each answers its
// class's type, 2 a game object, 1 a clip resource.
u32 ObjectTypeQuery(Env& g, u32 object);
u32 ClipTypeQuery(Env& g, u32 clip);

}  // namespace qv::game_start
