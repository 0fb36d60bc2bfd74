#include "audio/sample_reader.h"

#include <algorithm>
#include <array>

#include "runtime/guest_view.h"
#include "runtime/memory.h"

namespace qv::dsound {
namespace {

constexpr std::array<s32, 89> kStepTable{
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr std::array<s32, 16> kIndexTable{-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
constexpr s32 kMaxIndex = 88;

}  // namespace

void DecodeAdpcmBlock(Voice& voice, u32 block) {
  const u8* mem = memory::Base();
  const u32 m = std::min<u32>(voice.channels, kAdpcmMaxChannels);
  for (u32 i = 0; i < m; ++i) {
    const u32 header = block + 4 * i;  // wraps at 4 GB
    s32 predictor = Load<s16>(mem, header);
    s32 index = std::min<s32>(Load<u8>(mem, header + 2), kMaxIndex);
    voice.adpcm_cache[i] = static_cast<s16>(predictor);
    for (u32 j = 0; j < 8; ++j) {
      const u32 group = block + 4 * m + (j * m + i) * 4;
      for (u32 k = 0; k < 8; ++k) {
        const u8 byte = Load<u8>(mem, group + k / 2);
        const s32 nibble = (k % 2 == 0) ? (byte & 0xF) : (byte >> 4);
        const s32 step = kStepTable[static_cast<size_t>(index)];
        s32 diff = step >> 3;
        if ((nibble & 4) != 0) diff += step;
        if ((nibble & 2) != 0) diff += step >> 1;
        if ((nibble & 1) != 0) diff += step >> 2;
        if ((nibble & 8) != 0) diff = -diff;
        predictor = std::clamp(predictor + diff, -32768, 32767);
        index = std::clamp(index + kIndexTable[static_cast<size_t>(nibble)], 0, kMaxIndex);
        voice.adpcm_cache[(1 + 8 * j + k) * m + i] = static_cast<s16>(predictor);
      }
    }
  }
  voice.adpcm_block = block;
}

f32 ReadSample(Voice& voice, u32 data, u32 frame, int channel) {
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
