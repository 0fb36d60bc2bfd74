// The posting routines and the wrappers with the dispatcher faked: the blocks they post
// from their own frames, the cue words, the pitch guard, and the music request and stop
// with the track they keep.

#include "game/audio/audio_posting.h"

#include <deque>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "game/audio/image_data.h"
#include "game/audio/testing/stream_fakes.h"
#include "game/testing/game_fixture.h"
#include "game/testing/game_ledger.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game::audio_posting_test {
namespace {

using testing::Fake;
using Posted = testing::PostedCommand;

// Stands in for the dispatcher, the random numbers and the sound point stop, so a test sees the
// exact commands the routines post. Guest calls go to the symbols' addresses, which covers the
// registered rows and their calling conventions as well.
class AudioPosting : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    Env g = env();
    // PlayMusic reads its case labels and jump table from guest memory, so both must be there
    // before a request with a mode from 1 to 4 can find its case.
    qv::testing::PlantFromLedger(g, {kMusicModeTable, kMusicModeCases, kMusicTrack.address});
    commands = std::make_unique<testing::CommandLog>();
    rand = std::make_unique<testing::ScriptedRand>();
    sound_points = std::make_unique<Fake<void()>>(sym::game::StopSoundPoints.address,
                                                  [this] { ++sound_point_stops; });
  }
  // The fakes go before the base fixture is torn down, the reverse of SetUp, so they live only
  // while the base is up.
  void TearDown() override {
    commands.reset();
    rand.reset();
    sound_points.reset();
    GameFixture::TearDown();
  }
  std::vector<Posted>& Posts() { return commands->posted; }

  u32 sound_point_stops = 0;
  // Pointers let SetUp make the fakes after the base fixture is ready and let TearDown drop them
  // before it goes.
  std::unique_ptr<testing::CommandLog> commands;
  std::unique_ptr<testing::ScriptedRand> rand;
  std::unique_ptr<Fake<void()>> sound_points;
};

// The answer 0x1234 must come back from all three routines, which shows that they return the
// dispatcher's result unchanged.
TEST_F(AudioPosting, TheThreePostersHandTheirWordsInABlockOfTheirOwnFrame) {
  commands->answer = [](u32) { return 0x1234u; };
  // Taken before the calls as the upper limit for the blocks: the stack grows down, so a block in
  // a callee's frame lies below it.
  const u32 esp = ctx.esp;
  // Words the block had before are not seen: the block is cleared first.
  for (u32 i = 0; i < 0x200; i += 4) env().Store<u32>(esp - 0x200 + i, 0xDDDDDDDD);
  EXPECT_EQ(CallCdecl(sym::game::PostAudioCommand.address, 10u, 1u, 2u, 3u), 0x1234u);
  EXPECT_EQ(CallCdecl(sym::game::PostAudioCommand5.address, 23u, 1u, 2u, 3u, 4u, 5u), 0x1234u);
  EXPECT_EQ(CallCdecl(sym::game::PostAudioCommand6.address, 24u, 1u, 2u, 3u, 4u, 5u, 6u), 0x1234u);
  EXPECT_EQ(Posts(), (std::vector<Posted>{
                         {10, {1, 2, 3}}, {23, {1, 2, 3, 4, 5}}, {24, {1, 2, 3, 4, 5, 6}}}));
  // A block must lie within the 0x100 bytes under the caller's esp, which is inside the area
  // filled with 0xDD above.
  for (const u32 block : commands->blocks) {
    EXPECT_LT(block, esp);
    EXPECT_GT(block, esp - 0x100);
  }
}

TEST_F(AudioPosting, TheCueRoutinesPostCommandTen) {
  // The 7 is the unread second argument and must not show up in the posted words.
  CallCdecl<void>(sym::game::PlaySoundCue.address, 0x1000012u, 7u);
  CallThiscall<void>(sym::game::PlaySoundCue0.address, 0u);
  CallThiscall<void>(sym::game::PlaySoundCue1.address, 0u);
  for (const u32 entry : {sym::game::PlaySoundCue2.address, sym::game::PlaySoundCue4.address,
                          sym::game::PlaySoundCue6.address})
    CallCdecl<void>(entry);
  EXPECT_EQ(Posts(), (std::vector<Posted>{{10, {0x1000012, 0, 0}},
                                          {10, {0, 0, 0}},
                                          {10, {1, 0, 0}},
                                          {10, {2, 0, 0}},
                                          {10, {4, 0, 0}},
                                          {10, {6, 0, 0}}}));
  Posts().clear();
  CallCdecl<void>(sym::game::PlaySoundCueFlagged.address);
  CallCdecl<void>(sym::game::PlaySoundCueFlaggedB.address);
  // Both routines must post this pair in this order, the cue first and then the voice line.
  const std::vector<Posted> flagged = {{10, {0x2000004, 0, 0}}, {25, {31, 0, 0, 0, 0, 1}}};
  EXPECT_EQ(Posts(), (std::vector<Posted>{flagged[0], flagged[1], flagged[0], flagged[1]}));
  Posts().clear();
  CallCdecl<void>(sym::game::PostAudioCommand7.address, 2u);
  EXPECT_EQ(Posts(), (std::vector<Posted>{{7, {2, 0, 0}}}));
}

TEST_F(AudioPosting, ThePitchIsSetOnlyWithAudioOnAndAVoiceAndGivesOneAlways) {
  struct Case {
    u8 enabled;
    u32 voice;
    // Signed here so that a case can lower the pitch; the routine receives the same bits as an
    // unsigned word, and -50 must come out as 22000.
    s32 offset;
    std::vector<Posted> posts;
  };
  // Audio off and no voice each stop the post on their own, so the first two cases expect no
  // command.
  const Case cases[] = {{0, 0x21, 500, {}},
                        {1, 0xFFFFFFFF, 500, {}},
                        {1, 0x21, 500, {{15, {0x21, 22050 + 500, 0}}}},
                        {1, 0x21, -50, {{15, {0x21, 22050 - 50, 0}}}}};
  for (const Case& c : cases) {
    Posts().clear();
    env()[kAudioEnabled] = c.enabled;
    // The routine takes the address of the voice number, so the number has to be planted in guest
    // memory.
    const u32 word = Plant<u32>(c.voice).address;
    EXPECT_EQ(CallCdecl(sym::game::SetSoundPitch.address, word, c.offset), 1u);
    EXPECT_EQ(Posts(), c.posts);
  }
}

// Gives the music request a suite name of its own on the same fixture.
class PlayMusic : public AudioPosting {};

TEST_F(PlayMusic, TheRequestByModeAfterTheFadeOfAnotherTrack) {
  struct Case {
    s32 current;
    u32 track, mode, fade;
    std::deque<u32> randoms;
    std::vector<Posted> posts;
  };
  // The first row asks for the track already current and posts nothing. Rows with current track 3
  // expect a stop with the request's fade first. The two with random numbers differ in the low
  // bit, for index 1 and 2. Modes 0 and 5 lie on either side of the table and post the track as
  // selector.
  const Case cases[] = {
      {7, 7, 1, 0, {}, {}},
      {-1, 5, 1, 0, {}, {{17, {1, 5, 0}}}},
      {3, 5, 1, 0, {}, {{18, {0, 0, 0}}, {17, {1, 5, 0}}}},
      {-1, 2, 3, 0, {0x4000}, {{17, {2, 1, 0}}}},
      {-1, 2, 3, 0, {0x4001}, {{17, {2, 2, 0}}}},
      {-1, 9, 2, 700, {}, {{17, {4, 9, 700}}}},
      {3, 9, 4, 700, {}, {{18, {0, 700, 0}}, {17, {6, 0, 700}}}},
      {-1, 9, 0, 5, {}, {{17, {9, 0, 5}}}},
      {-1, 9, 5, 5, {}, {{17, {9, 0, 5}}}},
  };
  for (const Case& c : cases) {
    Posts().clear();
    env()[kMusicTrack] = c.current;
    rand->values = c.randoms;
    CallCdecl<void>(sym::game::PlayMusic.address, c.track, c.mode, c.fade);
    EXPECT_EQ(Posts(), c.posts) << c.track << " " << c.mode;
    // Holds for the first row too, where the track was already the current one.
    EXPECT_EQ(env()[kMusicTrack], static_cast<s32>(c.track));
    // An empty queue shows that mode 3 drew the number it was given.
    EXPECT_TRUE(rand->values.empty());
  }
}

TEST_F(AudioPosting, TheMusicStopsAtOnceOrFadesOnlyWithATrack) {
  struct Case {
    s32 current;
    u32 fade;
    std::vector<Posted> posts;
  };
  // The value 1 moves to the first word, while 0 and 0x40000000 stay in the second as given.
  // Without a track neither form is posted.
  const Case cases[] = {{4, 1, {{18, {1, 0, 0}}}},
                        {4, 0, {{18, {0, 0, 0}}}},
                        {4, 0x40000000, {{18, {0, 0x40000000, 0}}}},
                        {-1, 1, {}},
                        {-1, 0, {}}};
  for (const Case& c : cases) {
    Posts().clear();
    env()[kMusicTrack] = c.current;
    CallCdecl<void>(sym::game::StopMusic.address, c.fade);
    EXPECT_EQ(Posts(), c.posts) << c.fade;
    EXPECT_EQ(env()[kMusicTrack], -1);
  }
  Posts().clear();
  env()[kMusicTrack] = 4;
  CallCdecl<void>(sym::game::StopMusicNow.address);
  // The call before has cleared the track, so without a new one the next stop would post nothing.
  env()[kMusicTrack] = 4;
  CallCdecl<void>(sym::game::StopMusicAndSoundPoints.address);
  EXPECT_EQ(Posts(), (std::vector<Posted>{{18, {0, 0, 0}}, {18, {0, 0, 0}}}));
  // One stop for the two calls: StopMusicNow leaves the sound points alone.
  EXPECT_EQ(sound_point_stops, 1u);
}

TEST_F(AudioPosting, TheMovieStopPostsTheStopEvenWithoutMusic) {
  env()[kAudioEnabled] = 1;
  CallCdecl<void>(sym::game::AudioMovieStart.address);
  // No track is set before the call, because the routine plants its own marker and the stop must
  // come whatever was current.
  EXPECT_EQ(Posts(), (std::vector<Posted>{{20, {0, 0, 0}}, {18, {1, 0, 0}}}));
  EXPECT_EQ(env()[kMusicTrack], -1);
  EXPECT_EQ(env()[kAudioEnabled], 0);
  Posts().clear();
  // The movie start left no track, and without one command 18 would be missing between 4 and 27.
  env()[kMusicTrack] = 2;
  CallCdecl<void>(sym::game::AudioStopAndPost.address);
  EXPECT_EQ(Posts(), (std::vector<Posted>{{4, {0, 0, 0}}, {18, {1, 0, 0}}, {27, {0, 0, 0}}}));
}

}  // namespace
}  // namespace qv::game::audio_posting_test
