#pragma once
// One sample of one source channel of a voice, read in place from the game's sound data:
// 8-bit and 16-bit PCM, and Xbox ADPCM decoded a whole block at a time into the voice's
// cache so that reading frame after frame decodes each block once.

#include "audio/dsound_state.h"
#include "runtime/guest_types.h"

namespace qv::dsound {

constexpr u32 kAdpcmBlockBytesPerChannel = 36;
constexpr u32 kAdpcmFramesPerBlock = 64;
constexpr u32 kAdpcmMaxChannels = 8;

// A sample in [-1, 1) of frame `frame` counted from the guest address `data`; the channel is
// clamped to the voice's last. Addresses wrap at 4 GB as the console's arithmetic does. An
// ADPCM voice of more than 8 channels reads silence: its cache holds 8.
f32 ReadSample(Voice& voice, u32 data, u32 frame, int channel);

// Decodes the ADPCM block at the guest address into the voice's cache (m = min(channels,
// 8) channels) and marks it cached.
void DecodeAdpcmBlock(Voice& voice, u32 block);

}  // namespace qv::dsound
