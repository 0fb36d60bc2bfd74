// A bank file of two sounds loaded from an in-memory file, one of them queued as a
// positional request: the next update plays it on the real DirectSound replacements at the
// placed levels, heard in the mixer, and once it ends the update and the sweep free it.

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/audio/image_data.h"
#include "game/audio/sound_requests.h"
#include "game/audio/testing/voice_fixture.h"
#include "game/testing/sdk_file_fakes.h"
#include "symbols/game/audio.h"

namespace qv::game::sound_request_mix_test {
namespace {

using testing::SdkFileFakes;
using testing::VoiceFixture;

constexpr u32 kFrames = 2205;  // 0.1 s at 22050 Hz
constexpr u16 kPresent = 0x20;

// Two 16-bit PCM sounds of one value each, the second one's data after the first's.
std::vector<u8> TwoSoundBank() {
  const u32 bytes = 2 * kFrames;
  std::vector<u8> file(20 + 2 * 28 + 2 * bytes);
  const u32 header[5] = {0, 2, 0, 20 + 2 * 28, 2 * bytes};
  std::memcpy(file.data(), header, sizeof header);
  for (u32 i = 0; i < 2; ++i) {
    u8* entry = file.data() + 20 + 28 * i;
    const u32 words[2] = {i * bytes, bytes};
    const u16 halves[4] = {0, 22050, 0, 0};
    std::memcpy(entry, words, 8);
    std::memcpy(entry + 8, halves, 8);
    std::memcpy(entry + 24, &kPresent, 2);
  }
  for (u32 f = 0; f < 2 * kFrames; ++f) {
    const s16 value = f < kFrames ? 4000 : 16000;
    std::memcpy(file.data() + 20 + 2 * 28 + 2 * f, &value, 2);
  }
  return file;
}

class SoundRequestMix : public VoiceFixture {
 protected:
  void SetUp() override {
    VoiceFixture::SetUp();
    sdk = std::make_unique<SdkFileFakes>(files);
    env()[kSampleMemorySize] = 0x4000;
    MakeTables(2, 0, 0);
    CallCdecl<void>(sym::game::SetSpeakerMode.address, 1u);
    CallCdecl<void>(sym::game::AllocSoundBankEntries.address, 0u, 13u);
    PlantPanLaw();
    CallCdecl<void>(sym::game::SetEffectLevel.address, 0x3000u);
    CallCdecl<void>(sym::game::ResetSoundRequests.address);
    files.Put("d:\\media\\global.bnk", TwoSoundBank());
    ASSERT_EQ(CallCdecl(sym::game::LoadSoundBank.address, kReadRequest, 0u,
                        PlantText("d:\\media\\global.bnk")),
              1u);
  }
  void TearDown() override {
    sdk.reset();
    VoiceFixture::TearDown();
  }

  std::unique_ptr<SdkFileFakes> sdk;
};

TEST_F(SoundRequestMix, AQueuedRequestIsHeardAtItsPlaceAndFreedWhenItEnds) {
  CallCdecl<void>(sym::game::QueueSoundRequest.address, 1u, 300, 0, 400, 1000u, 0u);
  EXPECT_EQ(env()[kSoundRequestCount], 1);
  CallCdecl<void>(sym::game::UpdateSoundRequests.address);
  const SoundRequest e = env()[Guest<SoundRequest>{kSoundRequests}];
  ASSERT_EQ(e.state(), kRequestStarted);
  const u32 index = e.voice() >> testing::kTestHandleShift;
  const dsound::Voice& v = BufferVoice(0, index);
  const s32 placed = CallCdecl<s32>(sym::game::VolumeToMb.address, 500u * 0x3000 / 750);
  for (const u32 bin : {0u, 1u, 4u, 5u}) EXPECT_EQ(v.bin_volume[bin], placed) << bin;

  const auto [left, right] = MixPeaks(4000);
  EXPECT_GT(left, 0.01f);
  EXPECT_NEAR(right, left, 1e-6f);
  // Quieter than the sound itself at full level (16000 of 32768 before the bins).
  EXPECT_LT(left, 16000.0f / 32768.0f);
  MixPeaks(2000);  // past its end
  const auto [after_left, after_right] = MixPeaks(500);
  EXPECT_EQ(after_left, 0.0f);
  EXPECT_EQ(after_right, 0.0f);

  CallCdecl<void>(sym::game::UpdateSoundRequests.address);
  EXPECT_EQ(e.state(), kRequestFree);
  EXPECT_EQ(env()[kSoundRequestCount], 0);
  EXPECT_NE(Slot(0, index).flags(), kSlotFree);
  CallCdecl<void>(sym::game::SweepFinishedVoices.address);
  EXPECT_EQ(Slot(0, index).flags(), kSlotFree);
}

}  // namespace
}  // namespace qv::game::sound_request_mix_test
