#pragma once
// A level's audio from its start to its reset: the level's tables and sound bank loaded,
// its music and room started and level audio switched on; the reset on leaving it, with its
// front-end and level variants and the plain disable; and the sound sets objects get for
// the level.

#include "runtime/guest.h"

namespace qv::game {

// Level 33 loads level 31's tables and audio; the level word keeps 33.
void AudioLoadLevelSounds(Env& g, u32 level);
void StartLevelMusic(Env& g);
void ResetAudio(Env& g);
void ResetAudioToFrontEnd(Env& g);
void ResetAudioForLevel(Env& g);
void DisableAudio(Env& g);
void AudioLoadRequest(Env& g, u32 name, u32 set);

}  // namespace qv::game
