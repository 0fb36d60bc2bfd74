// The track step through its row: the copies, every level case and inner case from planted
// tables and level objects, the arrival flag, the easing of the look-at goal and its snap,
// and the direction between coincident points; float cases against host oracles in both
// precisions.

#include "game/camera/camera_track.h"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "game/camera/testing/zones_fixture.h"
#include "game/common/image_data.h"
#include "game/records/angle_slot_record.h"
#include "symbols/game/camera.h"

namespace qv::game::testing::camera_track_test {
namespace {

const u32 kTrackStep = sym::game::CameraTrackStep.address;
// Written out apart from the implementation's array, so a change to only one of them fails the
// case tests.
constexpr u32 kLevelLabels[] = {0x6BC88, 0x6BD03, 0x6BD88, 0x6BF14, 0x6C00F,
                                0x6C111, 0x6C26C, 0x6C3D7, 0x6C52B};
constexpr Vec kQa = {-427, 267, -1175};
constexpr Vec kQb = {305, -5, -525};
constexpr Vec kQc = {27, -5, -1454};
// These components are exact in single precision, so an unmoved goal can be compared by equality.
constexpr Vec kPosition = {10.5f, 2.25f, -30.75f};

// Plants the level tables and zeroed level objects, so a test sets only the level, the mode or
// selection, and the fields its case reads.
class CameraTrack : public ZonesFixture {
 protected:
  void SetUp() override {
    ZonesFixture::SetUp();
    FakeCamera();
    // Levels 5 to 13 reach the level table's words 0 to 8, the labels in their order.
    PlantJumpTableAt(kTrackLevelTable, {kLevelLabels[0], kLevelLabels[1], kLevelLabels[2],
                                        kLevelLabels[3], kLevelLabels[4], kLevelLabels[5],
                                        kLevelLabels[6], kLevelLabels[7], kLevelLabels[8]});
    PlantByteTableAt(kTrackLevelBytes, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    // Gives a table word something callable that matches no label; its call count shows that the
    // word was called.
    unmatched = std::make_unique<Fake<void()>>([] {});
    for (const u32 global : {kTrackStateObjectA, kTrackStateObjectB, kTrackStateObjectC,
                             kTrackFlaggedObject.address, kTrackGatedObject, kTrackFreeObject}) {
      // The block must reach past the furthest field used through these globals, the stage at
      // 0x4084.
      const u32 object = Allocate(0x4100);
      for (u32 i = 0; i < 0x4100; i += 4) env().Store<u32>(object + i, 0);
      env().Store<u32>(global, object);
    }
    SetTracked(kPosition);
  }
  u32 Object(u32 global) { return env().Load<u32>(global); }
  void SetLevel(u32 level) { env().Store<u32>(kCurrentLevelNumber, level); }
  // One step with the arrival flag set: the look-at goal is the goal chosen.
  Vec Goal() {
    // The step clears the flag, so it has to be set again for every call; without it the result
    // would be an eased point.
    Controller().arrived() = 1;
    CallThiscall<void>(kTrackStep, controller);
    return LookGoal();
  }
  Vec LookGoal() {
    const CameraController c = Controller();
    return {c.look_goal()[0], c.look_goal()[1], c.look_goal()[2]};
  }
  void SetPoint(u32 at, Vec v) {
    for (u32 i = 0; i < 3; ++i) env().Store<f32>(at + 4 * i, v[i]);
  }
  // The oracle's moves of the goal p: along the unit direction by the length.
  Vec Along(Vec p, Vec dir, double length) const {
    Vec out{};
    // Product and sum pass through P separately and the cast to single comes last; folding them
    // into one rounding could change the last bit.
    for (u32 i = 0; i < 3; ++i) out[i] = static_cast<f32>(P(p[i] + P(dir[i] * length)));
    return out;
  }
  Vec Toward(Vec from, Vec to) const {
    const Vec d = {static_cast<f32>(P(double{to[0]} - from[0])),
                   static_cast<f32>(P(double{to[1]} - from[1])),
                   static_cast<f32>(P(double{to[2]} - from[2]))};
    // Equal points give a zero direction, so Unit is not asked to normalise a vector without
    // length.
    return d == Vec{0, 0, 0} ? d : Unit(d);
  }
  Vec Pull(Vec p, Vec x, f32 cap) const {
    const double s = P(Distance(x, p) / double{kPullDivisor});
    // The strict comparison mirrors Goal::Pull; a length equal to the cap gives the same point
    // either way.
    return Along(p, Toward(p, x), s > cap ? cap : s);
  }
  // Aims at kPosition, so it fits only while the actor stands there.
  Vec Offset(Vec q, f32 r) const { return Along(q, Toward(q, kPosition), r); }

  // Held by the fixture so that the fake's address stays usable after SetUp returns.
  std::unique_ptr<Fake<void()>> unmatched;
};

TEST_F(CameraTrack, CameraTrackStepCopiesTheVectorsInOrderAndEasesTheLookAtGoal) {
  // Level 3 lies below the first level with a case, so the goal stays at the actor's position and
  // only the copies and the easing are measured.
  SetLevel(3);
  const ActorRecord t = env()[Guest<ActorRecord>{tracked}];
  const CameraController c = Controller();
  // No two of the planted numbers are equal, so a swapped source or a copy made in the wrong order
  // shows as a wrong value.
  for (u32 i = 0; i < 3; ++i) {
    t.vector_a()[i] = 1.0f + i;
    t.direction()[i] = 4.0f + i;
    t.at()[i] = 7.0f + i;
    c.tracked()[i] = 11.0f + i;
    c.test_point()[i] = 14.0f + i;
    c.look_goal()[i] = 17.0f + i;
  }
  frame[3] = 0.5f;
  frame[4] = 1.75f;
  frame[5] = -2.2f;
  std::vector<Vec> eased;
  ForEachPrecision([&] {
    // The previous pass left its eased result here; without the reset, previous_look_goal would
    // differ in the second precision.
    for (u32 i = 0; i < 3; ++i) c.look_goal()[i] = 17.0f + i;
    CallThiscall<void>(kTrackStep, controller);
    for (u32 i = 0; i < 3; ++i) {
      EXPECT_EQ(c.previous_tracked()[i], 11.0f + i);
      EXPECT_EQ(c.tracked()[i], 1.0f + i);
      EXPECT_EQ(c.direction()[i], 4.0f + i);
      EXPECT_EQ(c.tracked_side()[i], 7.0f + i);
      EXPECT_EQ(c.test_point()[i], kPosition[i]);
      EXPECT_EQ(c.previous_look_goal()[i], 17.0f + i);
      // Puts back what the step overwrote, so the next pass finds the same old values to move into
      // the previous fields.
      c.tracked()[i] = 11.0f + i;
      c.test_point()[i] = 14.0f + i;
    }
    EXPECT_EQ(c.previous_test_point()[0], 14.0f);
    const Vec a = {frame[3], frame[4], frame[5]};
    // The oracle starts from the camera's look-at point; the planted look_goal of 17 to 19 must
    // have no part in the result.
    const double share = P(Distance(a, kPosition) / double{kTrackEase});
    EXPECT_EQ(LookGoal(), Along(a, Toward(a, kPosition), share));
    eased.push_back(LookGoal());
  });
  EXPECT_NE(eased[0], eased[1]) << "the easing tells the precisions apart";
  // Closer than the snap distance: the goal itself; with the arrival flag: the goal, the
  // flag spent, the frame not read.
  frame[3] = kPosition[0] + 0.1f;
  frame[4] = kPosition[1];
  frame[5] = kPosition[2];
  CallThiscall<void>(kTrackStep, controller);
  EXPECT_EQ(LookGoal(), kPosition);
  // The steps above fetched the frame, so their log entries have to go before the check that the
  // arrival path makes no such call.
  log.clear();
  // With the look-at point this far off, an eased result could not equal kPosition, so the match
  // proves the jump.
  frame[3] = 500.0f;
  EXPECT_EQ(Goal(), kPosition);
  EXPECT_EQ(u32{c.arrived()}, 0u);
  EXPECT_TRUE(LogOf("CameraGetFrame").empty());
}

TEST_F(CameraTrack, CameraTrackStepLooksAheadAlongTheDirection) {
  const CameraController c = Controller();
  // The length is 2 rather than 1, so a move of exactly kLookAhead shows that the direction is
  // normalised first.
  env()[Guest<ActorRecord>{tracked}].direction()[2] = 2.0f;
  const Vec ahead = {kPosition[0], kPosition[1], kPosition[2] + kLookAhead};
  SetLevel(5);
  EXPECT_EQ(Goal(), ahead);
  SetLevel(6);
  // Level 6 takes the selection case, where only word 3 moves the goal; 0 and 2 must leave it
  // alone.
  for (const u32 word : {0u, 2u, 3u}) {
    selection = word;
    EXPECT_EQ(Goal(), word == 3 ? ahead : kPosition) << word;
  }
  (void)c;
}

TEST_F(CameraTrack, CameraTrackStepTakesEachInnerCaseOfTheStateObjects) {
  const struct {
    u32 level;
    u32 table;
    u32 global;
    u32 state_offset;
    Vec q;
    u32 label;
    // A function rather than a value, because the oracle's result depends on the precision in
    // force when it is called.
    std::function<Vec()> want;
  } cases[] = {
      {7, kTrackInnerTableA, kTrackStateObjectA, 0x4084, kQa, 0x6BDD7, [] { return kQa; }},
      {7, kTrackInnerTableA, kTrackStateObjectA, 0x4084, kQa, 0x6BDEE,
       [&] { return Pull(kPosition, kQa, kPullCap); }},
      {7, kTrackInnerTableA, kTrackStateObjectA, 0x4084, kQa, 0x6BF0F, [] { return kPosition; }},
      {7, kTrackInnerTableA, kTrackStateObjectA, 0x4084, kQa, 0x6C00A, [] { return kPosition; }},
      {7, kTrackInnerTableA, kTrackStateObjectA, 0x4084, kQa, 0x6BF63, [] { return kQa; }},
      {7, kTrackInnerTableA, kTrackStateObjectA, 0x4084, kQa, 0x6BF7A,
       [&] { return Offset(kQa, kFreeCap); }},
      {8, kTrackInnerTableB, kTrackStateObjectB, 0x1370, kQb, 0x6BF63, [] { return kQb; }},
      {8, kTrackInnerTableB, kTrackStateObjectB, 0x1370, kQb, 0x6BF7A,
       [&] { return Offset(kQb, kFreeCap); }},
      {8, kTrackInnerTableB, kTrackStateObjectB, 0x1370, kQb, 0x6C00A, [] { return kPosition; }},
  };
  ForEachPrecision([&] {
    for (const auto& c : cases) {
      SetLevel(c.level);
      // The state picks the table's word state - 2; the states outside 2 to 6 pick none.
      for (const u32 state : {1u, 2u, 4u, 6u, 7u}) {
        // All five words hold the same label, so states 2, 4 and 6 must act alike through words 0,
        // 2 and 4, while 1 and 7 lie just outside the range.
        PlantJumpTableAt(c.table, {c.label, c.label, c.label, c.label, c.label});
        env().Store<u32>(Object(c.global) + c.state_offset, state);
        const bool acts = state >= 2 && state <= 6;
        EXPECT_EQ(Goal(), acts ? c.want() : kPosition) << std::hex << c.label << " " << state;
      }
    }
  });
}

TEST_F(CameraTrack, CameraTrackStepMovesTheGoalByTheThirdStateObject) {
  SetLevel(9);
  // Computed once outside the precision loop, so both precisions must arrive at this same single
  // value.
  const Vec dropped = {kQc[0], static_cast<f32>(-5.0 - double{kLookAhead}), kQc[2]};
  // States 1 and 5 border the acting range of 2 to 4, and -2 checks that a negative state leaves
  // the goal too.
  const struct {
    s32 state;
    std::function<Vec()> want;
  } cases[] = {
      {2, [&] { return dropped; }},
      {3, [&] { return dropped; }},
      {4, [&] { return Offset(kQc, kOffsetLength); }},
      {1, [] { return kPosition; }},
      {5, [] { return kPosition; }},
      {-2, [] { return kPosition; }},
  };
  ForEachPrecision([&] {
    for (const auto& c : cases) {
      env()[Guest<AngleSlotRecord>{Object(kTrackStateObjectC)}].state() = c.state;
      EXPECT_EQ(Goal(), c.want()) << c.state;
    }
  });
}

TEST_F(CameraTrack, CameraTrackStepPullsTowardTheFlaggedAndTheFreeObjectsEmbeddedPoints) {
  const Vec x = {40.0f, -3.5f, 12.0f};
  const u32 flagged = Object(kTrackFlaggedObject.address);
  // The flagged record keeps its point 1808 bytes in, while the free object's lies at 80.
  SetPoint(flagged + 1808, x);
  const u32 free = Object(kTrackFreeObject);
  SetPoint(free + 80, x);
  ForEachPrecision([&] {
    SetLevel(10);
    // The pull needs all four conditions at once: 13 at 0x728, nonzero words at 0x730 and 1568,
    // and a nonzero mode.
    env().Store<u32>(flagged + 0x728, 13);
    env().Store<u32>(flagged + 0x730, 1);
    env().Store<u32>(flagged + 1568, 1);
    mode = 2;
    EXPECT_EQ(Goal(), Pull(kPosition, x, kFlaggedCap));
    // Each row breaks one condition. The last rewrites a good value at 1568, so mode 0 is its only
    // reason to refuse.
    const struct {
      u32 offset, value;
      s32 mode;
    } refusals[] = {{0x728, 12, 2}, {0x730, 0, 2}, {1568, 0, 2}, {1568, 1, 0}};
    for (const auto& r : refusals) {
      env().Store<u32>(flagged + r.offset, r.value);
      mode = r.mode;
      EXPECT_EQ(Goal(), kPosition) << std::hex << r.offset;
      // Restored after each row, so that the next one is refused for its own fault and not for the
      // one before.
      env().Store<u32>(flagged + 0x728, 13);
      env().Store<u32>(flagged + 0x730, 1);
      env().Store<u32>(flagged + 1568, 1);
    }
    SetLevel(12);
    mode = 1;
    EXPECT_EQ(Goal(), Pull(kPosition, x, kFreeCap));
    // Mode 2 was enough for the flagged object, but the free object's case accepts mode 1 alone.
    mode = 2;
    EXPECT_EQ(Goal(), kPosition);
    mode = 1;
    // A nonzero word here makes the object count as not free, so it yields no point even in mode
    // 1.
    env().Store<u32>(free + 3264, 1);
    EXPECT_EQ(Goal(), kPosition);
    // Cleared again because the second precision runs the same body and needs a free object at its
    // start.
    env().Store<u32>(free + 3264, 0);
  });
}

TEST_F(CameraTrack, CameraTrackStepHoldsAFarGatedObjectByItsFlagByte) {
  SetLevel(11);
  mode = 1;
  const u32 gated = Object(kTrackGatedObject);
  const Vec near = {kPosition[0] + 3.0f, kPosition[1] - 1.5f, kPosition[2] + 4.0f};
  // The offset (30, 0, -40) has length 50, which takes the pull length over the cap; near is about
  // 5.2 away and stays under it.
  const Vec far = {kPosition[0] + 30.0f, kPosition[1], kPosition[2] - 40.0f};
  // Leaves out the cap on purpose of the near rows, which expect the whole length whatever the
  // flag byte says.
  auto step = [&](Vec x) {
    const double s = P(Distance(x, kPosition) / double{kPullDivisor});
    return Along(kPosition, Toward(kPosition, x), s);
  };
  const struct {
    Vec x;
    u8 flag_byte;
    std::function<Vec()> want;
  } cases[] = {
      {near, 0, [&] { return step(near); }},
      {near, 1, [&] { return step(near); }},
      {far, 0, [&] { return Along(kPosition, Toward(kPosition, far), kPullCap); }},
      {far, 1, [] { return kPosition; }},
  };
  ForEachPrecision([&] {
    for (const auto& c : cases) {
      SetPoint(gated + 80, c.x);
      env().Store<u8>(gated + 16, c.flag_byte);
      EXPECT_EQ(Goal(), c.want()) << c.x[0] << " " << int{c.flag_byte};
    }
  });
  // A gated-off object, and a mode other than 1, leave the goal.
  SetPoint(gated + 80, near);
  env().Store<u32>(gated + 96, 99);
  EXPECT_EQ(Goal(), kPosition);
  // Back to an open state, so the refusal that follows can come only from the mode.
  env().Store<u32>(gated + 96, 0);
  mode = 0;
  EXPECT_EQ(Goal(), kPosition);
}

TEST_F(CameraTrack, CameraTrackStepLeavesTheGoalWithoutACaseAndReturnsOnAWordOfNone) {
  SetLevel(13);
  EXPECT_EQ(Goal(), kPosition);
  // One past the last level with a case, so neither table is read.
  SetLevel(30);
  EXPECT_EQ(Goal(), kPosition);
  // A word that names no case: called in place of the case, the goal left unwritten.
  SetLevel(13);
  // Level 13 reads byte 8, which picks this word; words are 4 bytes wide.
  env().Store<u32>(kTrackLevelTable + 4 * 8, unmatched->address());
  // A marker: with arrived set, a step that went on would replace it with the actor's x, 10.5.
  Controller().look_goal()[0] = 123.0f;
  Controller().arrived() = 1;
  CallThiscall<void>(kTrackStep, controller);
  EXPECT_EQ(unmatched->calls().size(), 1u);
  EXPECT_EQ(Controller().look_goal()[0], 123.0f);
}

TEST_F(CameraTrack, CameraTrackStepPullsAndOffsetsNothingBetweenCoincidentPoints) {
  // The goal already stands on the point pulled toward and on the point offset from; each
  // direction between them still leaves the zero-length error for the next world load.
  TakeErrorCode();
  SetLevel(10);
  mode = 2;
  const u32 flagged = Object(kTrackFlaggedObject.address);
  env().Store<u32>(flagged + 0x728, 13);
  env().Store<u32>(flagged + 0x730, 1);
  env().Store<u32>(flagged + 1568, 1);
  SetPoint(flagged + 1808, kPosition);
  EXPECT_EQ(Goal(), kPosition);
  EXPECT_EQ(TakeErrorCode(), 25u);
  // With the actor on kQc, state 4 measures its direction between two equal points.
  SetTracked(kQc);
  SetLevel(9);
  env()[Guest<AngleSlotRecord>{Object(kTrackStateObjectC)}].state() = 4;
  EXPECT_EQ(Goal(), kQc);
  EXPECT_EQ(TakeErrorCode(), 25u);
  // The easing toward a camera look-at point on the goal, with no snap distance.
  PlantF64At(kTrackSnapDistance.address, 0.0);
  frame[3] = kQc[0];
  frame[4] = kQc[1];
  frame[5] = kQc[2];
  CallThiscall<void>(kTrackStep, controller);
  EXPECT_EQ(LookGoal(), kQc);
  EXPECT_EQ(TakeErrorCode(), 25u);
}

TEST_F(CameraTrack, GetStateGatedEmbeddedAndGetFlaggedEmbeddedGateTheirPoints) {
  // One zeroed block serves both getters, so it must cover the flagged record's state word at
  // 1568.
  const u32 object = Allocate(0x800);
  for (u32 i = 0; i < 0x800; i += 4) env().Store<u32>(object + i, 0);
  const u32 gated = sym::game::GetStateGatedEmbedded.address;
  const struct {
    u32 state, gate, want;
  } cases[] = {
      {0, 0, object + 80}, {99, 1, 0}, {5, 0, 0}, {5, 1, object + 80}, {6, 0, object + 80}};
  for (const auto& c : cases) {
    env().Store<u32>(object + 96, c.state);
    env().Store<u32>(object + 100, c.gate);
    EXPECT_EQ(CallThiscall(gated, object), c.want) << c.state << " " << c.gate;
  }
  const u32 flagged = sym::game::GetFlaggedEmbedded.address;
  EXPECT_EQ(CallThiscall(flagged, object), 0u);
  // The value 7 shows that any nonzero state opens this gate, not just 1.
  env().Store<u32>(object + 1568, 7);
  EXPECT_EQ(CallThiscall(flagged, object), object + 1808);
}

}  // namespace
}  // namespace qv::game::testing::camera_track_test
