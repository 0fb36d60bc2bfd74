#include "audio/sample_reader.h"

#include <algorithm>
#include <array>

#include "runtime/guest_view.h"
#include "runtime/memory.h"

namespace qv::dsound {
namespace {

constexpr s32 kMaxIndex = 88;

// Each step index and nibble's signed difference, worked out once at 16 x index + nibble.
// The next index is worked out in registers: it depends on the nibble alone, so the chain
// from one sample to the next is an add and a clamp, not a table read.
struct NibbleTables {
  std::array<s32, 16 * (kMaxIndex + 1)> diff{};
};

constexpr NibbleTables MakeNibbleTables() {
  NibbleTables t;
  for (s32 index = 0; index <= kMaxIndex; ++index) {
    for (s32 nibble = 0; nibble < 16; ++nibble) {
      const s32 step = kAdpcmSteps[static_cast<size_t>(index)];
      s32 diff = step >> 3;
      if ((nibble & 4) != 0) diff += step;
      if ((nibble & 2) != 0) diff += step >> 1;
      if ((nibble & 1) != 0) diff += step >> 2;
      if ((nibble & 8) != 0) diff = -diff;
      t.diff[static_cast<size_t>(16 * index + nibble)] = diff;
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
  std::array<s32, kAdpcmMaxChannels> index{};
  for (u32 i = 0; i < m; ++i) {
    const u32 header = block + 4 * i;  // wraps at 4 GB
    predictor[i] = Load<s16>(mem, header);
    index[i] = std::min<s32>(Load<u8>(mem, header + 2), kMaxIndex);
    voice.adpcm_cache[i] = static_cast<s16>(predictor[i]);
  }
  for (u32 j = 0; j < 8; ++j) {
    std::array<u32, kAdpcmMaxChannels> words{};
    // Little-endian: byte k / 2 of a group, its low nibble first, is bits 4k.
    for (u32 i = 0; i < m; ++i) words[i] = Load<u32>(mem, block + 4 * m + (j * m + i) * 4);
    for (u32 k = 0; k < 8; ++k) {
      s16* frame = voice.adpcm_cache.data() + (1 + 8 * j + k) * m;
      for (u32 i = 0; i < m; ++i) {
        const u32 nibble = (words[i] >> (4 * k)) & 0xF;
        const s32 diff = kNibbles.diff[16 * static_cast<u32>(index[i]) + nibble];
        predictor[i] = std::clamp(predictor[i] + diff, -32768, 32767);
        index[i] = std::clamp(index[i] + kAdpcmIndexChanges[nibble], 0, kMaxIndex);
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
