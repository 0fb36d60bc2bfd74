// A bank sound played through the real DirectSound replacements and heard in the mixer's
// output for its length, and its slot freed by the next sweep.

#include <gtest/gtest.h>

#include "game/audio/bank_sounds.h"
#include "game/audio/testing/voice_fixture.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game::bank_sound_mix_test {
namespace {

using testing::VoiceFixture;

class BankSoundMix : public VoiceFixture {
 protected:
  void SetUp() override {
    VoiceFixture::SetUp();
    MakeTables(2, 1, 0);
    CallCdecl<void>(sym::game::SetSpeakerMode.address, 1u);
    // 0.1 s at 22050 Hz: 4800 frames of the mix.
    id = PlantEntry(0, 13, 2, PlantConstantSamples(16384, kFrames), 2 * kFrames, 0, 22050);
  }

  static constexpr u32 kFrames = 2205;
  u32 id = 0;
};

TEST_F(BankSoundMix, PlaySoundStereoIsHeardForItsLength) {
  const u32 handle = CallCdecl(sym::game::PlaySoundStereo.address, id, 0x3FFFu, 0x3FFFu);
  ASSERT_NE(handle, kNoVoice);
  const auto [left, right] = MixPeaks(4700);
  EXPECT_GT(left, 0.1f);
  EXPECT_NEAR(right, left, 1e-6f);

  const auto [tail_left, tail_right] = MixPeaks(200);  // reaches past the end
  EXPECT_GT(tail_left, 0.1f);
  const auto [after_left, after_right] = MixPeaks(1000);
  EXPECT_EQ(after_left, 0.0f);
  EXPECT_EQ(after_right, 0.0f);
  EXPECT_EQ(Slot(0, handle >> testing::kTestHandleShift).flags(), kSlotOneShot);
  CallCdecl<void>(sym::game::SweepFinishedVoices.address);
  EXPECT_EQ(Slot(0, handle >> testing::kTestHandleShift).flags(), kSlotFree);
}

TEST_F(BankSoundMix, PlaySoundStereoOnTheLeftOnly) {
  ASSERT_NE(CallCdecl(sym::game::PlaySoundStereo.address, id, 0x3FFFu, 0u), kNoVoice);
  const auto [left, right] = MixPeaks(2000);
  EXPECT_GT(left, 0.1f);
  EXPECT_EQ(right, 0.0f);
}

}  // namespace
}  // namespace qv::game::bank_sound_mix_test
