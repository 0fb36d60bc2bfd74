// The group controller's closing sequence: its steps, its waits, and a missing camera or shot
// record.

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/behaviour/testing/group_fixture.h"

namespace qv::game::group_testing::group_closing_test {
namespace {

// Three linked records carry the ids that step 0 looks for, so the first call holds at 0. Changing
// the head's id to 0x9000007 makes one of them absent, and the second call moves on.
TEST_F(GroupClosing, GroupControllerClosingSequenceStep0WaitsWhileAllThreeViewsArePresent) {
  Create();
  Env g = env();
  u32 next = 0;
  // Built back to front: each record links to the one made before it, and the last becomes the
  // head.
  for (const u32 id : {0x900000Eu, 0x900000Du, 0x9000006u}) {
    const u32 r = Allocate(188);
    g.Store<u32>(r, id);
    g.Store<u32>(r + 184, next);
    next = r;
  }
  g.Store<u32>(camera + 200, next);
  C().stage() = 3;
  Method("game::GroupControllerClosingSequence");
  EXPECT_EQ(g[kGroupClosingStep], 0);
  g.Store<u32>(next, 0x9000007);
  Method("game::GroupControllerClosingSequence");
  EXPECT_EQ(g[kGroupClosingStep], 1);
}

// State 22 lets one call run steps 1 and 2; cycle 0 then holds it at 3. The camera words are
// target less current, 3 for pitch and 12 for distance.
TEST_F(GroupClosing, GroupControllerClosingSequenceFadesAndAsksTheSoundLayerInOneFrame) {
  Create();
  Env g = env();
  g[kGroupClosingStep] = 1;
  audio_answer = 0;
  Method("game::GroupControllerClosingSequence");
  EXPECT_EQ(g[kGroupClosingStep], 1) << "state not 22";
  C().state() = 22;
  C().cycle() = 0;
  Method("game::GroupControllerClosingSequence");
  EXPECT_EQ(g[kGroupClosingStep], 3);
  EXPECT_EQ(Count("ScreenFadeStartMode1"), 1u);
  EXPECT_EQ(Count("AudioFrameAndClock"), 1u);
  EXPECT_EQ(C().stage(), 2u);
  EXPECT_EQ(CallsOf("CameraApplyValueA")[0].words[1], Bits(10.0f - 7.0f));
  EXPECT_EQ(CallsOf("CameraControllerZoom")[0].words[1], Bits(20.0f - 8.0f));
  EXPECT_EQ(CallsOf("CopyTransformState")[0].words[1], 96u);
}

// 7300 - 1000 = 6300 still waits. 7301 reaches the limit, and as the view list is empty step 7
// follows at once, leaving 8.
TEST_F(GroupClosing, GroupControllerClosingSequenceStep6WaitsFor6301Ms) {
  Create();
  Env g = env();
  C().state() = 16;
  C().state_time() = 1000;
  for (const auto& [now, step] : {std::pair{7300u, 6}, std::pair{7301u, 8}}) {
    g[kGroupClosingStep] = 6;
    SetTime(now);
    Method("game::GroupControllerClosingSequence");
    EXPECT_EQ(g[kGroupClosingStep], step) << now;
  }
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(C().state(), 17u);
}

// Stage 3 would let step 0 act, so the empty log shows that the call returned before it.
TEST_F(GroupClosing, GroupControllerClosingSequenceWithoutACameraCallsNothing) {
  Create();
  RemoveCamera();
  C().stage() = 3;
  Method("game::GroupControllerClosingSequence");
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(env()[kGroupClosingStep], 0);
}

// The refused record costs the view but not the step: 3 still becomes 4.
TEST_F(GroupClosing, GroupControllerClosingSequenceSkipsAViewWithoutAShotRecord) {
  Create();
  env()[kGroupClosingStep] = 3;
  C().cycle() = 1;
  shot_refused = true;
  Method("game::GroupControllerClosingSequence");
  EXPECT_TRUE(views.empty());
  EXPECT_EQ(env()[kGroupClosingStep], 4);
}

}  // namespace
}  // namespace qv::game::group_testing::group_closing_test
