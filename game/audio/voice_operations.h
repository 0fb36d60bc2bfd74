#pragma once
// The small operations on a held voice (start, stop and release, levels, frequency, data,
// loop region, position, status, filter), the silencing of every voice, and the speaker
// mode that picks the mix-bin layout of all voices.

#include "runtime/guest.h"

namespace qv::game {

void PlayVoice(Env& g, u32 voice, u32 loop);
void PlayVoiceOnce(Env& g, u32 voice);
void StopVoiceBuffer(Env& g, u32 voice);
void StopAndReleaseVoice(Env& g, u32 voice);
void SetVoiceVolume(Env& g, u32 voice, u32 left, u32 right);
void SetVoiceVolume4(Env& g, u32 voice, u32 front_left, u32 front_right, u32 back_left,
                     u32 back_right);
void SetVoiceVolumeStereo(Env& g, u32 voice, u32 left, u32 right);
void SetVoiceVolumeCentre(Env& g, u32 voice, u32 level, u32 effect);
void SetVoiceFrequency(Env& g, u32 voice, u32 frequency);
void SetVoiceData(Env& g, u32 voice, u32 data, u32 bytes);
void SetVoiceLoopRegion(Env& g, u32 voice, u32 start, u32 length);
u32 GetVoicePosition(Env& g, u32 voice);
void SetVoicePosition(Env& g, u32 voice, u32 position);
u32 GetVoiceStatus(Env& g, u32 voice);
void SetVoiceFilter(Env& g, u32 voice, u32 cutoff, u32 resonance);
void SilenceAllVoices(Env& g);
void SetSpeakerMode(Env& g, u32 mode);
void ApplySpeakerMode(Env& g);

}  // namespace qv::game
