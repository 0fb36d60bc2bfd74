// The level audio's start, music, resets and disable with the routines below them faked
// and the posting and music routines real: what each posts and calls in order, the level
// tables' cases, the front end's roll; and a level played from start-up to reset.

#include "game/audio/level_audio.h"

#include <vector>

#include <gtest/gtest.h>

#include "game/audio/image_data.h"
#include "game/audio/sound_set.h"
#include "game/audio/testing/audio_top_fixture.h"
#include "game/common/image_data.h"
#include "game/testing/game_ledger.h"
#include "symbols/game/audio.h"

namespace qv::game::level_audio_test {
namespace {

using Call = testing::StreamCall;
// Equals -1 read as a u32, so a voice of -1 in a record appears as this word in a posted command.
constexpr u32 kNone = 0xFFFFFFFF;

// The routines are entered through their symbols' guest addresses, so the registration rows are
// exercised too. The inherited log keeps posts and calls in one sequence, which lets the tests
// compare order as well as arguments.
class LevelAudio : public testing::AudioTopFixture {
 protected:
  void SetUp() override {
    AudioTopFixture::SetUp();
    Env g = env();
    // Levels 9 + k reach the music's case k % 7; levels 5 + k the reset's case k % 2.
    qv::testing::PlantFromLedger(g, {kLevelMusicTable, kLevelMusicCases, kLevelMusicBytes,
                                     kLevelResetTable, kLevelResetCases, kLevelResetBytes});
  }
  void Level(u32 level) { CallCdecl<void>(sym::game::AudioLoadLevelSounds.address, level); }
  void Call0(u32 entry) { CallCdecl<void>(entry); }
  void Frame() { CallCdecl<void>(sym::game::UpdateAudioFrame.address); }
};

TEST_F(LevelAudio, TheLevelStartLoadsItsTablesAndAudioWithLevel33AsLevel31) {
  for (const u32 level : {33u, 4u}) {
    log.clear();
    // A nonzero start shows that the load itself clears the word.
    env()[kNearbySoundTime] = 77;
    Level(level);
    const u32 used = level == 33 ? 31 : level;
    EXPECT_EQ(log, (std::vector<Call>{{"load zones", {kAudioZones.address, used}},
                                      {"load triggers", {kSoundTriggers.address, used}},
                                      {"load points", {used, kSoundPoints.address}},
                                      Cmd(6, {used, 0, 0}),
                                      {"clear cues", {}}}));
    EXPECT_EQ(env()[kAudioLevel], static_cast<s32>(level));
    EXPECT_EQ(env()[kNearbySoundTime], 0u);
  }
}

TEST_F(LevelAudio, TheLevelMusicStartsTheStreamThenTheLevelsCaseAndEnables) {
  const std::vector<Call> kStream = {Cmd(22, {0, 0, 0}), Cmd(19, {0, 0, 0})};
  // Levels 9 to 15 take offsets 0 to 6 through the seven cases. Level 16 has offset 7 and wraps to
  // case 0, level 29 is the last inside with offset 20 and case 6, and 8 and 30 fall just outside.
  const struct {
    s32 level;
    std::vector<Call> then;
  } kCases[] = {
      {9, {Cmd(17, {1, 24, 0})}},
      {10, {Cmd(17, {1, 5, 0}), {"reverb", {9}}}},
      {11, {Cmd(17, {1, 15, 0}), {"reverb", {17}}}},
      {12, {Cmd(17, {1, 36, 0})}},
      {13, {Cmd(17, {1, 30, 0})}},
      {14, {{"reverb", {10}}}},
      {15, {}},
      {16, {Cmd(17, {1, 24, 0})}},
      {29, {}},
      {8, {}},
      {30, {}},
  };
  for (const auto& c : kCases) {
    log.clear();
    // With no current track a music request posts only command 17; a current one would put a stop,
    // command 18, in front of it.
    env()[kMusicTrack] = -1;
    env()[kAudioEnabled] = 0;
    env()[kEventMusicStopped] = 1;
    env()[kAudioLevel] = c.level;
    Call0(sym::game::StartLevelMusic.address);
    std::vector<Call> expected = kStream;
    expected.insert(expected.end(), c.then.begin(), c.then.end());
    EXPECT_EQ(log, expected) << c.level;
    EXPECT_EQ(env()[kAudioEnabled], 1) << c.level;
    // Only the case of music 5 clears the event's stop.
    const bool cleared = c.level == 10;
    EXPECT_EQ(env()[kEventMusicStopped], cleared ? 0 : 1) << c.level;
  }
}

TEST_F(LevelAudio, TheResetRunsItsNineStepsAndStopsMusicOnlyWhenATrackIsCurrent) {
  env()[kAudioEnabled] = 1;
  // The pause flag and the current track each add one entry to the log: command 3 for lifting the
  // pause and command 18 for stopping the track.
  env()[kAudioPausedFlag] = 1;
  env()[kMusicTrack] = 7;
  Call0(sym::game::ResetAudio.address);
  EXPECT_EQ(log, (std::vector<Call>{Cmd(3, {0, 0, 0}),
                                    Cmd(20, {0, 0, 0}),
                                    Cmd(18, {0, 0, 0}),
                                    {"stop points", {}},
                                    {"clear cues", {}},
                                    {"script", {1}},
                                    {"reverb", {0}},
                                    Cmd(27, {0, 0, 0}),
                                    {"loop state", {4}}}));
  EXPECT_EQ(env()[kAudioEnabled], 0);
  EXPECT_EQ(env()[kMusicTrack], -1);

  // The first reset left the pause lifted and the track at -1, so commands 3 and 18 drop out and
  // seven entries remain.
  log.clear();
  env()[kAudioEnabled] = 1;
  Call0(sym::game::ResetAudio.address);
  EXPECT_EQ(Names(), (std::vector<std::string>{"cmd 20", "stop points", "clear cues", "script",
                                               "reverb", "cmd 27", "loop state"}));
  EXPECT_EQ(env()[kAudioEnabled], 0);
}

TEST_F(LevelAudio, TheFrontEndResetPlaysItsRareTrackOnARollOf69) {
  const struct {
    u32 roll;
    Call request;
  } kCases[] = {
      {69, Cmd(17, {2, 1, 0})},  // mode 3 rolls again for its entry: 0 gives the first
      {169, Cmd(17, {2, 1, 0})},
      {70, Cmd(17, {2, 0, 0})},
      {0, Cmd(17, {2, 0, 0})},
  };
  for (const auto& c : kCases) {
    log.clear();
    rolls = {c.roll};
    // No current track keeps the reset at seven calls, which the count of eight below relies on.
    env()[kMusicTrack] = -1;
    env()[kAudioEnabled] = 1;
    Call0(sym::game::ResetAudioToFrontEnd.address);
    EXPECT_EQ(Commands().back(), c.request) << c.roll;
    EXPECT_EQ(Names().size(), 8u) << c.roll;  // the reset's seven calls, then the request
    EXPECT_EQ(env()[kAudioEnabled], 0);
  }
}

TEST_F(LevelAudio, TheLevelResetPicksItsTrackByLevel) {
  // Level 5 has offset 0 and so case 0. Levels 6 and 30 have the odd offsets 1 and 25 and reach
  // case 1; levels 4 and 31 lie outside the 26 entries and get the same track through the
  // fallback.
  const struct {
    s32 level;
    Call request;
  } kCases[] = {
      {5, Cmd(17, {6, 0, 0})},  // music (4, 4, 0): mode 4 asks selector 6
      {6, Cmd(17, {3, 0, 0})}, {30, Cmd(17, {3, 0, 0})},
      {4, Cmd(17, {3, 0, 0})}, {31, Cmd(17, {3, 0, 0})},
  };
  for (const auto& c : kCases) {
    log.clear();
    env()[kMusicTrack] = -1;
    env()[kAudioEnabled] = 1;
    env()[kAudioLevel] = c.level;
    Call0(sym::game::ResetAudioForLevel.address);
    EXPECT_EQ(Commands().back(), c.request) << c.level;
    EXPECT_EQ(env()[kAudioEnabled], 0);
  }
}

TEST_F(LevelAudio, TheDisableRequestsTrackZeroAndTheLoadRequestAsksForTheLevelsSet) {
  env()[kAudioEnabled] = 1;
  env()[kMusicTrack] = 7;
  Call0(sym::game::DisableAudio.address);
  // Two entries and no more: the disable runs none of the reset's other steps.
  EXPECT_EQ(log, (std::vector<Call>{Cmd(18, {0, 0, 0}), Cmd(17, {0, 0, 0})}));
  EXPECT_EQ(env()[kAudioEnabled], 0);

  log.clear();
  env()[kAudioLevel] = 12;
  CallCdecl<void>(sym::game::AudioLoadRequest.address, 0x5000u, 0x6000u);
  EXPECT_EQ(log, (std::vector<Call>{{"lookup", {12, 0x5000, 0x6000}}}));
}

TEST_F(LevelAudio, ALevelPlaysFromStartUpToItsReset) {
  Call0(sym::game::AudioSetUp.address);
  // Level 4 is below the music table, so this run enables audio without requesting a track.
  Level(4);
  Call0(sym::game::StartLevelMusic.address);
  ASSERT_EQ(env()[kAudioEnabled], 1);
  // The source below shares the player's second and third coordinates, so its distance is the
  // difference in x alone.
  SetPlayer(3.5f, 1.9f, -2.5f);
  for (u32 frame = 0; frame < 2; ++frame) {
    log.clear();
    Frame();
    ASSERT_GE(Commands().size(), 2u);
    EXPECT_EQ(Commands()[0], Cmd(1, {0, 0, 0}));
    // Coordinates are truncated toward zero: 3.5 gives 3, 1.9 gives 1 and -2.5 gives -2, which is
    // kNone - 1 as a u32.
    EXPECT_EQ(Commands()[1], Cmd(23, {3, 1, kNone - 1, 0, 0}));
  }

  // A source with a held cue walks into its range, moves in it and walks out.
  const SoundSet set = env()[PlantRecord<SoundSet>()];
  set.voice() = -1;
  set.cue() = -1;
  set.held_cue() = 0x1000040;
  set.line() = -1;
  set.range() = 10;
  const u32 position = Allocate(12);
  // Only a request that names a cue gets a voice back; the release, with kNone as its cue, gets 0.
  answer = [](u32 command, const std::vector<u32>& words) {
    return command == 26 && words[1] != kNone ? 0x35u : 0u;
  };
  const auto walk = [&](f32 x) {
    env().Store<f32>(position, x);
    env().Store<f32>(position + 4, 1.9f);
    env().Store<f32>(position + 8, -2.5f);
    log.clear();
    // The returned voice goes back into the record, so the next step continues with it.
    set.voice() = static_cast<s32>(
        CallCdecl<u32>(sym::game::UpdateSoundSource.address, set.Address(), position));
    return Commands();
  };
  // From x = 3.5 the four steps lie 16.5, 8.5, 4.5 and 10.5 away against a range of 10: out, in,
  // in, out. The first has no voice to release and posts nothing.
  EXPECT_TRUE(walk(20.0f).empty());
  EXPECT_EQ(walk(12.0f), (std::vector<Call>{Cmd(26, {kNone, 0x1000040, 12, 1, kNone - 1, 10})}));
  EXPECT_EQ(set.voice(), 0x35);
  EXPECT_EQ(walk(8.0f), (std::vector<Call>{Cmd(26, {0x35, 0x1000040, 8, 1, kNone - 1, 10})}));
  EXPECT_EQ(walk(14.0f), (std::vector<Call>{Cmd(26, {0x35, kNone, 14, 1, kNone - 1, 10})}));
  // The fake answered 0 to the release, so the -1 comes from the update routine itself.
  EXPECT_EQ(set.voice(), -1);

  Call0(sym::game::ResetAudio.address);
  log.clear();
  // With the flag down a frame still posts command 1 but no longer the player's position.
  Frame();
  EXPECT_EQ(log, (std::vector<Call>{Cmd(1, {0, 0, 0})}));
}

}  // namespace
}  // namespace qv::game::level_audio_test
