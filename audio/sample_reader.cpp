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

// Each step index and nibble's signed difference and next index, worked out once, side by
// side at 16 x index + nibble: a sample's one address gives both, and the next index comes
// already times 16.
struct NibbleEntry {
  s32 diff = 0;
  u32 next_row = 0;
};
struct NibbleTables {
  std::array<NibbleEntry, 16 * (kMaxIndex + 1)> entries{};
};

constexpr NibbleTables MakeNibbleTables() {
  NibbleTables t;
  for (s32 index = 0; index <= kMaxIndex; ++index) {
    for (s32 nibble = 0; nibble < 16; ++nibble) {
      const s32 step = kStepTable[static_cast<size_t>(index)];
      s32 diff = step >> 3;
      if ((nibble & 4) != 0) diff += step;
      if ((nibble & 2) != 0) diff += step >> 1;
      if ((nibble & 1) != 0) diff += step >> 2;
      if ((nibble & 8) != 0) diff = -diff;
      NibbleEntry& e = t.entries[static_cast<size_t>(16 * index + nibble)];
      e.diff = diff;
      e.next_row = static_cast<u32>(
          16 * std::clamp(index + kIndexTable[static_cast<size_t>(nibble)], 0, kMaxIndex));
    }
  }
  return t;
}

constexpr NibbleTables kNibbles = MakeNibbleTables();

}  // namespace

namespace {

// M channels (0 for any count up to 8) side by side: each is a chain of its own that the
// processor can overlap.
template <u32 M>
void DecodeChannels(Voice& voice, u32 block, u32 channels) {
  const u32 m = M != 0 ? M : channels;
  const u8* mem = memory::Base();
  std::array<s32, kAdpcmMaxChannels> predictor{};
  std::array<u32, kAdpcmMaxChannels> row{};  // 16 x the step index
  for (u32 i = 0; i < m; ++i) {
    const u32 header = block + 4 * i;  // wraps at 4 GB
    predictor[i] = Load<s16>(mem, header);
    row[i] = 16 * static_cast<u32>(std::min<s32>(Load<u8>(mem, header + 2), kMaxIndex));
    voice.adpcm_cache[i] = static_cast<s16>(predictor[i]);
  }
  for (u32 j = 0; j < 8; ++j) {
    std::array<u32, kAdpcmMaxChannels> words{};
    // Little-endian: byte k / 2 of a group, its low nibble first, is bits 4k.
    for (u32 i = 0; i < m; ++i) words[i] = Load<u32>(mem, block + 4 * m + (j * m + i) * 4);
    for (u32 k = 0; k < 8; ++k) {
      s16* frame = voice.adpcm_cache.data() + (1 + 8 * j + k) * m;
      for (u32 i = 0; i < m; ++i) {
        const NibbleEntry& e = kNibbles.entries[row[i] + ((words[i] >> (4 * k)) & 0xF)];
        predictor[i] = std::clamp(predictor[i] + e.diff, -32768, 32767);
        row[i] = e.next_row;
        frame[i] = static_cast<s16>(predictor[i]);
      }
    }
  }
}

}  // namespace

void DecodeAdpcmBlock(Voice& voice, u32 block) {
  const u32 m = std::min<u32>(voice.channels, kAdpcmMaxChannels);
  if (m == 1) {
    DecodeChannels<1>(voice, block, m);
  } else if (m == 2) {
    DecodeChannels<2>(voice, block, m);
  } else {
    DecodeChannels<0>(voice, block, m);
  }
  voice.adpcm_block = block;
}

}  // namespace qv::dsound
