// The zone test with its swept form, the spot path step, the zone lookup by id with the
// mode-5 flag setter, and the selection word's method, through their rows; float cases
// against host oracles in both precisions.

#include "game/camera/zone_trigger.h"

#include <gtest/gtest.h>

#include "game/camera/camera_track.h"
#include "game/camera/testing/zones_fixture.h"
#include "game/common/image_data.h"
#include "symbols/game/camera.h"

namespace qv::game::testing::zone_trigger_test {
namespace {

const u32 kZoneTest = sym::game::CameraZoneTest.address;
const u32 kSpotPath = sym::game::CameraSpotPathStep.address;

class ZoneTest : public ZonesFixture {
 protected:
  void SetUp() override {
    ZonesFixture::SetUp();
    PlantF32At(kCameraTurnDivisor.address, kSweepLongest);
  }
  u32 Test(u32 zone) { return CallThiscall(kZoneTest, controller, zone); }
  // A thin wall across the x axis that sweeps count.
  u32 Wall(f32 half_width) {
    const u32 zone = AddZone(0, {half_width, 5, 5}, {-half_width, -1, -5});
    Zone(zone).swap() = 1;
    return zone;
  }
};

TEST_F(ZoneTest, CameraZoneTestFindsThePointInsideAndKeepsTheStartedFlag) {
  const u32 zone = AddZone(0, {2, 2, 2}, {-2, -2, -2}, 30.0f);
  Zone(zone).started() = 1;
  SetTestPoint({1, 0, 1}, {50, 0, 50});
  EXPECT_EQ(Test(zone), 1u);
  EXPECT_EQ(u32{Zone(zone).started()}, 1u);
  SetTestPoint({1, 3, 1}, {1, 0, 1});
  EXPECT_EQ(Test(zone), 0u);
  EXPECT_EQ(Test(0), 0u);
  // A kind-5 zone tests both points at the tracked object's height.
  env()[Guest<ActorRecord>{tracked}].box()[4] = 1.5f;
  EXPECT_EQ(Test(zone), 0u);
  Zone(zone).kind() = kSpotZoneKind;
  EXPECT_EQ(Test(zone), 1u);
}

TEST_F(ZoneTest, CameraZoneTestSweepsAThinBoxCrossedBetweenFrames) {
  const struct {
    const char* what;
    Vec now, before;
    u32 swap, on_leave;
    u32 want;
  } cases[] = {
      {"crossed", {3, 0, 0.5f}, {-3, 0, 0}, 1, 0, 1},
      {"crossed, no swap flag", {3, 0, 0.5f}, {-3, 0, 0}, 0, 0, 0},
      {"crossed, acting on leave", {3, 0, 0.5f}, {-3, 0, 0}, 1, 1, 0},
      {"longer than the limit", {20, 0, 0}, {-20, 0, 0}, 1, 0, 0},
      {"started inside", {3, 0, 0}, {0, 0, 0}, 1, 0, 0},
      {"shorter than the box", {0.35f, 0, 0}, {0.3f, 0, 0}, 1, 0, 0},
      {"beside the box", {3, 0, 7}, {-3, 0, 7}, 1, 0, 0},
  };
  ForEachPrecision([&] {
    for (const auto& c : cases) {
      const u32 zone = Wall(0.1f);
      Zone(zone).swap() = c.swap;
      Zone(zone).on_leave() = c.on_leave;
      Zone(zone).started() = 1;
      SetTestPoint(c.now, c.before);
      EXPECT_EQ(Test(zone), c.want) << c.what;
      EXPECT_EQ(u32{Zone(zone).started()}, c.want == 1 ? 0u : 1u) << c.what;
    }
  });
}

TEST_F(ZoneTest, CameraZoneTestEndsTheSweepOfAFlatBox) {
  // No width: the step would be 0 and the sample would never move.
  const u32 flat = Wall(0.0f);
  SetTestPoint({3, 0, 0}, {-3, 0, 0});
  EXPECT_EQ(Test(flat), 0u);
  // A width so small that a step leaves the sample where it was.
  const u32 hair = Wall(1e-30f);
  SetTestPoint({3, 0, 1}, {-3, 0, 1});
  EXPECT_EQ(Test(hair), 0u);
}

class SpotPath : public ZonesFixture {
 protected:
  void SetUp() override {
    ZonesFixture::SetUp();
    FakeCamera();
    zone = AddZone(kSpotZoneKind, {1, 1, 1}, {-1, -1, -1});
    Controller().sequence_zone() = zone;
    Controller().spot_index() = 1;
    frame = {0, 0, 0, 1, 2, 3, 10, 20, 30};
    SetClock(116, 100);
  }
  u8 Step() { return CallThiscall<u8>(kSpotPath, controller); }
  // The oracle's easing of one value.
  f32 Ease(f32 v, f32 target, f32 k) const {
    if (v < target) {
      v = static_cast<f32>(P(double{v} + k));
      if (v > target) v = target;
    }
    if (v > target) {
      v = static_cast<f32>(P(double{v} - k));
      if (v < target) v = target;
    }
    return v;
  }
  f32 Diff(f32 a, f32 b) const { return static_cast<f32>(P(double{a} - b)); }
  u32 zone = 0;
};

TEST_F(SpotPath, CameraSpotPathStepVisitsThreeSpotsThenGivesTwoAndStartsAgain) {
  AddSpot(zone, 1, {5, 5, 5}, 40, 25, 50, 0);
  AddSpot(zone, 2, {6, 6, 6}, 50, 30, 60, 0);
  AddSpot(zone, 3, {7, 7, 7}, 60, 35, 70, -1);
  std::vector<u32> results;
  for (u32 i = 0; i < 5; ++i) results.push_back(Step());
  EXPECT_EQ(results, (std::vector<u32>{1, 1, 1, 2, 1}));
  // Each spot was jumped to: the changes to its values and a step to its look-at point.
  const std::vector<ZoneCall> want = {
      Called("CameraApplyValueB", {controller, Bits(30.0f)}),
      Called("CameraApplyValueA", {controller, Bits(5.0f)}),
      Called("CameraControllerZoom", {controller, Bits(20.0f)}),
      Called("CameraStep", {controller, Bits(5.0f), Bits(5.0f), Bits(5.0f)}),
  };
  std::vector<ZoneCall> first(log.begin() + 1, log.begin() + 5);
  EXPECT_EQ(first, want);
  EXPECT_EQ(LogOf("CameraStep").size(), 4u);
  EXPECT_EQ(u32{Controller().spot_index()}, 2u);
  // No sequence zone: 0, and the walk starts from spot 1.
  Controller().sequence_zone() = 0;
  EXPECT_EQ(Step(), 0u);
  EXPECT_EQ(u32{Controller().spot_index()}, 1u);
  EXPECT_EQ(u32{Controller().spot_cache()}, 0u);
}

TEST_F(SpotPath, CameraSpotPathStepEasesBySpeedAndFrameTime) {
  const u32 spot = AddSpot(zone, 1, {2.74f, 3.45f, 3.77f}, 12.5f, 19.0f, 33.0f, 0.7f);
  const struct {
    u32 now, before;
    double k;  // the step, by the oracle
  } cases[] = {
      {116, 100, -1},     // below the cap: speed / (time unit / t)
      {500, 100, -2},     // at or above the cap: speed / the capped divisor
      {100, 100, 10000},  // no time passed
  };
  std::vector<Vec> eased;
  ForEachPrecision([&] {
    for (const auto& c : cases) {
      log.clear();
      Controller().spot_cache() = 0;
      Controller().spot_index() = 1;
      SetClock(c.now, c.before);
      EXPECT_EQ(Step(), 1u);
      const f32 k = c.k == -1 ? static_cast<f32>(P(double{0.7f} / P(double{kReferenceTime} / 16.0)))
                    : c.k == -2 ? static_cast<f32>(P(double{0.7f} / double{kCappedDivisor}))
                                : 10000.0f;
      const f32 y = Ease(10, 12.5f, k);
      ASSERT_EQ(log.size(), 5u);
      EXPECT_EQ(log[1], Called("CameraApplyValueB", {controller, Bits(Diff(y, 10))}));
      EXPECT_EQ(log[2], Called("CameraApplyValueA", {controller, Bits(Diff(Ease(20, 19, k), 20))}));
      EXPECT_EQ(log[3],
                Called("CameraControllerZoom", {controller, Bits(Diff(Ease(30, 33, k), 30))}));
      // The look-at point is eased for a small step: d / the divisor, within the cap.
      Vec look = {2.74f, 3.45f, 3.77f};
      if (k < kSpotStepLimit) {
        const Vec a = {1, 2, 3};
        const f32 d = Distance(look, a);
        ASSERT_GE(d, kSnapDistance);
        double share = P(d / double{kSpotDivisor});
        if (share > kSpotCap) share = kSpotCap;
        const Vec u = Unit({Diff(look[0], 1), Diff(look[1], 2), Diff(look[2], 3)});
        for (u32 i = 0; i < 3; ++i) look[i] = static_cast<f32>(P(a[i] + P(u[i] * share)));
      }
      EXPECT_EQ(log[4],
                Called("CameraStep", {controller, Bits(look[0]), Bits(look[1]), Bits(look[2])}));
      if (c.now == 116) eased.push_back(look);
    }
  });
  EXPECT_NE(eased[0], eased[1]) << "the easing tells the precisions apart";
  // A speed of 0 jumps and arrives.
  env()[Guest<CameraSpot>{spot}].speed() = 0.0f;
  Controller().spot_cache() = 0;
  Controller().spot_index() = 1;
  EXPECT_EQ(Step(), 1u);
  EXPECT_EQ(u32{Controller().spot_index()}, 2u);
}

TEST_F(SpotPath, CameraSpotPathStepSnapsANearPointAndFindsNoMissingSpot) {
  AddSpot(zone, 1, {1, 2, 3}, 10, 20, 30, 0);
  // A look-at point within the snap distance snaps; each value is tested for arrival.
  EXPECT_EQ(Step(), 1u);
  EXPECT_EQ(u32{Controller().spot_index()}, 2u);
  // A spot list without the number asked for: the walk finds none and the step gives 1.
  Controller().spot_index() = 1;
  env()[Guest<CameraSpot>{Zone(zone).first_spot()}].number() = 7;
  log.clear();
  EXPECT_EQ(Step(), 1u);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(u32{Controller().spot_cache()}, 0u);
}

TEST_F(ZonesFixture, FindCameraZoneAndSetCameraZoneMode5FlagFindZonesByIdInRange) {
  const u32 a = AddZone(0, {1, 1, 1}, {0, 0, 0});
  const u32 b = AddZone(1, {1, 1, 1}, {0, 0, 0});
  const u32 find = sym::game::FindCameraZone.address;
  EXPECT_EQ(CallThiscall(find, controller, u32{Zone(a).id()}), a + 4);
  EXPECT_EQ(CallThiscall(find, controller, u32{Zone(b).id()}), b + 4);
  EXPECT_EQ(CallThiscall(find, controller, kFirstZoneId + 9), 0u);
  // An id outside the range is not looked for, even where a zone carries it.
  Zone(a).id() = 0x8FFFFFF;
  EXPECT_EQ(CallThiscall(find, controller, 0x8FFFFFFu), 0u);
  Zone(a).id() = 0xA000000;
  EXPECT_EQ(CallThiscall(find, controller, 0xA000000u), 0u);
  const u32 set = sym::game::SetCameraZoneMode5Flag.address;
  EXPECT_EQ(CallThiscall(set, controller, u32{Zone(b).id()}, 0x100u), 1u);
  EXPECT_EQ(u32{Zone(b).shake()}, 1u);
  EXPECT_EQ(CallThiscall(set, controller, u32{Zone(b).id()}, 0x101u), 0u);
  EXPECT_EQ(u32{Zone(b).shake()}, 0u);
  EXPECT_EQ(CallThiscall(set, controller, kFirstZoneId + 9, 0u), 1u);
}

TEST_F(ZonesFixture, SetSelectionWordThunkHandsTheValueOn) {
  FakeCamera();
  EXPECT_EQ(CallThiscall(sym::game::SetSelectionWordThunk.address, controller, 4u), 1u);
  EXPECT_EQ(log, (std::vector<ZoneCall>{Called("SetSelectionWord", {4})}));
}

}  // namespace
}  // namespace qv::game::testing::zone_trigger_test
