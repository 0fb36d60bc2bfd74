#pragma once
// The fixed sequences of music, voice lines, cues and rooms that story states and object
// events post: the audio state switch and the cues of an object's event by level and kind.

#include "runtime/guest.h"

namespace qv::game {

// States above 36 do nothing.
void UpdateAudioState(Env& g, u32 state);
void PlayObjectEventCues(Env& g, u32 kind);

}  // namespace qv::game
