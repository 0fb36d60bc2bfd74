#pragma once
// The three sound banks read whole from their files, their sample data copied into the
// sample memory one bank after the other and their runtime entries built; the DSP effects
// image handed to DirectSound; and the segment stream's synchronous reader.

#include "base/log_limit.h"
#include "runtime/guest.h"

namespace qv::game {

// The line a missing or short bank file logs, the first four times a run.
extern log::LineBudget g_missing_bank_lines;

u32 LoadSoundBank(Env& g, u32 unused, u32 bank, u32 path);
void LoadEffectsImage(Env& g);
u32 ReadSoundDataSync(Env& g, u32 unused, u32 file, u32 offset, u32 length, u32 buffer);

}  // namespace qv::game
