// The zones update through its row: enter and leave of each kind against logging fakes of
// the camera routines, the lock and mode-5 tails, the approach with its fade, cut, steps,
// arrival and parked release, and the direction between coincident points.

#include <gtest/gtest.h>

#include "game/camera/camera_track.h"
#include "game/camera/testing/zones_fixture.h"
#include "game/common/image_data.h"
#include "symbols/game/camera.h"

namespace qv::game::testing::zones_update_test {
namespace {

const u32 kUpdate = sym::game::CameraZonesUpdate.address;

class ZonesUpdate : public ZonesFixture {
 protected:
  void SetUp() override {
    ZonesFixture::SetUp();
    FakeCamera();
    zone = AddZone(0, {10, 10, 10}, {-10, -10, -10});
    Zone(zone).rate() = 2.5f;
    Inside();
  }
  void Inside() { SetTestPoint({1, 0, 1}, {1, 0, 1}); }
  void Outside() { SetTestPoint({50, 0, 50}, {50, 0, 50}); }
  // One frame, the log of the frame's calls without the frame and mode reads.
  std::vector<ZoneCall> Frame() {
    log.clear();
    CallThiscall<void>(kUpdate, controller);
    std::vector<ZoneCall> acts;
    for (const ZoneCall& c : log) {
      if (c.name != "CameraGetMode" && c.name != "CameraGetFrame" &&
          c.name != "CameraStateGetGoalFrame" && c.name != "AudioFrameAndClock") {
        acts.push_back(c);
      }
    }
    return acts;
  }
  void SetValues(Vec v) {
    const Vec3 p = env()[Zone(zone).point()];
    p.x() = v[0];
    p.y() = v[1];
    p.z() = v[2];
  }
  Vec Values() { return LoadVec(Zone(zone).point().address); }
  void SetAngles(Vec v) {
    const Vec3 a = env()[Zone(zone).angles()];
    a.x() = v[0];
    a.y() = v[1];
    a.z() = v[2];
  }
  Vec Angles() { return LoadVec(Zone(zone).angles().address); }
  ZoneCall Clear() { return Called("CameraClearMode5", {controller}); }
  ZoneCall Mode1() { return Called("CameraSetMode1", {controller}); }
  ZoneCall GroupB(u32 option, u32 hold) {
    return Called("ApplyFlagGroupB", {controller, option, hold});
  }
  ZoneCall GroupA(f32 y, f32 p, f32 d) {
    return Called("ApplyFlagGroupA", {controller, Bits(y), Bits(p), Bits(d), Bits(2.5f)});
  }
  u32 zone = 0;
};

TEST_F(ZonesUpdate, CameraZonesUpdateRunsAZonesEnterOnceAndItsLeaveOnlyWhenAsked) {
  Zone(zone).kind() = 4;
  EXPECT_EQ(Frame(), (std::vector<ZoneCall>{Clear()}));
  EXPECT_EQ(u32{Zone(zone).started()}, 1u);
  EXPECT_TRUE(Frame().empty());
  Outside();
  EXPECT_TRUE(Frame().empty());
  EXPECT_EQ(u32{Zone(zone).started()}, 0u);
  // With the mode-5 flag: its parameters on enter, the clear after a leave that acts.
  Zone(zone).shake() = 1;
  Zone(zone).shake_a() = 0x11;
  Zone(zone).shake_b() = 0x22;
  Zone(zone).on_leave() = 1;
  Inside();
  EXPECT_EQ(Frame(), (std::vector<ZoneCall>{Called("CameraEnterMode5", {controller, 0x11, 0x22})}));
  Outside();
  EXPECT_EQ(Frame(), (std::vector<ZoneCall>{Clear()}));
}

TEST_F(ZonesUpdate, CameraZonesUpdateNeverKeepsAZoneAboveKindFiveStarted) {
  Zone(zone).kind() = 6;
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(Frame(), (std::vector<ZoneCall>{Clear()}));
    EXPECT_EQ(u32{Zone(zone).started()}, 0u);
  }
}

TEST_F(ZonesUpdate, CameraZonesUpdateHoldsTheTrackedObjectForALockedZone) {
  Zone(zone).lock() = 1;
  Zone(zone).kind() = 4;
  Zone(zone).on_leave() = 1;
  Frame();
  EXPECT_EQ(u32{Controller().hold()}, 0u);
  Zone(zone).on_leave() = 0;
  Zone(zone).started() = 0;
  Frame();
  EXPECT_EQ(u32{Controller().hold()}, 1u);
}

TEST_F(ZonesUpdate, CameraZonesUpdateTurnsByTheShorterWayAndKeepsTheWayBack) {
  frame = {0, 0, 0, 0, 0, 0, 360.0f, 15.0f, 25.0f};
  goal = {0, 0, 0, 0, 0, 0, 100.0f, 40.0f, 60.0f};
  SetValues({10, 20, 30});
  Zone(zone).swap() = 1;
  Zone(zone).on_leave() = 1;
  // -350 turns by +10; the zone keeps the frame to go back to.
  EXPECT_EQ(Frame(), (std::vector<ZoneCall>{GroupA(10, 5, 5), Clear()}));
  EXPECT_EQ(Values(), (Vec{360, 15, 25}));
  // The leave is the same turn; in mode 3 the zone keeps the goal frame.
  mode = 3;
  Outside();
  frame = {0, 0, 0, 0, 0, 0, 10.0f, 20.0f, 30.0f};
  EXPECT_EQ(Frame(), (std::vector<ZoneCall>{GroupA(-10, -5, -5)}));
  EXPECT_EQ(Values(), (Vec{100, 40, 60}));
}

TEST_F(ZonesUpdate, CameraZonesUpdateTurnsARelativeZoneWithTheGoalsCorrection) {
  frame = {0, 0, 0, 0, 0, 0, 10.0f, 20.0f, 30.0f};
  goal = {0, 0, 0, 0, 0, 0, 12.5f, 19.0f, 33.0f};
  SetValues({45, -5, 8});
  Zone(zone).option() = 1;
  Zone(zone).on_leave() = 1;
  EXPECT_EQ(Frame(), (std::vector<ZoneCall>{GroupA(45, -5, 8), Clear()}));
  mode = 3;
  Outside();
  EXPECT_EQ(Frame(), (std::vector<ZoneCall>{GroupA(42.5f, -4, 5)}));
  Inside();
  EXPECT_EQ(Frame(), (std::vector<ZoneCall>{GroupA(47.5f, -6, 11), Clear()}));
  // With the swap flag the values are negated after each run.
  Zone(zone).swap() = 1;
  Outside();
  Frame();
  EXPECT_EQ(Values(), (Vec{-45, 5, -8}));
}

TEST_F(ZonesUpdate, CameraZonesUpdateStartsAPathAndASequence) {
  Zone(zone).kind() = 1;
  Zone(zone).path_id() = 0x8000003;
  Zone(zone).on_leave() = 1;
  EXPECT_EQ(Frame(), (std::vector<ZoneCall>{
                         Called("ApplyFlagGroupC", {controller, 0x8000003, Bits(2.5f)}), Clear()}));
  Outside();
  EXPECT_TRUE(Frame().empty());
  // A sequence zone: the controller's sequence state, the free mode, and it stays started.
  const u32 sequence = AddZone(5, {10, 10, 10}, {-10, -10, -10});
  Zone(sequence).on_leave() = 1;
  Controller().sequence_phase() = 1;
  SetClock(777, 700);
  mode = 2;
  option_byte = 2;
  Inside();
  log.clear();
  CallThiscall<void>(kUpdate, controller);
  const CameraController c = Controller();
  EXPECT_EQ(u32{c.sequence_active()}, 1u);
  EXPECT_EQ(u32{c.sequence_zone()}, sequence);
  EXPECT_EQ(u32{c.sequence_clock()}, 777u);
  EXPECT_EQ(u32{c.sequence_mode()}, 2u);
  EXPECT_EQ(u32{c.sequence_option()}, 2u);
  EXPECT_EQ(u32{c.sequence_phase()}, 0u);
  EXPECT_EQ(u32{c.sequence_unstarted()}, 1u);
  EXPECT_EQ(LogOf("ApplyFlagGroupB"), (std::vector<ZoneCall>{GroupB(0, 1)}));
  Outside();
  Frame();
  EXPECT_EQ(u32{Zone(sequence).started()}, 1u);
  // With the mode-5 flag set the sequence does not start.
  Zone(sequence).started() = 0;
  Zone(sequence).shake() = 1;
  c.sequence_active() = 0;
  Inside();
  Frame();
  EXPECT_EQ(u32{c.sequence_active()}, 0u);
}

TEST_F(ZonesUpdate, CameraZonesUpdateSetsTheSelectionWordAndSwapsTheViewOffset) {
  Zone(zone).kind() = 3;
  Zone(zone).on_leave() = 1;
  const struct {
    f32 selector;
    u32 want;
  } cases[] = {{0, 0}, {6, 0}, {3.9f, 3}, {5, 5}, {1, 1}, {-1, 0}};
  for (const auto& c : cases) {
    SetValues({c.selector, 0, 0});
    selection = 9;
    Zone(zone).started() = 0;
    Inside();
    Frame();
    EXPECT_EQ(selection, c.want) << c.selector;
  }
  // Selector 1 with the swap flag toggles the word on every enter and leave.
  SetValues({1, 0, 0});
  Zone(zone).swap() = 1;
  selection = 0;
  std::vector<u32> seen;
  for (u32 i = 0; i < 4; ++i) {
    i % 2 == 0 ? Outside() : Inside();
    Frame();
    seen.push_back(selection);
  }
  EXPECT_EQ(seen, (std::vector<u32>{1, 0, 1, 0}));
  // The view offset: set to the zone's pair, the zone keeping the offset it replaced.
  SetAngles({0.25f, -0.5f, 0});
  view_offset = {0.0f, 0.0f};
  Outside();
  const std::vector<ZoneCall> acts = Frame();
  const std::vector<ZoneCall> want = {
      Called("CameraGetSelectionWord"), Called("SetSelectionWord", {1}),
      Called("CameraStateGetViewOffset"),
      Called("CameraStateSetViewOffset", {Bits(0.25f), Bits(-0.5f)}), Mode1()};
  EXPECT_EQ(acts, want);
  EXPECT_EQ(Angles(), (Vec{0, 0, 0}));
  // Equal offsets are left alone.
  Inside();
  view_offset = {0.0f, 0.0f};
  Frame();
  EXPECT_TRUE(LogOf("CameraStateSetViewOffset").empty());
}

TEST_F(ZonesUpdate, CameraZonesUpdateParksAnAllZeroApproachUntilThePointLeaves) {
  Zone(zone).kind() = 2;
  Zone(zone).rate() = 0.0f;
  EXPECT_EQ(Frame(), (std::vector<ZoneCall>{GroupB(0, 0), Clear()}));
  EXPECT_EQ(u32{Controller().approach_zone()}, zone);
  EXPECT_EQ(u32{Controller().approach_active()}, 1u);
  // The first step arrives: no values, so the zone is parked and the mode stays.
  EXPECT_TRUE(Frame().empty());
  EXPECT_EQ(env().Load<u32>(kApproachParkedZone), zone);
  EXPECT_EQ(u32{Controller().approach_zone()}, 0u);
  EXPECT_EQ(u32{Controller().approach_active()}, 0u);
  EXPECT_TRUE(Frame().empty());
  Outside();
  EXPECT_EQ(Frame(), (std::vector<ZoneCall>{Mode1()}));
  EXPECT_EQ(env().Load<u32>(kApproachParkedZone), 0u);
}

TEST_F(ZonesUpdate, CameraZonesUpdatePicksTheFreeModeOfAnAllZeroApproach) {
  Zone(zone).kind() = 2;
  const struct {
    f32 selector;
    s32 mode;
    u32 option, hold;
  } cases[] = {{2, 1, 2, 0}, {1, 4, 1, 0}, {1, 0, 0, 1}, {2, 0, 0, 1},
               {0, 1, 0, 0}, {3, 0, 0, 1}, {3, 2, 0, 1}};
  for (const auto& c : cases) {
    Zone(zone).rate() = c.selector;
    Zone(zone).started() = 0;
    Controller().approach_zone() = 0;
    mode = c.mode;
    Frame();
    EXPECT_EQ(LogOf("ApplyFlagGroupB"), (std::vector<ZoneCall>{GroupB(c.option, c.hold)}))
        << c.selector << " " << c.mode;
    EXPECT_EQ(u32{Controller().follow()}, static_cast<u32>(c.mode));
    log.clear();
  }
  // Any value present, and the leave form: (0, 1).
  SetValues({0, 0, 1});
  Zone(zone).started() = 0;
  mode = 1;
  Frame();
  EXPECT_EQ(LogOf("ApplyFlagGroupB"), (std::vector<ZoneCall>{GroupB(0, 1)}));
}

TEST_F(ZonesUpdate, CameraZonesUpdateFreezesTheApproachWhileAFadeRuns) {
  Zone(zone).kind() = 2;
  Zone(zone).fade() = 30;
  SetValues({5, 0, 5});
  EXPECT_EQ(Frame(), (std::vector<ZoneCall>{GroupB(0, 1), Called("ScreenFadeStartMode1", {30, 0}),
                                            Clear()}));
  EXPECT_EQ(env().Load<u32>(kApproachFadeState), 1u);
  fading = 1;
  const u32 other = AddZone(4, {10, 10, 10}, {-10, -10, -10});
  EXPECT_EQ(Frame(), (std::vector<ZoneCall>{Clear()}));
  EXPECT_EQ(u32{Zone(other).started()}, 1u);
  EXPECT_EQ(env().Load<u32>(kApproachFadeState), 1u);
  EXPECT_EQ(u32{Controller().approach_zone()}, zone);
}

class Approach : public ZonesUpdate {
 protected:
  void SetUp() override {
    ZonesUpdate::SetUp();
    Zone(zone).kind() = 2;
    Zone(zone).fade() = 30;
    Zone(zone).rate() = 0.0f;
    SetValues({10, 0, 10});
    SetAngles({45, 20, 50});
    frame = {0, 0, 0, 1, 0, 1, 40, 20, 60};
    SetTracked({4, 0, 4});
    mode = 1;
    Frame();
    mode = 0;
  }
};

TEST_F(Approach, CameraZonesUpdateCutsUnderTheFadeAndStepsTowardTheZone) {
  const std::vector<ZoneCall> acts = Frame();
  // The fade in, the cut beside the tracked object, the distance from the cut, the turn,
  // one unit of distance and a step of the look-at point; the zone list is not walked.
  const Vec u = Unit({6, 0, 6});
  const Vec cut = {static_cast<f32>(4 + double{u[0]} * kCutDistance), 0,
                   static_cast<f32>(4 + double{u[2]} * kCutDistance)};
  const f32 d = Distance({10, 0, 10}, {1, 0, 1});
  const Vec dir = Unit({9, 0, 9});
  const double q = double{d} / kStepDivisor;
  const double s = q < kStepLimit ? q : kStepLimit;
  const Vec look = {static_cast<f32>(1 + double{dir[0]} * s), 0,
                    static_cast<f32>(1 + double{dir[2]} * s)};
  const std::vector<ZoneCall> want = {
      Called("ScreenFadeStartMode2", {30, 0}),
      Called("CameraStep", {controller, Bits(cut[0]), Bits(cut[1]), Bits(cut[2])}),
      Called("CameraControllerZoom", {controller, Bits(kCutZoom - 60)}),
      Called("CameraApplyValueB", {controller, Bits(5.0f)}),
      Called("CameraControllerZoom", {controller, Bits(-1.0f)}),
      Called("CameraStep", {controller, Bits(look[0]), Bits(look[1]), Bits(look[2])}),
  };
  EXPECT_EQ(acts, want);
  EXPECT_EQ(env().Load<u32>(kApproachFadeState), 0u);
  EXPECT_EQ(LoadVec(kApproachSavedLookAt), (Vec{1, 0, 1}));
  EXPECT_EQ(LoadVec(kApproachSavedAngles), (Vec{40, 20, 60}));
}

TEST_F(Approach, CameraZonesUpdateArrivesAndTheZoneHoldsTheWayBack) {
  // Entered from mode 0, the approach looks at the tracked object and eases nothing itself.
  Controller().follow() = 0;
  const ZoneCall at_tracked =
      Called("CameraStep", {controller, Bits(4.0f), Bits(0.0f), Bits(4.0f)});
  const std::vector<ZoneCall> travel = {Called("ScreenFadeStartMode2", {30, 0}),
                                        Called("CameraApplyValueB", {controller, Bits(5.0f)}),
                                        Called("CameraControllerZoom", {controller, Bits(-10.0f)}),
                                        at_tracked};
  EXPECT_EQ(Frame(), travel);
  // The camera stands at the zone's angles and distance.
  frame = {0, 0, 0, 10, 0, 10, 45, 20, 50};
  EXPECT_EQ(Frame(), (std::vector<ZoneCall>{at_tracked, Mode1()}));
  EXPECT_EQ(u32{Controller().arrived()}, 1u);
  EXPECT_EQ(u32{Controller().approach_zone()}, 0u);
  EXPECT_EQ(Values(), (Vec{1, 0, 1}));
  EXPECT_EQ(Angles(), (Vec{40, 20, 60}));
}

TEST_F(Approach, CameraZonesUpdateCutsToTheTrackedObjectOnTheZonesPoint) {
  // The tracked object on the zone's look-at point: the cut steps to it, with no direction,
  // and the zero-length error stays pending for the next world load.
  TakeErrorCode();
  SetTracked({10, 0, 10});
  PlantF64At(kTargetWindowHalfWidth.address, 0.0);
  frame = {0, 0, 0, 10, 0, 10, 40, 20, 60};
  Frame();
  const std::vector<ZoneCall> steps = LogOf("CameraStep");
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0], Called("CameraStep", {controller, Bits(10.0f), Bits(0.0f), Bits(10.0f)}));
  // The look-at point already on the zone's: stepped to in place, no NaN.
  EXPECT_EQ(steps[1], Called("CameraStep", {controller, Bits(10.0f), Bits(0.0f), Bits(10.0f)}));
  EXPECT_EQ(TakeErrorCode(), 25u);
}

}  // namespace
}  // namespace qv::game::testing::zones_update_test
