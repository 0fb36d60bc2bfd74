// The whole streaming path on the real DirectSound replacements and mixer, over in-memory
// music, voice-line and segment files: after the start-up, the global load and command 19,
// frames of the audio work each followed by 1/60 s of mixing fade the segment bed in to its
// level; a short piece requested on player 1 is heard once on top of it and ends with the
// player idle and its voice freed; a track the music posting asks for plays on player 1
// and its fade stops it on the frame the step gives.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "game/audio/image_data.h"
#include "game/audio/music_player.h"
#include "game/audio/testing/stream_fakes.h"
#include "game/audio/testing/voice_fixture.h"
#include "game/testing/game_ledger.h"
#include "game/testing/sdk_file_fakes.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game::stream_mix_test {
namespace {

using testing::SdkFileFakes;
using testing::VoiceFixture;

constexpr u32 kFrameMix = 800;  // 1/60 s at the mixer's 48000 Hz
constexpr s32 kBlock = 0x2000;
constexpr s16 kBedValue = 6000;
constexpr s16 kMusicValue = 9000;
constexpr u32 kPieceStart = 0x800, kPieceBytes = 0x2000;

template <class T>
void Fill(std::vector<u8>& bytes, u32 at, u32 size, T value) {
  for (u32 i = 0; i < size; i += sizeof(T)) std::memcpy(bytes.data() + at + i, &value, sizeof(T));
}

// One song: a bed of stereo samples of one value in block 0, a silent sample block 1.
std::vector<u8> SegmentFile() {
  std::vector<u8> file(4096 + 2 * kBlock, 0);
  const s32 header[] = {kBlock, 1, 4096, 1, 1, 0, 0, 0};
  std::memcpy(file.data(), header, sizeof header);
  const s32 list_b[] = {1, 1, 1};
  std::memcpy(file.data() + 116, list_b, sizeof list_b);
  const s32 samples[] = {0, kBlock, 0, 0x100};
  std::memcpy(file.data() + 1612, samples, sizeof samples);
  Fill<s16>(file, 4096, kBlock, kBedValue);
  return file;
}

class StreamMix : public VoiceFixture {
 protected:
  void SetUp() override {
    VoiceFixture::SetUp();
    sdk = std::make_unique<SdkFileFakes>(files);
    Env g = env();
    g.Store<u16>(kVoiceCounts, 8);
    g.Store<u16>(kVoiceCounts + 2, 2);
    g.Store<u16>(kVoiceCounts + 4, 1);
    qv::testing::PlantFromLedger(
        g, {kReadRequestCaseTable, kReadRequestCases, kPlayerCaseTable, kPlayerCases,
            kSegmentCaseTable, kSegmentCases, kOneShotSetTable, kOneShotSets,
            kSegmentFilterValue.address, kSegmentFilterLow.address, kSegmentFilterHigh.address,
            kSegmentFilterDir.address});
    g[kStreamLevel] = 8;
    g[kMusicVolume] = 8;
    g[kMusicAutoStart] = 1;
    PlantTextAt(kVoiceLinePath, "d:\\voices.bin");
    PlantTextAt(kMusicPath, "d:\\music.bin");
    PlantTextAt(kSegmentPath, "d:\\global.seg");
    for (u32 bank = 0; bank < 3; ++bank) PlantTextAt(kGlobalBankPaths[bank], "d:\\absent.bnk");
    files.Put("d:\\voices.bin", std::vector<u8>(4096, 0));
    std::vector<u8> music(kPieceStart + kPieceBytes, 0);
    Fill<s16>(music, kPieceStart, kPieceBytes, kMusicValue);
    files.Put("d:\\music.bin", music);
    files.Put("d:\\global.seg", SegmentFile());
  }
  void TearDown() override {
    Env g = env();
    for (const u32 p : {kMusicPlayer0, kMusicPlayer1})
      g.Call(sym::game::CrtFree, u32{g[Guest<MusicPlayer>{p}].buffer()});
    for (const u32 block : {u32{g[kSegmentHeader]}, u32{g[kSegmentRing]}, u32{g[kVoiceLineIndex]}})
      g.Call(sym::game::CrtFree, block);
    g.Call(sym::game::ReleaseReadRequest, kReadRequest);
    for (const u32 file : {u32{g[kVoiceLineFile]}, u32{g[kMusicFile]}, u32{g[kSegmentFile]}})
      g.Call(sym::game::CloseAudioFile, file);
    sdk.reset();
    VoiceFixture::TearDown();
  }

  f32 Frame() {
    CallCdecl<void>(sym::game::RunAudioFrame.address);
    return MixPeaks(kFrameMix).first;
  }

  std::unique_ptr<SdkFileFakes> sdk;
};

TEST_F(StreamMix, TheBedFadesInAndAShortPieceIsHeardOnceOnPlayerOne) {
  EXPECT_EQ(CallCdecl(sym::game::AudioStartUp.address), 1u);
  CallCdecl(sym::game::LoadGlobalAudio.address);
  CallCdecl<void>(sym::game::StartSegmentChannel.address);
  env()[kSegmentAmbientWait] = 1000000;  // the sample block is silent anyway
  // The fade-in of command 19, then the first scheduled bed cross-faded in over it at the
  // step of 200 a frame.
  std::vector<f32> bed;
  for (u32 i = 0; i < 150; ++i) bed.push_back(Frame());
  const f32 level = bed.back();
  EXPECT_LT(bed[1], bed[5]);
  EXPECT_LT(bed[60], level);
  EXPECT_GT(level, 0.25f * kBedValue / 32768);
  for (u32 i = 100; i < bed.size(); ++i) EXPECT_NEAR(bed[i], level, 1e-5f) << i;

  CallCdecl<void>(sym::game::RequestMusic.address, kMusicFile.address, s32{kPieceStart},
                  s32{kPieceStart + kPieceBytes}, 0u, 0u, 0x3FFF, 3u);
  const MusicPlayer p = env()[Guest<MusicPlayer>{kMusicPlayer1}];
  f32 loudest = 0;
  u32 frames = 0;
  bool played = false;
  while (frames++ < 120 && !(played && p.state() == kPlayerIdle)) {
    loudest = std::max(loudest, Frame());
    played = played || p.state() == kPlayerPlaying;
  }
  EXPECT_TRUE(played);
  EXPECT_EQ(p.state(), kPlayerIdle);
  EXPECT_EQ(p.end_phase(), 2);
  EXPECT_GT(loudest, level + 0.5f * kMusicValue / 32768);
  // Once idle, only the bed is heard and the music voice is free again.
  for (u32 i = 0; i < 3; ++i) EXPECT_NEAR(Frame(), level, 1e-4f);
  u32 free_slots = 0;
  for (u32 i = 0; i < 8; ++i) free_slots += Slot(0, i).flags() == kSlotFree ? 1 : 0;
  EXPECT_EQ(free_slots, 8u - 4u);  // the one-shots' four
}

TEST_F(StreamMix, ARequestedTrackPlaysOnPlayerOneAndItsFadeStopsItOnThe91stFrame) {
  Env g = env();
  qv::testing::PlantFromLedger(
      g, {kAudioCommandTable, kAudioCommandCases, kMusicSelectorTable, kMusicSelectorCases,
          kMusicModeTable, kMusicModeCases, kMusicTrack.address});
  g[kMusicVolume] = 4;
  // Directory entry 1: a stereo ADPCM track of about four seconds.
  constexpr s32 kTrackStart = 0x800, kTrackBytes = 0x30000;
  std::vector<u8> music(kTrackStart + kTrackBytes, 0);
  const s32 entry[] = {kTrackStart, kTrackBytes};
  std::memcpy(music.data() + 8, entry, sizeof entry);
  for (s32 i = 0; i < kTrackBytes; ++i) music[kTrackStart + i] = static_cast<u8>(i * 37 + 11);
  files.Put("d:\\music.bin", music);
  EXPECT_EQ(CallCdecl(sym::game::AudioStartUp.address), 1u);
  CallCdecl(sym::game::LoadGlobalAudio.address);

  CallCdecl<void>(sym::game::PlayMusic.address, 2u, 0u, 0u);
  const MusicPlayer p = g[Guest<MusicPlayer>{kMusicPlayer1}];
  for (u32 frames = 0; frames < 60 && p.state() != kPlayerPlaying; ++frames) Frame();
  ASSERT_EQ(p.state(), kPlayerPlaying);
  EXPECT_EQ(p.start(), kTrackStart);
  EXPECT_EQ(p.end(), kTrackStart + kTrackBytes);
  EXPECT_EQ(p.format(), 1);
  EXPECT_EQ(g[kMusicLevel], 0x1FFF);
  f32 loudest = 0;
  for (u32 i = 0; i < 5; ++i) loudest = std::max(loudest, Frame());
  EXPECT_GT(loudest, 0.0f);

  CallCdecl<void>(sym::game::StopMusic.address, 1500u);
  EXPECT_EQ(g[kMusicFadeStep], 91);
  for (u32 frame = 1; frame <= 90; ++frame) {
    Frame();
    ASSERT_EQ(p.state(), kPlayerPlaying) << frame;
  }
  EXPECT_EQ(g[kMusicLevel], 0x1FFF - 90 * 91);
  Frame();
  EXPECT_NE(p.state(), kPlayerPlaying);
  for (u32 i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(p.state(), kPlayerIdle);
}

}  // namespace
}  // namespace qv::game::stream_mix_test
