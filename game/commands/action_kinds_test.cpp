// The action kinds: animation, the child controls with the motion switch, the mover's
// operations and snap, requests, placing, the fall, the approach and the level object's
// body, with the missing children and damaged payloads.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/commands/action_queue.h"
#include "game/commands/testing/action_fixture.h"
#include "game/common/image_data.h"

namespace qv::game::action_kinds_test {
namespace {

using testing::ActionFixture;
using Texts = std::vector<std::string>;

// An object handle, unlike the 0x7000005 used below, which the code treats as a level object's id.
constexpr u32 kHandle = 0x2000001;
constexpr u32 kId = 0x4000001;

// Gives each test one child bound to one object. Both members are guest addresses: the child's
// node and the object's live matrix, which differs from the placed matrix kept inside the node.
class Kinds : public ActionFixture {
 protected:
  void SetUp() override {
    ActionFixture::SetUp();
    child = AddChild(kId, kHandle);
    matrix = ObjectMatrix(kHandle);
  }
  u32 child = 0, matrix = 0;
};

// Sets the ordinary and applied fields to different values, so a read from the wrong set shows up
// in the log. Mode indexes 16 and 99 are past the known modes and must give 0 instead of failing.
// The last call covers the missing child, the one case that returns 0.
TEST_F(Kinds, AnimationActionResumesOrSetsModesLoopAndStops) {
  struct Case {
    u32 apply, resume, resume_applied, set_modes, mode, mode_applied;
    Texts lines;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 3, 3, {"Stop 2000001"}},
      {0, 1, 0, 1, 3, 3, {"Resume 2000001 1"}},
      {0, 0, 0, 1, 3, 5, {"Modes 2000001 10", "Loop 2000001 1", "Stop 2000001"}},
      {0, 0, 0, 1, 16, 5, {"Modes 2000001 0", "Loop 2000001 1", "Stop 2000001"}},
      {1, 0, 1, 0, 3, 5, {"Resume 2000001 1"}},
      {1, 1, 0, 0, 3, 5, {"Modes 2000001 21", "Loop 2000001 0", "Stop 2000001"}},
      {1, 1, 0, 0, 3, 99, {"Modes 2000001 0", "Loop 2000001 0", "Stop 2000001"}},
  };
  for (const Case& c : cases) {
    // The constants 1 and 0 are the ordinary and the applied loop value, which is why the applied
    // rows expect Loop 0.
    const u32 p =
        Words({kId, c.resume, c.resume_applied, c.set_modes, 1, 0, c.mode, c.mode_applied});
    ClearLog();
    EXPECT_EQ(Run("game::AnimationAction", p, c.apply), 1u);
    EXPECT_EQ(log, c.lines);
  }
  EXPECT_EQ(Run("game::AnimationAction", Words({0x4000099}), 0u), 0u);
}

// The log is compared whole, so the order counts: the object goes before its list entry. The
// appearance rows cover a live object, a handle that does not exist, and a level object found and
// not found; the two failures must set no appearance. Operation 6 is the first one out of range.
TEST_F(Kinds, ChildControlActionClonesRemovesShowsHidesAndSetsAppearances) {
  struct Case {
    u32 op, target, byte9;
    Texts lines;
  };
  const Case cases[] = {
      {0, kHandle, 0, {"Clone 4000001"}},
      {1, kHandle, 0, {"Destroy 2000001", "RemoveChild 4000001"}},
      {1, 0x7000005, 0, {"LevelRemove 7000005", "RemoveChild 4000001"}},
      {2, kHandle, 0, {"InWorld 2000001 1 0"}},
      {3, kHandle, 0, {"InWorld 2000001 0 0"}},
      {5, kHandle, 0xFE, {"Appearance 7700 2000011 FFFFFE"}},
      {5, 0x2000BAD, 3, {}},
      {5, 0x7000005, 3, {"LevelFind 7000005", "Appearance 7700 9020 1000003"}},
      {5, 0x7000009, 3, {"LevelFind 7000009"}},
      {6, kHandle, 0, {}},
  };
  for (const Case& c : cases) {
    N(child).target() = c.target;
    N(child).model_parameter() = 0;
    // The shift puts the value in the payload's byte 9, which is read as signed: 0xFE is -2 and
    // leads to the key FFFFFE.
    const u32 p = Words({kId, c.op, c.byte9 << 8});
    ClearLog();
    EXPECT_EQ(Run("game::ChildControlAction", p), 1u);
    EXPECT_EQ(log, c.lines) << c.op;
  }
  // A missing child is removed from the list by id only, and the other cases skip it.
  ClearLog();
  for (const u32 op : {1u, 2u, 4u, 5u}) Run("game::ChildControlAction", Words({0x4000099, op}));
  EXPECT_EQ(log, Texts{"RemoveChild 4000099"});
}

// Follows the record through its life, counting live blocks so that a leak or a double free would
// show.
TEST_F(Kinds, ChildControlActionMotionSwitchTwoMakesARecordAndZeroFreesIt) {
  const u32 blocks = LiveBlocks();
  // Byte 9 holds the switch, 2, and byte 8 the signed count, 0xFD or -3.
  Run("game::ChildControlAction", Words({kId, 4, 0x02FD}));
  const ChildListNode b = N(child);
  EXPECT_EQ(b.motion_flag(), 1u);
  EXPECT_EQ(b.motion_kind(), 2u);
  EXPECT_EQ(b.motion_word(), 32u);
  ASSERT_NE(b.motion(), 0u);
  EXPECT_EQ(BlockSize(b.motion()), 16u);
  const ChildMotion r = env()[Guest<ChildMotion>{b.motion()}];
  EXPECT_EQ(r.type(), 2u);
  EXPECT_EQ(r.count(), 0xFFFFFFFDu);
  EXPECT_EQ(r.data(), 0u);
  Run("game::ChildControlAction", Words({kId, 4, 0x0000}));
  EXPECT_EQ(b.motion(), 0u);
  EXPECT_EQ(b.motion_word(), 16u);
  EXPECT_EQ(b.motion_flag(), 0u);
  EXPECT_EQ(b.motion_kind(), 0xCCCCu);
  EXPECT_EQ(LiveBlocks(), blocks);
  // Switch 1 sets kind 3, which gives the refused allocation below a state to preserve.
  Run("game::ChildControlAction", Words({kId, 4, 0x0100}));
  EXPECT_EQ(b.motion_kind(), 3u);
  // A refused record leaves the motion as it was.
  FailAllocation(1);
  Run("game::ChildControlAction", Words({kId, 4, 0x0200}));
  EXPECT_EQ(b.motion(), 0u);
  EXPECT_EQ(b.motion_kind(), 3u);
  EXPECT_EQ(LiveBlocks(), blocks);
}

// Adds a mover on a path of length 8, so times convert to phases by eighths.
class MoverActions : public Kinds {
 protected:
  void SetUp() override {
    Kinds::SetUp();
    AddMover(child, 0, 0);
    path_length = 8.0f;
  }
  // The argument order is that of the payload words; value travels as the bit pattern of the
  // float.
  u32 Mover(u32 op, u32 use, u32 bits, f32 value, u32 apply = 0) {
    return Run("game::MoverAction", Words({kId, op, use, bits, Bits(value)}), apply);
  }
};

// The rows cover a tie, a nearer upper multiple, both outcomes when no positive multiple is found,
// and a result above one. They run at every precision because the snap rests on rounded
// intermediate values.
TEST_F(MoverActions, MoverActionSnapsTheStopPhaseToTheNearestStepWithTiesToTheLower) {
  struct Case {
    f32 time, step, stop;
  };
  const Case cases[] = {
      {1.0f, 0.25f, 0.25f},  // w 0.375 halfway: the lower
      {1.5f, 0.25f, 0.5f},   // w 0.4375: the higher
      {-2.5f, 1.0f, 1.0f},   // D 0, s - w below w
      {-6.0f, 1.0f, 0.0f},   // D 0, s - w not below w
      {6.0f, 0.75f, 0.5f},   // 1.5 above one: one taken off
  };
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      M(child).time() = c.time;
      // A segment other than zero, so the check below proves that the start resets it.
      M(child).segment() = 2;
      EXPECT_EQ(Mover(0, 1, 2, c.step), 1u);
      EXPECT_EQ(M(child).stop_phase(), c.stop) << c.time << " " << c.step;
      EXPECT_EQ(M(child).segment(), 0u);
      EXPECT_EQ(M(child).flags() & kMoverRunning, kMoverRunning);
    }
  });
}

// The steps build on one another: each leaves flags and times that the next expects, so they
// cannot be reordered freely.
TEST_F(MoverActions, MoverActionStartsStopsJumpsAndTakesANewPath) {
  Mover(0, 1, 1, 0.75f);
  EXPECT_EQ(M(child).initial_direction(), 0xFFFFFFFFu);
  EXPECT_EQ(M(child).direction(), 0xFFFFFFFFu);
  EXPECT_EQ(M(child).stop_phase(), 0.75f);
  Mover(0, 0, 0, 0.25f);  // without values only the run
  EXPECT_EQ(M(child).stop_phase(), 0.75f);
  Mover(1, 0, 0, 0.0f);
  EXPECT_EQ(M(child).flags(), 0u);
  for (const u32 start_when_reset : {0u, kMoverStartWhenReset}) {
    // The first-placement bit is set as a bystander that both kinds of jump must keep. Flags 0x3
    // turn into 0x202, and 0x7 into 0x207.
    M(child).flags() = start_when_reset | kMoverRunning | kMoverFirstPlacement;
    Mover(2, 1, 0, 0.5f);
    EXPECT_EQ(M(child).time(), 4.0f);
    EXPECT_EQ(M(child).stop_phase(), -1.0f);
    EXPECT_EQ(M(child).flags(), start_when_reset ? 0x207u : 0x202u);
  }
  // A jump without values goes to time 0 and ignores the 0.5. It starts from the 0x207 left by the
  // loop, drops the run bit and adds the end mark, which makes 0xA06.
  Mover(2, 0, 0, 0.5f);
  EXPECT_EQ(M(child).time(), 0.0f);
  EXPECT_EQ(M(child).flags(), 0xA06u);
  M(child).time() = 3.0f;
  M(child).flags() = 0;
  // The third word is the path id here, not direction bits, and the value becomes the first
  // segment's speed.
  Mover(3, 1, 0x8000007, 2.5f);
  EXPECT_EQ(M(child).path_id(), 0x8000007u);
  EXPECT_EQ(M(child).time(), 0.0f);
  EXPECT_EQ(M(child).flags(), kMoverFirstPlacement);
  EXPECT_EQ(env().Load<f32>(N(child).mover() + 48), 2.5f);
  // Applied: the run bit by operation 1; operations past 3 do nothing.
  EXPECT_EQ(Mover(1, 0, 0, 0.0f, 1), 1u);
  EXPECT_EQ(M(child).flags(), kMoverFirstPlacement | kMoverRunning);
  // The high bit is masked away, leaving operation 2, which clears the run bit when applied.
  Mover(0x8002, 0, 0, 0.0f, 1);
  EXPECT_EQ(M(child).flags(), kMoverFirstPlacement);
  Mover(4, 1, 1, 0.5f);
  EXPECT_EQ(M(child).flags(), kMoverFirstPlacement);
}

// A missing child gives 0 from both functions, but a child without a mover gives 1 from both.
// Operation 0x8000 counts as a start after masking, while operation 1 is not reported done.
TEST_F(MoverActions, MoverActionAndMoverActionDoneWithoutChildOrMover) {
  EXPECT_EQ(Run("game::MoverAction", Words({0x4000099, 0}), 0u), 0u);
  EXPECT_EQ(Run("game::MoverActionDone", Words({0x4000099, 0})), 0u);
  M(child).flags() = kMoverRunning;
  EXPECT_EQ(Run("game::MoverActionDone", Words({kId, 0x8000})), 0u);
  EXPECT_EQ(Run("game::MoverActionDone", Words({kId, 1})), 0u);
  M(child).flags() = 0;
  EXPECT_EQ(Run("game::MoverActionDone", Words({kId, 0x8000})), 1u);
  // A child without a mover: nothing driven, seen as stopped.
  N(child).mover() = 0;
  EXPECT_EQ(Mover(0, 1, 2, 0.5f), 1u);
  EXPECT_EQ(Run("game::MoverActionDone", Words({kId, 0x8000})), 1u);
}

// Checks both sides of the limit, 9 being the last value posted.
TEST_F(Kinds, RequestActionPostsValuesBelowTenAndTenStaysDue) {
  EXPECT_EQ(Run("game::RequestAction", Words({9})), 1u);
  EXPECT_EQ(log, Texts{"Request 5500 9"});
  ClearLog();
  EXPECT_EQ(Run("game::RequestAction", Words({10})), 0u);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Run("game::NoAction", 0u), 1u);
}

// Compares the two placements: the first updates the child's placed matrix, the second leaves it
// alone, so its y stays 5 afterwards.
TEST_F(Kinds, PlaceChildActionAndPlaceBehindActionMoveTheObject) {
  Write(matrix + 48, {1.0f, 2.0f, 3.0f});
  EXPECT_EQ(Run("game::PlaceChildAction", Words({kId, Bits(4.0f), Bits(5.0f), Bits(6.0f)})), 1u);
  EXPECT_EQ(Lines("SetMatrix"), Texts{"SetMatrix 2000001 4,5,6"});
  EXPECT_EQ(Read(child + 128).y, 5.0f);
  // Behind: along minus the at vector, the distance from the controlled object.
  Write(controlled + 176, {0.0f, 0.0f, 2.0f});
  Write(controlled + 192, {10.0f, 0.0f, 0.0f});
  const u32 p = Words({kId, 0, 1, Bits(3.0f)});
  ClearLog();
  // Placing twice gives the same position, since it is worked out from the controlled object and
  // not from where the child stands.
  ForEachPrecision([&] { EXPECT_EQ(Run("game::PlaceBehindAction", p), 1u); });
  EXPECT_EQ(Lines("SetMatrix"), (Texts{"SetMatrix 2000001 10,0,-3", "SetMatrix 2000001 10,0,-3"}));
  EXPECT_EQ(Read(p + 16).z, -3.0f);      // where the second placing found the object
  EXPECT_EQ(Read(child + 128).y, 5.0f);  // the placed matrix is not kept
  ClearLog();
  // Clears the mode word, and with any mode but 1 nothing is placed.
  env().Store<u32>(p + 8, 0);
  Run("game::PlaceBehindAction", p);
  Run("game::PlaceChildAction", Words({0x4000099}));
  EXPECT_TRUE(Lines("SetMatrix").empty());
}

// Drives the fall through the queue, so the counter, the polling and the landing are tested
// together with the action. The child stands at y 10; a height of 10.5 keeps the action due and
// 10.25 lets it start.
TEST_F(Kinds, StartFallActionRefusesAtOrBelowTheHeightThenFallsFourStepsAndLands) {
  Write(matrix + 48, {0.0f, 10.0f, 0.0f});
  // The start test reads the placed matrix in the node while the steps move the live one, so both
  // need the same height.
  Write(child + 128, {0.0f, 10.0f, 0.0f});
  const u32 e = AddElement(child, kElementContact, 3, {0, 0, 0xFFFFFFFF});
  const u32 t = AddItem(e, kFall, 0, {kId, 0x1000004, 0, 0, 0, Bits(10.5f)});
  Run("game::QueueItemAction", t, e, child, 0u);
  ForEachPrecision([&] {
    Run<void>("game::RunActionQueue");
    EXPECT_EQ(Queue().size(), 1u);
    EXPECT_EQ(Q(Queue()[0]).state(), kActionDue);
  });
  EXPECT_TRUE(Lines("SetMatrix").empty());
  N(child).mover() = 0x1234;  // dropped, not freed
  env().Store<f32>(Q(Queue()[0]).payload() + 20, 10.25f);
  // One start and four counted steps make five moves, from 10 down to 6.5. The action stays queued
  // after the fifth, and the sixth run lands it.
  for (int frame = 0; frame < 5; ++frame) Run<void>("game::RunActionQueue");
  EXPECT_EQ(Lines("SetMatrix").size(), 5u);
  EXPECT_EQ(N(child).mover(), 0u);
  EXPECT_EQ(N(child).has_mover(), 1u);
  EXPECT_FLOAT_EQ(Read(matrix + 48).y, 10.0f - 5 * 0.7f);
  EXPECT_EQ(Queue().size(), 1u);
  Run<void>("game::RunActionQueue");
  EXPECT_TRUE(Queue().empty());
  EXPECT_EQ(N(child).has_mover(), 0u);
  EXPECT_EQ(N(child).model_parameter(), 0x1000004u);
  EXPECT_EQ(E(e).counters(), 1u);
}

// The object is straight ahead along z, so the expected axes are the unit axes. Speed 0 must still
// turn the object without moving it, and speed 0.2 over 10 units covers 2 of the 5.
TEST_F(Kinds, ApproachActionMovesTowardTheControlledObjectAndTurnsToIt) {
  Write(matrix + 48, {0.0f, 0.0f, 0.0f});
  Write(controlled + 192, {0.0f, 0.0f, 5.0f});
  // The fixture answers the distance call with this number, so it has to agree with the positions
  // written above.
  distance = 5.0f;
  Clock(1040, 1000);  // 10 clock units this frame
  struct Case {
    f32 speed;
    f32 z;
  };
  ForEachPrecision([&] {
    for (const Case c : {Case{0.0f, 0.0f}, Case{0.2f, 2.0f}}) {
      ClearLog();
      EXPECT_EQ(Run("game::ApproachAction", kId, c.speed), 1u);
      EXPECT_EQ(Lines("SetMatrix"), Texts{"SetMatrix 2000001 0,0," + testing::FloatText(c.z)});
      EXPECT_EQ(Read(child + 112).z, 1.0f);  // at
      EXPECT_EQ(Read(child + 80).x, 1.0f);   // right
      EXPECT_EQ(Read(child + 96).y, 1.0f);   // up
      EXPECT_EQ(Lines("MatrixDestroy").size(), 1u);
      EXPECT_TRUE(Lines("Sound").empty());
    }
  });
  // The sound follows while the child has a voice or a start.
  V(child).sound_start() = 3;
  ClearLog();
  Run("game::ApproachAction", kId, 0.0f);
  EXPECT_EQ(Lines("Sound").size(), 1u);
  EXPECT_EQ(V(child).voice(), voice_given);
  // At the object itself, and without the child, nothing moves.
  distance = 0.0f;
  ClearLog();
  Run("game::ApproachAction", kId, 1.0f);
  Run("game::ApproachAction", 0x4000099u, 1.0f);
  EXPECT_TRUE(Lines("SetMatrix").empty());
}

// Each row names the flags, the object and the child's target. Flags 9 and 10 add bit 3 to the
// clear and clone rows, which turns the last log argument into 1. Object 0x7000009 does not exist,
// and the action then stops after the lookup but still returns 1.
TEST_F(Kinds, LevelObjectBodyActionClearsReplacesOrRestartsTheBody) {
  struct Case {
    u32 flags, object, target;
    u32 result;
    Texts lines;
  };
  const Case cases[] = {
      {9,
       0x7000005,
       kHandle,
       1,
       {"LevelFind 7000005", "BodyClear 9000", "BodyClearRunning 9000 1"}},
      {1, 0x7000009, kHandle, 1, {"LevelFind 7000009"}},
      {2,
       0x7000005,
       kHandle,
       1,
       {"LevelClone 7000005", "Transform 9000 1,2,3", "BodyClearRunning 9000 0"}},
      {10,
       0x7000005,
       kNoTarget,
       1,
       {"LevelClone 7000005", "Transform 9000 2,3,4", "BodyClearRunning 9000 1"}},
      {2, 0x7000009, kHandle, 1, {"LevelClone 7000009"}},
      {0, 0x7000005, kHandle, 1, {"LevelFind 7000005", "BodyRestart 9000"}},
      {0, 0x7000009, kHandle, 1, {"LevelFind 7000009"}},
  };
  Write(matrix + 48, {1.0f, 2.0f, 3.0f});
  // Two opposite corners whose middle is (2,3,4). That differs from the object's position (1,2,3),
  // so the log shows which source the clone was placed from.
  Write(V(child).box(), {3.0f, 4.0f, 5.0f});
  Write(V(child).box() + 12, {1.0f, 2.0f, 3.0f});
  for (const Case& c : cases) {
    N(child).target() = c.target;
    ClearLog();
    EXPECT_EQ(Run("game::LevelObjectBodyAction", Words({kId, c.object, c.flags}), 0u), c.result);
    EXPECT_EQ(log, c.lines) << c.flags;
  }
  // Only the clone branch looks for the child, and without it the result is 0.
  EXPECT_EQ(Run("game::LevelObjectBodyAction", Words({0x4000099, 0x7000005, 2}), 0u), 0u);
}

}  // namespace
}  // namespace qv::game::action_kinds_test
