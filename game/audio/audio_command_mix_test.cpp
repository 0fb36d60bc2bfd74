// Audio commands through the real posting, bank sounds and DirectSound replacements, heard
// in the mixer's output: the effects volume's preview and a front-end cue at the level the
// volume gives.

#include <gtest/gtest.h>

#include "game/audio/image_data.h"
#include "game/audio/testing/stream_fakes.h"
#include "game/audio/testing/voice_fixture.h"
#include "game/testing/game_ledger.h"
#include "symbols/game/audio.h"

namespace qv::game::audio_command_mix_test {
namespace {

// Plants the dispatcher's two tables from the ledger, so a posted command number is resolved
// through the image's own pairing and not through a fake.
class AudioCommandMix : public testing::VoiceFixture {
 protected:
  void SetUp() override {
    VoiceFixture::SetUp();
    Env g = env();
    qv::testing::PlantFromLedger(g, {kAudioCommandTable, kAudioCommandCases});
    MakeTables(2, 1, 0);
    CallCdecl<void>(sym::game::SetSpeakerMode.address, 1u);
  }
  u32 PlantSound(u32 index) {
    // The sound lasts 2205 / 22050, a tenth of a second.
    return PlantEntry(0, 13, index, PlantConstantSamples(16384, kFrames), 2 * kFrames, 0, 22050);
  }
  void SetEffectsVolume(u32 setting, u32 preview) {
    // The first word 0 picks the effects volume; any other value would set the music volume and
    // ignore the preview.
    CallCdecl(sym::game::PostAudioCommand.address, 9u, 0u, setting, preview);
  }

  static constexpr u32 kFrames = 2205;
};

TEST_F(AudioCommandMix, TheEffectsVolumesPreviewIsHeardAtItsLevel) {
  ASSERT_EQ(PlantSound(1), 1u);
  SetEffectsVolume(8, 1);
  EXPECT_EQ(env()[kEffectLevel], 16383);
  const auto [left, right] = MixPeaks(2000);
  EXPECT_GT(left, 0.1f);
  // Both sides get the same level, so the peaks must agree.
  EXPECT_NEAR(right, left, 1e-6f);
}

TEST_F(AudioCommandMix, CueZeroIsHeardAtTheEffectsLevelAndNotWhenItIsZero) {
  ASSERT_EQ(PlantSound(0), 0u);
  // With preview 0 the setting itself plays nothing, which leaves the cue as the only sound.
  SetEffectsVolume(8, 0);
  CallThiscall<void>(sym::game::PlaySoundCue0.address, 0u);
  const auto [full, full_right] = MixPeaks(2000);
  EXPECT_GT(full, 0.1f);
  EXPECT_NEAR(full_right, full, 1e-6f);
  // The peaks are dropped; the call only moves the mixer on past the first cue before the next is
  // measured.
  MixPeaks(4000);

  // Setting 4 gives 4 * 16383 / 8 = 8191, half the full level.
  SetEffectsVolume(4, 0);
  CallThiscall<void>(sym::game::PlaySoundCue0.address, 0u);
  const auto [half, half_right] = MixPeaks(2000);
  EXPECT_GT(half, 0.0f);
  EXPECT_LT(half, full);
  MixPeaks(4000);

  SetEffectsVolume(0, 0);
  CallThiscall<void>(sym::game::PlaySoundCue0.address, 0u);
  EXPECT_LT(MixPeaks(2000).first, 1e-3f);
}

}  // namespace
}  // namespace qv::game::audio_command_mix_test
