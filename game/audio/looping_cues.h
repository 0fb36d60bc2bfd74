#pragma once
// The looping sounds the game holds in its own voice words: the ambient loop with its
// fades, the state loop with its start and stop cues, the two loops of the numbered audio
// scripts; and the cue of a player action, which silences the loops and the music.

#include "runtime/guest.h"

namespace qv::game {

void SetAmbientLoop(Env& g, u32 on);
void UpdateAmbientLoopFade(Env& g);
void SetLoopSoundState(Env& g, u32 state);
void AudioCommandScript(Env& g, u32 script);
void PlayActionCue(Env& g, u32 action);

}  // namespace qv::game
