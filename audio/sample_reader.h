#pragma once
// One sample of one source channel of a voice, read in place from the game's sound data:
// 8-bit and 16-bit PCM, and Xbox ADPCM decoded a whole block at a time into the voice's
// cache so that reading frame after frame decodes each block once.

#include <algorithm>
#include <array>

#include "audio/dsound_state.h"
#include "runtime/guest_types.h"
#include "runtime/guest_view.h"
#include "runtime/memory.h"

namespace qv::dsound {

constexpr u32 kAdpcmBlockBytesPerChannel = 36;
constexpr u32 kAdpcmFramesPerBlock = 64;
constexpr u32 kAdpcmMaxChannels = 8;
// The samples a block decodes to per channel: its header's and one per nibble.
constexpr u32 kAdpcmBlockSamples = 65;
// The IMA step sizes and the step-index change of each nibble the decoder works with.
inline constexpr std::array<s32, 89> kAdpcmSteps{
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
inline constexpr std::array<s32, 16> kAdpcmIndexChanges{-1, -1, -1, -1, 2, 4, 6, 8,
                                                        -1, -1, -1, -1, 2, 4, 6, 8};

// A sample in [-1, 1) of frame `frame` counted from the guest address `data`; the channel is
// clamped to the voice's last. Addresses wrap at 4 GB as the console's arithmetic does. An
// ADPCM voice of more than 8 channels reads silence: its cache holds 8.
// Inline: the mixer reads up to four samples per voice and frame.
inline f32 ReadSample(Voice& voice, u32 data, u32 frame, int channel);

// Decodes the ADPCM block at the guest address into the voice's cache (m = min(channels,
// 8) channels) and marks it cached.
void DecodeAdpcmBlock(Voice& voice, u32 block);
// Decodes `count` blocks of one or two channels at the guest addresses into `out`, one after
// the other, each laid out as the voice's cache holds one (kAdpcmBlockSamples frames):
// several blocks at once, their chains side by side.
void DecodeAdpcmBlocks(u32 channels, const u32* blocks, u32 count, s16* out);

inline f32 ReadSample(Voice& voice, u32 data, u32 frame, int channel) {
  const u32 last = std::max<u32>(voice.channels, 1) - 1;
  const u32 c = channel < 0 ? 0 : std::min(static_cast<u32>(channel), last);
  const u8* mem = memory::Base();
  if (voice.format_tag == kFormatXboxAdpcm) {
    const u32 n = voice.channels;
    if (n > kAdpcmMaxChannels) return 0.0f;
    // Guest arithmetic: the block address wraps at 4 GB.
    const u32 block = data + (frame / kAdpcmFramesPerBlock) * kAdpcmBlockBytesPerChannel * n;
    if (block != voice.adpcm_block) DecodeAdpcmBlock(voice, block);
    return static_cast<f32>(voice.adpcm_cache[(frame % kAdpcmFramesPerBlock) * n + c]) / 32768.0f;
  }
  const u32 frame_address = data + frame * voice.block_align;
  if (voice.bits_per_sample == 8) {
    return static_cast<f32>(static_cast<s32>(Load<u8>(mem, frame_address + c)) - 128) / 128.0f;
  }
  return static_cast<f32>(Load<s16>(mem, frame_address + 2 * c)) / 32768.0f;
}

}  // namespace qv::dsound
