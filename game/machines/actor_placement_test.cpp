// The actor's placement routines: onto a child's point and its failures, a child point's
// position, the direct and the target placement with the fall test, the orientation from
// two directions, the choice among candidate directions, the point step by buttons, the
// fade start.

#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/image_data.h"
#include "game/frontend/front_end_controller.h"
#include "game/machines/image_data.h"
#include "game/machines/testing/actor_fixture.h"
#include "symbols/game/machines.h"

namespace qv::game::actor_placement_test {
namespace {

using testing::Bits;
using testing::SceneCall;

// Calls the placement routines by address on an actor kept in guest memory, then compares the
// actor's words, the output vectors and the logged calls with expected values. The fixture adds
// one child with three points and gives the actor action 10. Matrices are filled with distinct
// marker words beforehand, so a check can tell which one a routine copied and whether it did so
// before writing the new position. Where the log is compared by position or as a whole it is
// cleared first, so preparation that may log belongs before the ClearLog.
constexpr u32 kChild = 0x4000031;

class ActorPlacement : public testing::ActorFixture {
 protected:
  void SetUp() override {
    ActorFixture::SetUp();
    node = AddMovedChild(kChild, 3);
    // The points lie at (1, 2, 3), (2, 2, 3) and (3, 2, 3) in the child's own frame. The child
    // stands at (10, 20, 30), so point 1 comes out at (12, 22, 33) and a wrong index shows in x.
    for (u32 i = 0; i < 3; ++i) StoreVector(PointOf(node, i) + 64, 1.0f + i, 2.0f, 3.0f);
    GiveAction(10);
  }
  // The position is words 12 to 14 of a matrix: the transform at 144 has it at 144 + 48 = 192,
  // where the mark is 0xBC.
  void MarkMatrices() {
    for (u32 i = 0; i < 16; ++i) {
      env().Store<u32>(actor + 80 + 4 * i, 0xA0 + i);
      env().Store<u32>(actor + 144 + 4 * i, 0xB0 + i);
      env().Store<u32>(actor + 208 + 4 * i, 0xC0 + i);
    }
  }
  // Compares raw words rather than floats, so the marks have to match bit for bit.
  bool SameAsTransform(u32 offset) {
    for (u32 i = 0; i < 16; ++i) {
      if (env().Load<u32>(actor + offset + 4 * i) != env().Load<u32>(actor + 144 + 4 * i)) {
        return false;
      }
    }
    return true;
  }
  u32 node = 0;
};

TEST_F(ActorPlacement, PlaceActorAtChildPointAndItsFailures) {
  const ActorRecord a = Actor();
  a.id() = 0x4000001;
  a.spot() = 7;
  a.flags() = 0x13;
  MarkMatrices();
  EXPECT_EQ(CallThiscall(sym::game::PlaceActorAtChildPoint.address, actor, kChild, 1u), 1u);
  // The old id and spot have to move into the previous pair before the new ones overwrite them.
  EXPECT_EQ(a.previous_id(), 0x4000001u);
  EXPECT_EQ(a.previous_spot(), 7u);
  EXPECT_EQ(a.id(), kChild);
  EXPECT_EQ(a.spot(), 1u);
  EXPECT_EQ(Floats(actor + 192, 3), (std::vector<f32>{12.0f, 22.0f, 33.0f}));
  EXPECT_TRUE(SameAsTransform(80));
  EXPECT_TRUE(SameAsTransform(208));
  // The old flags are replaced, not added to: setting bit 2 on top of 0x13 would give 0x17.
  EXPECT_EQ(a.flags(), 4u);
  EXPECT_EQ(CallsOf("PlayActionCue"), (std::vector<SceneCall>{{"PlayActionCue", {10}}}));

  // An index equal to the count, or an unknown child: only the point words change.
  for (const auto& [id, index] : {std::pair{kChild, 3u}, std::pair{kChild + 1, 0u}}) {
    // Marked again because the placement above overwrote the matrices; an untouched transform
    // still shows 0xBC at 192.
    MarkMatrices();
    a.flags() = 0x13;
    ClearLog();
    EXPECT_EQ(CallThiscall(sym::game::PlaceActorAtChildPoint.address, actor, id, index), 0u);
    EXPECT_EQ(a.id(), id);
    EXPECT_EQ(a.spot(), index);
    EXPECT_EQ(a.flags(), 0x13u);
    EXPECT_EQ(env().Load<u32>(actor + 192), 0xBCu);
    EXPECT_TRUE(CallsOf("PlayActionCue").empty());
  }
}

TEST_F(ActorPlacement, GetChildPointPositionByTheFlag) {
  const u32 out = Allocate(12);
  Actor().id() = kChild;
  Actor().spot() = 2;
  // The last argument chooses between the child's own position (0) and the point's (1). The output
  // address comes back as the result.
  EXPECT_EQ(CallThiscall(sym::game::GetChildPointPosition.address, actor, out, 0u, 0u, 0u), out);
  EXPECT_EQ(Floats(out, 3), (std::vector<f32>{10.0f, 20.0f, 30.0f})) << "the child's position";
  CallThiscall(sym::game::GetChildPointPosition.address, actor, out, 0u, 0u, 1u);
  EXPECT_EQ(Floats(out, 3), (std::vector<f32>{13.0f, 22.0f, 33.0f})) << "the point";
  // Spot 3 equals the count of points and is the first index out of range.
  Actor().spot() = 3;
  CallThiscall(sym::game::GetChildPointPosition.address, actor, out, 0u, 0u, 1u);
  EXPECT_EQ(Floats(out, 3), (std::vector<f32>{0.0f, 0.0f, 0.0f})) << "no such point";
  Actor().id() = kChild + 1;
  Actor().spot() = 0;
  // The fives replace the zeros of the previous check, so the zeros expected below must come from
  // this call.
  StoreVector(out, 5, 5, 5);
  CallThiscall(sym::game::GetChildPointPosition.address, actor, out, 0u, 0u, 0u);
  EXPECT_EQ(Floats(out, 3), (std::vector<f32>{0.0f, 0.0f, 0.0f})) << "no such child";
}

TEST_F(ActorPlacement, SetActorPositionAndActOverItsCases) {
  // With 5 planted here, a target at height 2 makes an actor at height 10 fall, while one at 6
  // does not.
  PlantF32At(kCameraElevationBase.address, 5.0f);
  // The third case needs this class: with 22 pending, the height 2 is stored as given instead of
  // being held at 10.
  SetClass(22, 4);
  struct Case {
    const char* what;
    u32 as_target;
    u32 pending;
    f32 y;
    u32 flags_after;
    u32 pending_after;
    f32 stored_y;
  };
  const Case cases[] = {
      {"a target far below: the height kept, a fall", 1, 3, 2.0f, 0x3, 21, 10.0f},
      {"a target near below", 1, 3, 6.0f, 0xB, 3, 6.0f},
      {"a falling pending action skips the test", 1, 22, 2.0f, 0xB, 22, 2.0f},
      {"directly", 0, 3, 2.0f, 0xE, 3, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ActorRecord a = Actor();
    MarkMatrices();
    // Set after MarkMatrices, which would overwrite the height with a mark.
    a.position()[1] = 10.0f;
    // Bits 1 and 3 are set. A target adds bit 0 (0xB), a fall also drops bit 3 (0x3), and a direct
    // placement adds bit 2 (0xE).
    a.flags() = 0xA;
    a.pending_action() = c.pending;
    const u32 old_transform = env().Load<u32>(actor + 144);
    EXPECT_EQ(CallThiscall(sym::game::SetActorPositionAndAct.address, actor, 1.0f, c.y, 3.0f,
                           c.as_target, 10u),
              1u);
    EXPECT_EQ(a.flags(), c.flags_after);
    EXPECT_EQ(a.pending_action(), c.pending_after);
    // A target goes into the position of the matrix at 208 (208 + 48 = 256) and leaves the
    // transform's own position alone.
    const u32 stored = c.as_target != 0 ? 256 : 192;
    EXPECT_EQ(Floats(actor + stored, 3), (std::vector<f32>{1.0f, c.stored_y, 3.0f}));
    EXPECT_EQ(env().Load<u32>(actor + 80), old_transform) << "the previous copy";
    if (c.as_target == 0) {
      EXPECT_EQ(env().Load<u32>(actor + 208), old_transform);
      // The mark 0xBC here, not 1.0, shows that the transform was copied before the new position
      // went into it.
      EXPECT_EQ(env().Load<u32>(actor + 256), 0xBCu) << "the old transform's position";
    }
  }
  // The action goes on as given, 0 too: refused here for want of a key.
  EXPECT_EQ(
      CallThiscall(sym::game::SetActorPositionAndAct.address, actor, 1.0f, 1.0f, 1.0f, 0u, 0u), 0u);
  // The result is 0, yet the cue call was still made with action 0.
  EXPECT_EQ(CallsOf("PlayActionCue").back(), (SceneCall{"PlayActionCue", {0}}));
}

TEST_F(ActorPlacement, OrientActorMatrixFromADirectionAndAnUp) {
  const ActorRecord a = Actor();
  a.position()[0] = 4.0f;
  a.position()[1] = 5.0f;
  a.position()[2] = 6.0f;
  ClearLog();
  // Direction (0, 0, 2) crossed with up (0, 3, 0) is (-6, 0, 0), which at unit length gives the
  // first row (-1, 0, 0). The third row is the direction at unit length, negated.
  CallThiscall<void>(sym::game::OrientActorMatrix.address, actor, 0.0f, 0.0f, 2.0f, 0.0f, 3.0f,
                     0.0f);
  const u32 m = actor + 144;
  EXPECT_EQ(Floats(m, 3), (std::vector<f32>{-1.0f, 0.0f, 0.0f})) << "right: at x up, unit";
  EXPECT_EQ(Floats(m + 16, 3), (std::vector<f32>{0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(Floats(m + 32, 3), (std::vector<f32>{-0.0f, -0.0f, -1.0f}));
  EXPECT_EQ(Floats(m + 48, 3), (std::vector<f32>{4.0f, 5.0f, 6.0f})) << "the position kept";
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], (SceneCall{"MatrixMarkChanged", {m}}));
  // The second word is an address taken from the log entry itself; the other words are fixed.
  EXPECT_EQ(log[1], (SceneCall{"MatrixScale", {m, log[1].words[1], 2, Bits(2), Bits(2), Bits(2)}}));
  EXPECT_EQ(log[2], (SceneCall{"MatrixRotate",
                               {m, log[2].words[1], Bits(90.0f), 2, Bits(0), Bits(1), Bits(0)}}));
  EXPECT_EQ(log[3], (SceneCall{"MatrixMarkChanged", {m}}));
  EXPECT_EQ(log[4], (SceneCall{"MatrixUpdateTypeFlags", {m, 0}}));
}

TEST_F(ActorPlacement, SelectVectorIndexTakesTheFirstLongestSum) {
  const u32 vectors = Allocate(48);
  // The lengths are 1, 2, 2 and 3, so a count of 3 leaves a tie between indices 1 and 2.
  const f32 v[4][3] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 0, -3}};
  for (u32 i = 0; i < 4; ++i) StoreVector(vectors + 12 * i, v[i][0], v[i][1], v[i][2]);
  const u32 point = Allocate(12);
  struct Case {
    f32 p[3];
    u32 count;
    u32 index;
  };
  const Case cases[] = {
      {{0, 0, 0}, 3, 1},   // 2 and 2: the first
      {{0, 0, 0}, 4, 3},   // 3 is longest
      {{0, 0, 3}, 4, 2},   // 5 against 3.6 and 0
      {{0, 0, 3}, 0, 0},   // none
      {{-1, 0, 0}, 1, 0},  // every sum 0
  };
  for (const Case& c : cases) {
    StoreVector(point, c.p[0], c.p[1], c.p[2]);
    // The object pointer is 0, so the choice has to come from the vectors, the count and the point
    // alone. For the point (0, 0, 3) the sums have lengths of about 3.16, 3.61, 5 and 0, which
    // gives index 2.
    EXPECT_EQ(CallThiscall(sym::game::SelectVectorIndex.address, 0u, vectors, c.count, point),
              c.index)
        << c.p[2] << " " << c.count;
  }
}

TEST_F(ActorPlacement, StepChildPointByButtonsWithinItsGroupOfFour) {
  env().Store<u32>(kStepDownMask, 4);
  env().Store<u32>(kStepUpMask, 8);
  struct Case {
    const char* what;
    u32 spot;
    u32 previous;
    // The buttons of the call before. A button already down there is held, not pressed, and causes
    // no step.
    u32 buttons;
    u32 spot_after;
  };
  // A group runs from a multiple of four to three above it. The bounds follow the signed
  // remainder: -1 leaves -1, not 0, so down still steps to -2, and -2 leaves -2, not 3, so up
  // steps to -1.
  const Case cases[] = {
      {"down", 5, 0, 4, 4},
      {"down at 4: nothing", 4, 0, 4, 4},
      {"up", 2, 0, 8, 3},
      {"up at 3: nothing", 3, 0, 8, 3},
      {"held down: nothing", 5, 4, 4, 5},
      {"both: down first, up sees the new index", 1, 0, 12, 1},
      {"both at 4: up only", 4, 0, 12, 5},
      {"down at -1 keeps its sign", 0xFFFFFFFF, 0, 4, 0xFFFFFFFE},
      {"up at -2", 0xFFFFFFFE, 0, 8, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ActorRecord a = Actor();
    a.spot() = c.spot;
    // The offsets of 100 and 200 show that all three indices move by the same step; for the
    // negative spots the sums wrap in 32 bits on both sides of the check.
    a.previous_spot() = c.spot + 100;
    a.step_word() = c.spot + 200;
    env()[kPreviousStepButtons] = c.previous;
    EXPECT_EQ(CallThiscall(sym::game::StepChildPointByButtons.address, actor, c.buttons, 0u),
              c.buttons);
    EXPECT_EQ(a.spot(), c.spot_after);
    EXPECT_EQ(a.previous_spot(), c.spot_after + 100);
    EXPECT_EQ(a.step_word(), c.spot_after + 200);
    EXPECT_EQ(env()[kPreviousStepButtons], c.buttons);
  }
  // In action 49 each press also switches the action and plays the cue.
  Actor().index() = 49;
  // Index 1 has room below it in its group, so the down press does step.
  Actor().spot() = 1;
  env()[kPreviousStepButtons] = 0;
  ClearLog();
  CallThiscall(sym::game::StepChildPointByButtons.address, actor, 4u, 0u);
  EXPECT_EQ(log,
            (std::vector<SceneCall>{{"PlayActionCue", {51}}, {"PlaySoundCue", {0x200003E, 0}}}));
}

TEST_F(ActorPlacement, StartActorFadeByTheLevel) {
  for (u32 level : {1u, 2u}) {
    env().Store<u32>(kCurrentLevelNumber, level);
    // Cleared for each level, as the first round leaves it at 1 and the second would then pass
    // without a write.
    env()[kPlayRequestPending] = 0;
    Actor().pending_action() = 3;
    ClearLog();
    CallThiscall<void>(sym::game::StartActorFade.address, actor);
    EXPECT_EQ(Actor().pending_action(), 10u);
    EXPECT_EQ(log, (std::vector<SceneCall>{
                       {"ScreenFadeStartMode1", {1000, 0}},
                       {"PostFrontEndRequest",
                        {kFrontEndController.address, 100, 1, 20, level == 1 ? 1u : 0u}}}));
    EXPECT_EQ(u32{env()[kPlayRequestPending]}, 1u);
  }
}

}  // namespace
}  // namespace qv::game::actor_placement_test
