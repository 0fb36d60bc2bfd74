#pragma once
// The audio layer's start-up (the voice tables, the bank arrays, the read request, the
// voice-line and music files and the music directory) and the load of what every level
// shares: the three global banks, the two music players, the voice-line index and the
// segment stream; and the load of one level's own: its segment stream and its banks 1 and 2.
// A level past 31, or negative, loads level 1's.

#include "runtime/guest.h"

namespace qv::game {

u32 AudioStartUp(Env& g);
u32 LoadGlobalAudio(Env& g);
void LoadLevelAudio(Env& g, u32 level);

}  // namespace qv::game
