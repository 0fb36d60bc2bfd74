// The speaker levels of a voice per speaker mode, read back as the bin volumes the
// DirectSound replacement keeps for the voice's buffer.

#include "game/audio/speaker_levels.h"

#include <array>

#include <gtest/gtest.h>

#include "game/audio/image_data.h"
#include "game/audio/testing/voice_fixture.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game::speaker_levels_test {
namespace {

using testing::kTestPairBins;
using testing::StdFake;
using testing::VoiceFixture;

constexpr s32 kS = kSilentMb;
// Differs from the volumes the tests expect to be written, so a pair still holding it was not
// touched.
constexpr s32 kUnchanged = 77;  // planted in the pairs beforehand

class SpeakerLevels : public VoiceFixture {
 protected:
  void SetUp() override {
    VoiceFixture::SetUp();
    // Table sizes 2, 1 and 0 make Handle(0, 2) and Handle(2, 0) name no voice, which the last test
    // relies on.
    MakeTables(2, 1, 0);
  }

  // Speaker mode `mode`; a mode above 2 keeps mode 1's pairs.
  void UseMode(s32 mode) {
    CallCdecl<void>(sym::game::SetSpeakerMode.address, mode <= 2 && mode >= 0 ? mode : 1);
    // Written directly after the call, so that modes 3 and -1 reach the code under test while mode
    // 1's pairs stay current.
    env()[kSpeakerMode] = mode;
    for (u32 m = 0; m < 3; ++m) {
      for (u32 i = 0; i < 8; ++i) {
        // A mode has eight pairs of 8 bytes with the volume in the second word: mode 1, pair 2
        // lies at 64 + 16 + 4 = 84.
        env().Store<s32>(kModeMixBinPairs + 64 * m + 8 * i + 4, kUnchanged);
      }
    }
  }

  // The volumes of the voice's bins, pair by pair; the pairs' staged volumes where the
  // call left them unchanged.
  std::array<s32, 8> Heard(u32 table, u32 index, s32 mode) {
    const dsound::Voice& v = BufferVoice(table, index);
    std::array<s32, 8> volumes;
    const u32 m = mode >= 0 && mode <= 2 ? static_cast<u32>(mode) : 1;
    for (u32 i = 0; i < 8; ++i) {
      // The buffer receives the untouched pairs too, so its volume alone could not tell a written
      // pair from a skipped one; the staged value decides.
      volumes[i] = PairVolume(m, i) == kUnchanged ? kUnchanged : v.bin_volume[kTestPairBins[i]];
    }
    return volumes;
  }
};

TEST_F(SpeakerLevels, SetVoiceLevels) {
  struct Case {
    s32 mode;
    std::array<s32, 4> levels;
    bool effect;
    std::array<s32, 8> pairs;
  };
  // In mode 0 the loudest level, -100, fills the four directions, and in mode 2 it also feeds the
  // low frequency pair. The row starting at -10001 checks the floor at kSilentMb, and modes 3 and
  // -1 leave six pairs alone with the effect on and off.
  const Case cases[] = {
      {2, {kS, kS, kS, kS}, true, {kS, kS, kS, kS, kS, kS, kS, kS}},
      {1, {-500, -2000, -9000, -12000}, true, {-500, -2000, kS, kS, -9000, -12000, -500, -500}},
      {0, {-3000, -100, -200, -400}, false, {-100, -100, kS, kS, -100, -100, kS, kS}},
      {0, {-10001, -20000, -20000, -20000}, true, {kS, kS, kS, kS, kS, kS, kS, kS}},
      {2, {-700, -800, -300, -900}, true, {-700, -800, kS, -300, -300, -900, -300, -300}},
      {3,
       {-700, -800, -300, -900},
       true,
       {kUnchanged, kUnchanged, kUnchanged, kUnchanged, kUnchanged, kUnchanged, -300, -300}},
      {-1,
       {-700, -800, -300, -900},
       false,
       {kUnchanged, kUnchanged, kUnchanged, kUnchanged, kUnchanged, kUnchanged, kS, kS}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    UseMode(c.mode);
    Slot(0, 1).effect_send() = c.effect ? 1 : 0;
    CallCdecl<void>(sym::game::SetVoiceLevels.address, Handle(0, 1), c.levels[0], c.levels[1],
                    c.levels[2], c.levels[3]);
    EXPECT_EQ(Heard(0, 1, c.mode), c.pairs);
    // The slot keeps the levels as given, so -12000 and -20000 come back without a floor.
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(Slot(0, 1).levels()[i], c.levels[i]);
    // All eight pairs reach the buffer even in the modes that rewrite only the two sends.
    EXPECT_EQ(BufferVoice(0, 1).bin_count, 8);
  }
}

TEST_F(SpeakerLevels, SetVoiceLevelsStereoInEveryMode) {
  for (const s32 mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    UseMode(mode);
    // Switched on so that the silent sends expected below prove that stereo ignores it.
    Slot(1, 0).effect_send() = 1;
    CallCdecl<void>(sym::game::SetVoiceLevelsStereo.address, Handle(1, 0), -300, -1500);
    EXPECT_EQ(Heard(1, 0, mode), (std::array<s32, 8>{-300, -1500, kS, kS, -300, -1500, kS, kS}));
    EXPECT_EQ(Slot(1, 0).levels()[2], -300);
    EXPECT_EQ(Slot(1, 0).levels()[3], -1500);
  }
}

TEST_F(SpeakerLevels, SetVoiceLevelsCentreInEveryMode) {
  for (const s32 mode : {0, 1, 2}) {
    for (const bool effect : {false, true}) {
      // Gives each combination its own number, 0 to 5.
      SCOPED_TRACE(mode * 2 + effect);
      UseMode(mode);
      Slot(0, 0).effect_send() = effect ? 1 : 0;
      CallCdecl<void>(sym::game::SetVoiceLevelsCentre.address, Handle(0, 0), -400, -2400);
      // The sends follow the centre level of -400, not the -2400 of the other speakers.
      const s32 send = effect ? -400 : kS;
      EXPECT_EQ(Heard(0, 0, mode),
                (std::array<s32, 8>{-2400, -2400, -400, -2400, -2400, -2400, send, send}));
      for (u32 i = 0; i < 4; ++i) EXPECT_EQ(Slot(0, 0).levels()[i], -400);
    }
  }
}

TEST_F(SpeakerLevels, SetVoiceLevelsWithNoVoiceMakesNoCall) {
  UseMode(1);
  // Both buffer calls are replaced by recording fakes, so empty call lists show that each setter
  // returned before handing anything over.
  StdFake<u32(u32, u32)> bins(sym::game::SdkBufferSetMixBins.address, [](u32, u32) { return 0u; });
  StdFake<u32(u32, u32)> volumes(sym::game::SdkBufferSetMixBinVolumes.address,
                                 [](u32, u32) { return 0u; });
  // 255, and the handles the mend treats as 255: table 3, an index past the table's count.
  for (const u32 handle : {kNoVoice, 0xFFFFu, 0x10000u | kNoVoice, Handle(0, 2), Handle(2, 0)}) {
    CallCdecl<void>(sym::game::SetVoiceLevels.address, handle, -1, -2, -3, -4);
    CallCdecl<void>(sym::game::SetVoiceLevelsStereo.address, handle, -1, -2);
    CallCdecl<void>(sym::game::SetVoiceLevelsCentre.address, handle, -1, -2);
  }
  EXPECT_TRUE(bins.calls().empty());
  EXPECT_TRUE(volumes.calls().empty());
  // The planted volumes of the current mode survive, so nothing was staged before the return
  // either.
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(PairVolume(1, i), kUnchanged);
}

}  // namespace
}  // namespace qv::game::speaker_levels_test
