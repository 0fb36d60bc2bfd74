// The room-reverb presets through the image's case table, and the pause of every voice on
// the real DirectSound replacements.

#include "game/audio/room_reverb.h"

#include <vector>

#include <gtest/gtest.h>

#include "audio/dsound_state.h"
#include "game/audio/image_data.h"
#include "game/audio/testing/voice_fixture.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game::room_reverb_test {
namespace {

using testing::StdFake;
using testing::VoiceFixture;

constexpr u32 kCaseLabel = 0x6000;  // the labels planted: case k at kCaseLabel + 16 k

u32 L(u32 n) {
  return kLibraryListeners + 48 * n;
}
u32 G(u32 n) {
  return kGameListeners + 48 * n;
}

// The record of each case, in the order of the routine's cases.
const u32 kCaseRecords[22] = {L(0),  L(16), G(4), G(13), G(14), G(15), G(16), G(8),
                              G(7),  L(8),  G(3), G(0),  L(6),  G(6),  G(1),  G(5),
                              G(11), L(7),  G(9), G(2),  G(10), G(12)};

class RoomReverb : public VoiceFixture {
 protected:
  void SetUp() override {
    VoiceFixture::SetUp();
    listener = std::make_unique<StdFake<u32(u32, u32, u32)>>(
        sym::game::SdkSoundSetI3DL2Listener.address, [this](u32 object, u32 record, u32 apply) {
          EXPECT_EQ(object, env()[kDirectSound]);
          EXPECT_EQ(apply, 0u);
          records.push_back(record);
          return 0u;
        });
    // Preset p reaches case (p * 5 + 3) mod 22: any pairing of the image's table.
    for (u32 k = 0; k < 22; ++k) env().Store<u32>(kReverbPresetCases + 4 * k, kCaseLabel + 16 * k);
    for (u32 p = 0; p < 22; ++p) env().Store<u32>(kReverbPresetTable + 4 * p, Label(p));
  }

  static u32 CaseOf(u32 preset) { return (preset * 5 + 3) % 22; }
  static u32 Label(u32 preset) { return kCaseLabel + 16 * CaseOf(preset); }

  std::unique_ptr<StdFake<u32(u32, u32, u32)>> listener;
  std::vector<u32> records;
};

TEST_F(RoomReverb, SetReverbPresetAndSetDefaultListener) {
  MakeTables(0, 0, 0);
  for (u32 preset = 0; preset < 22; ++preset) {
    records.clear();
    CallCdecl<void>(sym::game::SetReverbPreset.address, preset);
    EXPECT_EQ(records, std::vector<u32>{kCaseRecords[CaseOf(preset)]}) << preset;
    EXPECT_EQ(env()[kReverbPreset], static_cast<s32>(preset));
  }
  // Above 21, unsigned: stored, no reverb set.
  records.clear();
  for (const u32 preset : {22u, 0xFFFFFFFFu}) {
    CallCdecl<void>(sym::game::SetReverbPreset.address, preset);
    EXPECT_EQ(env()[kReverbPreset], static_cast<s32>(preset));
  }
  EXPECT_TRUE(records.empty());

  CallCdecl<void>(sym::game::SetDefaultListener.address);
  EXPECT_EQ(records, std::vector<u32>{L(0)});
  EXPECT_EQ(env()[kReverbPreset], -1);
}

class PauseAll : public RoomReverb {
 protected:
  void SetUp() override {
    RoomReverb::SetUp();
    MakeTables(2, 1, 0);
    const u32 samples = PlantConstantSamples(100, 64);
    Env g = env();
    for (const u32 buffer : {Slot(0, 0).buffer(), Slot(0, 1).buffer(), Slot(1, 0).buffer()}) {
      g.Call(sym::game::SdkBufferSetBufferData, buffer, samples, 128);
    }
    g.Call(sym::game::SdkBufferPlay, Slot(0, 0).buffer(), 0, 0, 1);
    g.Call(sym::game::SdkBufferPlay, Slot(1, 0).buffer(), 0, 0, 0);
    g[kVoicesPaused] = 0;
  }

  void Pause(u32 pause) { CallCdecl<void>(sym::game::PauseAllVoices.address, pause); }
};

TEST_F(PauseAll, PauseAllVoicesPausesThePlayingOnesOnce) {
  CallCdecl<void>(sym::game::SetReverbPreset.address, 4u);
  records.clear();
  Pause(1);
  EXPECT_EQ(BufferVoice(0, 0).paused, 1);
  EXPECT_EQ(BufferVoice(0, 1).paused, 0);  // not playing
  EXPECT_EQ(BufferVoice(1, 0).paused, 1);
  EXPECT_EQ(env()[kVoicesPaused], 1);
  EXPECT_EQ(records, std::vector<u32>{L(0)});
  EXPECT_EQ(env()[kReverbPreset], 4);

  // Paused already: a second pause touches no voice and no listener.
  env().Call(sym::game::SdkBufferPause, Slot(0, 0).buffer(), 0);
  Pause(0x100);
  EXPECT_EQ(BufferVoice(0, 0).paused, 0);
  EXPECT_EQ(records.size(), 1u);
}

TEST_F(PauseAll, PauseAllVoicesResumes) {
  // Slot (1, 0) was paused by other code before the game paused.
  env().Call(sym::game::SdkBufferPause, Slot(1, 0).buffer(), 1);
  CallCdecl<void>(sym::game::SetReverbPreset.address, 4u);
  Pause(1);
  // While paused: slot (0, 0) finishes, and another preset is set.
  BufferVoice(0, 0).playing = 0;
  CallCdecl<void>(sym::game::SetReverbPreset.address, 9u);
  records.clear();

  Pause(0);
  EXPECT_EQ(BufferVoice(0, 0).paused, 1);  // finished: left alone
  EXPECT_EQ(BufferVoice(1, 0).paused, 0);
  EXPECT_EQ(BufferVoice(1, 0).playing, 1);
  EXPECT_EQ(env()[kVoicesPaused], 0);
  EXPECT_EQ(records, std::vector<u32>{kCaseRecords[CaseOf(9)]});
  // Resuming twice does nothing more.
  Pause(0);
  EXPECT_EQ(records.size(), 1u);
}

TEST_F(PauseAll, ResumeAfterAPresetAboveTheTableSetsNoReverb) {
  CallCdecl<void>(sym::game::SetReverbPreset.address, 0xFFFFFFFFu);
  Pause(1);
  records.clear();
  Pause(0);
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(env()[kReverbPreset], -1);
}

}  // namespace
}  // namespace qv::game::room_reverb_test
