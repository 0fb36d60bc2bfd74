#pragma once
// The three voice tables made at audio start-up, one a sample format, whose slots each own
// one DirectSound buffer for the run; the sweep that frees a slot once its buffer stops;
// the bank entry arrays and two small slot operations.

#include "game/audio/voice_slot.h"
#include "runtime/guest.h"

namespace qv::game {

u32 CreateVoiceTables(Env& g);
void AllocSoundBankEntries(Env& g, u32 bank, u32 count);
void SweepFinishedVoices(Env& g);
void EnableVoiceEffectSend(Env& g, u32 voice);
u32 IsVoiceStopping(Env& g, u32 voice);

}  // namespace qv::game
