#pragma once
// The game fixture for the audio layer's voices on the real DirectSound replacements and
// mixer: the sound pools ready and the mixing threads off, the console's audio-flags query
// and the effects image faked, the image's counts and handle shift planted, its volume curve,
// mix-bin layouts and speaker mode from the game ledger; voice tables made, bank entries and
// samples planted, and the voices the replacements keep read back.

#include <memory>
#include <utility>
#include <vector>

#include "audio/dsound_state.h"
#include "game/audio/voice_slot.h"
#include "game/testing/game_fixture.h"
#include "game/testing/game_ledger_audio.h"

namespace qv::game::testing {

// The handle shift the tests plant.
inline constexpr u32 kTestHandleShift = 2;

template <class Signature>
using StdFake = Fake<Signature, Convention::kStdcall>;
// The mix bins every mode's pairs name: the speakers, then the two effect sends.
inline constexpr const auto& kTestPairBins = qv::testing::kAudioPairBins;

class VoiceFixture : public GameFixture {
 protected:
  void SetUp() override;
  // Frees the blocks the audio layer keeps for the run, which the heap would count as leaks.
  void TearDown() override;
  void FreeRunBlocks();

  // The curve T[0..8] the image's volume curve holds.
  void PlantCurve(const std::vector<s32>& curve);
  // Plants the slot counts and makes the tables.
  void MakeTables(u16 mono, u16 stereo, u16 adpcm);

  VoiceSlot Slot(u32 table, u32 index);
  u32 Handle(u32 table, u32 index) const { return index << kTestHandleShift | table; }
  // The replacement's voice of a slot's buffer.
  dsound::Voice& BufferVoice(u32 table, u32 index);
  // The volume of pair i of the mode's pairs, as staged.
  s32 PairVolume(u32 mode, u32 pair);

  // The bank's entry array made for `count` entries (as audio start-up does) and entry
  // `index` planted loaded, with `flags` besides the loaded bit.
  u32 PlantEntry(u32 bank, u32 count, u32 index, u32 data, u32 length, u16 flags,
                 u16 base_frequency = 22050, u16 min_frequency = 0, u16 max_frequency = 0);
  // `frames` 16-bit samples of one value.
  u32 PlantConstantSamples(s16 value, u32 frames);
  // The pan law's doubles of the image: a heading scale and divisor of 1, centre 0, unit 1.
  void PlantPanLaw();

  // Peak of each channel over the next `frames` mixed frames, left then right.
  std::pair<f32, f32> MixPeaks(u32 frames);

  // What the console's audio-flags query answers.
  u32 audio_flags = 0;
  std::unique_ptr<Fake<u32(), Convention::kStdcall>> audio_flags_query;
  std::unique_ptr<Fake<void()>> effects_image;

 private:
  u32 bank_entries_[3] = {};
};

}  // namespace qv::game::testing
