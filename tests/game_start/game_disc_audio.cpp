// The audio files in the formats the audio layer reads them in: the sound banks (header,
// 28-byte entries, sample data), the music file (a first sector of 53 {offset, length}
// pairs, then its tracks), the voice-line file (a 4096-byte index with its group and clip
// tables, then the clips) and the segment streams (a 4096-byte header of songs, lists and
// samples, then fixed-size blocks). Every sound is a tone of its own, so that what plays is
// told apart in a capture. The effects image is left out: nothing gives its format, and the
// audio start-up goes on without it.

#include "tests/game_start/game_disc_audio.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "game/audio/image_data.h"
#include "game/testing/game_ledger.h"
#include "game/testing/game_ledger_audio.h"

namespace qv::game_start {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRate = 22050;
constexpr uint32_t kSector = 2048;
constexpr uint32_t kIndexBytes = 4096;

template <class T>
void Put(Bytes& b, size_t at, T value) {
  if (b.size() < at + sizeof value) b.resize(at + sizeof value, 0);
  std::memcpy(b.data() + at, &value, sizeof value);
}

// `frames` frames of 16-bit PCM of `channels` channels: a tone of `cycles` whole cycles,
// so that a looped block joins without a click.
Bytes Tone(uint32_t frames, uint32_t channels, uint32_t cycles, int16_t amplitude) {
  Bytes b(2 * channels * frames);
  for (uint32_t i = 0; i < frames; ++i) {
    const double phase = 2.0 * 3.14159265358979323846 * cycles * i / frames;
    const auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(phase)));
    for (uint32_t c = 0; c < channels; ++c) Put<int16_t>(b, 2 * (channels * i + c), v);
  }
  return b;
}

// The disc's path of a path the ledger gives on drive D.
std::string DiscPath(std::string_view guest_path) {
  constexpr std::string_view kDrive = "D:\\";
  return std::string(guest_path.substr(guest_path.rfind(kDrive, 0) == 0 ? kDrive.size() : 0));
}
std::string LedgerText(uint32_t address) {
  const std::vector<uint8_t>& text = testing::FullLedgerAt(address).value;
  return reinterpret_cast<const char*>(text.data());
}

// A bank of `count` mono sounds, sound i a tone of 0.2 s, present and at the voices' rate.
constexpr uint32_t kSoundFrames = kRate / 5;
uint32_t SoundCycles(uint32_t first_cycles, uint32_t i) {
  return first_cycles + 12 * i;
}
constexpr uint32_t kGlobalBankZeroCycles = 60;

Bytes SoundBank(uint32_t count, uint32_t first_cycles) {
  constexpr uint32_t kHeader = 20, kEntry = 28;
  Bytes samples;
  Bytes b(kHeader + kEntry * count, 0);
  Put<int32_t>(b, 4, static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    const Bytes tone = Tone(kSoundFrames, 1, SoundCycles(first_cycles, i), 6000);
    const size_t entry = kHeader + kEntry * i;
    Put<uint32_t>(b, entry + 0, static_cast<uint32_t>(samples.size()));
    Put<uint32_t>(b, entry + 4, static_cast<uint32_t>(tone.size()));
    Put<uint16_t>(b, entry + 10, kRate);
    Put<uint16_t>(b, entry + 24, 0x20);  // present
    samples.insert(samples.end(), tone.begin(), tone.end());
  }
  Put<uint32_t>(b, 12, static_cast<uint32_t>(b.size()));
  Put<uint32_t>(b, 16, static_cast<uint32_t>(samples.size()));
  b.insert(b.end(), samples.begin(), samples.end());
  return b;
}

// The music file: every directory entry names the one track, stereo Xbox ADPCM blocks (a
// four-byte header a channel, then 32 bytes a channel in four-byte turns) that hold
// silence: predictor 0, step index 0, every code 0.
Bytes MusicFile() {
  constexpr uint32_t kEntries = game::kMusicDirectoryBytes / 8, kBlock = 72, kBlocks = 1024;
  constexpr uint32_t kTrack = kBlock * kBlocks;
  Bytes b(kSector + kTrack, 0);
  for (uint32_t i = 0; i < kEntries; ++i) {
    Put<int32_t>(b, 8 * i, kSector);
    Put<int32_t>(b, 8 * i + 4, kTrack);
  }
  return b;
}

// The voice-line file: each of the 92 groups has one clip, which always plays; the clips
// are four mono tones of 0.3 s.
Bytes VoiceLineFile() {
  constexpr uint32_t kGroups = 92, kClips = 4, kGroupTable = 32;
  constexpr uint32_t kClipTable = kGroupTable + 4 * kGroups, kFrames = 3 * kRate / 10;
  Bytes b(kIndexBytes, 0);
  Put<int32_t>(b, 12, kGroupTable);
  Put<int32_t>(b, 16, kClipTable);
  for (uint32_t g = 0; g < kGroups; ++g) {
    Put<uint16_t>(b, kGroupTable + 4 * g, static_cast<uint16_t>(g % kClips));
    Put<uint8_t>(b, kGroupTable + 4 * g + 2, 255);
    Put<uint8_t>(b, kGroupTable + 4 * g + 3, 1);
  }
  for (uint32_t c = 0; c < kClips; ++c) {
    const Bytes clip = Tone(kFrames, 1, 90 + 30 * c, 6000);
    const auto start = static_cast<int32_t>(b.size());
    Put<int32_t>(b, kClipTable + 8 * c, start);
    Put<int32_t>(b, kClipTable + 8 * c + 4, start + static_cast<int32_t>(clip.size()));
    b.insert(b.end(), clip.begin(), clip.end());
  }
  return b;
}

// A segment stream of one song: list A two bed blocks (stereo, each looped whole), list B
// one block of two one-shot samples (mono, half a block each).
Bytes SegmentFile(uint32_t cycles) {
  constexpr uint32_t kBlock = 0x8000;
  constexpr uint32_t kSong = 12, kListA = 20, kListB = 116, kSamples = 1612;
  Bytes b(kIndexBytes, 0);
  Put<int32_t>(b, 0, kBlock);
  Put<int32_t>(b, 4, 1);
  Put<int32_t>(b, 8, kIndexBytes);
  Put<int32_t>(b, kSong, 2);
  Put<int32_t>(b, kSong + 4, 1);
  const int32_t list_a[2][3] = {{0, 1, 0}, {1, 1, 1}};
  for (uint32_t i = 0; i < 2; ++i)
    for (uint32_t w = 0; w < 3; ++w) Put<int32_t>(b, kListA + 12 * i + 4 * w, list_a[i][w]);
  const int32_t list_b[3] = {2, 2, 2};
  for (uint32_t w = 0; w < 3; ++w) Put<int32_t>(b, kListB + 4 * w, list_b[w]);
  const int32_t samples[4][2] = {
      {0, kBlock}, {0, kBlock}, {0, kBlock / 2}, {kBlock / 2, kBlock / 2}};
  for (uint32_t k = 0; k < 4; ++k) {
    Put<int32_t>(b, kSamples + 8 * k, samples[k][0]);
    Put<int32_t>(b, kSamples + 8 * k + 4, samples[k][1]);
  }
  for (const Bytes& block :
       {Tone(kBlock / 4, 2, cycles, 2000), Tone(kBlock / 4, 2, 2 * cycles, 2000)})
    b.insert(b.end(), block.begin(), block.end());
  for (uint32_t k = 0; k < 2; ++k) {
    const Bytes shot = Tone(kBlock / 4, 1, 8 * cycles + 40 * k, 4000);
    b.insert(b.end(), shot.begin(), shot.end());
  }
  return b;
}

}  // namespace

std::vector<std::string> AudioFiles() {
  using namespace game;
  std::vector<std::string> paths = {LedgerText(kVoiceLinePath), LedgerText(kMusicPath)};
  for (const uint32_t bank : kGlobalBankPaths) paths.push_back(LedgerText(bank));
  paths.push_back(LedgerText(kSegmentPath));
  // The start-up loads the audio of level 1 after the global audio.
  const std::string prefix = LedgerText(kLevelAudioPrefix);
  paths.push_back(prefix + testing::LevelAudioName(1, 0) + std::string(testing::kStreamSuffix));
  for (uint32_t bank = 1; bank < 3; ++bank)
    paths.push_back(prefix + testing::LevelAudioName(1, bank) + std::string(testing::kBankSuffix));
  return paths;
}

double GlobalBankZeroHz(uint32_t index) {
  return SoundCycles(kGlobalBankZeroCycles, index) / kSoundSeconds;
}

std::string AbsentAudioFile() {
  return LedgerText(game::kEffectsImagePath);
}

void WriteAudioFiles(xiso::fixtures::IsoBuilder& disc) {
  const std::vector<std::string> paths = AudioFiles();
  constexpr uint32_t kBankCounts[3] = {kGlobalBankZeroSounds, 4, 4};
  const std::vector<uint8_t> contents[] = {
      VoiceLineFile(),
      MusicFile(),
      SoundBank(kBankCounts[0], kGlobalBankZeroCycles),
      SoundBank(kBankCounts[1], 100),
      SoundBank(kBankCounts[2], 140),
      SegmentFile(64),
      SegmentFile(96),
      SoundBank(kBankCounts[1], 240),
      SoundBank(kBankCounts[2], 280),
  };
  static_assert(std::size(contents) == 9);
  for (size_t i = 0; i < paths.size(); ++i) disc.File(DiscPath(paths[i]), contents[i]);
}

}  // namespace qv::game_start
