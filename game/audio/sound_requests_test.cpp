// The twelve queued positional requests: queueing and merging, and the per-frame update
// that starts them on the real voices, places them while they play and retires them.

#include "game/audio/sound_requests.h"

#include <vector>

#include <gtest/gtest.h>

#include "game/audio/image_data.h"
#include "game/audio/testing/voice_fixture.h"
#include "symbols/game/audio.h"

namespace qv::game::sound_requests_test {
namespace {

using testing::VoiceFixture;

constexpr u32 kFrames = 441;  // 20 ms at 22050 Hz

// Runs the real voice code on three sound slots, few enough for a test to take them all.
class SoundRequests : public VoiceFixture {
 protected:
  void SetUp() override {
    VoiceFixture::SetUp();
    MakeTables(3, 0, 0);
    PlantPanLaw();
    env()[kEffectLevel] = 0x3000;
    CallCdecl<void>(sym::game::ResetSoundRequests.address);
    // The length is in bytes, two for each 16-bit sample: 882 for 441 frames.
    sound = PlantEntry(0, 13, 1, PlantConstantSamples(8000, kFrames), 2 * kFrames, 0);
  }

  void Queue(u32 id, s32 x, s32 y, s32 z, u32 range, u32 merge) {
    CallCdecl<void>(sym::game::QueueSoundRequest.address, id, x, y, z, range, merge);
  }
  void Update() { CallCdecl<void>(sym::game::UpdateSoundRequests.address); }
  SoundRequest Entry(u32 i) { return env()[Guest<SoundRequest>{kSoundRequests}.At(i)]; }
  s32 Count() { return env()[kSoundRequestCount]; }
  // A copy of all the states, so one comparison covers the whole table.
  std::vector<s32> States() {
    std::vector<s32> states;
    for (u32 i = 0; i < kSoundRequestSlots; ++i) states.push_back(Entry(i).state());
    return states;
  }

  u32 sound = 0;
};

// The count of 4 does not match the one started entry, which shows that the reset writes 0 and
// does not count down. All four words of the listener are cleared as well.
TEST_F(SoundRequests, ResetSoundRequests) {
  Entry(3).state() = kRequestStarted;
  Entry(3).voice() = 5;
  env()[kSoundRequestCount] = 4;
  CallCdecl<void>(sym::game::SetListener.address, 1, 2, 3, 4);
  CallCdecl<void>(sym::game::ResetSoundRequests.address);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(States(), std::vector<s32>(12, kRequestFree));
  EXPECT_EQ(Entry(3).voice(), kNoVoice);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(env().Load<s32>(kListener + 4 * i), 0);
}

TEST_F(SoundRequests, QueueSoundRequestFillsTheFirstFreeEntry) {
  // Set by hand without touching the count, so the count is 1 after the queueing although two
  // entries are in use.
  Entry(0).state() = kRequestStarted;
  Queue(sound, 1, 2, 3, 500, 0);
  const SoundRequest e = Entry(1);
  EXPECT_EQ(e.state(), kRequestPending);
  EXPECT_EQ(e.x(), 1);
  EXPECT_EQ(e.y(), 2);
  EXPECT_EQ(e.z(), 3);
  EXPECT_EQ(e.sound(), sound);
  EXPECT_EQ(e.range(), 500);
  EXPECT_EQ(e.merge(), 0);
  EXPECT_EQ(Count(), 1);
  // Thirteen in one frame: the last finds no free entry.
  CallCdecl<void>(sym::game::ResetSoundRequests.address);
  // Each request has its own x, from 10 to 22. Entry 11 holding 21 shows that the entries fill in
  // order and that the thirteenth, 22, is the one lost.
  for (s32 i = 0; i < 13; ++i) Queue(sound, 10 + i, 0, 0, 500, 0);
  EXPECT_EQ(Count(), 12);
  EXPECT_EQ(States(), std::vector<s32>(12, kRequestPending));
  EXPECT_EQ(Entry(11).x(), 21);
}

// Squared distances from the listener at the origin, on x and z: the first request is at 10000,
// the second at 100 + 2500 = 2600 and so replaces it, the third at 8100 and so is ignored.
TEST_F(SoundRequests, QueueSoundRequestMergesIntoTheNearerPending) {
  CallCdecl<void>(sym::game::SetListener.address, 0, 0, 0, 0);
  Queue(sound, 100, 7, 0, 500, 1);
  Queue(sound, 10, 999, 50, 500, 1);  // nearer on the ground plane, whatever its height
  Queue(sound, 0, 0, 90, 500, 1);     // farther: no move
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(Entry(0).merge(), 1);
  EXPECT_EQ(Entry(0).x(), 10);
  EXPECT_EQ(Entry(0).y(), 999);
  EXPECT_EQ(Entry(0).z(), 50);
  EXPECT_EQ(Entry(1).state(), kRequestFree);
  // Another sound, or no merge: entries of their own.
  Queue(sound + 1, 100, 0, 0, 500, 1);
  Queue(sound, 100, 0, 0, 500, 0);
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(Entry(2).merge(), 0);
  // The first pending entry of the sound takes a merge, whatever its own flag; a started
  // one takes none.
  Entry(0).state() = kRequestStarted;
  // Entry 0 is started and entry 1 holds another sound, so entry 2 takes the merge although it was
  // queued without one.
  Queue(sound, 1, 0, 0, 500, 1);
  EXPECT_EQ(Entry(2).x(), 1);
  Entry(2).state() = kRequestStarted;
  // No pending entry of this sound is left, so the request takes entry 3 and the count rises to 4.
  Queue(sound, 2, 0, 0, 500, 1);
  EXPECT_EQ(Entry(3).x(), 2);
  EXPECT_EQ(Count(), 4);
}

// The last request is nearer than entry 0 and could merge into it, but the search for a free entry
// comes first and ends the call, so x stays 100.
TEST_F(SoundRequests, AFullTableDropsARequestBeforeAnyMerge) {
  for (s32 i = 0; i < 12; ++i) Queue(sound, 100 + i, 0, 0, 500, 0);
  Queue(sound, 1, 0, 0, 500, 1);
  EXPECT_EQ(Entry(0).x(), 100);
  EXPECT_EQ(Count(), 12);
}

// The failed load retires entry 0, and the same pass goes on to start entry 1, so the count falls
// from 2 to 1.
TEST_F(SoundRequests, UpdateSoundRequestsClearsARequestWithoutASound) {
  Queue(sound + 7, 0, 0, 0, 500, 0);  // not loaded
  Queue(sound, 0, 0, 0, 500, 0);
  Update();
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(Entry(0).state(), kRequestFree);
  EXPECT_EQ(Entry(0).sound(), 255u);
  EXPECT_EQ(Entry(0).voice(), kNoVoice);
  EXPECT_EQ(Entry(1).state(), kRequestStarted);
  // Its voice was taken, and given back.
  EXPECT_EQ(Slot(0, 1).flags(), kSlotReserved | kSlotStopRequested | kSlotReleaseRequested);
}

TEST_F(SoundRequests, UpdateSoundRequestsWithNoVoiceFree) {
  // Every slot is taken by hand, so no voice can be allocated; the request is then gone after one
  // update.
  for (u32 i = 0; i < 3; ++i) Slot(0, i).flags() = kSlotReserved;
  Queue(sound, 0, 0, 0, 500, 0);
  Update();
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(Entry(0).state(), kRequestFree);
}

TEST_F(SoundRequests, AStartedRequestIsPlacedWhileItPlaysAndRetiredWhenItStops) {
  Queue(sound, 300, 0, 400, 1000, 0);
  Update();
  // A view of the table entry, not a copy: later checks through it see what each update has
  // written.
  const SoundRequest e = Entry(0);
  ASSERT_EQ(e.state(), kRequestStarted);
  // The slot index sits in the handle's bits above the shift.
  const u32 index = e.voice() >> testing::kTestHandleShift;
  const dsound::Voice& v = BufferVoice(0, index);
  EXPECT_EQ(v.playing, 1);
  EXPECT_EQ(v.looping, 0);
  EXPECT_EQ(Slot(0, index).effect_send(), 1);
  // The offsets 300 and 400 give a distance of 500, half the range. The expected level is 500 *
  // 12288 / 750 = 8192, two thirds of the full 0x3000.
  const s32 placed = CallCdecl<s32>(sym::game::VolumeToMb.address, 500u * 0x3000 / 750);
  EXPECT_EQ(v.bin_volume[0], placed);

  // The listener walks up to it: full level.
  CallCdecl<void>(sym::game::SetListener.address, 300, 0, 400, 0);
  // The entry is already started, so this update places the voice again and does not restart it.
  Update();
  EXPECT_EQ(v.bin_volume[0], CallCdecl<s32>(sym::game::VolumeToMb.address, 0x3000u));
  EXPECT_EQ(e.state(), kRequestStarted);

  // The voice reports its end only after the mixer has consumed its samples, so the mix must run
  // before the next update can retire the entry.
  MixPeaks(4800);  // 0.1 s of the mix, past the sound's end
  Update();
  EXPECT_EQ(e.state(), kRequestFree);
  EXPECT_EQ(e.voice(), kNoVoice);
  EXPECT_EQ(Count(), 0);
  // Retiring only marks the slot for stop and release; this sweep is what frees it.
  CallCdecl<void>(sym::game::SweepFinishedVoices.address);
  EXPECT_EQ(Slot(0, index).flags(), kSlotFree);
}

TEST_F(SoundRequests, FlushSoundRequests) {
  Queue(sound, 0, 0, 0, 500, 0);
  Queue(sound, 0, 0, 0, 500, 0);
  Update();
  // Queued after the update, so entry 2 is still pending and without a voice while entries 0 and 1
  // are started: the flush meets both kinds.
  Queue(sound, 0, 0, 0, 500, 0);
  ASSERT_EQ(States()[0], kRequestStarted);
  const u32 index = Entry(0).voice() >> testing::kTestHandleShift;
  CallCdecl<void>(sym::game::FlushSoundRequests.address);
  EXPECT_EQ(States(), std::vector<s32>(12, kRequestFree));
  EXPECT_EQ(Entry(2).sound(), 255u);
  EXPECT_EQ(Count(), 3);  // kept
  EXPECT_EQ(BufferVoice(0, index).playing, 0);
  EXPECT_EQ(Slot(0, index).flags() & (kSlotStopRequested | kSlotReleaseRequested),
            kSlotStopRequested | kSlotReleaseRequested);
}

}  // namespace
}  // namespace qv::game::sound_requests_test
