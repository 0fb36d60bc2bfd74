// The audio state switch and the object event cues through planted tables, with the
// posting and music routines real: the marker and cleared tracks, the held loop of the
// scripted voice, the lines at the listener; each level's case by kind, the sub-case
// tables, the delayed cue before the extra steps and the one music stop per level.

#include "game/audio/audio_states.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "game/audio/image_data.h"
#include "game/audio/testing/audio_top_fixture.h"
#include "symbols/game/audio.h"

namespace qv::game::audio_states_test {
namespace {

using Call = testing::StreamCall;
// Also the base for negative words: kNone - 6 is 0xFFFFFFF9, which is -7.
constexpr u32 kNone = 0xFFFFFFFF;

// Plants made-up jump tables so that a state or level reaches a known case, then compares the log
// of posted commands and faked calls with the expected order. The labels lie 16 bytes apart in
// separate ranges, so an address names one case of one table.
class AudioStates : public testing::AudioTopFixture {
 protected:
  void SetUp() override {
    AudioTopFixture::SetUp();
    Env g = env();
    // States 0 to 32 reach the cases in order, 33 to 36 the last, which does nothing.
    std::vector<u32> states(kAudioStateCount);
    for (u32 s = 0; s < kAudioStateCount; ++s) states[s] = std::min(s, 32u);
    PlantTable(kAudioStateTable, kAudioStateCases, 0x8200, states, kAudioStateCaseCount);
    // Levels 1 to 20 reach cases 1 to 20; level 21 case 10's sub-case c straight; the rest
    // case 12, which lists no kind.
    for (u32 k = 0; k < kEventCueCaseCount; ++k)
      g.Store<u32>(kEventCueCases + 4 * k, 0x8400 + 16 * k);
    for (u32 k = 0; k < kEventCueTenCaseCount; ++k)
      g.Store<u32>(kEventCueTenCases + 4 * k, 0x8600 + 16 * k);
    for (u32 level = 1; level <= 30; ++level) {
      // Position 11, the one that RunEventCase does not list, is the default for levels without a
      // case of their own.
      u32 label = 0x8400 + 16 * 11;
      // Level 10 gets 0x8400 + 16 * 9 = 0x8490, the label at position 9, which goes on to the
      // table of kinds from 0x400024C.
      if (level <= 20) label = 0x8400 + 16 * (level - 1);
      // The label 0x8620 belongs to the third sub-case, so this level skips the table of kinds.
      if (level == 21) label = 0x8600 + 16 * 2;
      g.Store<u32>(kEventCueTable + 4 * (level - 1), label);
    }
    // Case 10's kinds from 0x400024C reach sub-cases a to f, then g; case 11's a to d, then e.
    for (u32 k = 0; k < 24; ++k)
      g.Store<u32>(kEventCueTenTable + 4 * k, 0x8600 + 16 * std::min(k, 6u));
    std::vector<u32> eleven(15);
    // The first four kinds get sub-cases 0 to 3 and the other eleven share the last, which posts
    // nothing.
    for (u32 k = 0; k < 15; ++k) eleven[k] = std::min(k, 4u);
    PlantTable(kEventCueElevenTable, kEventCueElevenCases, 0x8800, eleven,
               kEventCueElevenCaseCount);
    // A set flag would silence the music stop event from the start.
    g[kEventMusicStopped] = 0;
  }
  // Fills the label list and then points the table's entries at those labels: with base 0x8800, an
  // entry for case 2 holds 0x8820.
  void PlantTable(u32 table, u32 labels, u32 base, const std::vector<u32>& cases, u32 count) {
    for (u32 k = 0; k < count; ++k) env().Store<u32>(labels + 4 * k, base + 16 * k);
    for (u32 i = 0; i < cases.size(); ++i) env().Store<u32>(table + 4 * i, base + 16 * cases[i]);
  }
  void State(u32 state) { CallCdecl<void>(sym::game::UpdateAudioState.address, state); }
  // The level is read from guest memory during the call, so it has to be stored first.
  void Event(s32 level, u32 kind) {
    env()[kAudioLevel] = level;
    CallCdecl<void>(sym::game::PlayObjectEventCues.address, kind);
  }
};

TEST_F(AudioStates, StatesPastTheTableDoNothingAndTheCasesPostTheirSequences) {
  // 37 is the first state past the table, and the largest word shows that the check is unsigned.
  for (const u32 state : {37u, 0xFFFFFFFFu}) State(state);
  EXPECT_TRUE(log.empty());

  // The middle coordinate 3 must not appear in the voice lines; the 4 stored as the height on the
  // next line takes its place. The -7.5 must be cut to -7, not rounded down to -8.
  SetListener(12.5f, 3, -7.5f);
  env()[kListenerHeight] = 4;
  const struct {
    u32 state;
    std::vector<Call> posted;
  } kCases[] = {
      {1, {Cmd(17, {5, 0, 0})}},
      {2, {Cmd(17, {1, 8, 0}), Cmd(22, {1, 0, 0})}},
      {3, {Cmd(25, {6, 12, 4, kNone - 6, 500, 0})}},
      {4, {Cmd(17, {4, 10, 300}), Cmd(17, {5, 0, 0})}},
      {7, {Cmd(17, {1, 20, 0}), {"reverb", {12}}}},
      {9, {Cmd(10, {0x200001B, 0, 0})}},
      {13, {{"delayed cue", {0x2000022, 1200}}}},
      {17, {Cmd(18, {0, 3000, 0}), Cmd(17, {1, 30, 0})}},
      {19, {Cmd(17, {5, 0, 0}), {"reverb", {9}}}},
      {20, {Cmd(17, {1, 16, 0})}},
      {29, {Cmd(25, {30, 12, 4, kNone - 6, 500, 0})}},
      {32, {}},
      {36, {}},
  };
  for (const auto& c : kCases) {
    log.clear();
    // States leave a track or the marker behind, and without this reset the next music request
    // would post a stop that its row does not expect.
    env()[kMusicTrack] = -1;
    State(c.state);
    EXPECT_EQ(log, c.posted) << c.state;
  }
  // The music (10, 2, 300) of state 4 leaves the marker.
  State(4);
  EXPECT_EQ(env()[kMusicTrack], 666);
}

TEST_F(AudioStates, AMarkerMakesTheSameTrackAChangeAndAClearedOneSkipsTheStop) {
  State(0);
  EXPECT_EQ(env()[kMusicTrack], 666);
  log.clear();
  // The marker 666 is neither track 9 nor kNoTrack, so the repeated state posts a stop and then
  // the full request again.
  State(0);
  EXPECT_EQ(log, (std::vector<Call>{Cmd(18, {0, 0, 0}), Cmd(17, {4, 9, 0})}));
  log.clear();
  // The marker is still set from state 0, yet no stop appears, because state 14 clears the track
  // before its request.
  State(14);
  EXPECT_EQ(log, (std::vector<Call>{Cmd(17, {4, 49, 1500})}));
  EXPECT_EQ(env()[kMusicTrack], 666);
}

TEST_F(AudioStates, TheScriptedLoopIsHeldOnceAndReleasedOnce) {
  // The high half of the answer must be dropped: the levels and stop commands are expected to
  // carry 0x42.
  answer = [](u32 command, const std::vector<u32>&) { return command == 13 ? 0xABCD0042u : 0u; };
  State(30);
  EXPECT_EQ(log, (std::vector<Call>{Cmd(10, {0x2000019, 0, 0}), Cmd(13, {0x200001B, 0, 0}),
                                    Cmd(14, {0x42, 0xFFFF, 0xFFFF})}));
  EXPECT_EQ(env()[kScriptVoiceA], 0x42);
  log.clear();
  // The voice is still held, so the repeated state must not start a second loop.
  State(30);
  EXPECT_TRUE(log.empty());
  State(31);
  EXPECT_EQ(log, (std::vector<Call>{Cmd(16, {0x42, 0, 0})}));
  // 255 is the value for no voice, which is why the next state 31 posts nothing.
  EXPECT_EQ(env()[kScriptVoiceA], 255);
  log.clear();
  State(31);
  EXPECT_TRUE(log.empty());
}

TEST_F(AudioStates, AnEventPostsItsLevelsCuesForTheKindsItLists) {
  const Call event = Cmd(10, {0x1000012, 0, 0});
  const struct {
    s32 level;
    u32 kind;
    std::vector<Call> posted;
  } kCases[] = {
      {1, 0x40000C4, {Cmd(10, {0x2000003, 0, 0})}},
      {1, 0x40000B7, {Cmd(10, {0x2000001, 0, 0})}},
      {1, 0x40000C5, {}},
      {3, 0x400004E, {Cmd(10, {0x2000022, 0, 0})}},
      {3, 0x400004F, {}},
      {5, 0x40000F9, {{"delayed cue", {0x2000025, 700}}, event}},
      {5, 0x40000FA, {event}},
      {8, 0x4000073, {{"delayed cue", {0x2000025, 2}}}},
      {8, 0x4000078, {{"delayed cue", {0x2000024, 650}}, event}},
      {10, 0x400024C, {Cmd(10, {0x2000027, 0, 0})}},
      {10, 0x400024D, {{"delayed cue", {0x2000033, 3}}, Cmd(10, {0x2000029, 0, 0})}},
      {10, 0x4000250, {{"delayed cue", {0x2000033, 800}}, event}},
      {10, 0x4000263, {}},
      {10, 0x4000264, {}},
      {11, 0x4000121, {{"delayed cue", {0x2000036, 2000}}, event}},
      {11, 0x4000122, {{"delayed cue", {0x2000033, 3}}, event}},
      {11, 0x400012E, {}},
      {12, 0x40000C4, {}},
      {17, 0x4000196, {{"delayed cue", {0x2000026, 3}}}},
      {20, 0x40000EA, {Cmd(10, {0x200000F, 0, 0})}},
      {21, 0x1234, {{"delayed cue", {0x2000028, 3}}, event}},
      {25, 0x40000C4, {}},
      {31, 0x40000C4, {}},
      {0, 0x40000C4, {}},
  };
  for (const auto& c : kCases) {
    log.clear();
    Event(c.level, c.kind);
    EXPECT_EQ(log, c.posted) << c.level << " " << std::hex << c.kind;
  }
}

TEST_F(AudioStates, AnEventsDelayedCueComesBeforeTheFadeAndTheStateAndItsCueLast) {
  // With a track current, a second stop would show up if the fade did not clear it before state 5
  // asks for music.
  env()[kMusicTrack] = 3;
  Event(6, 0x400007F);
  // State 5 is music (25, 2, 0) with its marker.
  EXPECT_EQ(log, (std::vector<Call>{{"delayed cue", {0x2000026, 700}},
                                    Cmd(18, {0, 1500, 0}),
                                    Cmd(17, {4, 25, 0}),
                                    Cmd(10, {0x1000012, 0, 0})}));
  EXPECT_EQ(env()[kMusicTrack], 666);

  log.clear();
  // Level 13 reaches case 12, which has a fade and state 10 but no cue, so the log ends with the
  // music. The marker left by state 5 adds no further stop.
  Event(13, 0x4000061);
  EXPECT_EQ(log, (std::vector<Call>{Cmd(18, {0, 2500, 0}), Cmd(17, {4, 17, 0})}));
}

TEST_F(AudioStates, TheMusicStopEventRunsOnceUntilTheLevelMusicClearsIt) {
  Event(9, 0x40000AF);
  // The cue comes after state 0's music here, as the case plays it itself once the fade and the
  // state are done.
  EXPECT_EQ(log, (std::vector<Call>{Cmd(18, {0, 1500, 0}), Cmd(17, {4, 9, 0}),
                                    Cmd(10, {0x2000027, 0, 0})}));
  EXPECT_EQ(env()[kEventMusicStopped], 1);
  log.clear();
  // The flag set by the first event turns the same event into nothing: no fade, no music and no
  // cue.
  Event(9, 0x40000AF);
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace qv::game::audio_states_test
