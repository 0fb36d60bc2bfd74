// The path steps on the actor of a scene. Step A: the turn to the best corner, the stride of
// each action with its blocked tests and cues, the search past the point, the level
// overrides, and the move onto an entry or a point of another node. Step B: the turns of
// actions 33 and 34 and of a turning corner, the walk to a neighbour with its rise tests, the
// jumps that land or fall, and the tail's entries on a hand-built frame.

#include "game/machines/actor_path_steps.h"

#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/commands/child_records.h"
#include "game/machines/image_data.h"
#include "game/machines/testing/actor_fixture.h"
#include "runtime/dispatch.h"
#include "symbols/game/audio.h"
#include "symbols/game/camera.h"
#include "symbols/game/machines.h"
#include "symbols/image.h"
#include "symbols/table.h"

namespace qv::game::testing::actor_path_steps_test {
namespace {

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
// All ones stands for no node, no neighbour and no quad, both in what the tests plant and in what
// they expect.
constexpr u32 kNone = 0xFFFFFFFF;
// The nodes of the step A tests: the table the actor starts on, an entry (type 0) and a second
// point table (type 1).
constexpr u32 kFrom = 0x4000010;
constexpr u32 kEntryNode = 0x4000011;
constexpr u32 kTableNode = 0x4000012;

// Replaces the callees of step A with fakes that answer from the fixture's fields, so a test picks
// the found node, the corner and the blocked probes, runs a step and reads the logged calls. The
// actor starts on point 1 of the two-point table kFrom.
class PathStepA : public ActorFixture {
 protected:
  void SetUp() override {
    ActorFixture::SetUp();
    // The step reads its factors from these image addresses, so the planted values fix the
    // distances expected below: strides of 4, 6 and 3, and a lead of a quarter past a point.
    PlantF32At(kFloatHalf.address, 0.5f);
    PlantF32At(kPatchWeight10.address, 4.0f);
    PlantF32At(kCameraTurnDivisor.address, 6.0f);
    PlantF32At(kAboveLastSlot.address, 0.25f);
    {
      FakeBatch batch(*this);
      // The index and the parameter go back through the guest addresses passed in, the node id as
      // the return value. The 0.75 is what the actor must hold at byte 72 after moving onto an
      // entry.
      Log<kThis, u32, u32, f32, f32, f32, f32, u32, u32, u32, u32>(
          sym::game::ProbePathNodes.address,
          [this](Env& e, u32, f32, f32, f32, f32, u32 index, u32 parameter, u32, u32) {
            e.Store<u32>(index, found_index);
            e.Store<f32>(parameter, 0.75f);
            return found;
          });
      // Takes one answer per probe from the front of the list, and a used-up list means clear.
      // With {1, 0} the first probe is blocked and the second is not.
      Log<kThis, u32, u32, f32, f32, f32>(sym::game::ActorPathBlocked.address,
                                          [this](Env&, u32, f32, f32, f32) {
                                            const u32 answer = blocked.empty() ? 0 : blocked[0];
                                            if (!blocked.empty()) blocked.erase(blocked.begin());
                                            return answer;
                                          });
      // The placement is logged and not carried out, so the actor's position stays (1, 2, 3) from
      // one step to the next.
      Log<kThis, u32, u32, f32, f32, f32, u32, u32>(
          sym::game::SetActorPositionAndAct.address,
          [](Env&, u32, f32, f32, f32, u32, u32) { return 1u; });
      // The corner is the test's choice, so the pad direction passed to a step has no bearing on
      // which corner it turns to.
      Log<kThis, u32, u32, u32, u32, u32>(sym::game::SelectVectorIndex.address,
                                          [this](Env&, u32, u32, u32, u32) { return corner; });
      Log<kThis, void, u32, f32, f32, f32, f32, f32, f32>(
          sym::game::OrientActorMatrix.address, [](Env&, u32, f32, f32, f32, f32, f32, f32) {});
      Log<kPlain, void, u32, u32>(sym::game::PlaySoundCue.address, [](Env&, u32, u32) {});
      // A constant keeps whatever is drawn the same on each run.
      Log<kPlain, u32>(sym::game::CrtRand.address, [](Env&) { return 3u; });
      // The point depends on t alone, so a placement shows which parameter reached the entry: 0.75
      // gives (0.75, 1.5, 2.25).
      Log<kThis, u32, u32, u32, f32, u32>(sym::game::EntryOperationA.address,
                                          [](Env& e, u32, u32, f32 t, u32 out) {
                                            StoreVectorAt(e, out, t, 2 * t, 3 * t);
                                            return 1u;
                                          });
    }
    from = Node(kFrom, 2, 1);
    Node(kEntryNode, 4, 0);
    Node(kTableNode, 2, 1);
    Actor().id() = kFrom;
    Actor().spot() = 1;
    // Neither a node of these tests nor kNone, so a step that writes the field can be told from
    // one that leaves it.
    Actor().next_child() = 0x55;
    StoreVector(actor + 192, 1, 2, 3);
  }
  static void StoreVectorAt(Env& e, u32 at, f32 x, f32 y, f32 z) {
    e.Store<f32>(at, x);
    e.Store<f32>(at + 4, y);
    e.Store<f32>(at + 8, z);
  }
  // A node turned a quarter about up and moved by (10, 20, 30), whose points have the corner
  // vectors +-2 along x and z, the up vector (0, 1, 1) and the point (1, 0, 1): turned, the
  // corners 0 to 3 are 2 along -z, x, z and -x, the up vector (1, 1, 0), the point
  // (11, 20, 29).
  u32 Node(u32 id, u32 points, u32 kind) {
    const u32 node = AddMovedChild(id, points, true);
    // The type decides how a step treats the node: 1 is a table of points with corners, 0 an entry
    // taken by a parameter.
    env()[Guest<ChildMotion>{env()[Guest<ChildListNode>{node}].motion()}].type() = kind;
    for (u32 i = 0; i < points; ++i) {
      const u32 e = PointOf(node, i);
      const f32 c[4][3] = {{2, 0, 0}, {0, 0, 2}, {-2, 0, 0}, {0, 0, -2}};
      // Corners k and k + 2 are opposite, which makes them 4 apart. In a point's record the up
      // vector is at byte 52, the point at 64 and the corners from 76, each 12 bytes long.
      for (u32 k = 0; k < 4; ++k) StoreVector(e + 76 + 12 * k, c[k][0], c[k][1], c[k][2]);
      StoreVector(e + 52, 0, 1, 1);
      StoreVector(e + 64, 1, 0, 1);
    }
    return node;
  }
  u32 Step(u32 action) {
    // Emptied before the call, so the checks that follow see the calls of this one step and
    // nothing earlier.
    log.clear();
    return CallThiscall<u32>(sym::game::ActorPathStepA.address, actor, 0.0f, 0.0f, 1.0f, action);
  }
  // The probes as (x, y, z, height, action) and the cues.
  std::vector<std::vector<f32>> Probes() const {
    std::vector<std::vector<f32>> out;
    for (const SceneCall& c : CallsOf("ProbePathNodes")) {
      std::vector<f32> probe;
      // Word 0 is the actor, and words 1 to 4 are floats logged as bits. Words 5 and 6, the guest
      // addresses for the two results, are left out, so the action in word 7 comes next.
      for (u32 k = 1; k <= 4; ++k) probe.push_back(std::bit_cast<f32>(c.words[k]));
      probe.push_back(static_cast<f32>(c.words[7]));
      out.push_back(probe);
    }
    return out;
  }
  std::vector<u32> Cues() const {
    std::vector<u32> out;
    for (const SceneCall& c : CallsOf("PlaySoundCue")) out.push_back(c.words[0]);
    return out;
  }
  u32 from = 0;
  u32 found = kNone;
  u32 found_index = 1;
  u32 corner = 0;
  std::vector<u32> blocked;
};

TEST_F(PathStepA, ActorPathStepATakesEachActionsStrideWithItsTestsAndCue) {
  struct Case {
    const char* name;
    u32 action;
    std::vector<u32> blocked;
    u32 result;
    std::vector<std::vector<f32>> probes;
    std::vector<u32> cues;
    // Set for a step with no free stride: it must place the actor once, on the position it already
    // has.
    bool stays;
  };
  // The turned point is (11, 20, 29), so a step of 4 along -z searches at z = 25. A long step goes
  // 6, to 23, or 3, to 26, once its first probe is blocked; its search height is 21, one above the
  // point, where the others pass 0. As found is kNone, a search that is made yields 0, while a
  // step blocked throughout returns 1 without searching.
  const Case cases[] = {
      // Corner 0 and its opposite turned: the stride is along -z from the turned point.
      {"a step", 0, {0}, 0, {{11, 20, 25, 0, 0}}, {0x1000001}, false},
      {"a blocked step", 0, {1}, 1, {}, {}, true},
      // A turn's stride takes the corners as stored: along x.
      {"a turn", 1, {}, 0, {{15, 20, 29, 0, 1}}, {}, false},
      {"a long step", 2, {0}, 0, {{11, 20, 23, 21, 2}}, {0x1000005}, false},
      {"a long step shortened", 2, {1, 0}, 0, {{11, 20, 26, 21, 2}}, {0x1000005}, false},
      {"a long step blocked twice", 2, {1, 1}, 1, {}, {}, true},
      {"an action no caller passes", 5, {}, 0, {}, {}, false},
  };
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      // Set again for each case and each precision, because the fake uses the list up.
      blocked = c.blocked;
      EXPECT_EQ(Step(c.action), c.result) << c.name;
      EXPECT_EQ(Probes(), c.probes) << c.name;
      EXPECT_EQ(Cues(), c.cues) << c.name;
      const auto placed = CallsOf("SetActorPositionAndAct");
      ASSERT_EQ(placed.size(), c.stays ? 1u : 0u) << c.name;
      if (c.stays) {
        // The position is the actor's planted (1, 2, 3) and not the path's point; the 1 after it
        // asks for a target rather than a direct move.
        EXPECT_EQ(placed[0].words,
                  (std::vector<u32>{actor, Bits(1), Bits(2), Bits(3), 1, c.action}));
      }
      // Turned to the chosen corner with the point's up vector, both turned by the node.
      EXPECT_EQ(CallsOf("OrientActorMatrix")[0].words,
                (std::vector<u32>{actor, Bits(0), Bits(0), Bits(-2), Bits(1), Bits(1), Bits(0)}));
    }
  });
}

TEST_F(PathStepA, ActorPathStepAReturns0OffAPointTableAndForItsOwnNode) {
  // The table has two points, so index 2 is the first one out of range.
  Actor().spot() = 2;
  EXPECT_EQ(Step(0), 0u) << "a point past the table";
  Actor().spot() = 1;
  Actor().id() = kEntryNode;
  EXPECT_EQ(Step(0), 0u) << "an entry";
  Actor().id() = 0x4000999;
  EXPECT_EQ(Step(0), 0u) << "a child the level does not have";
  // The log holds the last step alone, so this speaks for the missing child: the step ends before
  // the turn.
  EXPECT_TRUE(CallsOf("OrientActorMatrix").empty());
  Actor().id() = kFrom;
  found = kFrom;
  EXPECT_EQ(Step(0), 0u) << "its own node";
  // The found id is written to next_child before the node is looked up, so it stays there although
  // the step returns 0.
  found = 0x4000999;
  EXPECT_EQ(Step(0), 0u) << "a node the level does not have";
  EXPECT_EQ(u32{Actor().next_child()}, 0x4000999u);
}

TEST_F(PathStepA, ActorPathStepAMovesOntoAnEntryOrAPointOfAnotherNode) {
  // Moving onto an entry sets next_child and the parameter but leaves id and spot alone, which the
  // previous_id and previous_spot checks of the next move rely on.
  found = kEntryNode;
  EXPECT_EQ(Step(0), 1u);
  EXPECT_EQ(u32{Actor().next_child()}, kEntryNode);
  EXPECT_EQ(env().Load<f32>(actor + 72), 0.75f);
  // The 4 is the number of points planted in the entry.
  EXPECT_EQ(CallsOf("EntryOperationA")[0].words[1], 4u);
  EXPECT_EQ(CallsOf("SetActorPositionAndAct")[0].words,
            (std::vector<u32>{actor, Bits(0.75f), Bits(1.5f), Bits(2.25f), 1, 0}));

  // Planted anew, because a move onto a table point has to reset the field to kNone.
  Actor().next_child() = 0x55;
  found = kTableNode;
  found_index = 1;
  corner = 1;
  EXPECT_EQ(Step(2), 1u);
  EXPECT_EQ(u32{Actor().previous_spot()}, 1u);
  EXPECT_EQ(u32{Actor().previous_id()}, kFrom);
  EXPECT_EQ(u32{Actor().spot()}, 1u);
  EXPECT_EQ(u32{Actor().id()}, kTableNode);
  EXPECT_EQ(u32{Actor().next_child()}, kNone);
  // The point through the node's matrix, led a quarter along corner 1 turned (x).
  EXPECT_EQ(CallsOf("SetActorPositionAndAct")[0].words,
            (std::vector<u32>{actor, Bits(11.25f), Bits(20), Bits(29), 1, 2}));

  // A point past the new table: the fields changed, nothing placed.
  Actor().id() = kFrom;
  // One past the last point of the two-point table. The actor is back on kFrom because finding its
  // own node would end the step before the fields change.
  found_index = 2;
  EXPECT_EQ(Step(0), 0u);
  EXPECT_EQ(u32{Actor().spot()}, 2u);
  EXPECT_EQ(u32{Actor().previous_id()}, kFrom);
  EXPECT_TRUE(CallsOf("SetActorPositionAndAct").empty());
}

TEST_F(PathStepA, ActorPathStepATakesTheLevelsFixedPoints) {
  struct Case {
    const char* name;
    u32 level, id, spot, k, action;
    u32 result;
    u32 now_id;
  };
  // Node 0x4000144 is a point table, 0x40000E3 an entry.
  Node(0x4000144, 1, 1);
  Node(0x40000E3, 1, 0);
  // The search is made to answer kTableNode in each case, so ending anywhere else shows the
  // level's rule at work. Moving onto an entry keeps the actor's id, which is why the last case
  // returns 1 and still ends on 0x4000186.
  const Case cases[] = {
      {"level 30: no node past point 120", 30, 0x4000002, 120, 0, 0, 0, 0x4000002},
      {"level 15: point 565 to the next node", 15, 0x4000006, 565, 2, 2, 1, 0x4000144},
      {"level 6: point 8 gives up", 6, 0x40000DE, 8, 0, 0, 0, 0x40000DE},
      {"level 6: point 0 onto the entry", 6, 0x4000186, 0, 0, 2, 1, 0x4000186},
  };
  for (const Case& c : cases) {
    // The table is just long enough to hold the point: 566 points for point 565.
    Node(c.id, c.spot + 1, 1);
    env().Store<u32>(kCurrentLevelNumber, c.level);
    Actor().id() = c.id;
    Actor().spot() = c.spot;
    corner = c.k;
    found = kTableNode;
    found_index = 0;
    EXPECT_EQ(Step(c.action), c.result) << c.name;
    EXPECT_EQ(u32{Actor().id()}, c.now_id) << c.name;
  }
  // Left by the last case, so the entry case has to stay last. The level's rule supplies 0.0044
  // where the search would have given 0.75.
  EXPECT_EQ(env().Load<f32>(actor + 72), 0.0044f);
}

constexpr u32 kPath = 0x4000020;
constexpr u32 kPoints = 4;

// Adds a straight path of four points and starts the actor on the first. The fakes of step A stay
// in place, so corner 0 is chosen unless a test sets another, and blocked still feeds the probes.
class PathStepB : public PathStepA {
 protected:
  void SetUp() override {
    PathStepA::SetUp();
    // A rise of 1 lands or steps in action 1, of 2 in action 0.
    PlantF32At(kPathStepRise.address, 1.0f);
    PlantF32At(kStageLandedWait.address, 2.0f);
    LogActionSwitch();
    // Answers with the index of the point under a jump, or kNone when there is nothing to land on.
    Log<kThis, u32, u32, f32, f32, f32, u32, u32, u32>(
        sym::game::FindQuadUnderPoint.address,
        [this](Env&, u32, f32, f32, f32, u32, u32, u32) { return under; });
    node = AddMovedChild(kPath, kPoints, true);
    env()[Guest<ChildMotion>{env()[Guest<ChildListNode>{node}].motion()}].type() = 1;
    Plant();
  }
  // Points along x, 4 apart (along -z through the node's turn), each linked to the next through
  // corner 0 (+x, turned -z); the actor on point 0 in action 5.
  void Plant() {
    // Writes back the links, turning bytes, heights and actor fields that the cases change, so a
    // case does not inherit them from the one before.
    for (u32 i = 0; i < kPoints; ++i) {
      const u32 e = PointOf(node, i);
      const f32 c[4][3] = {{2, 0, 0}, {0, 0, 2}, {-2, 0, 0}, {0, 0, -2}};
      for (u32 k = 0; k < 4; ++k) {
        StoreVector(e + 76 + 12 * k, c[k][0], c[k][1], c[k][2]);
        // Each corner has a neighbour index in the words from byte 132 and a turning byte from
        // 148. Points 0 to 2 link on through corner 0; the last point and the other corners have
        // no neighbour.
        env().Store<u32>(e + 132 + 4 * k, k == 0 && i + 1 < kPoints ? i + 1 : kNone);
        env().Store<u8>(e + 148 + k, 0);
      }
      StoreVector(e + 52, 0, 1, 1);
      StoreVector(e + 64, 4.0f * static_cast<f32>(i), 0, 0);
    }
    Actor().id() = kPath;
    Actor().spot() = 0;
    Actor().previous_spot() = 0;
    Actor().previous_id() = 0;
    Actor().index() = 5;
    Actor().flags() = 0x4;
    Actor().pending_action() = 0;
    StoreVector(actor + 192, 1, 2, 3);
  }
  // These helpers change corner 0 of a point or its height, byte 68 being the y of the point
  // stored at 64. The change lasts until the next Plant.
  void Neighbour(u32 i, u32 to) { env().Store<u32>(PointOf(node, i) + 132, to); }
  void Turning(u32 i) { env().Store<u8>(PointOf(node, i) + 148, 1); }
  void Rise(u32 i, f32 y) { env().Store<f32>(PointOf(node, i) + 68, y); }
  void Step(u32 action) {
    log.clear();
    CallThiscall<void>(sym::game::ActorPathStepB.address, actor, 1.0f, 0.0f, 0.0f, action);
  }
  // Where the actor was placed, as floats, and the target flag and action.
  std::vector<std::vector<f32>> Placed() const {
    std::vector<std::vector<f32>> out;
    for (const SceneCall& c : CallsOf("SetActorPositionAndAct")) {
      // The flag and the action become floats too, so a whole placement compares with one list of
      // numbers.
      out.push_back({std::bit_cast<f32>(c.words[1]), std::bit_cast<f32>(c.words[2]),
                     std::bit_cast<f32>(c.words[3]), static_cast<f32>(c.words[4]),
                     static_cast<f32>(c.words[5])});
    }
    return out;
  }
  std::vector<u32> Actions() const {
    std::vector<u32> out;
    for (const SceneCall& c : CallsOf("ApplyObjectAction")) out.push_back(c.words[1]);
    return out;
  }

  u32 node = 0;
  u32 under = kNone;
};

TEST_F(PathStepB, ActorPathStepBByActionCornerAndNeighbour) {
  struct Case {
    const char* name;
    u32 action;
    // In call order: first the probe made at the start, then those for the stride or the stretch
    // past a neighbour.
    std::vector<u32> blocked;
    u32 neighbour0;  // of point 0
    u32 neighbour1;  // of point 1
    bool turning0, turning1;
    f32 rise1, rise2;  // of points 1 and 2
    u32 under;         // what the quad search finds
    std::vector<std::vector<f32>> placed;
    std::vector<u32> actions;
    // A row ending in 0, 0, 0, 0, 0x4 leaves these fields as Plant set them. A turn adds bit 0,
    // giving 0x5, and a fall clears 0x4.
    u32 spot, previous_spot, previous_id, pending, flags;
  };
  // Point i lies at (10, 20 + rise, 30 - 4i); the actor stands at (1, 2, 3).
  const Case cases[] = {
      {"action 34", 34, {}, 1, 2, false, false, 0, 0, kNone, {}, {48}, 0, 0, 0, 0, 0x5},
      {"action 33", 33, {}, 1, 2, false, false, 0, 0, kNone, {}, {47}, 0, 0, 0, 0, 0x5},
      {"the first probe blocked",
       0,
       {1},
       1,
       2,
       false,
       false,
       0,
       0,
       kNone,
       {{10, 20, 30, 1, 0}},
       {},
       0,
       0,
       0,
       0,
       0x4},
      {"a turning corner", 2, {}, 1, 2, true, false, 0, 0, kNone, {}, {2}, 0, 0, 0, 0, 0x5},
      {"a jump finding nothing falls",
       0,
       {},
       kNone,
       2,
       false,
       false,
       0,
       0,
       kNone,
       {{10, 20, 26, 1, 0}},
       {},
       0,
       0,
       0,
       22,
       0x0},
      {"a jump landing",
       1,
       {},
       kNone,
       2,
       false,
       false,
       0.5f,
       0,
       1,
       {{10, 20.5f, 26, 1, 1}},
       {},
       1,
       0,
       kPath,
       10,
       0x4},
      {"a jump onto a point too high falls",
       1,
       {},
       kNone,
       2,
       false,
       false,
       1.5f,
       0,
       1,
       {{10, 20, 26, 1, 1}},
       {},
       0,
       0,
       0,
       22,
       0x0},
      {"a long jump shortened",
       2,
       {0, 1, 0},
       kNone,
       2,
       false,
       false,
       0,
       0,
       kNone,
       {{10, 20, 27, 1, 2}},
       {},
       0,
       0,
       0,
       22,
       0x0},
      {"a long jump blocked twice",
       2,
       {0, 1, 1},
       kNone,
       2,
       false,
       false,
       0,
       0,
       kNone,
       {{1, 2, 3, 1, 2}},
       {},
       0,
       0,
       0,
       0,
       0x4},
      {"a jump in an action no caller passes",
       7,
       {},
       kNone,
       2,
       false,
       false,
       0,
       0,
       1,
       {},
       {},
       0,
       0,
       0,
       0,
       0x4},
      {"a step up within the limit",
       0,
       {},
       1,
       2,
       false,
       false,
       2,
       0,
       kNone,
       {{10, 22, 25.75f, 1, 0}},
       {},
       1,
       0,
       kPath,
       0,
       0x4},
      {"a step up too high climbs",
       0,
       {},
       1,
       2,
       false,
       false,
       2.5f,
       0,
       kNone,
       {},
       {8},
       0,
       0,
       0,
       0,
       0x4},
      {"a turn's step within its limit",
       1,
       {},
       1,
       2,
       false,
       false,
       1,
       0,
       kNone,
       {{10, 21, 25.75f, 1, 1}},
       {},
       1,
       0,
       kPath,
       0,
       0x4},
      {"a walk blocked past the neighbour",
       0,
       {0, 1},
       1,
       2,
       false,
       false,
       0,
       0,
       kNone,
       {{10, 20, 26, 1, 0}},
       {},
       1,
       0,
       0,
       0,
       0x4},
      {"a neighbour past the count",
       0,
       {},
       9,
       2,
       false,
       false,
       0,
       0,
       kNone,
       {},
       {},
       0,
       0,
       0,
       0,
       0x4},
      {"a long step onto a turning neighbour",
       2,
       {},
       1,
       2,
       false,
       true,
       0,
       0,
       kNone,
       {{10, 20, 25.75f, 1, 2}},
       {},
       1,
       0,
       kPath,
       10,
       0x4},
      {"a long step two points on",
       2,
       {},
       1,
       2,
       false,
       false,
       0,
       0.5f,
       kNone,
       {{10, 20.5f, 21.75f, 1, 2}},
       {},
       2,
       0,
       kPath,
       10,
       0x4},
      {"a long step two points on too high",
       2,
       {},
       1,
       2,
       false,
       false,
       0,
       1,
       kNone,
       {},
       {},
       0,
       0,
       0,
       0,
       0x4},
      {"a long step's second neighbour past the count",
       2,
       {},
       1,
       9,
       false,
       false,
       0,
       0,
       kNone,
       {},
       {},
       0,
       0,
       0,
       0,
       0x4},
      {"a long step jumping from the neighbour lands",
       2,
       {},
       1,
       kNone,
       false,
       false,
       0,
       0,
       3,
       {{10, 20, 26, 1, 2}},
       {},
       3,
       0,
       kPath,
       10,
       0x4},
      {"a long step jumping from the neighbour falls",
       2,
       {},
       1,
       kNone,
       false,
       false,
       0,
       0,
       kNone,
       {{10, 20, 22, 1, 2}},
       {},
       0,
       0,
       0,
       22,
       0x0},
  };
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      // Has to come before the helpers, since it would overwrite the links, turning bytes and
      // heights they set.
      Plant();
      blocked = c.blocked;
      under = c.under;
      Neighbour(0, c.neighbour0);
      Neighbour(1, c.neighbour1);
      if (c.turning0) Turning(0);
      if (c.turning1) Turning(1);
      Rise(1, c.rise1);
      Rise(2, c.rise2);
      Step(c.action);
      EXPECT_EQ(Placed(), c.placed) << c.name;
      EXPECT_EQ(Actions(), c.actions) << c.name;
      EXPECT_EQ(u32{Actor().spot()}, c.spot) << c.name;
      EXPECT_EQ(u32{Actor().previous_spot()}, c.previous_spot) << c.name;
      EXPECT_EQ(u32{Actor().previous_id()}, c.previous_id) << c.name;
      EXPECT_EQ(u32{Actor().pending_action()}, c.pending) << c.name;
      EXPECT_EQ(u32{Actor().flags()}, c.flags) << c.name;
    }
  });
}

TEST_F(PathStepB, ActorPathStepBTurnsWithoutMovingAndNotInAction0) {
  Turning(0);
  Step(2);
  ASSERT_EQ(CallsOf("OrientActorMatrix").size(), 1u);
  EXPECT_EQ(CallsOf("OrientActorMatrix")[0].words,
            (std::vector<u32>{actor, Bits(0), Bits(0), Bits(-2), Bits(1), Bits(1), Bits(0)}));
  // This is the action the actor is in, not the one passed to the step. In action 0 the step stops
  // after its first probe, and neither the turn nor an action switch appears in the log.
  Actor().index() = 0;
  Step(2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"ChildListFindById", "Vec3TransformVectors",
                                               "SelectVectorIndex", "Vec3TransformPoints",
                                               "ActorPathBlocked"}));
}

TEST_F(PathStepB, ActorPathStepBEndsOnAChildTheLevelDoesNotHave) {
  // The lookup is the single call made, both for a missing child and for point 4 of a table whose
  // last index is 3, so nothing is turned, probed or placed.
  Actor().id() = 0x4000999;
  Step(0);
  EXPECT_EQ(Names(), std::vector<std::string>{"ChildListFindById"});
  Actor().id() = kPath;
  Actor().spot() = kPoints;
  Step(0);
  EXPECT_EQ(Names(), std::vector<std::string>{"ChildListFindById"});
}

// The tail entered at each of its instructions on a frame of step B: the corner copied from
// eax into the argument area at ecx, the turn with the pushed up vector, the landing from the
// frame's point, index and action, and the return popping the four arguments.
TEST_F(PathStepB, ActorPathStepBTailRunsTheRestOfTheSequenceFromEachEntry) {
  struct Case {
    u32 entry;
    u32 copied;  // corner words already in the argument area
    bool edx_loaded;
    bool turns;
  };
  // The entries up to 0x1000D3 come in pairs, one that loads a corner word into edx and one that
  // stores it. 0x1000D6 still has to fetch the actor, 0x1000D9 finds it in ecx, and 0x1000DE lies
  // behind the turn.
  const Case cases[] = {
      {0x1000C6, 0, false, true}, {0x1000C8, 0, true, true},  {0x1000CA, 1, false, true},
      {0x1000CD, 1, true, true},  {0x1000D0, 2, false, true}, {0x1000D3, 2, true, true},
      {0x1000D6, 3, false, true}, {0x1000D9, 3, false, true}, {0x1000DE, 3, false, false},
  };
  constexpr u32 kCallerEbp = 0x0BB00000;
  // Fills whatever an entry has to load for itself, so a value used without being loaded shows up
  // in the checks.
  constexpr u32 kGarbage = 0xDEADBEEF;
  const f32 chosen[3] = {7, 8, 9};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Plant();
    Env g = env();
    const u32 esp = ctx.esp;
    // The caller's four arguments, the return address, the saved ebp, the actor.
    const u32 ebp = esp - 24;
    // With ebp 24 bytes below the old esp, the return address is at ebp + 4 and the four arguments
    // run from ebp + 8 to ebp + 20, the action being the last.
    g.Store<u32>(ebp + 20, 2);
    g.Store<u32>(ebp + 4, 0x00C0FFEE);
    g.Store<u32>(ebp, kCallerEbp);
    g.Store<u32>(ebp - 4, actor);
    // Values that differ from the scene's points, so the checks show that the landing reads the
    // frame and does not look the point up again.
    StoreVector(ebp - 16, 5, 6, 7);
    g.Store<u32>(ebp - 20, 3);
    const u32 corner_at = ebp - 60;
    StoreVector(corner_at, chosen[0], chosen[1], chosen[2]);
    // The pushed arguments are six words: the corner in the first three and the up vector in the
    // next three.
    const u32 args = ebp - 160;
    // Just the words that earlier instructions would have copied hold the corner. For copied = 1
    // that is the 7, and the 8 and 9 must still arrive through eax or edx.
    for (u32 i = 0; i < 3; ++i)
      g.Store<u32>(args + 4 * i, i < c.copied ? Bits(chosen[i]) : kGarbage);
    StoreVector(args + 12, 0, 1, 0);
    ctx.ebp = ebp;
    ctx.esp = args;
    ctx.eax = corner_at;
    // While words are being copied ecx is the argument area, and at the call itself it is the
    // actor. The garbage given to 0x1000D6 forces that entry to read the actor from the frame.
    ctx.ecx = c.entry == 0x1000D9 ? actor : (c.copied == 3 ? kGarbage : args);
    // Holds the next word to store: with one word copied, that is chosen[1], the 8.
    ctx.edx = c.edx_loaded ? Bits(chosen[c.copied]) : kGarbage;
    ASSERT_NE(FindSymbol(c.entry), nullptr);
    log.clear();
    dispatch::CallIndirect(ctx, mem, c.entry);
    // The return drops the four arguments along with its address, and esp comes out the same
    // whether or not the turn has popped its own arguments.
    EXPECT_EQ(ctx.esp, esp);
    EXPECT_EQ(ctx.ebp, kCallerEbp);
    const auto turns = CallsOf("OrientActorMatrix");
    ASSERT_EQ(turns.size(), c.turns ? 1u : 0u);
    if (c.turns) {
      EXPECT_EQ(turns[0].words,
                (std::vector<u32>{actor, Bits(7), Bits(8), Bits(9), Bits(0), Bits(1), Bits(0)}));
    }
    EXPECT_EQ(Placed(), (std::vector<std::vector<f32>>{{5, 6, 7, 1, 2}}));
    EXPECT_EQ(u32{Actor().spot()}, 3u);
    // Plant put the actor on kPath, so this is the node the landing records as the one it came
    // from.
    EXPECT_EQ(u32{Actor().previous_id()}, kPath);
    EXPECT_EQ(u32{Actor().pending_action()}, 10u);
    // The next case builds its frame down from this value, even if a check above has failed.
    ctx.esp = esp;
  }
}

}  // namespace
}  // namespace qv::game::testing::actor_path_steps_test
