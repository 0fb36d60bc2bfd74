#include "audio/sample_reader.h"

#include <algorithm>
#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "audio/transpose8.h"
#include "base/vector_paths.h"
#include "runtime/guest_view.h"
#include "runtime/memory.h"

namespace qv::dsound {
namespace {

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
      const s32 step = kAdpcmSteps[static_cast<size_t>(index)];
      s32 diff = step >> 3;
      if ((nibble & 4) != 0) diff += step;
      if ((nibble & 2) != 0) diff += step >> 1;
      if ((nibble & 1) != 0) diff += step >> 2;
      if ((nibble & 8) != 0) diff = -diff;
      NibbleEntry& e = t.entries[static_cast<size_t>(16 * index + nibble)];
      e.diff = diff;
      e.next_row = static_cast<u32>(
          16 * std::clamp(index + kAdpcmIndexChanges[static_cast<size_t>(nibble)], 0, kMaxIndex));
    }
  }
  return t;
}

constexpr NibbleTables kNibbles = MakeNibbleTables();

}  // namespace

namespace {

// One channel of one block: where its header and first word lie, and where its samples go
// (as many apart as the block has channels).
struct Lane {
  u32 header;
  u32 words;
  s16* out;
};

// L lanes (0 for any count up to 8) of blocks of C channels (0 for any count) side by side:
// each lane is a chain of its own that the processor can overlap.
template <u32 L, u32 C>
void DecodeLanes(const Lane* lanes, u32 count, u32 channels) {
  const u32 m = L != 0 ? L : count;
  const u32 c = C != 0 ? C : channels;
  const u8* mem = memory::Base();
  // Copies in locals: a sample's store could otherwise alias the lanes.
  std::array<s32, kAdpcmMaxChannels> predictor{};
  std::array<u32, kAdpcmMaxChannels> row{};  // 16 x the step index
  std::array<u32, kAdpcmMaxChannels> words_at{};
  std::array<s16*, kAdpcmMaxChannels> out{};
  for (u32 i = 0; i < m; ++i) {
    predictor[i] = Load<s16>(mem, lanes[i].header);
    row[i] = 16 * static_cast<u32>(std::min<s32>(Load<u8>(mem, lanes[i].header + 2), kMaxIndex));
    words_at[i] = lanes[i].words;
    out[i] = lanes[i].out;
    out[i][0] = static_cast<s16>(predictor[i]);
  }
  for (u32 j = 0; j < 8; ++j) {
    std::array<u32, kAdpcmMaxChannels> words{};
    // Little-endian: byte k / 2 of a group, its low nibble first, is bits 4k. Guest
    // arithmetic: the addresses wrap at 4 GB.
    for (u32 i = 0; i < m; ++i) words[i] = Load<u32>(mem, words_at[i] + 4 * c * j);
    for (u32 k = 0; k < 8; ++k) {
      for (u32 i = 0; i < m; ++i) {
        const NibbleEntry& e = kNibbles.entries[row[i] + ((words[i] >> (4 * k)) & 0xF)];
        predictor[i] = std::clamp(predictor[i] + e.diff, -32768, 32767);
        row[i] = e.next_row;
        out[i][(1 + 8 * j + k) * c] = static_cast<s16>(predictor[i]);
      }
    }
  }
}

// Lanes of blocks of `channels` channels.
void DecodeLaneList(const Lane* lanes, u32 count, u32 channels) {
  if (channels == 1) {
    switch (count) {
      case 1:
        return DecodeLanes<1, 1>(lanes, count, channels);
      case 2:
        return DecodeLanes<2, 1>(lanes, count, channels);
      case 3:
        return DecodeLanes<3, 1>(lanes, count, channels);
      default:
        return DecodeLanes<4, 1>(lanes, count, channels);
    }
  }
  if (channels == 2) {
    if (count == 2) return DecodeLanes<2, 2>(lanes, count, channels);
    return DecodeLanes<4, 2>(lanes, count, channels);
  }
  DecodeLanes<0, 0>(lanes, count, channels);
}

#if defined(__x86_64__)
#define QV_ADPCM_AVX2 __attribute__((target("avx2")))

// The eight words of each lane's block channel (lane l's word j in r[l] lane j), each read
// where it lies.
template <u32 C>
QV_ADPCM_AVX2 inline void LaneWords(const u8* mem, const std::array<u32, 8>& words_at,
                                    __m256i (&r)[8]) {
  for (u32 l = 0; l < 8; ++l) {
    if constexpr (C == 1) {
      r[l] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mem + words_at[l]));
    } else {
      // Both channels' words side by side, from the first channel's: this lane's are every
      // other one.
      const u8* from = mem + words_at[l & ~1u];
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
      const __m256i pick = (l & 1) == 0 ? _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7)
                                        : _mm256_setr_epi32(1, 3, 5, 7, 0, 2, 4, 6);
      r[l] = _mm256_permute2x128_si256(_mm256_permutevar8x32_epi32(a, pick),
                                       _mm256_permutevar8x32_epi32(b, pick), 0x20);
    }
  }
}

// Eight lanes of blocks of C channels in the eight lanes of a vector: the chains step
// together, a lane's difference gathered from the table, its next index worked out from
// the nibble as the table's next row holds it. Fewer lanes repeat the last, writing
// nowhere. The words come in and the samples go out eight by eight, turned between lanes
// and time in registers.
template <u32 C>
QV_ADPCM_AVX2 void DecodeEightLanes(const Lane* lanes, u32 count) {
  constexpr u32 kLanes = 8;
  const u8* mem = memory::Base();
  alignas(32) std::array<s32, kLanes> predictor_in{};
  alignas(32) std::array<s32, kLanes> index_in{};
  std::array<u32, kLanes> words_at{};
  std::array<s16*, kLanes> out{};
  // The words are read in place unless a block reaches past the 4 GB space, and two
  // channels of a block go in and out as pairs of lanes, as the caller lays them (the lanes
  // past the count then repeat the last pair).
  bool in_place = C == 1 || count % 2 == 0;
  for (u32 l = 0; l < kLanes; ++l) {
    const u32 from = l < count ? l : C == 2 && in_place ? count - 2 + l % 2 : count - 1;
    const Lane& lane = lanes[from];
    predictor_in[l] = Load<s16>(mem, lane.header);
    index_in[l] = std::min<s32>(Load<u8>(mem, lane.header + 2), kMaxIndex);  // wraps at 4 GB
    words_at[l] = lane.words;
    out[l] = lane.out;
    in_place = in_place && InSpace(lane.words, 32 * C);
  }
  for (u32 l = 0; C == 2 && in_place && l < kLanes; l += 2) {
    in_place = words_at[l + 1] == words_at[l] + 4 && out[l + 1] == out[l] + 1;
  }
  for (u32 l = 0; l < count; ++l) out[l][0] = static_cast<s16>(predictor_in[l]);
  __m256i all_words[kLanes];
  if (in_place) {
    LaneWords<C>(mem, words_at, all_words);
    Transpose8x8(all_words);
  }
  __m256i predictor = _mm256_load_si256(reinterpret_cast<const __m256i*>(predictor_in.data()));
  __m256i index = _mm256_load_si256(reinterpret_cast<const __m256i*>(index_in.data()));
  const __m256i fifteen = _mm256_set1_epi32(15);
  const __m256i seven = _mm256_set1_epi32(7);
  const __m256i three = _mm256_set1_epi32(3);
  const __m256i six = _mm256_set1_epi32(6);
  const __m256i minus_one = _mm256_set1_epi32(-1);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i top = _mm256_set1_epi32(kMaxIndex);
  const __m256i low = _mm256_set1_epi32(-32768);
  const __m256i high = _mm256_set1_epi32(32767);
  const int* diffs = &kNibbles.entries[0].diff;
  for (u32 j = 0; j < 8; ++j) {
    __m256i words;
    if (in_place) {
      words = all_words[j];
    } else {
      alignas(32) std::array<u32, kLanes> word_in;
      // Little-endian: byte k / 2 of a group, its low nibble first, is bits 4k. Guest
      // arithmetic: the addresses wrap at 4 GB.
      for (u32 l = 0; l < kLanes; ++l) word_in[l] = Load<u32>(mem, words_at[l] + 4 * C * j);
      words = _mm256_load_si256(reinterpret_cast<const __m256i*>(word_in.data()));
    }
    __m256i samples[8];
    for (u32 k = 0; k < 8; ++k) {
      const __m256i nibble = _mm256_and_si256(
          _mm256_srl_epi32(words, _mm_cvtsi32_si128(static_cast<int>(4 * k))), fifteen);
      const __m256i at = _mm256_add_epi32(_mm256_slli_epi32(index, 4), nibble);
      const __m256i diff = _mm256_i32gather_epi32(diffs, at, 8);
      predictor = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(predictor, diff), low), high);
      // The index moves by -1 for magnitudes 0 to 3, else by 2 m - 6.
      const __m256i m = _mm256_and_si256(nibble, seven);
      const __m256i up = _mm256_sub_epi32(_mm256_slli_epi32(m, 1), six);
      const __m256i change = _mm256_blendv_epi8(minus_one, up, _mm256_cmpgt_epi32(m, three));
      index = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(index, change), zero), top);
      samples[k] = predictor;
    }
    const u32 at = 1 + 8 * j;
    if (!in_place) {
      alignas(32) std::array<std::array<s32, kLanes>, 8> held;
      for (u32 k = 0; k < 8; ++k) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(held[k].data()), samples[k]);
      }
      for (u32 l = 0; l < count; ++l) {
        for (u32 k = 0; k < 8; ++k) out[l][(at + k) * C] = static_cast<s16>(held[k][l]);
      }
      continue;
    }
    // samples[l] lane k: lane l's sample k, every one within 16 bits.
    Transpose8x8(samples);
    if constexpr (C == 1) {
      for (u32 l = 0; l < kLanes; l += 2) {
        const __m256i pair =
            _mm256_permute4x64_epi64(_mm256_packs_epi32(samples[l], samples[l + 1]), 0xD8);
        if (l < count) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out[l] + at), _mm256_castsi256_si128(pair));
        }
        if (l + 1 < count) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out[l + 1] + at),
                           _mm256_extracti128_si256(pair, 1));
        }
      }
    } else {
      const __m256i mask = _mm256_set1_epi32(0xFFFF);
      for (u32 l = 0; l < kLanes; l += 2) {
        if (l >= count) break;
        const __m256i both = _mm256_or_si256(_mm256_and_si256(samples[l], mask),
                                             _mm256_slli_epi32(samples[l + 1], 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[l] + 2 * at), both);
      }
    }
  }
}

bool EightLanes() {
  return vector_paths::Allowed() >= vector_paths::Level::kAvx2;
}
#endif

// Channel i of a block of m channels.
Lane LaneOf(u32 block, u32 i, u32 m, s16* out) {
  // Guest arithmetic: the addresses wrap at 4 GB.
  return {block + 4 * i, block + 4 * m + 4 * i, out + i};
}

}  // namespace

void DecodeAdpcmBlock(Voice& voice, u32 block) {
  const u32 m = std::min<u32>(voice.channels, kAdpcmMaxChannels);
  std::array<Lane, kAdpcmMaxChannels> lanes;
  for (u32 i = 0; i < m; ++i) lanes[i] = LaneOf(block, i, m, voice.adpcm_cache.data());
  DecodeLaneList(lanes.data(), m, m);
  voice.adpcm_block = block;
}

void DecodeAdpcmBlocks(u32 channels, const u32* blocks, u32 count, s16* out) {
#if defined(__x86_64__)
  if (channels <= 2 && count * channels >= 4 && EightLanes()) {
    std::array<Lane, 8> eight;
    u32 n = 0;
    for (u32 b = 0; b < count; ++b) {
      for (u32 i = 0; i < channels; ++i) {
        eight[n++] = LaneOf(blocks[b], i, channels, out + b * kAdpcmBlockSamples * channels);
      }
      if (n + channels > eight.size() || b + 1 == count) {
        channels == 1 ? DecodeEightLanes<1>(eight.data(), n) : DecodeEightLanes<2>(eight.data(), n);
        n = 0;
      }
    }
    return;
  }
#endif
  // Four chains at a time: four blocks of one channel, two of two.
  constexpr u32 kChains = 4;
  std::array<Lane, kChains> lanes;
  u32 n = 0;
  for (u32 b = 0; b < count; ++b) {
    for (u32 i = 0; i < channels; ++i) {
      lanes[n++] = LaneOf(blocks[b], i, channels, out + b * kAdpcmBlockSamples * channels);
    }
    if (n + channels > kChains || b + 1 == count) {
      DecodeLaneList(lanes.data(), n, channels);
      n = 0;
    }
  }
}

}  // namespace qv::dsound

#undef QV_ADPCM_AVX2
