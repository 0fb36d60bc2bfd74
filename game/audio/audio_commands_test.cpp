// The audio commands with the routines they reach faked: the table's pairing planted, the
// words each case hands on, the levels it scales, the music requests and fades with their
// steps, and the result words.

#include "game/audio/audio_commands.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/audio/image_data.h"
#include "game/audio/music_player.h"
#include "game/audio/testing/stream_fakes.h"
#include "game/testing/game_fixture.h"
#include "game/testing/game_ledger.h"
#include "symbols/game/audio.h"

namespace qv::game::audio_commands_test {
namespace {

using testing::StreamCall;

// A handle found nowhere else in these tests, so a logged call carrying it was aimed at player 1's
// voice.
constexpr u32 kPlayer1Voice = 0x1234;
constexpr u32 kNone = 0xFFFFFFFF;

// Runs commands through the real dispatcher with the guest routines behind it replaced by fakes,
// so a test compares the log of calls, the result word and the guest globals. A fake logs and
// answers but has no other effect: a test that needs player 1 playing sets its state by hand.
class AudioCommands : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    Env g = env();
    // Both jump tables and the default fade step come from the ledger; the tests below expect that
    // default to be 77.
    qv::testing::PlantFromLedger(g, {kAudioCommandTable, kAudioCommandCases, kMusicSelectorTable,
                                     kMusicSelectorCases, kMusicFadeStepDefault.address});
    g[Guest<MusicPlayer>{kMusicPlayer1}].voice() = static_cast<s32>(kPlayer1Voice);
    // Entries 0 to 52 cover the highest one a selector names by itself. Each has its own offset
    // and length, so a logged request shows which entry was read: entry 51 starts at 0x33000 and
    // is 0x133 long.
    for (u32 e = 0; e < 53; ++e) {
      g.Store<s32>(kMusicDirectory + 8 * e, static_cast<s32>(0x1000 * e));
      g.Store<s32>(kMusicDirectory + 8 * e + 4, static_cast<s32>(0x100 + e));
    }

    Fake<u32()>(sym::game::AudioStartUp.address, "AudioStartUp");
    Fake<void()>(sym::game::RunAudioFrame.address, "RunAudioFrame");
    Fake<u32()>(sym::game::LoadGlobalAudio.address, "LoadGlobalAudio");
    Fake<void(u32)>(sym::game::PauseAllVoices.address, "PauseAllVoices");
    Fake<void()>(sym::game::StopSegmentVoices.address, "StopSegmentVoices");
    Fake<void(u32)>(sym::game::LoadLevelAudio.address, "LoadLevelAudio");
    Fake<void(u32)>(sym::game::SetSpeakerMode.address, "SetSpeakerMode");
    Fake<void()>(sym::game::SilenceAllVoices.address, "SilenceAllVoices");
    Fake<void()>(sym::game::FlushSoundRequests.address, "FlushSoundRequests");
    Fake<void(s32)>(sym::game::SetStreamLevel.address, "SetStreamLevel");
    Fake<u32(u32, u32, u32)>(sym::game::PlaySoundStereo.address, "PlaySoundStereo");
    Fake<u32(u32, u32, u32, u32, u32)>(sym::game::PlaySoundLevels.address, "PlaySoundLevels");
    Fake<void(u32, u32, u32)>(sym::game::SetVoiceVolumeCentre.address, "SetVoiceVolumeCentre");
    // No command calls this directly; it is logged when the music level is applied to player 1's
    // voice.
    Fake<void(u32, u32, u32)>(sym::game::SetVoiceVolumeStereo.address, "SetVoiceVolumeStereo");
    Fake<void(u32, u32, u32)>(sym::game::SetVoiceVolume.address, "SetVoiceVolume");
    Fake<void(u32, u32)>(sym::game::SetVoiceFrequency.address, "SetVoiceFrequency");
    Fake<u32(u32, u32)>(sym::game::AllocVoice.address, "AllocVoice");
    Fake<u32(u32, u32)>(sym::game::LoadSoundIntoVoice.address, "LoadSoundIntoVoice");
    Fake<void(u32)>(sym::game::EnableVoiceEffectSend.address, "EnableVoiceEffectSend");
    Fake<void(u32, u32)>(sym::game::PlayVoice.address, "PlayVoice");
    Fake<void(u32)>(sym::game::StopVoiceBuffer.address, "StopVoiceBuffer");
    Fake<void(u32)>(sym::game::StopAndReleaseVoice.address, "StopAndReleaseVoice");
    Fake<void(u32)>(sym::game::StopMusicPlayer.address, "StopMusicPlayer");
    Fake<void(u32)>(sym::game::RequestMusicPlayerStart.address, "RequestMusicPlayerStart");
    Fake<void(u32, s32, s32, u32, u32, s32, u32)>(sym::game::RequestMusic.address, "RequestMusic");
    Fake<void()>(sym::game::StartSegmentChannel.address, "StartSegmentChannel");
    Fake<void(u32)>(sym::game::SelectSegmentSong.address, "SelectSegmentSong");
    Fake<void(s32, s32, s32, s32)>(sym::game::SetListener.address, "SetListener");
    Fake<void(u32, s32, s32, s32, u32, u32)>(sym::game::QueueSoundRequest.address,
                                             "QueueSoundRequest");
    Fake<u32(u32, s32, s32, s32, u32, u32)>(sym::game::PlayVoiceLineAt.address, "PlayVoiceLineAt");
    Fake<u32(u32, s32, s32, s32, u32)>(sym::game::StartPositionedSound.address,
                                       "StartPositionedSound");
    Fake<u32(u32, s32, s32, s32, u32)>(sym::game::MovePositionedSound.address,
                                       "MovePositionedSound");
    Fake<u32(u32)>(sym::game::StopVoice.address, "StopVoice");
  }

  // A fake logging its call and answering answers[name] (0 when not set).
  template <class Signature>
  void Fake(u32 entry, const char* name) {
    // The null pointer is never called. It only carries the signature, from which the overload
    // below deduces the result and argument types.
    Faked(entry, name, static_cast<Signature*>(nullptr));
  }
  template <class R, class... A>
  void Faked(u32 entry, const char* name, R (*)(A...)) {
    // The fake keeps a pointer to the name and to the fixture, so the name must outlive it; the
    // string literals passed in SetUp do.
    fakes.At<R(A...)>(entry, [this, name](A... a) -> R {
      // Arguments are logged as plain words, so a signed -1 compares equal to 0xFFFFFFFF.
      log.push_back({name, {qv::detail::ToWord(a)...}});
      // Looking up a name without an answer inserts 0, which is why tests set only the answers
      // they care about.
      if constexpr (!std::is_void_v<R>) return static_cast<R>(answers[name]);
    });
  }

  u32 Run(u32 command, std::vector<u32> words = {}) {
    // The block below the caller's frame, as the posters' are.
    const u32 block = ctx.esp - 0x200;
    // The dispatcher reads six words whatever was posted, so short lists are filled with zeros;
    // otherwise words of an earlier command would show through.
    words.resize(6, 0);
    for (u32 i = 0; i < words.size(); ++i) env().Store<u32>(block + 4 * i, words[i]);
    // The count stays 3 even for commands with six words, which works because the dispatcher does
    // not use it.
    return CallCdecl(sym::game::RunAudioCommand.address, command, block, 3u);
  }
  // Sets the state that decides whether volume and speaker mode commands reach the music voice.
  void Player1State(s32 state) { env()[Guest<MusicPlayer>{kMusicPlayer1}].state() = state; }

  std::vector<StreamCall> log;
  std::map<std::string, u32> answers;
  // Declared last and so destroyed first, before the log and the answers that its fakes refer to.
  qv::testing::FakeSet fakes;
};

TEST_F(AudioCommands, NumbersPastTheTableAndTheExitDoNothing) {
  // 30 is the first number past the table and 0xFFFFFFFF would be -1 if compared as signed. 4 and
  // 29 lie inside the table but lead to the exit case.
  for (const u32 command : {30u, 0xFFFFFFFFu, 4u, 29u}) {
    EXPECT_EQ(Run(command, {1, 2, 3}), 0u) << command;
  }
  EXPECT_TRUE(log.empty());
}

TEST_F(AudioCommands, EachCaseHandsOnItsWordsAndItsResult) {
  // The two sound-playing fakes answer 7 and 8 while their rows expect 0, which shows that those
  // commands drop the voice handle.
  answers = {{"AudioStartUp", 1},    {"LoadGlobalAudio", 0x52}, {"PlayVoiceLineAt", 1},
             {"PlaySoundStereo", 7}, {"PlaySoundLevels", 8},    {"StopVoice", 9}};
  // Setting 4 halves a level with the fraction dropped: 100 becomes 50, 0x3FFF becomes 0x1FFF, 3
  // becomes 1, and all ones, taken as -1, becomes 0.
  env()[kEffectsVolume] = 4;
  struct Row {
    u32 command;
    std::vector<u32> words;
    u32 result;
    std::vector<StreamCall> calls;
  };
  // Columns are the command, its words, the result and the exact calls in order. Command 15
  // carries bits above the low 16 in both words, and they must be gone from the call.
  const std::vector<Row> rows = {
      {0, {}, 1, {{"AudioStartUp", {}}}},
      {1, {}, 0, {{"RunAudioFrame", {}}}},
      {2, {9}, 0, {}},
      {5, {3}, 0x52, {{"LoadGlobalAudio", {}}}},
      {6, {12}, 0, {{"StopSegmentVoices", {}}, {"LoadLevelAudio", {12}}}},
      {8, {}, 0, {{"SilenceAllVoices", {}}, {"FlushSoundRequests", {}}}},
      {11, {5, 100, 0x3FFF}, 0, {{"PlaySoundStereo", {5, 50, 0x1FFF}}}},
      {12, {5, 8, 16, 3, kNone}, 0, {{"PlaySoundLevels", {5, 4, 8, 1, 0}}}},
      {14, {0x42, 2, 0x3FFF}, 0, {{"SetVoiceVolume", {0x42, 1, 0x1FFF}}}},
      {15, {0x10042, 0x15622}, 0, {{"SetVoiceFrequency", {0x42, 0x5622}}}},
      {16, {0x42}, 0, {{"StopVoiceBuffer", {0x42}}, {"StopAndReleaseVoice", {0x42}}}},
      {19, {}, 0, {{"StartSegmentChannel", {}}}},
      {20, {}, 0, {{"StopSegmentVoices", {}}}},
      {21, {}, 0, {{"StopMusicPlayer", {kMusicPlayer0}}}},
      {22, {3}, 0, {{"SelectSegmentSong", {3}}}},
      {23, {1, kNone, 3, 4, 0}, 0, {{"SetListener", {1, kNone, 3, 4}}}},
      {24, {5, 1, 2, 3, 400, 1}, 0, {{"QueueSoundRequest", {5, 1, 2, 3, 400, 1}}}},
      {25, {31, 1, 2, 3, 400, 1}, 1, {{"PlayVoiceLineAt", {31, 1, 2, 3, 400, 1}}}},
  };
  for (const Row& row : rows) {
    log.clear();
    EXPECT_EQ(Run(row.command, row.words), row.result) << row.command;
    EXPECT_EQ(log, row.calls) << row.command;
  }
  // Set by command 6; no row after it clears the flag.
  EXPECT_EQ(env()[kLevelAudioActive], 1);
}

TEST_F(AudioCommands, PauseTouchesTheVoicesOnlyWhenTheStateChanges) {
  // The pause state starts at 0, so asking for 0 is no change.
  Run(3, {0});
  EXPECT_TRUE(log.empty());
  Run(3, {1});
  Run(3, {1});
  Run(3, {0});
  // Of the four commands only the first 1 and the last 0 change the state, so two calls are
  // logged.
  EXPECT_EQ(log, (std::vector<StreamCall>{{"PauseAllVoices", {1}}, {"PauseAllVoices", {0}}}));
  EXPECT_EQ(env()[kAudioPaused], 0);
}

TEST_F(AudioCommands, VolumeSettingsSetTheLevelsAndReapplyTheMusicWhilePlayerOnePlays) {
  // Full setting: 8 * 16383 / 8 is 16383 again. The stream gets the 8 itself, and the preview is
  // sound 1 at the same level on both sides.
  Run(9, {0, 8, 1});
  EXPECT_EQ(env()[kEffectsVolume], 8);
  EXPECT_EQ(env()[kEffectLevel], 16383);
  EXPECT_EQ(log, (std::vector<StreamCall>{{"SetStreamLevel", {8}},
                                          {"PlaySoundStereo", {1, 16383, 16383}}}));
  log.clear();
  Run(9, {0, 3, 0});
  // 3 * 16383 / 8 is 6143.6, cut to 6143. With preview 0 only the stream call follows.
  EXPECT_EQ(env()[kEffectLevel], 6143);
  EXPECT_EQ(log, (std::vector<StreamCall>{{"SetStreamLevel", {3}}}));

  env()[kMusicLevel] = 0x1FFF;
  log.clear();
  // Player 1 is not playing yet, so the volume is stored and the speaker mode set without a call
  // to the music voice.
  Run(9, {1, 6});
  Run(7, {2});
  EXPECT_EQ(env()[kMusicVolume], 6);
  EXPECT_EQ(log, (std::vector<StreamCall>{{"SetSpeakerMode", {2}}}));
  Player1State(kPlayerPlaying);
  log.clear();
  Run(9, {1, 4});
  Run(7, {1});
  // 4 * 8191 / 8 is 4095.5, cut to 4095. It is expected twice: once for the volume command and
  // once after the speaker mode call, which has to come first.
  const u32 v = 4 * 0x1FFF / 8;
  EXPECT_EQ(log, (std::vector<StreamCall>{{"SetVoiceVolumeStereo", {kPlayer1Voice, v, v}},
                                          {"SetSpeakerMode", {1}},
                                          {"SetVoiceVolumeStereo", {kPlayer1Voice, v, v}}}));
}

TEST_F(AudioCommands, CuesFromSoundNineFeedTheEffectSend) {
  env()[kEffectsVolume] = 8;
  // The returned handle has to turn up in the volume call that follows the sound.
  answers["PlaySoundStereo"] = 0x21;
  Run(10, {8});
  Run(10, {9});
  // 255 stands for no voice here, so the third cue logs its sound and no volume call.
  answers["PlaySoundStereo"] = 255;
  Run(10, {9});
  EXPECT_EQ(log, (std::vector<StreamCall>{{"PlaySoundStereo", {8, 16383, 16383}},
                                          {"SetVoiceVolumeCentre", {0x21, 16383, 0}},
                                          {"PlaySoundStereo", {9, 16383, 16383}},
                                          {"SetVoiceVolumeCentre", {0x21, 16383, 1}},
                                          {"PlaySoundStereo", {9, 16383, 16383}}}));
}

TEST_F(AudioCommands, ALoopSoundGivesItsHandleZeroExtended) {
  // The upper half must vanish both from the later calls and from the result.
  answers["AllocVoice"] = 0xBEEF0042;
  EXPECT_EQ(Run(13, {0x1000007}), 0x42u);
  EXPECT_EQ(log, (std::vector<StreamCall>{{"AllocVoice", {0, 0}},
                                          {"LoadSoundIntoVoice", {0x42, 0x1000007}},
                                          {"EnableVoiceEffectSend", {0x42}},
                                          {"PlayVoice", {0x42, 1}}}));
}

TEST_F(AudioCommands, PositionedSoundsStartStopOrMove) {
  answers = {{"StartPositionedSound", 0x43}, {"MovePositionedSound", 0x44}};
  EXPECT_EQ(Run(26, {kNone, 5, 1, 2, 3, 400}), 0x43u);
  // The same handle word is used to stop and to move; only the second word differs. Its upper bits
  // are dropped, so the calls see 0x44.
  EXPECT_EQ(Run(26, {0x50044, kNone, 1, 2, 3, 400}), kNone);
  EXPECT_EQ(Run(26, {0x50044, 5, 1, 2, 3, 400}), 0x44u);
  EXPECT_EQ(log, (std::vector<StreamCall>{{"StartPositionedSound", {5, 1, 2, 3, 400}},
                                          {"SetVoiceVolume", {0x44, 0, 0}},
                                          {"StopVoice", {0x44}},
                                          {"MovePositionedSound", {0x44, 1, 2, 3, 400}}}));
}

// The index counts only for selectors 1, 2 and 4. The other rows pass 9 to show that it is
// ignored.
TEST_F(AudioCommands, MusicRequestsPickTheirEntryLevelAndLoop) {
  struct Row {
    u32 selector, index;
    u32 entry;
    s32 level;
    u32 loops, auto_start;
  };
  for (const Row& r :
       {Row{0, 9, 0, 0x29FF, 1, 1}, Row{1, 9, 9, 0x2900, 1, 1}, Row{2, 0, 1, 0x1FFF, 0, 1},
        Row{2, 1, 51, 0x1FFF, 0, 1}, Row{2, 7, 52, 0x1FFF, 0, 1}, Row{3, 9, 2, 0x1FFF, 0, 1},
        Row{4, 9, 9, 0x3F00, 0, 0}, Row{6, 9, 3, 0x1FFF, 0, 1}}) {
    log.clear();
    // Neither 0 nor 1, so the check below proves that the command wrote the flag.
    env()[kMusicAutoStart] = 7;
    Run(17, {r.selector, r.index, 0});
    const u32 start = 0x1000 * r.entry;
    // The logged order is file, start, end, format, loops, level, mode. For entry 9 the range is
    // 0x9000 to 0x9109.
    EXPECT_EQ(log, (std::vector<StreamCall>{{"RequestMusic",
                                             {kMusicFile.address, start, start + 0x100 + r.entry, 1,
                                              r.loops, static_cast<u32>(r.level), 3}}}))
        << r.selector << " " << r.index;
    EXPECT_EQ(env()[kMusicAutoStart], static_cast<s32>(r.auto_start));
    // The rows pass a fade time of 0, which selects the default step.
    EXPECT_EQ(env()[kMusicFadeStep], 77);
  }
  // Selector 5 only lets player 1 start; others past the table do nothing.
  log.clear();
  Run(17, {5, 0, 0});
  Run(17, {7, 0, 0});
  Run(17, {0xFFFFFFFF, 0, 0});
  EXPECT_EQ(log, (std::vector<StreamCall>{{"RequestMusicPlayerStart", {kMusicPlayer1}}}));
}

TEST_F(AudioCommands, FadeStepsComeFromTheMusicLevelAndTheFadeTime) {
  struct Row {
    s32 level;
    u32 ms;
    s32 step;
  };
  // Level 0x3FFF over 1 ms gives 16383000 / 60 = 273050. All ones is -1 ms, so 8191000 / -60 gives
  // -136516. With level 0 there is nothing to fade, and the step stays 0 instead of being raised
  // to 1.
  for (const Row& r : {Row{0x1FFF, 1500, 91}, Row{0x1FFF, 0, 77}, Row{0x3FFF, 1, 273050},
                       Row{0x1FFF, 0xFFFFFFFF, -136516},
                       // The divisor formed in 32 bits would be 0 here.
                       Row{0x1FFF, 0x40000000, 1}, Row{0x1FFF, 0x80000000, 1},
                       // A fade longer than level x 1000 / 60 ms still ends.
                       Row{100, 2000, 1}, Row{0, 2000, 0}}) {
    env()[kMusicLevel] = r.level;
    env()[kMusicFadeStep] = 0;
    // Selector 7 is past the table, so no music is requested, yet the step is stored first. This
    // tests the step alone.
    Run(17, {7, 0, r.ms});
    EXPECT_EQ(env()[kMusicFadeStep], r.step) << r.level << " " << r.ms;
    // Cleared again so that the stop command has to store the step itself.
    env()[kMusicFadeStep] = 0;
    // The stop command takes the time in its second word; the 0 before it asks for a fade.
    Run(18, {0, r.ms});
    EXPECT_EQ(env()[kMusicFadeStep], r.step) << r.level << " " << r.ms;
  }
}

TEST_F(AudioCommands, MusicStopsDropAWaitingRequest) {
  env()[kMusicLevel] = 0x1FFF;
  env()[kMusicStartPending] = 1;
  // With 1 in the first word the time is ignored: player 1 stops and no fade is started.
  Run(18, {1, 1500});
  EXPECT_EQ(log, (std::vector<StreamCall>{{"StopMusicPlayer", {kMusicPlayer1}}}));
  EXPECT_EQ(env()[kMusicStartPending], 0);
  EXPECT_EQ(env()[kMusicFadeOut], 0);

  log.clear();
  env()[kMusicStartPending] = 1;
  Run(18, {0, 1500});
  // A fade makes no call at all; it only leaves a step and a flag in the globals.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(env()[kMusicFadeStep], 91);
  EXPECT_EQ(env()[kMusicFadeOut], 1);
  EXPECT_EQ(env()[kMusicStartPending], 0);

  // Reset so that the checks below see what command 27 writes and not what the fade before it
  // left.
  env()[kMusicFadeOut] = 0;
  env()[kMusicStartPending] = 1;
  env()[kLevelAudioActive] = 1;
  Run(27);
  EXPECT_EQ(log, (std::vector<StreamCall>{{"StopMusicPlayer", {kMusicPlayer0}}}));
  EXPECT_EQ(env()[kLevelAudioActive], 0);
  EXPECT_EQ(env()[kMusicFadeOut], 1);
  EXPECT_EQ(env()[kMusicStartPending], 0);
  // Still 91 from the fade above: this command raises the fade flag but keeps the step.
  EXPECT_EQ(env()[kMusicFadeStep], 91);
}

TEST_F(AudioCommands, TheMusicStateIsOneWhenMutedOrPlaying) {
  struct Row {
    s32 volume, state;
    u32 result;
  };
  // Volume 0 answers 1 even with the player idle. With a volume set only the playing state does,
  // so priming answers 0.
  for (const Row& r : {Row{0, kPlayerIdle, 1}, Row{4, kPlayerPlaying, 1}, Row{4, kPlayerIdle, 0},
                       Row{4, kPlayerPriming, 0}}) {
    env()[kMusicVolume] = r.volume;
    Player1State(r.state);
    EXPECT_EQ(Run(28), r.result) << r.volume << " " << r.state;
  }
  // The query reads globals only and must not reach a sound routine.
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace qv::game::audio_commands_test
