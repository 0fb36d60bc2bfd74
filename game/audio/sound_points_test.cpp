// The sound points' voices following the listener's distance under both precisions, their
// stop as a whole, the point setter of the common table, and the delayed cues on the world
// clock.

#include "game/audio/sound_points.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "game/audio/image_data.h"
#include "game/audio/testing/stream_fakes.h"
#include "game/records/world_root.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"

namespace qv::game::sound_points_test {
namespace {

using Call = testing::StreamCall;
// Stands for no voice in a command's second word and for no sound in its third. Subtracting from
// it spells a negative coordinate: kNone - 49 is 0xFFFFFFCE, which is -50 as a signed word.
constexpr u32 kNone = 0xFFFFFFFF;

// Puts fakes in place of the audio command and the cue player; both write to one log, so a test
// can compare the exact words sent and their order.
class SoundPoints : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    FakeAt<u32(u32, u32, u32, u32, u32, u32, u32)>(
        sym::game::PostAudioCommand6.address,
        [this](u32 command, u32 w0, u32 w1, u32 w2, u32 w3, u32 w4, u32 w5) {
          log.push_back({"post6", {command, w0, w1, w2, w3, w4, w5}});
          // Read at the time of the call, so a test can change the voice handle between two
          // updates.
          return answer;
        });
    FakeAt<void(u32, u32)>(sym::game::PlaySoundCue.address, [this](u32 cue, u32) {
      log.push_back({"cue", {cue}});
    });
    listener = Allocate(12);
    // The global holds the address of three floats, not the floats themselves, so Listen can move
    // the listener by writing to that block.
    env()[kListenerPosition] = listener;
    const WorldRoot root = env()[PlantRecord<WorldRoot>()];
    env().Store<u32>(kWorldRootPointer.address, root.Address());
  }

  // The record is a view into guest memory: assigning to voice() through it changes the table
  // entry. The index is not checked against the count.
  AmbientSoundSource PointAt(u32 i) {
    return env()[Guest<AmbientSoundSource>{kSoundPoints.address + 24 * i}];
  }
  // The setter also puts -1 in the voice, so a test that needs a playing voice stores the handle
  // after this call.
  void SetPoint(u32 i, u32 cue, s32 range, s32 x, s32 y, s32 z) {
    CallCdecl(sym::game::SetAmbientSoundSource.address, kSoundPoints.address + 24 * i, cue, range,
              x, y, z);
  }
  // Moves the listener and runs one update, so one call stands for one frame.
  void Listen(f32 x, f32 y, f32 z) {
    env().Store<f32>(listener, x);
    env().Store<f32>(listener + 4, y);
    env().Store<f32>(listener + 8, z);
    CallCdecl<void>(sym::game::UpdateSoundPoints.address);
  }
  void SetClock(u32 time) { env()[CurrentWorldRoot(env())].time() = time; }
  s32 CueCount() { return env()[kDelayedCueCount]; }

  std::vector<Call> log;
  u32 answer = 0;
  u32 listener = 0;
};

// From (100, 6, -42) to point 0 the offsets are 0, 6 and 8, so d² is 36 + 64 = 100, exactly the
// range of 10 squared. Inside means strictly less.
TEST_F(SoundPoints, AVoiceStartsInsideTheRangeAndStopsAtItsEdge) {
  ForEachPrecision([&] {
    log.clear();
    env()[kSoundPoints].count() = 2;
    SetPoint(0, 0x1000005, 10, 100, 0, -50);
    SetPoint(1, 0x1000006, 0, 100, 6, -42);  // range 0 never starts, even at the point
    answer = 0x21;
    Listen(100, 6, -42);  // d² = 100 - 0, on the edge: nothing plays yet
    EXPECT_TRUE(log.empty());
    // The z offset is now 7.99, so d² is about 99.84 and the voice starts.
    Listen(100, 6, -42.01f);
    Listen(100, 6, -42.02f);
    // Back on the edge the voice is stopped; the repeat below finds no voice and posts nothing.
    Listen(100, 6, -42);  // exactly at range again
    Listen(100, 6, -42);
    // The words are command, voice, sound, x, y, z and range. The start has no voice yet, the
    // second frame repeats it with the handle 0x21 that the start returned, and the stop keeps the
    // handle but gives no sound.
    EXPECT_EQ(log, (std::vector<Call>{{"post6", {26, kNone, 0x1000005, 100, 0, kNone - 49, 10}},
                                      {"post6", {26, 0x21, 0x1000005, 100, 0, kNone - 49, 10}},
                                      {"post6", {26, 0x21, kNone, 100, 0, kNone - 49, 10}}}));
    // The fake answers 0x21 to the stop as well, so -1 here shows that the result of a stop is not
    // kept as a voice.
    EXPECT_EQ(PointAt(0).voice(), -1);
    EXPECT_EQ(PointAt(1).voice(), -1);
  });
}

// Handle 0 is a real voice: the second command carries 0 in its voice word, not kNone. That
// command's failed answer then becomes the stored voice, so the third is a fresh start.
TEST_F(SoundPoints, TheCommandsResultIsTheVoiceEitherWay) {
  env()[kSoundPoints].count() = 1;
  SetPoint(0, 0x2000001, 30, 0, 0, 0);
  answer = 0;
  Listen(1, 1, 1);
  EXPECT_EQ(PointAt(0).voice(), 0);
  answer = kNone;  // a start that failed is tried again on the next frame
  Listen(1, 1, 1);
  Listen(1, 1, 1);
  EXPECT_EQ(PointAt(0).voice(), -1);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].words[1], 0u);
  EXPECT_EQ(log[2].words[1], kNone);
  // A NaN distance counts as outside: the voice stops.
  PointAt(0).voice() = 0x50;
  Listen(std::numeric_limits<f32>::quiet_NaN(), 1, 1);
  EXPECT_EQ(log.back(), (Call{"post6", {26, 0x50, kNone, 0, 0, 0, 30}}));
  EXPECT_EQ(PointAt(0).voice(), -1);
}

// Point 1 has no voice and gets no command, while points 0 and 2 are each stopped with their own
// position and range.
TEST_F(SoundPoints, TheStopEndsEveryVoiceAndEmptiesTheTable) {
  env()[kSoundPoints].count() = 3;
  SetPoint(0, 0x1000001, 5, 1, 2, 3);
  SetPoint(1, 0x1000002, 5, 4, 5, 6);
  SetPoint(2, 0x1000003, 5, 7, 8, 9);
  PointAt(0).voice() = 0x30;
  PointAt(2).voice() = 0x32;
  CallCdecl<void>(sym::game::StopSoundPoints.address);
  EXPECT_EQ(log, (std::vector<Call>{{"post6", {26, 0x30, kNone, 1, 2, 3, 5}},
                                    {"post6", {26, 0x32, kNone, 7, 8, 9, 5}}}));
  EXPECT_EQ(env()[kSoundPoints].count(), 0);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(PointAt(i).voice(), -1);
  log.clear();
  // With the count at 0 the update visits no point, so nothing is posted.
  CallCdecl<void>(sym::game::UpdateSoundPoints.address);
  EXPECT_TRUE(log.empty());
}

// The negative range is stored as given. The old handle 0x44 is overwritten with no command
// posted, so that voice can no longer be reached from the table.
TEST_F(SoundPoints, ThePointSetterStoresAnyValueAndForgetsAVoiceWithoutStoppingIt) {
  PointAt(4).voice() = 0x44;
  SetPoint(4, 0x3000007, -20, -1459, -3, -7);
  const AmbientSoundSource p = PointAt(4);
  EXPECT_EQ(p.x(), -1459);
  EXPECT_EQ(p.y(), -3);
  EXPECT_EQ(p.z(), -7);
  EXPECT_EQ(p.radius(), -20);
  EXPECT_EQ(p.sound_id(), 0x3000007u);
  EXPECT_EQ(p.voice(), -1);
  EXPECT_TRUE(log.empty());
}

// The listener stands on every point, so each point visited posts one command and the log's size
// is the number of points visited.
TEST_F(SoundPoints, ACountPastTheTableIsHeldToItsTenPoints) {
  env()[kSoundPoints].count() = 200;
  for (u32 i = 0; i < 10; ++i) SetPoint(i, 0x1000000 + i, 5, 0, 0, 0);
  Listen(0, 0, 0);
  EXPECT_EQ(log.size(), 10u);
}

class DelayedCues : public SoundPoints {};

// The due time is the clock plus the delay, and a cue fires when the clock is greater, not equal:
// due 1000 fires at 1001, due 1005 at 1006. The -1 cue takes an entry and is counted, but reaches
// no player.
TEST_F(DelayedCues, ACueFiresOnceTheClockHasPassedItsDueTime) {
  CallCdecl<void>(sym::game::ClearDelayedCues.address);
  SetClock(1000);
  CallCdecl<void>(sym::game::AddDelayedCue.address, 0x1000009, 0u);
  CallCdecl<void>(sym::game::AddDelayedCue.address, -1, 5u);  // freed silently
  CallCdecl<void>(sym::game::AddDelayedCue.address, 0x100000A, 5u);
  EXPECT_EQ(CueCount(), 3);
  CallCdecl<void>(sym::game::UpdateDelayedCues.address);
  EXPECT_TRUE(log.empty());  // delay 0 does not fire on the current clock
  SetClock(1001);
  CallCdecl<void>(sym::game::UpdateDelayedCues.address);
  EXPECT_EQ(log, (std::vector<Call>{{"cue", {0x1000009}}}));
  SetClock(1005);
  CallCdecl<void>(sym::game::UpdateDelayedCues.address);
  EXPECT_EQ(log.size(), 1u);
  SetClock(1006);
  CallCdecl<void>(sym::game::UpdateDelayedCues.address);
  EXPECT_EQ(log, (std::vector<Call>{{"cue", {0x1000009}}, {"cue", {0x100000A}}}));
  EXPECT_EQ(CueCount(), 0);
  // An entry is 8 bytes, the due time first and the cue 4 bytes on; a freed entry has a due time
  // of 0.
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(env().Load<u32>(kDelayedCues + 8 * i), 0u);
}

TEST_F(DelayedCues, AFullTableDropsTheCueAndTheDueTimeWraps) {
  CallCdecl<void>(sym::game::ClearDelayedCues.address);
  SetClock(0xFFFFFFF0);
  for (u32 i = 0; i < 4; ++i) CallCdecl<void>(sym::game::AddDelayedCue.address, 10 + i, 0x20u);
  // 0xFFFFFFF0 + 0x20 wraps past 32 bits to 0x10.
  EXPECT_EQ(env().Load<u32>(kDelayedCues), 0x10u);
  // The four entries are taken, so cue 99 is dropped and cues 10 to 13 stay in order.
  CallCdecl<void>(sym::game::AddDelayedCue.address, 99, 1u);
  EXPECT_EQ(CueCount(), 4);
  for (u32 i = 0; i < 4; ++i)
    EXPECT_EQ(env().Load<s32>(kDelayedCues + 8 * i + 4), 10 + static_cast<s32>(i));
  // The clock before the wrapped due time is greater unsigned: the cues fire at once.
  CallCdecl<void>(sym::game::UpdateDelayedCues.address);
  EXPECT_EQ(log.size(), 4u);
  CallCdecl<void>(sym::game::AddDelayedCue.address, 7, 1u);
  EXPECT_EQ(env().Load<s32>(kDelayedCues + 4), 7);
  CallCdecl<void>(sym::game::ClearDelayedCues.address);
  EXPECT_EQ(CueCount(), 0);
  EXPECT_EQ(env().Load<s32>(kDelayedCues + 4), -1);
  // Cue 7 was due at 0xFFFFFFF1, which this clock has passed, so it would fire here had the clear
  // left it in place.
  SetClock(0xFFFFFFFF);
  CallCdecl<void>(sym::game::UpdateDelayedCues.address);
  EXPECT_EQ(log.size(), 4u);
}

}  // namespace
}  // namespace qv::game::sound_points_test
