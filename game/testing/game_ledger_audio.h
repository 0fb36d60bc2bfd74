#pragma once
// The audio layer's values of ours in the game ledger that the synthetic disc's audio files
// follow: the folder and names of the files the loads open, the sample memory the banks
// share, and the sound sets' name keys with the texts they point to.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/image_data.h"

namespace qv::testing {

// The disc's audio folder, which every path of the audio layer starts with, and the
// suffixes of the segment streams' and the sound banks' files.
constexpr std::string_view kAudioFolder = "D:\\audio\\";
constexpr std::string_view kStreamSuffix = ".seg";
constexpr std::string_view kBankSuffix = ".bnk";
// Level `level`'s names of its segment stream (which 0) and its banks 1 and 2 (which 1, 2).
std::string LevelAudioName(uint32_t level, uint32_t which);

// The sample memory the three banks' sample data share.
constexpr uint32_t kAudioSampleMemoryBytes = 0x40000;
// The bin of each mix-bin pair in every speaker mode: the speakers, then the effect sends.
constexpr uint32_t kAudioPairBins[8] = {0, 1, 2, 3, 4, 5, 10, 11};

// The sound sets' 209 name keys: key k's text, 8 bytes a key from this slot on.
constexpr uint32_t kSoundSetKeys = 209;
constexpr uint32_t kSoundSetKeyText = game::PlaceholderSlot(23500);
constexpr uint32_t SoundSetKeyText(uint32_t k) {
  return kSoundSetKeyText + 8 * (k - 1);
}
std::string SoundSetKey(uint32_t k);

}  // namespace qv::testing
