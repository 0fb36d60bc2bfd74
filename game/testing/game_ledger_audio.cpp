// The audio layer's image values in the game ledger. Most are ours: the texts give the
// layouts and leave the values to the game's data. A switch's table is inferred where the
// flow a text describes pairs its entries with the cases; the pairings that no text fixes
// are ours, each case reachable.

#include "game/testing/game_ledger_audio.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "audio/dsound_records.h"
#include "game/audio/image_data.h"
#include "game/testing/game_ledger_parts.h"

namespace qv::testing {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr LedgerSource kOurs = LedgerSource::kOurs;
constexpr LedgerSource kInferred = LedgerSource::kInferred;

template <class T>
void Append(Bytes& b, T value) {
  const size_t at = b.size();
  b.resize(at + sizeof value);
  std::memcpy(b.data() + at, &value, sizeof value);
}

template <class T>
Bytes Values(std::initializer_list<T> values) {
  Bytes b;
  for (T v : values) Append(b, v);
  return b;
}

// A switch's case labels are words of the routine's code that only its table names: ours
// are distinct words, label k at `base` + 16 k.
uint32_t Label(uint32_t base, uint32_t k) {
  return base + 16 * k;
}

// A switch of the image: its table, entry i naming case cases[i], and its `count` labels.
void AddSwitch(std::vector<LedgerEntry>& l, std::string_view table_role, uint32_t table,
               std::string_view labels_role, uint32_t labels, uint32_t base,
               const std::vector<uint32_t>& cases, uint32_t count, LedgerSource pairing) {
  std::vector<uint32_t> words;
  for (uint32_t c : cases) words.push_back(Label(base, c));
  l.push_back({table_role, table, "code", Words(words), pairing});
  std::vector<uint32_t> label_words;
  for (uint32_t k = 0; k < count; ++k) label_words.push_back(Label(base, k));
  l.push_back({labels_role, labels, "code", Words(label_words), kOurs});
}

// Entry i names case i (the cases in the order their values run), or `last` from there.
std::vector<uint32_t> InOrder(uint32_t entries, uint32_t last) {
  std::vector<uint32_t> cases;
  for (uint32_t i = 0; i < entries; ++i) cases.push_back(std::min(i, last));
  return cases;
}

// A byte table by value - first: each value in turn reaches the next entry of the case
// table it indexes, every entry reached.
Bytes Cycling(uint32_t span, uint32_t entries) {
  Bytes b;
  for (uint32_t i = 0; i < span; ++i) b.push_back(static_cast<uint8_t>(i % entries));
  return b;
}

constexpr uint32_t kCommandLabels = 0x7900;
constexpr uint32_t kPairsBytes = 64;

// The commands' cases by number as the posts use them: the routine lists the cases of
// commands 0 to 3, 5 to 20 and 22 to 27, then the stop of player 0 (command 21), the music
// state (28) and the exit, which 4 and 29, posted by no routine, take.
Bytes AudioCommandTable() {
  constexpr uint32_t kExitCase = game::kAudioCommandCaseCount - 1;
  std::vector<uint32_t> cases;
  for (uint32_t n = 0; n < game::kAudioCommandCount; ++n) {
    uint32_t c;
    if (n == 4 || n == 29) {
      c = kExitCase;
    } else if (n == 21) {
      c = kExitCase - 2;
    } else if (n == 28) {
      c = kExitCase - 1;
    } else {
      c = n < 4 ? n : n < 21 ? n - 1 : n - 2;
    }
    cases.push_back(Label(kCommandLabels, c));
  }
  return Words(cases);
}

Bytes CaseLabels(uint32_t base, uint32_t count) {
  std::vector<uint32_t> labels;
  for (uint32_t k = 0; k < count; ++k) labels.push_back(Label(base, k));
  return Words(labels);
}

// Per speaker mode the record {8 pairs, the mode's pairs}, and the pairs: front left and
// right, centre, low frequency, back left and right, the two effect sends, at no volume.
Bytes ModeMixBins() {
  Bytes b;
  for (uint32_t mode = 0; mode < 3; ++mode) {
    Append<uint32_t>(b, 8);
    Append<uint32_t>(b, game::kModeMixBinPairs + kPairsBytes * mode);
  }
  return b;
}
Bytes ModeMixBinPairs() {
  Bytes b;
  for (uint32_t mode = 0; mode < 3; ++mode) {
    for (uint32_t bin : kAudioPairBins) {
      Append<uint32_t>(b, bin);
      Append<int32_t>(b, 0);
    }
  }
  return b;
}

// Seventeen I3DL2 listener records, all one plain room within the library's ranges.
Bytes ListenerRecords() {
  Bytes b;
  for (uint32_t n = 0; n < 17; ++n) {
    Append<int32_t>(b, -1000);  // room
    Append<int32_t>(b, -100);   // room high frequencies
    Append<float>(b, 0.0f);     // room rolloff
    Append<float>(b, 1.5f);     // decay time
    Append<float>(b, 0.8f);     // decay high-frequency ratio
    Append<int32_t>(b, -2600);  // reflections
    Append<float>(b, 0.007f);   // reflections delay
    Append<int32_t>(b, 200);    // reverb
    Append<float>(b, 0.011f);   // reverb delay
    Append<float>(b, 100.0f);   // diffusion
    Append<float>(b, 100.0f);   // density
    Append<float>(b, 5000.0f);  // high-frequency reference
  }
  static_assert(dsound::I3dl2ListenerRecord::kSize == 48);
  return b;
}

// Per level 0 to 31 the names of its segment stream and its banks 1 and 2.
Bytes LevelAudioNames() {
  Bytes b(game::kLevelAudioLevels * game::kLevelAudioLevelBytes, 0);
  for (uint32_t level = 0; level < game::kLevelAudioLevels; ++level) {
    for (uint32_t k = 0; k < 3; ++k) {
      const std::string name = LevelAudioName(level, k);
      std::memcpy(b.data() + level * game::kLevelAudioLevelBytes + k * game::kLevelAudioNameBytes,
                  name.data(), name.size());
    }
  }
  return b;
}

// The sound sets' keys: key k's text at kSoundSetKeyText + 8 (k - 1).
Bytes KeyTextWords() {
  std::vector<uint32_t> words;
  for (uint32_t k = 1; k <= kSoundSetKeys; ++k) words.push_back(SoundSetKeyText(k));
  return Words(words);
}
Bytes KeyTexts() {
  Bytes b(8 * kSoundSetKeys, 0);
  for (uint32_t k = 1; k <= kSoundSetKeys; ++k) {
    const std::string text = SoundSetKey(k);
    std::memcpy(b.data() + 8 * (k - 1), text.data(), text.size());
  }
  return b;
}

}  // namespace

std::string LevelAudioName(uint32_t level, uint32_t which) {
  std::string name = "lvl" + std::to_string(level / 10) + std::to_string(level % 10);
  if (which == 1) name += "a";
  if (which == 2) name += "b";
  return name;
}

std::string SoundSetKey(uint32_t k) {
  return "sk" + std::to_string(k / 100) + std::to_string(k / 10 % 10) + std::to_string(k % 10);
}

void AddAudioEntries(std::vector<LedgerEntry>& l) {
  using namespace game;
  // The voice tables: the slots of each table (the music players, the segment stream's
  // channels and one-shots and the bank sounds), the handle shift and the sample memory.
  l.push_back({"kVoiceCounts", kVoiceCounts, "u16[3]", Values<uint16_t>({16, 4, 2}), kOurs});
  l.push_back(
      {"kVoiceHandleShift", kVoiceHandleShift.address, "u32", Values<uint32_t>({2}), kOurs});
  l.push_back({"kSampleMemorySize", kSampleMemorySize.address, "u32",
               Values<uint32_t>({kAudioSampleMemoryBytes}), kOurs});
  l.push_back({"kVolumeCurve", kVolumeCurve, "s32[9]",
               Values<int32_t>({-10000, -6000, -4000, -3000, -2000, -1200, -600, -200, 0}), kOurs});
  l.push_back({"kModeMixBins", kModeMixBins, "mix-bin record[3]", ModeMixBins(), kOurs});
  l.push_back({"kModeMixBinPairs", kModeMixBinPairs, "mix-bin pair[24]", ModeMixBinPairs(), kOurs});
  l.push_back({"kSpeakerMode", kSpeakerMode.address, "s32", Values<int32_t>({1}), kOurs});
  // The room reverb: preset p reaches case p; the records; no preset given yet, the voices
  // playing.
  AddSwitch(l, "kReverbPresetTable", kReverbPresetTable, "kReverbPresetCases", kReverbPresetCases,
            0x6000, InOrder(kReverbPresetCaseCount, kReverbPresetCaseCount), kReverbPresetCaseCount,
            kOurs);
  l.push_back(
      {"kLibraryListeners", kLibraryListeners, "I3DL2 listener[17]", ListenerRecords(), kOurs});
  l.push_back({"kGameListeners", kGameListeners, "I3DL2 listener[17]", ListenerRecords(), kOurs});
  l.push_back({"kReverbPreset", kReverbPreset.address, "s32", Values<int32_t>({-1}), kOurs});
  l.push_back({"kVoicesPaused", kVoicesPaused.address, "s32", Values<int32_t>({0}), kOurs});

  // The disc reads. "The pairing above follows the state that each case sets": states 3 to
  // 7 reach the start, the exit, the copy, the step and the callback.
  AddSwitch(l, "kReadRequestCaseTable", kReadRequestCaseTable, "kReadRequestCases",
            kReadRequestCases, 0x7000, {0, 1, 2, 3, 4}, kReadRequestCaseCount, kInferred);
  // The texts the empty debug print is handed, a slot each: two letters and a line end.
  l.push_back({"kAsyncReadFailedText", kAsyncReadFailedText, "text[4]", Text("ar\n"), kOurs});
  l.push_back({"kScratchTooSmallText", kScratchTooSmallText, "text[4]", Text("sc\n"), kOurs});
  l.push_back({"kRequestNotStartedText", kRequestNotStartedText, "text[4]", Text("rq\n"), kOurs});
  l.push_back({"kSyncReadFailedText", kSyncReadFailedText, "text[4]", Text("sr\n"), kOurs});
  l.push_back({"kEffectsImagePath", kEffectsImagePath, "text[64]",
               Text(std::string(kAudioFolder) + "effects.bin"), kOurs});

  // The pan law: the heading in degrees, no side attenuated at pan 0, unit gain 1.
  l.push_back({"kHeadingScale", kHeadingScale.address, "f64",
               Values<double>({3.14159265358979323846}), kOurs});
  l.push_back({"kHeadingDivisor", kHeadingDivisor.address, "f64", Values<double>({180.0}), kOurs});
  l.push_back({"kPanCentre", kPanCentre.address, "f64", Values<double>({0.0}), kOurs});
  l.push_back({"kPanOne", kPanOne.address, "f64", Values<double>({1.0}), kOurs});

  // "State 3 the priming step and state 4 the streaming step; nothing sets states 5 and 6":
  // those take the exit.
  AddSwitch(l, "kPlayerCaseTable", kPlayerCaseTable, "kPlayerCases", kPlayerCases, 0x7100,
            {0, 1, 2, 2}, kPlayerCaseLabels, kInferred);
  // "The pairings above are the ones the state flow needs (state 6 finishes, state 7
  // holds)": the routine lists states 0 to 5, then 7, then 6.
  AddSwitch(l, "kSegmentCaseTable", kSegmentCaseTable, "kSegmentCases", kSegmentCases, 0x7200,
            {0, 1, 2, 3, 4, 5, 7, 6}, kSegmentCaseCount, kInferred);
  AddSwitch(l, "kOneShotSetTable", kOneShotSetTable, "kOneShotSets", kOneShotSets, 0x7300,
            {0, 1, 2, 3}, kOneShotSetCount, kOurs);
  // The bed filter starts inside the bounds its walk keeps to, going up.
  l.push_back(
      {"kSegmentFilterValue", kSegmentFilterValue.address, "s32", Values<int32_t>({6000}), kOurs});
  l.push_back(
      {"kSegmentFilterLow", kSegmentFilterLow.address, "s32", Values<int32_t>({5000}), kOurs});
  l.push_back(
      {"kSegmentFilterHigh", kSegmentFilterHigh.address, "s32", Values<int32_t>({7999}), kOurs});
  l.push_back({"kSegmentFilterDir", kSegmentFilterDir.address, "s32", Values<int32_t>({1}), kOurs});

  // The loads' files, in the disc's audio folder.
  const std::string folder(kAudioFolder);
  l.push_back({"kVoiceLinePath", kVoiceLinePath, "text[64]", Text(folder + "voices.bin"), kOurs});
  l.push_back({"kMusicPath", kMusicPath, "text[64]", Text(folder + "music.bin"), kOurs});
  constexpr std::string_view kBankRoles[3] = {"kGlobalBankPaths[0]", "kGlobalBankPaths[1]",
                                              "kGlobalBankPaths[2]"};
  for (uint32_t bank = 0; bank < 3; ++bank) {
    l.push_back({kBankRoles[bank], kGlobalBankPaths[bank], "text[64]",
                 Text(folder + "global" + std::to_string(bank) + std::string(kBankSuffix)), kOurs});
  }
  l.push_back({"kSegmentPath", kSegmentPath, "text[64]",
               Text(folder + "global" + std::string(kStreamSuffix)), kOurs});
  l.push_back({"kLevelAudioNames", kLevelAudioNames, "text[20][96]", LevelAudioNames(), kOurs});
  l.push_back({"kLevelAudioPrefix", kLevelAudioPrefix, "text[32]", Text(folder), kOurs});
  l.push_back({"kLevelStreamSuffix", kLevelStreamSuffix, "text[32]", Text(kStreamSuffix), kOurs});
  l.push_back({"kLevelBankSuffix", kLevelBankSuffix, "text[32]", Text(kBankSuffix), kOurs});

  // The posting: no music requested yet, level audio off; the request's modes 1 to 4 reach
  // the cases the routine lists for them.
  l.push_back({"kMusicTrack", kMusicTrack.address, "s32", Values<int32_t>({-1}), kOurs});
  l.push_back({"kAudioEnabled", kAudioEnabled.address, "u8", Values<uint8_t>({0}), kOurs});
  AddSwitch(l, "kMusicModeTable", kMusicModeTable, "kMusicModeCases", kMusicModeCases, 0x7B00,
            {0, 1, 2, 3}, kMusicModeCount, kInferred);

  // The held loops. "The game's own calls are consistent with state 0 reaching case 1,
  // states 1 to 3 reaching cases 3 to 5 ... and state 4 reaching case 2."
  AddSwitch(l, "kLoopStateTable", kLoopStateTable, "kLoopStateCases", kLoopStateCases, 0x7500,
            {0, 2, 3, 4, 1}, kLoopStateCount, kInferred);
  AddSwitch(l, "kAudioScriptTable", kAudioScriptTable, "kAudioScriptCases", kAudioScriptCases,
            0x7600, InOrder(kAudioScriptCount, kAudioScriptCount), kAudioScriptCount, kOurs);
  AddSwitch(l, "kActionCueTable", kActionCueTable, "kActionCueCases", kActionCueCases, 0x7700,
            InOrder(kActionCueCaseCount, kActionCueCaseCount), kActionCueCaseCount, kOurs);
  // Actions 19 + k reach case k, the later ones the last case, which plays nothing.
  Bytes action_bytes;
  for (uint32_t a = 0; a < 34; ++a) action_bytes.push_back(static_cast<uint8_t>(std::min(a, 17u)));
  l.push_back({"kActionCueBytes", kActionCueBytes, "u8[34]", action_bytes, kOurs});

  // The dispatcher. Only the sound settings page posts the volumes, so until it does the
  // game plays at the image's: the settings' defaults, "music volume | 0..8 | 8" and
  // "effects volume | 0..8 | 8".
  l.push_back({"kMusicVolume", kMusicVolume.address, "s32", Values<int32_t>({8}), kInferred});
  l.push_back({"kEffectsVolume", kEffectsVolume.address, "s32", Values<int32_t>({8}), kInferred});
  l.push_back({"kMusicFadeStepDefault", kMusicFadeStepDefault.address, "s32", Values<int32_t>({77}),
               kOurs});
  l.push_back(
      {"kAudioCommandTable", kAudioCommandTable, "code[30]", AudioCommandTable(), kInferred});
  l.push_back({"kAudioCommandCases", kAudioCommandCases, "code[29]",
               CaseLabels(kCommandLabels, kAudioCommandCaseCount), kOurs});
  // Selectors 0 to 6 reach the cases the routine lists for them.
  AddSwitch(l, "kMusicSelectorTable", kMusicSelectorTable, "kMusicSelectorCases",
            kMusicSelectorCases, 0x7C00, InOrder(kMusicSelectorCount, kMusicSelectorCount),
            kMusicSelectorCount, kInferred);

  // The level's audio tables: levels 1 on take the sets in turn, the others none.
  l.push_back({"kZoneMargin", kZoneMargin.address, "f32", Values<float>({0.5f}), kOurs});
  AddSwitch(l, "kAudioZoneSwitch", kAudioZoneSwitch, "kAudioZoneCases", kAudioZoneCases, 0x7D00,
            InOrder(30, kAudioZoneCaseCount - 1), kAudioZoneCaseCount, kOurs);
  AddSwitch(l, "kSoundTriggerSwitch", kSoundTriggerSwitch, "kSoundTriggerCases", kSoundTriggerCases,
            0x7F00, InOrder(28, kSoundTriggerCaseCount - 1), kSoundTriggerCaseCount, kOurs);
  l.push_back({"kSoundSetKeyTexts", kSoundSetKeyTexts, "text pointer[209]", KeyTextWords(), kOurs});
  l.push_back({"sound set keys K1 to K209", kSoundSetKeyText, "text[8][209]", KeyTexts(), kOurs});

  // The top of the layer: the song band of its one level, the reaches, and the level and
  // kind tables, each value in turn reaching the next case.
  l.push_back({"kSongBandUpper", kSongBandUpper.address, "f32", Values<float>({40.0f}), kOurs});
  l.push_back({"kSongBandLower", kSongBandLower.address, "f32", Values<float>({10.0f}), kOurs});
  l.push_back({"kPointPairReach", kPointPairReach.address, "f32", Values<float>({400.0f}), kOurs});
  l.push_back(
      {"kNeutralPitchReach", kNeutralPitchReach.address, "f32", Values<float>({100.0f}), kOurs});
  l.push_back({"kAudioPausedFlag", kAudioPausedFlag.address, "u32", Values<uint32_t>({0}), kOurs});
  struct ByteSwitch {
    std::string_view bytes_role;
    uint32_t bytes, span;
    std::string_view table_role;
    uint32_t table, entries;
    std::string_view labels_role;
    uint32_t labels, count, base;
  };
  const ByteSwitch kByteSwitches[] = {
      {"kLevelMusicBytes", kLevelMusicBytes, 21, "kLevelMusicTable", kLevelMusicTable,
       kLevelMusicCaseCount, "kLevelMusicCases", kLevelMusicCases, kLevelMusicCaseCount, 0x8100},
      {"kLevelResetBytes", kLevelResetBytes, 26, "kLevelResetTable", kLevelResetTable,
       kLevelResetCaseCount, "kLevelResetCases", kLevelResetCases, kLevelResetCaseCount, 0x8200},
      {"kLevelSoundBytes[0]", kLevelSoundBytes[0], 29, "kLevelSoundTables[0]", kLevelSoundTables[0],
       kLevelSoundCaseCount, "kLevelSoundCases[0]", kLevelSoundCases[0], kLevelSoundCaseCount,
       0x8300},
      {"kLevelSoundBytes[1]", kLevelSoundBytes[1], 29, "kLevelSoundTables[1]", kLevelSoundTables[1],
       kLevelSoundCaseCount, "kLevelSoundCases[1]", kLevelSoundCases[1], kLevelSoundCaseCount,
       0x8400},
      {"kKindSoundBytes", kKindSoundBytes, 18, "kKindSoundTable", kKindSoundTable,
       kKindSoundCaseCount, "kKindSoundCases", kKindSoundCases, kKindSoundCaseCount, 0x8500},
      {"kKindPlayBytes", kKindPlayBytes, 222, "kKindPlayTable", kKindPlayTable, kKindPlayCaseCount,
       "kKindPlayCases", kKindPlayCases, kKindPlayCaseCount, 0x8600},
      {"kNearbySoundBytes", kNearbySoundBytes, 27, "kNearbySoundTable", kNearbySoundTable,
       kNearbySoundCaseCount, "kNearbySoundCases", kNearbySoundCases, kNearbySoundCaseCount,
       0x8700},
      {"kLevelCueBytes", kLevelCueBytes, 24, "kLevelCueTable", kLevelCueTable, kLevelCueCaseCount,
       "kLevelCueCases", kLevelCueCases, kLevelCueCaseCount, 0x8800},
  };
  for (const ByteSwitch& s : kByteSwitches) {
    l.push_back({s.bytes_role, s.bytes, "u8", Cycling(s.span, s.entries), kOurs});
    AddSwitch(l, s.table_role, s.table, s.labels_role, s.labels, s.base,
              InOrder(s.entries, s.count - 1), s.count, kOurs);
  }
  l.push_back({"kKindSoundFixedPosition", kKindSoundFixedPosition, "f32[3]",
               Values<float>({0.0f, 0.0f, 0.0f}), kOurs});
  // The audio state switch (37 entries for 33 bodies: the last numbers share the last body)
  // and the object event cues by level and by kind.
  AddSwitch(l, "kAudioStateTable", kAudioStateTable, "kAudioStateCases", kAudioStateCases, 0x8900,
            InOrder(kAudioStateCount, kAudioStateCaseCount - 1), kAudioStateCaseCount, kOurs);
  AddSwitch(l, "kEventCueTable", kEventCueTable, "kEventCueCases", kEventCueCases, 0x8C00,
            InOrder(30, kEventCueCaseCount - 1), kEventCueCaseCount, kOurs);
  AddSwitch(l, "kEventCueTenTable", kEventCueTenTable, "kEventCueTenCases", kEventCueTenCases,
            0x8E00, InOrder(24, kEventCueTenCaseCount - 1), kEventCueTenCaseCount, kOurs);
  AddSwitch(l, "kEventCueElevenTable", kEventCueElevenTable, "kEventCueElevenCases",
            kEventCueElevenCases, 0x8F00, InOrder(15, kEventCueElevenCaseCount - 1),
            kEventCueElevenCaseCount, kOurs);
  // The read request's state before the audio start-up sets it up: 0, not set up (its set-up
  // makes it 1, idle). The rest of the record is the set-up's and the requests' to fill.
  l.push_back({"kReadRequest", game::kReadRequest + 8, "s32", Values<int32_t>({0}), kInferred});

  // Words of the audio layer's state whose value before their first write the text implies:
  // no asynchronous read is in flight before the first is started, the voices run before
  // any pause is given (the pause word is the state last given), and no sound request is
  // queued before the first.
  l.push_back({"kAsyncReadBusy", kAsyncReadBusy.address, "s32", Values<uint32_t>({0}), kInferred});
  l.push_back(
      {"kSoundRequestCount", kSoundRequestCount.address, "s32", Values<uint32_t>({0}), kInferred});
  l.push_back({"kAudioPaused", kAudioPaused.address, "s32", Values<uint32_t>({0}), kInferred});
}

}  // namespace qv::testing
