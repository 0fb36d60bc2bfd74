// The held loops, the audio scripts and the action cue with the dispatcher faked: the
// ambient loop's fades and its voice, the state loop through the image's table with its
// cues, the scripts' variants by level, and the action cue's tables with the silencing
// that follows a cue.

#include "game/audio/looping_cues.h"

#include <deque>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "game/audio/image_data.h"
#include "game/audio/testing/stream_fakes.h"
#include "game/common/image_data.h"
#include "game/testing/game_fixture.h"
#include "game/testing/game_ledger.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game::looping_cues_test {
namespace {

constexpr u32 kVoice = 0x25;

using Posted = testing::PostedCommand;

class LoopingCues : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    Env g = env();
    // The pairing the game's own calls need: state 0 to case 1, 1 to 3 to cases 3 to 5, 4 to
    // case 2; the scripts and the action cases in order.
    // Actions 19 + k reach case k (k < 18); the rest the case that does nothing.
    qv::testing::PlantFromLedger(
        g, {kLoopStateTable, kLoopStateCases, kAudioScriptTable, kAudioScriptCases, kActionCueTable,
            kActionCueCases, kActionCueBytes});
    for (const auto voice : {kAmbientLoopVoice, kLoopSoundVoice, kScriptVoiceA, kScriptVoiceB})
      g[voice] = 255;
    g[kAmbientLoopState] = 0;
    g[kAmbientLoopLevel] = 0;
    g[kLoopSoundState] = 0;
    g[kLoopSoundFrequency] = 22050;
    commands = std::make_unique<testing::CommandLog>();
    commands->answer = [](u32 command) { return command == 13 ? 0xABCD0000 | kVoice : 0; };
    rand = std::make_unique<testing::ScriptedRand>();
  }
  void TearDown() override {
    commands.reset();
    rand.reset();
    GameFixture::TearDown();
  }
  void Ambient(u32 on) { CallCdecl<void>(sym::game::SetAmbientLoop.address, on); }
  void Fade() { CallCdecl<void>(sym::game::UpdateAmbientLoopFade.address); }
  void LoopState(u32 state) { CallCdecl<void>(sym::game::SetLoopSoundState.address, state); }
  void Script(u32 script) { CallCdecl<void>(sym::game::AudioCommandScript.address, script); }
  void Action(u32 action) { CallCdecl<void>(sym::game::PlayActionCue.address, action); }

  std::vector<Posted>& Posts() { return commands->posted; }

  std::unique_ptr<testing::CommandLog> commands;
  std::unique_ptr<testing::ScriptedRand> rand;
};

TEST_F(LoopingCues, TheAmbientLoopFadesInAndOutOnOneVoice) {
  Ambient(0x100);  // only the low byte is read: off while idle does nothing
  EXPECT_TRUE(Posts().empty());
  EXPECT_EQ(env()[kAmbientLoopState], 0);

  Ambient(1);
  EXPECT_EQ(Posts(), (std::vector<Posted>{{13, {0x1000013, 0, 0}}, {14, {kVoice, 0, 0}}}));
  EXPECT_EQ(env()[kAmbientLoopVoice], kVoice);
  for (u32 i = 0; i < 9; ++i) Fade();
  EXPECT_EQ(env()[kAmbientLoopLevel], 0x3FFF);
  EXPECT_EQ(Posts()[2], (Posted{14, {kVoice, 2048, 2048}}));
  EXPECT_EQ(Posts()[9], (Posted{14, {kVoice, 0x3FFF, 0x3FFF}}));

  Ambient(0);
  Fade();
  Fade();
  // A fade-in over the fade-out keeps the voice and rises from where the level was.
  Posts().clear();
  Ambient(1);
  EXPECT_TRUE(Posts().empty());
  Fade();
  EXPECT_EQ(Posts(), (std::vector<Posted>{{14, {kVoice, 0x3FFF, 0x3FFF}}}));

  Ambient(0);
  Posts().clear();
  u32 frames = 0;
  while (env()[kAmbientLoopState] != 0 && frames < 200) {
    Fade();
    ++frames;
  }
  EXPECT_EQ(frames, 110u);
  EXPECT_EQ(Posts()[0], (Posted{14, {kVoice, 16233, 16233}}));
  EXPECT_EQ(Posts()[1], (Posted{14, {kVoice, 16083, 16083}}));
  EXPECT_EQ(Posts().back(), (Posted{16, {kVoice, 0, 0}}));
  EXPECT_EQ(Posts().size(), 110u);
  EXPECT_EQ(env()[kAmbientLoopVoice], 255);
  EXPECT_EQ(env()[kAmbientLoopLevel], 0);

  // Without a voice the fade-out only holds the level at 0.
  env()[kAmbientLoopState] = 2;
  Posts().clear();
  Fade();
  EXPECT_TRUE(Posts().empty());
  EXPECT_EQ(env()[kAmbientLoopState], 2);
}

TEST_F(LoopingCues, TheStateLoopStartsOnceAndStopsWithThePreviousStatesCue) {
  LoopState(2);
  EXPECT_EQ(Posts(),
            (std::vector<Posted>{
                {10, {0x1000009, 0, 0}}, {13, {0x100000A, 0, 0}}, {14, {kVoice, 0xFFFF, 0xFFFF}}}));
  EXPECT_EQ(env()[kLoopSoundState], 2);
  env()[kLoopSoundFrequency] = 23000;
  // Another loop state while the voice is held: its cue, no second voice.
  Posts().clear();
  LoopState(3);
  EXPECT_EQ(Posts(), (std::vector<Posted>{{10, {0x100000C, 0, 0}}}));
  LoopState(2);
  // Leaving state 2 through case 1: its stop cue, then the voice stops.
  Posts().clear();
  LoopState(0);
  EXPECT_EQ(Posts(), (std::vector<Posted>{{10, {0x1000005 + 6, 0, 0}}, {16, {kVoice, 0, 0}}}));
  EXPECT_EQ(env()[kLoopSoundVoice], 255);
  EXPECT_EQ(env()[kLoopSoundFrequency], 22050);
  EXPECT_EQ(env()[kLoopSoundState], 0);

  LoopState(1);
  Posts().clear();
  LoopState(4);  // the resets' stop: stored as 0
  EXPECT_EQ(Posts(), (std::vector<Posted>{{16, {kVoice, 0, 0}}}));
  EXPECT_EQ(env()[kLoopSoundState], 0);
  Posts().clear();
  LoopState(7);  // above the table: stored, nothing else
  EXPECT_TRUE(Posts().empty());
  EXPECT_EQ(env()[kLoopSoundState], 7);
}

TEST_F(LoopingCues, TheScriptsPickTheirVariantsByLevel) {
  struct Case {
    u32 script;
    s32 level;
    bool voice_a;
    std::deque<u32> randoms;
    std::vector<Posted> posts;
  };
  const Case cases[] = {
      {0, 1, false, {}, {{13, {0x2000013, 0, 0}}, {14, {kVoice, 0xFFFF, 0xFFFF}}}},
      {0, 1, true, {}, {}},
      {2, 1, true, {}, {{10, {0x2000015, 0, 0}}, {25, {13, 0, 0, 0, 0, 1}}, {14, {kVoice, 0, 0}}}},
      {2, 1, false, {}, {{10, {0x2000015, 0, 0}}, {25, {13, 0, 0, 0, 0, 1}}}},
      {4, 1, false, {3}, {{10, {0x2000017, 0, 0}}}},
      {4, 1, false, {4}, {{10, {0x2000018, 0, 0}}}},
      {7, 6, false, {}, {{13, {0x200000B, 0, 0}}, {14, {kVoice, 0xFFFF, 0xFFFF}}}},
      {7, 5, false, {}, {{13, {0x200000F, 0, 0}}, {14, {kVoice, 0xFFFF, 0xFFFF}}}},
      {10, 6, true, {}, {{10, {0x200000E, 0, 0}}, {14, {kVoice, 0xFFFF, 0xFFFF}}}},
      {11, 2, false, {}, {{10, {0x2000010, 0, 0}}}},
      {12,
       23,
       false,
       {},
       {{13, {0x2000016, 0, 0}}, {14, {kVoice, 0xFFFF, 0xFFFF}}, {25, {32, 0, 0, 0, 0, 1}}}},
      {13, 1, true, {}, {{16, {kVoice, 0, 0}}}},
      {14, 1, true, {}, {}},
  };
  for (const Case& c : cases) {
    Posts().clear();
    env()[kAudioLevel] = c.level;
    env()[kScriptVoiceA] = c.voice_a ? kVoice : 255;
    rand->values = c.randoms;
    Script(c.script);
    EXPECT_EQ(Posts(), c.posts) << c.script << " " << c.level;
  }
  env()[kScriptVoiceA] = kVoice;
  env()[kScriptVoiceB] = kVoice + 1;
  Posts().clear();
  Script(1);
  EXPECT_EQ(Posts(), (std::vector<Posted>{{16, {kVoice, 0, 0}}, {16, {kVoice + 1, 0, 0}}}));
  EXPECT_EQ(env()[kScriptVoiceA], 255);
  EXPECT_EQ(env()[kScriptVoiceB], 255);
}

TEST_F(LoopingCues, AnActionsCueSilencesTheLoopsAndTheMusic) {
  env()[kLoopSoundVoice] = kVoice;
  env()[kScriptVoiceA] = kVoice + 1;
  env().Store<s32>(kCurrentLevelNumber, 6);
  rand->values = {1};
  Action(19 + 13);  // case 14 in mode 6: 0x2000011 + r
  EXPECT_EQ(Posts(), (std::vector<Posted>{{10, {0x2000012, 0, 0}},
                                          {27, {0, 0, 0}},
                                          {16, {kVoice, 0, 0}},
                                          {16, {kVoice + 1, 0, 0}}}));
  struct Case {
    u32 action;
    s32 mode;
    std::vector<u32> cue;  // none: nothing at all
  };
  const Case cases[] = {{19, 1, {0x1000020}}, {20, 1, {0x100001C}},  {28, 1, {0x100001C}},
                        {32, 1, {0x2000014}}, {34, 12, {0x200003F}}, {34, 1, {}},
                        {36, 1, {}},          {52, 1, {}},           {18, 1, {}},
                        {53, 1, {}}};
  for (const Case& c : cases) {
    Posts().clear();
    env().Store<s32>(kCurrentLevelNumber, c.mode);
    rand->values = {1};
    Action(c.action);
    if (c.cue.empty()) {
      EXPECT_TRUE(Posts().empty()) << c.action;
    } else {
      ASSERT_FALSE(Posts().empty()) << c.action;
      EXPECT_EQ(Posts()[0], (Posted{10, {c.cue[0], 0, 0}})) << c.action;
      EXPECT_EQ(Posts()[1], (Posted{27, {0, 0, 0}})) << c.action;
    }
  }
}

}  // namespace
}  // namespace qv::game::looping_cues_test
