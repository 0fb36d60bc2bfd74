// The ribbon's states stepped frame by frame, its guiding curve's control points, the point
// it has reached, and the release of its model, with every engine routine faked.

#include "game/machines/ribbon.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/transforms/matrix.h"
#include "game/levels/image_data.h"
#include "game/machines/image_data.h"
#include "game/machines/testing/ribbon_fixture.h"
#include "game/records/world_root.h"
#include "symbols/engine/patches.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"
#include "symbols/image.h"

namespace qv::game::testing::ribbon_test {
namespace {

// Drives the ribbon record through its states and curve routines, with the engine's part played by
// fakes that log their calls. A test writes the state, counter, curve and world time straight into
// guest memory, runs one routine and compares both the record and the exact log. Over its life a
// ribbon goes from started to growing to finishing and back to idle, one state a step, and the
// curve made at the start must be destroyed at the finish. Creating and updating the curve work
// from the same start, direction and end inputs but place the inner points differently.
class RibbonTest : public RibbonFixture {
 protected:
  // Drops the curve queries and the sphere call from the log. A single deform makes dozens of
  // queries, which would bury the calls the state tests compare.
  void SetUp() override {
    RibbonFixture::SetUp();
    quiet = {"PrimitiveQueryB", "MorphTargetComputeSphere"};
  }
  // Clearing first means that the log holds the calls of one frame only; a test that spans frames
  // has to gather them itself.
  void Step() {
    log.clear();
    CallThiscall<void>(sym::game::RibbonUpdate.address, ribbon);
  }
  // Start (1, 2, 3), direction (1, 0, -1), end (20, 4, -30), at frame 75: the lift of
  // entry 1 (0.5), not of entry 75.
  void PlantCurveInputs() {
    SetVector(R().start_point().Address(), 1, 2, 3);
    SetVector(R().start_direction().Address(), 1, 0, -1);
    SetVector(R().end_offset().Address(), 20, 4, -30);
    R().frame_counter() = 75;
  }
};

TEST_F(RibbonTest, RibbonStepRunsEachStateOnceAFrame) {
  const u32 position = R().model_position().Address();
  // The mesh placed along the curve and refreshed, then the model moved to its place.
  const std::vector<SceneCall> deform = {{"GeometryLock", {geometry, 6}},
                                         {"GeometryUnlock", {geometry}},
                                         {"FrameTranslate", {frame, position, 0}}};
  std::vector<SceneCall> curve_points;
  for (u32 i = 0; i < 4; ++i) {
    // The record keeps its four control points from offset 12 on, 12 bytes apart, and the engine
    // is given the address of each.
    curve_points.push_back({"PrimitiveSetVertex", {kCurve, i, ribbon + 12 + 12 * i}});
  }
  struct Case {
    const char* name;
    u32 state, counter, time, base;
    u32 want_state, want_counter;
    std::vector<SceneCall> want;
  };
  // The curve has to exist before the deform, which places the rings along it, and the model
  // enters the world only once its mesh and place are set.
  std::vector<SceneCall> start = {{"PrimitiveCreate", {4, 1, ribbon + 12}}};
  start.insert(start.end(), deform.begin(), deform.end());
  start.push_back({"GetMember1", {kHolder}});
  start.push_back({"WorldAddModel", {kEngineWorld, model}});
  std::vector<SceneCall> grow = curve_points;
  grow.insert(grow.end(), deform.begin(), deform.end());
  // Growth is (time - base) / 33 in whole counts: 100 / 33 gives 3, so 5 becomes 8, and 1000 / 33
  // gives 30, so 70 would become 100 and is held at 74. A base 1 ms ahead makes the unsigned
  // difference 4294967295, which also ends at 74. Reaching 74 moves the state on in the same
  // frame, after the mesh has been refreshed.
  const Case cases[] = {
      {"idle", 0, 9, 1000, 900, 0, 9, {}},
      {"start: the counter from 0, the model into the world", 1, 9, 1000, 900, 2, 0, start},
      {"growing by the whole time since the base, over 33", 2, 5, 1000, 900, 2, 8, grow},
      {"growing to 74, capped, then finishing", 2, 70, 1000, 0, 3, 74, grow},
      {"a time base in the future wraps to a jump to 74", 2, 0, 1000, 1001, 3, 74, grow},
      {"finish: the curve and the model out of the world",
       3,
       74,
       1000,
       900,
       0,
       74,
       {{"DestroyPrimitive", {kCurve}},
        {"GetMember1", {kHolder}},
        {"WorldRemoveModel", {kEngineWorld, model}}}},
      {"any other state does nothing", 4, 9, 1000, 900, 4, 9, {}},
  };
  for (const Case& c : cases) {
    R().state() = c.state;
    R().frame_counter() = c.counter;
    R().curve() = kCurve;
    env()[Guest<WorldRoot>{world}].time() = c.time;
    R().time_base() = c.base;
    Step();
    EXPECT_EQ(R().state(), c.want_state) << c.name;
    EXPECT_EQ(R().frame_counter(), c.want_counter) << c.name;
    EXPECT_EQ(log, c.want) << c.name;
    // Only the finishing state clears the curve; the idle and unknown states leave even a planted
    // handle alone.
    EXPECT_EQ(R().curve(), c.state == 3 ? 0u : kCurve) << c.name;
  }
}

TEST_F(RibbonTest, RibbonStepWithARefusedModelRunsItsStatesWithoutTouchingIt) {
  // First the model is missing and the part present, then the other way round; either one alone
  // must keep the engine's model calls away.
  for (const bool no_model : {true, false}) {
    const RibbonModel m = env()[R().model_record()];
    (no_model ? m.model() : m.part()) = 0;
    R().state() = 1;
    R().frame_counter() = 9;
    R().curve() = 0;
    // Enough time since the base to grow to the end in one frame (90 frames of 33 ms).
    env()[Guest<WorldRoot>{world}].time() = 3000;
    R().time_base() = 0;
    // Gathered across the three steps, since each step starts with an empty log.
    std::vector<std::string> names;
    for (u32 step = 0; step < 3; ++step) {
      Step();
      for (const SceneCall& c : log) names.push_back(c.name);
    }
    EXPECT_EQ(R().state(), 0u) << "started, grown to the end and finished";
    EXPECT_EQ(R().frame_counter(), 74u);
    for (const char* touched :
         {"GeometryLock", "FrameTranslate", "WorldAddModel", "WorldRemoveModel"}) {
      EXPECT_EQ(std::count(names.begin(), names.end(), touched), 0) << touched;
    }
    EXPECT_EQ(std::count(names.begin(), names.end(), "DestroyPrimitive"), 1)
        << "the curve is still made and destroyed";
    // Both fields are put back so that the next round lacks only the one it sets to 0.
    m.model() = model;
    m.part() = part;
  }
}

TEST_F(RibbonTest, RibbonStepGrowsFasterEachFrameFromAFixedBaseAndEndsIdle) {
  R().state() = 1;
  R().time_base() = 1000;
  env()[Guest<WorldRoot>{world}].time() = 1000;
  Step();
  std::vector<u32> counters;
  // The base stays at 1000 while time moves on, so the step itself grows: 66 / 33 adds 2, 99 / 33
  // adds 3, and so on. From 65 the last step of 12 would reach 77 and is held at 74, which also
  // ends the loop.
  for (u32 t = 1066; R().state() == 2; t += 33) {
    env()[Guest<WorldRoot>{world}].time() = t;
    Step();
    counters.push_back(R().frame_counter());
  }
  EXPECT_EQ(counters, (std::vector<u32>{2, 5, 9, 14, 20, 27, 35, 44, 54, 65, 74}));
  // The loop leaves the ribbon in state 3, so one more step is needed for it to finish, and the
  // step after that must do nothing.
  Step();
  EXPECT_EQ(R().state(), 0u);
  Step();
  EXPECT_TRUE(log.empty()) << "idle";
}

TEST_F(RibbonTest, RibbonCreateCurveClampsEachAxisAndKeepsTheStartPoint) {
  PlantCurveInputs();
  log.clear();
  // With the lift the start is (1, 2.5, 3), and twice the direction leads to (3, 2.5, 1). The end
  // is then (17, 1.5, -31) away: x takes the fixed step to 3 + 7 = 10, z to 1 - 7 = -6, and y is
  // 1.5 / 4 = 0.375.
  CallThiscall<void>(sym::game::RibbonCreateCurve.address, ribbon);
  // P0 the raised start; P1 = P0 + 2 d; P2 by axis: x beyond the high bound steps up by 7,
  // y within the bounds is (E - P1) / 4, z below the low bound steps down by 7; P3 = E.
  EXPECT_EQ(Floats(ribbon + 12, 12),
            (std::vector<f32>{1, 2.5f, 3, 3, 2.5f, 1, 10, 0.375f, -6, 20, 4, -30}));
  // The lift is applied to the stored start point itself, so it has to be taken off again;
  // otherwise the start would climb with each call.
  EXPECT_EQ(Floats(R().start_point().Address(), 3), (std::vector<f32>{1, 2, 3}))
      << "the lift is undone";
  EXPECT_EQ(R().curve(), kCurve);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"PrimitiveCreate", {4, 1, ribbon + 12}}}));
}

TEST_F(RibbonTest, RibbonUpdateCurveRaisesBothInnerPointsAndStoresAllFour) {
  PlantCurveInputs();
  R().curve() = kCurve;
  log.clear();
  // P1 is (3, 2.5 + 3, 1). Five more directions and the rise of 2 make Q (8, 7.5, -4), and halfway
  // to the end (20, 4, -30) lies (14, 5.75, -17).
  CallThiscall<void>(sym::game::RibbonUpdateCurve.address, ribbon);
  // P1 = P0 + 2 d raised by 3; Q = P1 + 5 d raised by 2; P2 = (Q + E) / 2.
  EXPECT_EQ(Floats(ribbon + 12, 12),
            (std::vector<f32>{1, 2.5f, 3, 3, 5.5f, 1, 14, 5.75f, -17, 20, 4, -30}));
  EXPECT_EQ(Floats(R().start_point().Address(), 3), (std::vector<f32>{1, 2, 3}));
  // The existing curve is changed in place, point by point; no new primitive is made.
  std::vector<SceneCall> want;
  for (u32 i = 0; i < 4; ++i)
    want.push_back({"PrimitiveSetVertex", {kCurve, i, ribbon + 12 + 12 * i}});
  EXPECT_EQ(log, want);
}

TEST_F(RibbonTest, RibbonCurvePointIsTheTipWhileGrowingElseTheModelPosition) {
  SetVector(R().model_position().Address(), 10, 20, 30);
  R().curve() = kCurve;
  R().frame_counter() = 74;  // entry 0 of the length factors: 3, times 2
  const u32 out = Allocate(12);
  R().state() = 2;
  // The fixture's quiet list hides curve queries, and here the query is the call under test.
  quiet.clear();
  EXPECT_EQ(CallThiscall(sym::game::RibbonCurvePoint.address, ribbon, out), out);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].name, "PrimitiveQueryB");
  EXPECT_EQ(log[0].words[0], kCurve);
  EXPECT_EQ(log[0].words[1], 10u);
  // The distance travels as a raw 32-bit word, so it is compared by its bits.
  EXPECT_EQ(log[0].words[2], FloatBits(6.0f));
  EXPECT_EQ(queried_up, (std::vector<f32>{0, 1, 0}));
  // The model position (10, 20, 30) is added to the queried point, here (6, -0.5, 0), because the
  // curve is relative to the model.
  EXPECT_EQ(Floats(out, 3), (std::vector<f32>{16, 19.5f, 30})) << "the tip at distance 6";
  for (const u32 state : {0u, 1u, 3u}) {
    log.clear();
    R().state() = state;
    // Overwrites the last answer, so that an untouched output cannot pass as the model position.
    SetVector(out, -1, -1, -1);
    EXPECT_EQ(CallThiscall(sym::game::RibbonCurvePoint.address, ribbon, out), out);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Floats(out, 3), (std::vector<f32>{10, 20, 30})) << state;
  }
}

TEST_F(RibbonTest, TrackShutdownTakesTheModelOutOfItsWorldOnlyWhenInOne) {
  struct Case {
    const char* name;
    u32 in_world;
    std::vector<SceneCall> want;
  };
  const std::vector<SceneCall> release = {{"ModelDestroy", {model}},
                                          {"PatchMeshDestroy", {kFirstObject}},
                                          {"PatchMeshDestroy", {kSecondObject}}};
  // The model's own world only decides whether to remove it. The removal names the world got from
  // the holder, not the 0x5E0 returned here.
  std::vector<SceneCall> in_world = {{"ModelGetWorld", {model}},
                                     {"GetMember1", {kHolder}},
                                     {"WorldRemoveModel", {kEngineWorld, model}}};
  in_world.insert(in_world.end(), release.begin(), release.end());
  std::vector<SceneCall> outside = {{"ModelGetWorld", {model}}};
  outside.insert(outside.end(), release.begin(), release.end());
  for (const Case& c : {Case{"in a world", 0x5E0, in_world}, Case{"in none", 0, outside}}) {
    const RibbonModel m = env()[R().model_record()];
    m.model() = model;
    m.first_object() = kFirstObject;
    m.second_object() = kSecondObject;
    // Any nonzero marker will do: the shutdown must neither release the part nor clear its field.
    m.part() = 0x9A27;
    model_world = c.in_world;
    log.clear();
    CallThiscall<void>(sym::game::TrackShutdown.address, ribbon);
    EXPECT_EQ(log, c.want) << c.name;
    EXPECT_EQ(m.model(), 0u);
    EXPECT_EQ(m.first_object(), 0u);
    EXPECT_EQ(m.second_object(), 0u);
    EXPECT_EQ(m.part(), 0x9A27u) << "the part goes with its model";
  }
  // With the three handles at 0 the model's world is not even asked for, so a repeated shutdown
  // makes no calls.
  log.clear();
  CallThiscall<void>(sym::game::TrackShutdown.address, ribbon);
  EXPECT_TRUE(log.empty()) << "nothing left to release";
}

TEST_F(RibbonTest, ResetTrackStateClearsAndBuildsAndTheDestructorsStoreTheVtable) {
  R().state() = 2;
  R().curve() = kCurve;
  env()[R().model_record()].part() = 0x9A27;
  // Refusing the model stops the build at its first call, so the zeros below come from the reset
  // and not from a finished build.
  created_model = 0;
  log.clear();
  CallThiscall<void>(sym::game::ResetTrackState.address, ribbon);
  const RibbonModel m = env()[R().model_record()];
  EXPECT_EQ(m.model(), 0u);
  EXPECT_EQ(m.first_object(), 0u);
  EXPECT_EQ(m.second_object(), 0u);
  EXPECT_EQ(m.part(), 0u) << "a refused build leaves no part behind";
  EXPECT_EQ(R().state(), 0u);
  EXPECT_EQ(R().curve(), 0u);
  // The planted curve is forgotten without a destroy call, so whoever resets a ribbon has to
  // release what it holds beforehand.
  EXPECT_EQ(log, (std::vector<SceneCall>{{"ModelCreate", {}}})) << "the model built anew";

  for (const u32 entry : {sym::game::RibbonDelete.address, sym::game::RibbonDeleteCopy.address}) {
    for (const u32 flags : {0u, 1u, 2u, 3u}) {
      R().vtable() = 0;
      log.clear();
      EXPECT_EQ(CallThiscall(entry, ribbon, flags), ribbon);
      EXPECT_EQ(R().vtable(), kRibbonVtable.address);
      // Only bit 0 of the flags leads to a call: 1 and 3 log one, 0 and 2 none. The vtable is
      // stored either way.
      EXPECT_EQ(log.size(), flags & 1) << flags;
    }
  }
  R().vtable() = 0;
  EXPECT_EQ(CallThiscall(sym::game::RibbonDtor.address, ribbon), ribbon);
  EXPECT_EQ(R().vtable(), kRibbonVtable.address);
}

}  // namespace
}  // namespace qv::game::testing::ribbon_test
