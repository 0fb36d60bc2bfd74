// The stage controller's life (construction's state and order, a refused block, a guest
// exception in construction, destruction twice), the frame's audio switch, and the stage
// machine: the pre-step, foreign and out-of-range stages, the camera stretch and its timers,
// the settle time, and a run from construction to the play stage.

#include "game/behaviour/stage_controller.h"

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/records/actor_record.h"
#include "game/testing/guest_throw.h"
#include "game/testing/stage_fixture.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"

namespace qv::game::stage_controller_test {
namespace {

using testing::Fake;
using testing::SceneCall;
using testing::StageFixture;

using StageLifetime = StageFixture;

TEST_F(StageLifetime, StageControllerCreateLeavesTheStartState) {
  Env g = env();
  // Planted as 1 so that the last check can show construction neither clears nor switches it.
  g[kStageAudioFlag] = 1;
  // Lifts 1 and 2 keep x and z; lift 0 is not placed.
  for (const u32 h : {0x2000006u, 0x2000004u, 0x2000106u}) {
    // The object's matrix starts 16 bytes into its frame and its translation row 48 bytes into the
    // matrix, so p, p + 4 and p + 8 are x, y and z.
    const u32 p = FrameOf(h) + 16 + 48;
    g.Store<f32>(p, 4.0f);
    g.Store<f32>(p + 4, 9.0f);
    g.Store<f32>(p + 8, -3.0f);
  }
  CallCdecl<void>(sym::game::StageControllerCreate.address, world);
  self = g[Guest<u32>{kTrackStateObjectB}];
  ASSERT_NE(self, 0u);
  const StageController c = C();
  EXPECT_EQ(c.stage(), 7u);
  EXPECT_EQ(c.marker_phase(), 7u);
  EXPECT_EQ(c.sequence(), 0u);
  EXPECT_EQ(c.cycle(), 0);
  EXPECT_EQ(c.group_state(), 4u);
  EXPECT_EQ(c.table(), table);
  EXPECT_EQ(c.child_owner(), child_owner);
  EXPECT_EQ(c.holder(), level_objects);
  const u32 states[] = {0, 5, 5};
  for (u32 i = 0; i < 3; ++i)
    EXPECT_EQ(LiftOf(g, Guest<StageController>{self}, i).state(), states[i]);
  // Both placed lifts trade the planted y of 9 for their height of 1, while x = 4 and z = -3
  // survive. The object 0x2000006 still has y = 9 further down, which shows that lift 0 was left
  // alone.
  EXPECT_EQ(LiftOf(g, Guest<StageController>{self}, 1).height(), 1.0f);
  EXPECT_EQ(LiftOf(g, Guest<StageController>{self}, 2).height(), 1.0f);
  for (const u32 h : {0x2000004u, 0x2000106u}) {
    const u32 p = FrameOf(h) + 16 + 48;
    EXPECT_EQ(g.Load<f32>(p), 4.0f);
    EXPECT_EQ(g.Load<f32>(p + 4), 1.0f);
    EXPECT_EQ(g.Load<f32>(p + 8), -3.0f);
  }
  EXPECT_EQ(g.Load<f32>(FrameOf(0x2000006) + 16 + 52), 9.0f);
  // The piece handles follow no single stride: piece 1 lies 90 above piece 0, yet piece 47 lies
  // just 152 above it. Samples from both ends therefore check the table better than one entry
  // would.
  EXPECT_EQ(PieceOf(g, Guest<StageController>{self}, 47).handle(), 0x20001BAu);
  EXPECT_EQ(PieceOf(g, Guest<StageController>{self}, 47).child(), 0x40000EDu);
  EXPECT_EQ(PieceOf(g, Guest<StageController>{self}, 0).handle(), 0x2000122u);
  EXPECT_EQ(PieceOf(g, Guest<StageController>{self}, 1).handle(), 0x200017Cu);
  EXPECT_EQ(PieceOf(g, Guest<StageController>{self}, 4).child(), 0x40000CFu);
  // The group is two runs of eight handles spaced two apart, 0x200016A to 0x2000178 and 0x20001D2
  // to 0x20001E0. Checking the ends of both runs catches a wrong start or a wrong split at index
  // 8.
  EXPECT_EQ(c.group()[0], 0x200016Au);
  EXPECT_EQ(c.group()[7], 0x2000178u);
  EXPECT_EQ(c.group()[8], 0x20001D2u);
  EXPECT_EQ(c.group()[15], 0x20001E0u);
  for (u32 i = 0; i < 6; ++i) {
    EXPECT_EQ(MarkerOf(g, Guest<StageController>{self}, i).handle(), 0x20001C6u + 2 * i);
    EXPECT_FALSE(ObjectOf(MarkerOf(g, Guest<StageController>{self}, i).handle()).in_world());
  }
  // The spot words: word +12 of each area's point list.
  EXPECT_EQ(c.spots_a(),
            u32{g[Guest<testing::ScenePointList>{g[Guest<testing::SceneChild>{area_a}].points()}]
                    .first()});
  EXPECT_NE(c.spots_b(), 0u);
  // The comparison covers order as well as content: the requests alternate between the two sound
  // sets, A0, B0, A1, B1 and so on, with sources 36 bytes apart.
  std::vector<SceneCall> loads;
  for (u32 i = 0; i < 4; ++i) {
    loads.push_back({"AudioLoadRequest", {kStageSoundDataA, kStageSoundsA + 36 * i}});
    loads.push_back({"AudioLoadRequest", {kStageSoundDataB, kStageSoundsB + 36 * i}});
  }
  EXPECT_EQ(CallsOf("AudioLoadRequest"), loads);
  EXPECT_EQ(g[kStageAudioFlag], 1u) << "construction leaves the audio flag";
}

TEST_F(StageLifetime, StageControllerCreateWithARefusedBlockStoresZero) {
  FailAllocation(1);
  // A stale nonzero pointer is planted first, so the zero checked below must have been stored by
  // the refused creation.
  env()[Guest<u32>{kTrackStateObjectB}] = 0x1234;
  CallCdecl<void>(sym::game::StageControllerCreate.address, world);
  EXPECT_EQ(env()[Guest<u32>{kTrackStateObjectB}], 0u);
  EXPECT_TRUE(log.empty());
  // The frame then runs only the audio switch.
  Actor().position()[2] = 60.0f;
  Plain("game::StageControllerFrame");
  EXPECT_EQ(log, (std::vector<SceneCall>{{"UpdateAudioState", {20}}}));
}

TEST_F(StageLifetime, StageControllerCreateFreesTheBlockWhenConstructionRaises) {
  Env g = env();
  // Counted before the creation, so an equal count afterwards means that the block taken for the
  // controller was given back.
  const u32 live = LiveBlocks();
  // The exception comes from a sound request, which construction makes after its block has been
  // allocated, so the unwind has something to free.
  Fake<void(u32, u32)> raise(sym::game::AudioLoadRequest.address,
                             [](Env& inner, u32, u32) { testing::RaiseGameThrow(inner); });
  testing::CatchFrame catching(g);
  g[Guest<u32>{kTrackStateObjectB}] = 0;
  EXPECT_TRUE(
      catching.Catches([&] { CallCdecl<void>(sym::game::StageControllerCreate.address, world); }));
  EXPECT_EQ(LiveBlocks(), live) << "the block is freed";
  EXPECT_EQ(g[Guest<u32>{kTrackStateObjectB}], 0u);
}

TEST_F(StageLifetime, StageControllerDestroyReleasesOnceAndDeletingDtorKeepsTheBlockWithoutBit0) {
  Create();
  Env g = env();
  // With bit 0 clear the destructor body runs but the block stays allocated at full size, which
  // lets the sound words be read afterwards. The eight stops are the four sources of each set, and
  // a released source holds 0xFFFFFFFF.
  EXPECT_EQ(CallThiscall(sym::game::StageControllerDeletingDtor.address, self, 0u), self);
  EXPECT_EQ(BlockSize(self), StageController::kSize);
  EXPECT_EQ(CountOf("StopSoundHandle"), 8u);
  EXPECT_EQ(g.Load<u32>(kStageSoundsB + 36 * 3), 0xFFFFFFFFu);
  ClearLog();
  // The instance pointer still names the destroyed record, so this call frees the block and zeroes
  // the pointer. The second call then finds zero and does nothing.
  Plain("game::StageControllerDestroy");
  EXPECT_EQ(BlockSize(self), 0u);
  EXPECT_EQ(g[Guest<u32>{kTrackStateObjectB}], 0u);
  ClearLog();
  Plain("game::StageControllerDestroy");
  EXPECT_TRUE(log.empty());
}

using StageFrame = StageFixture;

TEST_F(StageFrame, StageControllerFrameSwitchesAudioOnOrderedComparisons) {
  Create();
  // A stage without a block keeps the stage machine quiet, so the audio switch can be checked
  // alone.
  C().stage() = 9;  // no block
  struct Case {
    f32 z;
    u32 flag_before;
    u32 flag_after;
    std::vector<u32> states;
  };
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  // The limits themselves do not switch: -100 and 50 leave the flag as it was, while -101 with
  // flag 1 asks for state 21 and 51 with flag 0 asks for state 20. A NaN z fails both comparisons
  // and changes nothing.
  const Case cases[] = {
      {-101.0f, 1, 0, {21}}, {-101.0f, 0, 0, {}}, {-100.0f, 1, 1, {}},
      {0.0f, 1, 1, {}},      {50.0f, 0, 0, {}},   {51.0f, 0, 1, {20}},
      {51.0f, 1, 1, {}},     {nan, 1, 1, {}},     {nan, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    env()[kStageAudioFlag] = c.flag_before;
    Actor().position()[2] = c.z;
    ClearLog();
    Plain("game::StageControllerFrame");
    std::vector<u32> states;
    for (const SceneCall& call : CallsOf("UpdateAudioState")) states.push_back(call.words[0]);
    EXPECT_EQ(states, c.states);
    EXPECT_EQ(env()[kStageAudioFlag], c.flag_after);
  }
  env()[kStageAudioFlag] = 1;
  Actor().position()[2] = -200.0f;
  ClearLog();
  // The first frame clears the flag, so the other four at the same z make no further request.
  for (int i = 0; i < 5; ++i) Plain("game::StageControllerFrame");
  EXPECT_EQ(CountOf("UpdateAudioState"), 1u);
}

using StageUpdate = StageFixture;

TEST_F(StageUpdate, StageControllerUpdateEndsOnAZeroFocusWordAndRunsNoBlockPastTheTable) {
  Create();
  C().stage() = 4;
  Actor().word326() = 0;
  Method("game::StageControllerUpdate");
  EXPECT_TRUE(log.empty());
  // The table has eight entries, 0 to 7. Stage 8 is the first past its end, and 0xFFFFFFFF would
  // slip through a signed comparison as -1.
  for (const u32 stage : {8u, 9u, 0xFFFFFFFFu}) {
    C().stage() = stage;
    Method("game::StageControllerUpdate");
    EXPECT_TRUE(log.empty());
  }
  // A table word that names no block goes to the dispatcher.
  u32 jumped = 0;
  Fake<void()> elsewhere([&] { ++jumped; });
  env().Store<u32>(kStageStageTable + 4 * 5, elsewhere.address());
  C().stage() = 5;
  // The focus word is still 0 here, yet stage 5 jumps, so a zero word does not stop the update in
  // every stage.
  Method("game::StageControllerUpdate");
  EXPECT_EQ(jumped, 1u);
}

TEST_F(StageUpdate, StageControllerUpdatePreStepTurnsToTheRestPhase) {
  Create();
  Env g = env();
  Actor().word326() = 1;
  // Index 20 lies in the busy range of 19 to 32, so a group turn releases the sounds instead of
  // testing contact.
  Actor().index() = 20;
  g.Store<u32>(actor + ActorRecord::kHandles + 4 * 20, 0x200014C);
  ObjectOf(0x200014C).end_mark() = 1;
  struct Case {
    f32 angle;
    bool turns;
  };
  // The restart makes the step 0.5; a slow one would bounce at 0, so here 0.5 is fast and the
  // negative angle wraps.
  PlantF32At(0x2B9BD4, 0.4f);
  PlantF32At(0x2B9B28, -0.4f);
  for (const Case& c : {Case{40.0f, false}, Case{49.9f, false}, Case{-50.5f, true}}) {
    SCOPED_TRACE(c.angle);
    C().stage() = 4;
    C().angle() = c.angle;
    C().angle_step() = 0.5f;
    C().group_state() = 3;
    ClearLog();
    Method("game::StageControllerUpdate");
    EXPECT_EQ(C().busy(), 0u);
    const s32 n = static_cast<s32>(std::trunc(f32{C().angle()}));
    // The rest band is 40 to 49 degrees past a quarter turn. Angle 40.0 gives 80 and 49.9
    // truncates to 49 and gives 89, so both stay. Angle -50.5 gives -10 and must turn: one step
    // makes it -50, a full turn of 360 makes it 310, and 350 % 90 is 80.
    EXPECT_GT((n + 40) % 90, 79);
    EXPECT_EQ(f32{C().angle()} != c.angle, c.turns);
    // Stage 6 sends the update on to its block; the stamp is the clock.
    EXPECT_EQ(C().stage_stamp(), time_ms);
  }
}

TEST_F(StageUpdate, StageControllerUpdateCameraStretchStartsOnceAndItsTimersFire) {
  Create();
  Env g = env();
  C().stage() = 3;
  SetTime(1000);
  C().stage_stamp() = 1000;
  C().sequence() = 20;  // no sequence block
  // Zero stands for a stretch that has not started, a clock value for one that is running, and
  // 0xFFFFFFFF for one that has finished.
  g[kStageStretchStamp] = 0;
  audio_answer = 1;
  Method("game::StageControllerUpdate");
  EXPECT_EQ(CountOf("CameraStep"), 0u) << "the audio step held it";
  audio_answer = 0;
  SetTime(1100);
  Method("game::StageControllerUpdate");
  EXPECT_EQ(CountOf("CameraStep"), 1u);
  EXPECT_EQ(g[kStageStretchStamp], 1100u);
  EXPECT_EQ(Actor().marker(), 0xFFFF);
  // The first timer counts from the stretch stamp of 1100 and includes its limit: 999 does nothing
  // and 1000 fires.
  SetTime(2099);
  Method("game::StageControllerUpdate");
  EXPECT_EQ(CountOf("ApplyFlagGroupA"), 0u);
  SetTime(2100);
  Method("game::StageControllerUpdate");
  EXPECT_EQ(CountOf("ApplyFlagGroupA"), 1u);
  EXPECT_EQ(g[kStageStretchStamp], 0xFFFFFFFFu);
  // Measured from the planted stage stamp of 1000, a difference of 4000 leaves the lifts in state
  // 5 and 4001 moves them to state 3.
  SetTime(5000);
  Method("game::StageControllerUpdate");
  EXPECT_EQ(LiftOf(g, Guest<StageController>{self}, 1).state(), 5u);
  SetTime(5001);
  Method("game::StageControllerUpdate");
  EXPECT_EQ(LiftOf(g, Guest<StageController>{self}, 1).state(), 3u);
  EXPECT_EQ(LiftOf(g, Guest<StageController>{self}, 2).state(), 3u);
  EXPECT_EQ(C().stage(), 3u);
  SetTime(9001);
  Method("game::StageControllerUpdate");
  EXPECT_EQ(CountOf("CameraStep"), 1u) << "a finished stretch does not start again";
  EXPECT_EQ(C().stage(), 2u);
  EXPECT_EQ(C().sequence(), 12u);
  EXPECT_FALSE(ObjectOf(0x20001E0).in_world());
}

TEST_F(StageUpdate, StageControllerUpdateSettlesAfter1801WithoutAStamp) {
  Create();
  C().stage() = 6;
  C().stage_stamp() = 500;
  // The clock is 1800 past the stamp here, which is still too early; the next call, at 1801,
  // settles.
  SetTime(2300);
  Method("game::StageControllerUpdate");
  EXPECT_EQ(C().stage(), 6u);
  SetTime(2301);
  Method("game::StageControllerUpdate");
  EXPECT_EQ(C().stage(), 4u);
  EXPECT_EQ(C().stage_stamp(), 500u);
  EXPECT_EQ(CountOf("NodeHelperThunk"), 1u);
}

TEST_F(StageUpdate, StageControllerFrameTakesAConstructedControllerToThePlayStage) {
  PlantStageTable({6, 1, 3, 2, 4, 5, 7, 0});
  Create();
  SetTime(100);
  Actor().word326() = 1;
  Plain("game::StageControllerFrame");
  EXPECT_EQ(C().stage(), 7u);
  // Stage 7 holds until the focus record has this id, which is why the frame before it changed
  // nothing.
  Actor().id() = 0x4000004;
  Plain("game::StageControllerFrame");
  EXPECT_EQ(C().stage(), 1u);
  Plain("game::StageControllerFrame");
  EXPECT_EQ(C().stage(), 3u);
  EXPECT_EQ(C().sequence(), 11u);
  // The time limit makes a stage that never ends fail the next check instead of hanging the test.
  for (u32 t = 200; C().stage() == 3 && t < 20000; t += 100) {
    SetTime(t);
    Plain("game::StageControllerFrame");
  }
  EXPECT_EQ(C().stage(), 2u);
  EXPECT_EQ(CountOf("CameraStep"), 1u);
  EXPECT_EQ(env()[kStageStretchStamp], 0xFFFFFFFFu);
  Plain("game::StageControllerFrame");
  EXPECT_EQ(C().stage(), 4u);
  EXPECT_EQ(C().stage_stamp(), time_ms);
}

}  // namespace
}  // namespace qv::game::stage_controller_test
