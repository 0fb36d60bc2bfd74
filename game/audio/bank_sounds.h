#pragma once
// Bank sounds played on voices: the allocator that hands out voice slots in turn, the
// volume curve from linear levels to millibels, and the routines that point a voice at a
// sound's samples and start it once.

#include "runtime/guest.h"

namespace qv::game {

// What PlaySoundSimple and PlaySoundAtFrequency give for a sound that is not loaded.
inline constexpr u32 kSoundNotLoaded = 0xFFFFFFFE;

u32 AllocVoice(Env& g, u32 table, u32 unused);
s32 VolumeToMb(Env& g, u32 level);
u32 PlaySoundSimple(Env& g, u32 id);
u32 PlaySoundLevels(Env& g, u32 id, u32 front_left, u32 front_right, u32 back_left, u32 back_right);
u32 PlaySoundStereo(Env& g, u32 id, u32 left, u32 right);
u32 PlaySoundAtFrequency(Env& g, u32 id, u32 left, u32 right, u32 frequency);
u32 PlaySampleData(Env& g, u32 front_left, u32 front_right, u32 back_left, u32 back_right, u32 data,
                   u32 bytes, u32 effect);
u32 PlaySampleDataStereo(Env& g, u32 left, u32 right, u32 data, u32 bytes, u32 effect);
u32 LoadSoundIntoVoice(Env& g, u32 voice, u32 id);

}  // namespace qv::game
