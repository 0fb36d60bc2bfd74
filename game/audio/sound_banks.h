#pragma once
// The three sound banks read whole from their files, their sample data copied into the
// sample memory one bank after the other and their runtime entries built; the DSP effects
// image handed to DirectSound; and the segment stream's synchronous reader.

#include "runtime/guest.h"

namespace qv::game {

// A missing or short bank file leaves its bank silent and logs a line, the first four
// times a run.
u32 LoadSoundBank(Env& g, u32 unused, u32 bank, u32 path);
void LoadEffectsImage(Env& g);
u32 ReadSoundDataSync(Env& g, u32 unused, u32 file, u32 offset, u32 length, u32 buffer);

}  // namespace qv::game
