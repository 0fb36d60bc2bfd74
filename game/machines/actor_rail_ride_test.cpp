// The rail ride of level 12: the step over as many points as the frame gives with the rail
// switches and the fade, the end of the rail, the set-up after a respawn, the action checks,
// the ends before placement for a missing child or point, and the placement of the ridden
// and the handle object.

#include "game/machines/actor_rail_ride.h"

#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/machines/image_data.h"
#include "game/machines/testing/actor_levels_fixture.h"
#include "symbols/game/machines.h"

namespace qv::game::places_testing::actor_rail_ride_test {
namespace {

// Drives RideRail one frame at a time over three straight rails laid end to end along x, and
// checks the actor's point words, its position and the logged calls. RideFrom puts the actor on a
// segment; Ride then sets the frame time, empties the log and makes the call, so the log read
// afterwards belongs to the last frame. The routine passes through the action check, the set-up
// after a respawn, the movement and the placement, and the words stored before the call decide how
// far it gets.
constexpr u32 kFirst = 0x4000027;
constexpr u32 kSecond = 0x4000028;
constexpr u32 kLast = 0x4000029;
constexpr u32 kRideAction = 49;

class RideRailTest : public ActorLevelsFixture {
 protected:
  void SetUp() override {
    ActorLevelsFixture::SetUp();
    SetLevel(12);
    // Points come in rows of four lanes, 10 units apart in x. Each count is the rail's end index
    // plus the four lanes, such as 948 + 4 = 952. The last argument is the rail's first row: the
    // first rail ends at row 237, the second starts at 238 and ends at 799, and the last starts at
    // 800.
    AddRail(kFirst, 952, 0);
    AddRail(kSecond, 2248, 238);
    AddRail(kLast, 120, 800);
    SetAction(kRideAction);
    // With a name, the action places the handle object of its own index instead of its class's
    // default.
    NameAction(kRideAction);
  }
  // The actor on `spot` of the rail heading for the point a stride on, at that point.
  void RideFrom(u32 id, u32 spot, f32 x) {
    const ActorRecord a = Actor();
    a.id() = id;
    a.spot() = spot;
    a.previous_id() = id;
    // The segment starts at the point the actor stands on and ends one row further in the same
    // lane.
    a.previous_spot() = spot;
    a.next_child() = id;
    a.step_word() = spot + kStride;
    // The lane number is the z coordinate, so a change of lane would show in the position.
    StoreVector(actor + 192, x, 0.0f, static_cast<f32>(spot % kStride));
  }
  void Ride(u32 ms) {
    SetFrame(ms);
    ClearLog();
    CallThiscall<void>(sym::game::RideRail.address, actor);
  }
  // The frame matrix call comes from placing the ridden object. LevelObjectSetTransform would not
  // serve as a sign of placement, because the set-up makes that call too.
  bool PlacedAnything() const {
    return !CallsOf("SimBodySetFrameMatrixThunk").empty() || !CallsOf("HandleSetMatrix").empty();
  }
};

TEST_F(RideRailTest, RideRailCrossesThePointsTheStepCovers) {
  struct Case {
    const char* name;
    u32 id, spot;
    f32 x;
    u32 ms;
    // The last point reached, then the point the actor is heading for.
    u32 id_after, spot_after, next_after, next_spot_after;
    f32 x_after;
    // Whether a switch onto the last rail happened, and whether the frame ended on a segment along
    // which the actor was turned.
    bool faded, oriented;
  };
  // The step is 8 x ms / 8: ms units along the rail, 10 a segment.
  const Case cases[] = {
      {"a frame time of 0", kFirst, 944, 2360, 0, kFirst, 944, kFirst, 948, 2360, false, true},
      {"within a segment", kFirst, 944, 2360, 4, kFirst, 944, kFirst, 948, 2364, false, true},
      {"a step equal to the segment", kFirst, 944, 2360, 10, kFirst, 944, kFirst, 948, 2370, false,
       true},
      {"onto the second rail in its lane", kFirst, 945, 2360, 25, kSecond, 1, kSecond, 5, 2365,
       false, true},
      {"onto the last rail with the fade", kSecond, 2236, 7970, 25, kSecond, 2244, kLast, 0, 7975,
       true, true},
      {"to the end of the rail", kLast, 112, 8280, 25, kLast, 116, kLast, 116, 8280, false, false},
  };
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      // Take 945 with a step of 25: point 949 is passed with 15 left, point 1 of the second rail
      // with 5 left, and point 5 is next. Passed segments change only the point words and the rest
      // of the step is added to the position, hence 2360 + 5 = 2365.
      RideFrom(c.id, c.spot, c.x);
      Ride(c.ms);
      const ActorRecord a = Actor();
      EXPECT_EQ(u32{a.id()}, c.id_after) << c.name;
      EXPECT_EQ(u32{a.spot()}, c.spot_after) << c.name;
      EXPECT_EQ(u32{a.next_child()}, c.next_after) << c.name;
      EXPECT_EQ(u32{a.step_word()}, c.next_spot_after) << c.name;
      EXPECT_EQ(Floats(actor + 192),
                (std::vector<f32>{c.x_after, 0.0f, static_cast<f32>(c.spot % kStride)}))
          << c.name;
      EXPECT_EQ(CallsOf("StartActorFade").size(), c.faded ? 1u : 0u) << c.name;
      EXPECT_EQ(CallsOf("SimBodyRestartThunk").size(), c.faded ? 1u : 0u) << c.name;
      const auto orient = CallsOf("OrientActorMatrix");
      // The end of the last rail leaves the loop with step to spare and without a turn. The
      // assertion also keeps orient[0] below within range.
      ASSERT_EQ(orient.size(), c.oriented ? 1u : 0u) << c.name;
      if (c.oriented) {
        // Along the rail, upright on the point it comes from.
        EXPECT_EQ(orient[0].words,
                  (std::vector<u32>{actor, Bits(1), Bits(0), Bits(0), Bits(0), Bits(1), Bits(0)}))
            << c.name;
      }
      // Placement follows at the rail's end as well, since running out of rail is not a missing
      // point.
      EXPECT_EQ(CallsOf("SimBodySetFrameMatrixThunk").size(), 1u) << c.name;
      EXPECT_EQ(Placed(), (std::vector<u32>{HandleOf(kRideAction)})) << c.name;
    }
  });
  // The ridden object restarts with the fade.
  RideFrom(kSecond, 2240, 7980);
  env()[kRiddenObject] = ridden;
  // A step of 15 passes the 10 units to point 2244, where the rails switch. A step of 10 would
  // not, because a segment is passed only when it is shorter than the step.
  Ride(15);
  EXPECT_EQ(CallsOf("SimBodyRestartThunk").at(0).words, (std::vector<u32>{ridden}));
  EXPECT_EQ(CallsOf("StartActorFade").at(0).words, (std::vector<u32>{actor}));
  // The end of the rail holds over the next frames.
  RideFrom(kLast, 112, 8280);
  Ride(25);
  // Both ends of the segment are now point 116, so its length of 0 is passed at once and no next
  // point is found.
  Ride(25);
  EXPECT_EQ(u32{Actor().spot()}, 116u);
  EXPECT_EQ(Floats(actor + 192), (std::vector<f32>{8280, 0, 0}));
}

TEST_F(RideRailTest, RideRailSetsTheRideUpAfterARespawn) {
  RideFrom(kFirst, 944, 2360);
  const ActorRecord a = Actor();
  // Words that name no point, so the values checked below have to come from the set-up.
  a.next_child() = kNone;
  a.step_word() = kNone;
  a.previous_id() = kNone;
  a.respawned() = 1;
  // Away from the point's own position, to show that the ridden object goes where the actor is and
  // not to the point.
  StoreVector(actor + 192, 1, 2, 3);
  env()[kRiddenObject] = 0;
  // A frame time of 0 makes the step 0, so the movement that follows the set-up in the same call
  // leaves the position alone.
  Ride(0);
  EXPECT_EQ(u32{a.previous_id()}, kFirst);
  EXPECT_EQ(u32{a.next_child()}, kFirst);
  EXPECT_EQ(u32{a.previous_spot()}, 944u);
  EXPECT_EQ(u32{a.step_word()}, 948u);
  EXPECT_EQ(u32{a.respawned()}, 0u);
  EXPECT_EQ(u32{env()[kRiddenObject]}, ridden);
  // The end of the segment: point 948 is in row 237, at x 2370.
  EXPECT_EQ(Floats(actor + 256), (std::vector<f32>{2370, 0, 0}));
  const auto names = CallNames();
  ASSERT_GE(names.size(), 6u);
  // Skips one name, the flag query that opens the call, and takes the five after it. Their order
  // matters: the object has to be found before it can be moved and set emitting.
  const std::vector<std::string> set_up(names.begin() + 1, names.begin() + 6);
  EXPECT_EQ(set_up, (std::vector<std::string>{"ApplyObjectAction", "SetSelectionWord",
                                              "LevelObjectFindById", "LevelObjectSetTransform",
                                              "SimBodySetEmittingThunk"}));
  EXPECT_EQ(Applied(), (std::vector<u32>{kRideAction}));
  EXPECT_EQ(CallsOf("SetSelectionWord")[0].words, (std::vector<u32>{3}));
  EXPECT_EQ(CallsOf("LevelObjectFindById")[0].words, (std::vector<u32>{level_objects, kRidden}));
  // Placed where the actor stood.
  EXPECT_EQ(CallsOf("LevelObjectSetTransform")[0].words,
            (std::vector<u32>{level_objects, ridden, actor + 192, Bits(1), Bits(2), Bits(3)}));
  EXPECT_EQ(CallsOf("SimBodySetEmittingThunk")[0].words, (std::vector<u32>{ridden, 1}));
}

TEST_F(RideRailTest, RideRailActionChecks) {
  struct Case {
    u32 action;
    bool flag;
    std::vector<u32> applied;
    bool restarted;
  };
  const Case cases[] = {
      {50, true, {kRideAction}, false}, {51, true, {kRideAction}, false},
      {50, false, {}, false},           {52, true, {}, true},
      {52, false, {}, false},           {10, false, {49}, false},
  };
  // Applying an action is logged but leaves the actor's action as it was, so later steps of the
  // call still see the case's action.
  apply_sets_action = false;
  for (const Case& c : cases) {
    RideFrom(kFirst, 944, 2360);
    SetAction(c.action);
    NameAction(c.action);
    // A restart clears bit 0 only, so 0x5 becomes 0x4 and bit 2 has to survive.
    Actor().flags() = 0x5;
    flagged.clear();
    // The ride action's object ends actions 50 to 52.
    if (c.flag) flagged.insert(HandleOf(kRideAction));
    Ride(4);
    EXPECT_EQ(Applied(), c.applied) << c.action;
    // The query is for the handle of action 49 whichever action is current.
    EXPECT_EQ(CallsOf("HandleIsFlagSet").at(0).words, (std::vector<u32>{table, HandleOf(49)}));
    EXPECT_EQ(CallsOf("ActorRestart").size(), c.restarted ? 1u : 0u) << c.action;
    EXPECT_EQ(u32{Actor().flags()}, c.restarted ? 0x4u : 0x5u) << c.action;
    EXPECT_EQ(PlacedAnything(), !c.restarted) << c.action;
    // The restart returns before the child is looked up, so an empty list of lookups shows how
    // early the call ended.
    EXPECT_EQ(CallsOf("ChildListFindById").empty(), c.restarted) << c.action;
  }
}

TEST_F(RideRailTest, RideRailEndsBeforePlacingWithoutAChildOrPoint) {
  struct Case {
    const char* name;
    u32 id, next, next_spot, previous_spot;
    u32 respawned;
  };
  const Case cases[] = {
      {"no child under the actor", 0x4000099, kFirst, 948, 944, 0},
      {"no next child", kFirst, 0x4000099, 948, 944, 0},
      {"a next point past its table", kFirst, kFirst, 952, 944, 0},
      {"a previous point past its table", kFirst, kFirst, 948, 952, 0},
      {"a set-up point past its table", kFirst, kFirst, 948, 944, 1},
  };
  for (const Case& c : cases) {
    RideFrom(kFirst, 944, 2360);
    const ActorRecord a = Actor();
    a.id() = c.id;
    a.next_child() = c.next;
    a.step_word() = c.next_spot;
    a.previous_spot() = c.previous_spot;
    a.respawned() = c.respawned;
    // 950 plus the stride of 4 is 954, past the table's 952 points, so the set-up finds no end for
    // its segment.
    if (c.respawned != 0) a.spot() = 950;
    Ride(4);
    EXPECT_FALSE(PlacedAnything()) << c.name;
    // The position is written last in the movement, after both points of the segment are found, so
    // a missing one leaves it unchanged.
    EXPECT_EQ(Floats(actor + 192), (std::vector<f32>{2360, 0, 0})) << c.name;
    // The set-up clears the word only once its point is found; after a failure it stays 1 and the
    // next frame tries again.
    EXPECT_EQ(u32{a.respawned()}, c.respawned) << c.name;
  }
}

TEST_F(RideRailTest, RideRailPlacesTheRiddenAndTheHandleObjectOffTheRail) {
  // A child that is not a rail: nothing moves, both objects are placed.
  RideFrom(kFirst, 944, 2360);
  Env g = env();
  // Only a child whose word is 3 is ridden along; any other value goes straight to placement.
  g[Guest<ChildMotion>{Node(AddRail(0x4000050, 8, 0)).motion()}].word() = 1;
  Actor().id() = 0x4000050;
  // An identity transform, so the seat's offset is simply added to the position. The loop also
  // clears the position, which is why that is stored afterwards.
  for (u32 k = 0; k < 16; ++k) g.Store<f32>(actor + 144 + 4 * k, (k % 5 == 0) ? 1.0f : 0.0f);
  StoreVector(actor + 192, 10, 0, 0);
  // Stored by hand, as the set-up that normally finds the object does not run here.
  g[kRiddenObject] = ridden;
  Ride(4);
  EXPECT_EQ(Floats(actor + 192), (std::vector<f32>{10, 0, 0}));
  EXPECT_TRUE(CallsOf("OrientActorMatrix").empty());
  EXPECT_EQ(CallsOf("SimBodySetFrameMatrixThunk").size(), 1u);
  // The seat (-0.6, 4.3, 0.8) in the actor's frame.
  EXPECT_EQ(CallsOf("LevelObjectSetTransform").at(0).words,
            (std::vector<u32>{level_objects, ridden, CallsOf("LevelObjectSetTransform")[0].words[2],
                              Bits(10.0f - 0.6f), Bits(4.3f), Bits(0.8f)}));
  // The handle object stands a quarter turn from the facing, the image's distance away.
  const std::vector<f32> placed = Floats(actor + 1220);
  // The actor is at x 10, so the object stands 2 units away along x.
  EXPECT_FLOAT_EQ(placed[0], 12.0f);
  // A quarter turn computed in floats can leave a tiny remainder, hence the tolerance.
  EXPECT_NEAR(placed[1], 0.0f, 1e-6);
  EXPECT_NEAR(placed[2], 0.0f, 1e-6);

  // The placed index: a named action's own, else its class's default.
  struct Case {
    const char* name;
    u32 klass;
    bool named;
    std::vector<u32> placed;
    u32 strays;
  };
  // Classes 1 to 4 pick entries 0 to 3 of the index table: 10, 35, 49 and 3. Class 5 would need a
  // fifth entry, and there is none. In the first case the name wins, although class 3 alone would
  // give 49.
  const Case cases[] = {
      {"named", 3, true, {HandleOf(20)}, 0},    {"class 1", 1, false, {HandleOf(10)}, 0},
      {"class 2", 2, false, {HandleOf(35)}, 0}, {"class 3", 3, false, {HandleOf(49)}, 0},
      {"class 4", 4, false, {HandleOf(3)}, 0},  {"class 5 gives none", 5, false, {}, 0},
      {"class 0 gives none", 0, false, {}, 0},  {"a stray word", 6, false, {}, 1},
  };
  for (const Case& c : cases) {
    // The action checks react to 10 and 50 to 52, so action 20 reaches the placement unchanged.
    SetAction(20);
    PlantTextAt(kActionObjectNames + 40 * 20, c.named ? "twenty" : "");
    SetClass(20, c.klass);
    // Reset so that a stray call counts for its own case only.
    stray_calls = 0;
    Ride(4);
    EXPECT_EQ(Placed(), c.placed) << c.name;
    EXPECT_EQ(stray_calls, c.strays) << c.name;
  }
}

}  // namespace
}  // namespace qv::game::places_testing::actor_rail_ride_test
