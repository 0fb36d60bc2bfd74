#pragma once
// The room character of a place: one of 22 listener reverb presets handed to DirectSound,
// and the pause of every voice, which swaps the room for a neutral one until the resume.

#include "runtime/guest.h"

namespace qv::game {

void SetReverbPreset(Env& g, u32 preset);
void SetDefaultListener(Env& g);
void PauseAllVoices(Env& g, u32 pause);

}  // namespace qv::game
