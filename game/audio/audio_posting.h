#pragma once
// The door of game code into its sound system: the three posting routines that hand a
// numbered audio command its argument words in a block on their own frame, the cue routine,
// the music request and stop, and the small wrappers with fixed arguments the front end and
// the game's sequences call.

#include "runtime/guest.h"

namespace qv::game {

u32 PostAudioCommand(Env& g, u32 command, u32 w0, u32 w1, u32 w2);
u32 PostAudioCommand5(Env& g, u32 command, u32 w0, u32 w1, u32 w2, u32 w3, u32 w4);
u32 PostAudioCommand6(Env& g, u32 command, u32 w0, u32 w1, u32 w2, u32 w3, u32 w4, u32 w5);
void PlaySoundCue(Env& g, u32 cue, u32 unread);
// Called with ecx 0 and nothing on the stack.
void PlaySoundCue0(Env& g, u32 self);
void PlaySoundCue1(Env& g, u32 self);
void PlaySoundCue2(Env& g);
void PlaySoundCue4(Env& g);
void PlaySoundCue6(Env& g);
// Two routines of the game with one effect.
void PlaySoundCueFlagged(Env& g);
void PlaySoundCueFlaggedB(Env& g);
void PostAudioCommand7(Env& g, u32 value);
u32 SetSoundPitch(Env& g, u32 voice_word, u32 offset);
void PlayMusic(Env& g, u32 track, u32 mode, u32 fade);
void StopMusic(Env& g, u32 fade);
void StopMusicNow(Env& g);
void StopMusicAndSoundPoints(Env& g);
void AudioStopAndPost(Env& g);
void AudioMovieStart(Env& g);

}  // namespace qv::game
