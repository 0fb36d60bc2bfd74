// The frame update with the routines below it faked: what it posts and calls with audio on
// and off, the listener at the player with the camera's heading, the pitch ramp, level 29's
// song band and level 7's point pairs; and the start-up of the game's sound.

#include "game/audio/audio_frame.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "game/audio/image_data.h"
#include "game/audio/testing/audio_top_fixture.h"
#include "game/common/image_data.h"
#include "symbols/game/audio.h"

namespace qv::game::audio_frame_test {
namespace {

using Call = testing::StreamCall;
constexpr u32 kVoice = 0x21;

class AudioFrame : public testing::AudioTopFixture {
 protected:
  void Frame() { CallCdecl<void>(sym::game::UpdateAudioFrame.address); }
  u32 Word(s32 v) { return static_cast<u32>(v); }
};

TEST_F(AudioFrame, WithAudioOffOnlyLevel31MovesTheListenerAndItsPoints) {
  SetPlayer(10.7f, -3.9f, 5.2f);
  heading = 90.6f;
  env()[kAudioLevel] = 30;
  Frame();
  EXPECT_EQ(log, (std::vector<Call>{Cmd(1, {0, 0, 0})}));

  log.clear();
  env()[kAudioLevel] = 31;
  Frame();
  EXPECT_EQ(log, (std::vector<Call>{
                     Cmd(1, {0, 0, 0}), Cmd(23, {10, Word(-3), 5, 90, 0}), {"points", {}}}));
  EXPECT_EQ(env()[kListenerPosition], player + 192);
  EXPECT_EQ(env()[kListenerHeight], -3);
  EXPECT_EQ(env()[kListenerHeading], 90);

  // Without a player object level 31 does no more than the others.
  log.clear();
  env()[kActorPointer] = Guest<ActorRecord>{0};
  Frame();
  EXPECT_EQ(log, (std::vector<Call>{Cmd(1, {0, 0, 0})}));
}

TEST_F(AudioFrame, WithAudioOnTheListenerLeadsTheLevelsWorkAndTheRamp) {
  SetPlayer(-100.5f, 20.25f, 7.99f);
  heading = -45.9f;
  env()[kAudioEnabled] = 1;
  env()[kAudioLevel] = 12;
  env()[kAmbientLoopState] = 1;
  env()[kLoopSoundState] = 2;
  env()[kLoopSoundVoice] = kVoice;
  env()[kLoopSoundFrequency] = 22050;
  Frame();
  const u32 at = player + 192;
  EXPECT_EQ(log, (std::vector<Call>{Cmd(1, {0, 0, 0}),
                                    Cmd(23, {Word(-100), 20, 7, Word(-45), 0}),
                                    {"zones", {at}},
                                    {"triggers", {at}},
                                    {"points", {}},
                                    {"delayed cues", {}},
                                    {"ambient fade", {}},
                                    Cmd(15, {kVoice, 22060, 0})}));

  // The ramp holds while the game's pause holds the sound and goes on from where it was;
  // without a player the listener keeps its place and the rest runs.
  env()[kAmbientLoopState] = 0;
  env()[kAudioPausedFlag] = 1;
  log.clear();
  Frame();
  EXPECT_EQ(Names(), (std::vector<std::string>{"cmd 1", "cmd 23", "zones", "triggers", "points",
                                               "delayed cues"}));
  env()[kAudioPausedFlag] = 0;
  env()[kActorPointer] = Guest<ActorRecord>{0};
  log.clear();
  Frame();
  EXPECT_EQ(log, (std::vector<Call>{Cmd(1, {0, 0, 0}),
                                    {"zones", {at}},
                                    {"triggers", {at}},
                                    {"points", {}},
                                    {"delayed cues", {}},
                                    Cmd(15, {kVoice, 22070, 0})}));
  EXPECT_EQ(env()[kLoopSoundFrequency], 22070);
}

TEST_F(AudioFrame, Level29PicksTheSegmentSongByHeight) {
  env()[kAudioEnabled] = 1;
  env()[kAudioLevel] = 29;
  env()[kSongBandUpper] = 100.0f;
  env()[kSongBandLower] = -20.0f;
  const struct {
    f32 y;
    u32 song;
  } kCases[] = {{100.5f, 2}, {100.0f, 1},  {-19.5f, 1},
                {-20.0f, 0}, {-500.0f, 0}, {std::numeric_limits<f32>::quiet_NaN(), 0}};
  for (const auto& c : kCases) {
    SetPlayer(0, c.y, 0);
    log.clear();
    Frame();
    EXPECT_EQ(log.back(), Cmd(22, {c.song, 0, 0})) << c.y;
  }
}

TEST_F(AudioFrame, Level7SpeaksAtOnePointOfThePairAFrameAndTurnsToTheOtherPair) {
  ForEachPrecision([&] {
    CallCdecl<void>(sym::game::InitPointPairs.address);
    env()[kAudioEnabled] = 1;
    env()[kAudioLevel] = 7;
    env()[kPointPairReach] = 100.0f;
    env()[kPointPairIndex] = 0;
    env()[kPointPairSide] = 0;
    SetPlayer(625.0f, -45.0f, -600.0f);  // d² 41 to point 0, far from the others
    u32 started = 0;
    answer = [&](u32 command, const std::vector<u32>&) { return command == 25 ? started : 0u; };
    std::vector<Call> lines;
    for (u32 frame = 0; frame < 6; ++frame) {
      if (frame == 2) started = 1;  // the retry two frames on starts the line
      log.clear();
      Frame();
      for (const Call& c : log) {
        if (c.name == "cmd" && c.words[0] == 25) lines.push_back(c);
      }
    }
    const Call line = Cmd(25, {17, 621, Word(-45), Word(-595), 210, 0});
    EXPECT_EQ(lines, (std::vector<Call>{line, line}));
    EXPECT_EQ(env()[kPointPairIndex], 1);
    EXPECT_EQ(env()[kPointPairSide], 0);

    // At point 3 the second pair's line: 18.
    SetPlayer(739.0f, -45.0f, -400.0f);
    env()[kPointPairSide] = 1;
    log.clear();
    Frame();
    EXPECT_EQ(log.back(), Cmd(25, {18, 739, Word(-45), Word(-405), 210, 0}));
    EXPECT_EQ(env()[kPointPairIndex], 0);
    // Exactly at the reach: no line.
    env()[kPointPairReach] = 25.0f;
    env()[kPointPairIndex] = 1;
    env()[kPointPairSide] = 1;
    log.clear();
    Frame();
    for (const Call& c : Commands()) EXPECT_NE(c.words[0], 25u);
  });
}

TEST_F(AudioFrame, TheStartUpPostsTheGamesAudioAndPlacesThePoints) {
  CallCdecl<void>(sym::game::AudioSetUp.address);
  EXPECT_EQ(log, (std::vector<Call>{
                     Cmd(0, {0, 0, 0}), Cmd(5, {0, 0, 0}), Cmd(6, {1, 0, 0}), {"clear cues", {}}}));
  const f32 kPoints[4][3] = {
      {621, -45, -595}, {739, -45, -595}, {621, -45, -405}, {739, -45, -405}};
  for (u32 p = 0; p < 4; ++p) {
    for (u32 axis = 0; axis < 3; ++axis)
      EXPECT_EQ(env().Load<f32>(kPointPairs + 12 * p + 4 * axis), kPoints[p][axis]) << p;
  }
}

}  // namespace
}  // namespace qv::game::audio_frame_test
