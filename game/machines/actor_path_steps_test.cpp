// Path step A on the actor of a scene: the turn to the best corner, the stride of each action
// with its blocked tests and cues, the search past the point, the level overrides, and the
// move onto an entry or a point of another node.

#include "game/machines/actor_path_steps.h"

#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/commands/child_records.h"
#include "game/machines/image_data.h"
#include "game/machines/testing/actor_fixture.h"
#include "symbols/game/audio.h"
#include "symbols/game/camera.h"
#include "symbols/game/machines.h"
#include "symbols/image.h"

namespace qv::game::testing {
namespace {

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kFrom = 0x4000010;
constexpr u32 kEntryNode = 0x4000011;
constexpr u32 kTableNode = 0x4000012;

class PathStepA : public ActorFixture {
 protected:
  void SetUp() override {
    ActorFixture::SetUp();
    PlantF32At(kFloatHalf.address, 0.5f);
    PlantF32At(kPatchWeight10.address, 4.0f);
    PlantF32At(kCameraTurnDivisor.address, 6.0f);
    PlantF32At(kAboveLastSlot.address, 0.25f);
    {
      FakeBatch batch(*this);
      Log<kThis, u32, u32, f32, f32, f32, f32, u32, u32, u32, u32>(
          sym::game::ProbePathNodes.address,
          [this](Env& e, u32, f32, f32, f32, f32, u32 index, u32 parameter, u32, u32) {
            e.Store<u32>(index, found_index);
            e.Store<f32>(parameter, 0.75f);
            return found;
          });
      Log<kThis, u32, u32, f32, f32, f32>(sym::game::ActorPathBlocked.address,
                                          [this](Env&, u32, f32, f32, f32) {
                                            const u32 answer = blocked.empty() ? 0 : blocked[0];
                                            if (!blocked.empty()) blocked.erase(blocked.begin());
                                            return answer;
                                          });
      Log<kThis, u32, u32, f32, f32, f32, u32, u32>(
          sym::game::SetActorPositionAndAct.address,
          [](Env&, u32, f32, f32, f32, u32, u32) { return 1u; });
      Log<kThis, u32, u32, u32, u32, u32>(sym::game::SelectVectorIndex.address,
                                          [this](Env&, u32, u32, u32, u32) { return corner; });
      Log<kThis, void, u32, f32, f32, f32, f32, f32, f32>(
          sym::game::OrientActorMatrix.address, [](Env&, u32, f32, f32, f32, f32, f32, f32) {});
      Log<kPlain, void, u32, u32>(sym::game::PlaySoundCue.address, [](Env&, u32, u32) {});
      Log<kPlain, u32>(sym::game::CrtRand.address, [](Env&) { return 3u; });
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
    Actor().next_child() = 0x55;
    StoreVector(actor + 192, 1, 2, 3);
  }
  static void StoreVectorAt(Env& e, u32 at, f32 x, f32 y, f32 z) {
    e.Store<f32>(at, x);
    e.Store<f32>(at + 4, y);
    e.Store<f32>(at + 8, z);
  }
  // A node moved by (10, 20, 30) whose points have the corner vectors +-2 along x and z,
  // the up vector y and the point (1, 0, 1).
  u32 Node(u32 id, u32 points, u32 kind) {
    const u32 node = AddMovedChild(id, points);
    env()[Guest<ChildMotion>{env()[Guest<ChildListNode>{node}].motion()}].type() = kind;
    for (u32 i = 0; i < points; ++i) {
      const u32 e = PointOf(node, i);
      const f32 c[4][3] = {{2, 0, 0}, {0, 0, 2}, {-2, 0, 0}, {0, 0, -2}};
      for (u32 k = 0; k < 4; ++k) StoreVector(e + 76 + 12 * k, c[k][0], c[k][1], c[k][2]);
      StoreVector(e + 52, 0, 1, 0);
      StoreVector(e + 64, 1, 0, 1);
    }
    return node;
  }
  u32 Step(u32 action) {
    log.clear();
    return CallThiscall<u32>(sym::game::ActorPathStepA.address, actor, 0.0f, 0.0f, 1.0f, action);
  }
  // The probes as (x, y, z, height, action) and the cues.
  std::vector<std::vector<f32>> Probes() const {
    std::vector<std::vector<f32>> out;
    for (const SceneCall& c : CallsOf("ProbePathNodes")) {
      std::vector<f32> probe;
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
    bool stays;
  };
  const Case cases[] = {
      {"a step", 0, {0}, 0, {{15, 20, 31, 0, 0}}, {0x1000001}, false},
      {"a blocked step", 0, {1}, 1, {}, {}, true},
      {"a turn", 1, {}, 0, {{15, 20, 31, 0, 1}}, {}, false},
      {"a long step", 2, {0}, 0, {{17, 20, 31, 21, 2}}, {0x1000005}, false},
      {"a long step shortened", 2, {1, 0}, 0, {{14, 20, 31, 21, 2}}, {0x1000005}, false},
      {"a long step blocked twice", 2, {1, 1}, 1, {}, {}, true},
      {"an action no caller passes", 5, {}, 0, {}, {}, false},
  };
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      blocked = c.blocked;
      EXPECT_EQ(Step(c.action), c.result) << c.name;
      EXPECT_EQ(Probes(), c.probes) << c.name;
      EXPECT_EQ(Cues(), c.cues) << c.name;
      const auto placed = CallsOf("SetActorPositionAndAct");
      ASSERT_EQ(placed.size(), c.stays ? 1u : 0u) << c.name;
      if (c.stays) {
        EXPECT_EQ(placed[0].words,
                  (std::vector<u32>{actor, Bits(1), Bits(2), Bits(3), 1, c.action}));
      }
      // Turned to the chosen corner with the point's up vector.
      EXPECT_EQ(CallsOf("OrientActorMatrix")[0].words,
                (std::vector<u32>{actor, Bits(2), Bits(0), Bits(0), Bits(0), Bits(1), Bits(0)}));
    }
  });
}

TEST_F(PathStepA, ActorPathStepAReturns0OffAPointTableAndForItsOwnNode) {
  Actor().spot() = 2;
  EXPECT_EQ(Step(0), 0u) << "a point past the table";
  Actor().spot() = 1;
  Actor().id() = kEntryNode;
  EXPECT_EQ(Step(0), 0u) << "an entry";
  Actor().id() = 0x4000999;
  EXPECT_EQ(Step(0), 0u) << "a child the level does not have";
  EXPECT_TRUE(CallsOf("OrientActorMatrix").empty());
  Actor().id() = kFrom;
  found = kFrom;
  EXPECT_EQ(Step(0), 0u) << "its own node";
  found = 0x4000999;
  EXPECT_EQ(Step(0), 0u) << "a node the level does not have";
  EXPECT_EQ(u32{Actor().next_child()}, 0x4000999u);
}

TEST_F(PathStepA, ActorPathStepAMovesOntoAnEntryOrAPointOfAnotherNode) {
  found = kEntryNode;
  EXPECT_EQ(Step(0), 1u);
  EXPECT_EQ(u32{Actor().next_child()}, kEntryNode);
  EXPECT_EQ(env().Load<f32>(actor + 72), 0.75f);
  EXPECT_EQ(CallsOf("EntryOperationA")[0].words[1], 4u);
  EXPECT_EQ(CallsOf("SetActorPositionAndAct")[0].words,
            (std::vector<u32>{actor, Bits(0.75f), Bits(1.5f), Bits(2.25f), 1, 0}));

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
  // The point through the node's matrix, led a quarter along corner 1.
  EXPECT_EQ(CallsOf("SetActorPositionAndAct")[0].words,
            (std::vector<u32>{actor, Bits(11), Bits(20), Bits(31.25f), 1, 2}));

  // A point past the new table: the fields changed, nothing placed.
  Actor().id() = kFrom;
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
  const Case cases[] = {
      {"level 30: no node past point 120", 30, 0x4000002, 120, 0, 0, 0, 0x4000002},
      {"level 15: point 565 to the next node", 15, 0x4000006, 565, 2, 2, 1, 0x4000144},
      {"level 6: point 8 gives up", 6, 0x40000DE, 8, 0, 0, 0, 0x40000DE},
      {"level 6: point 0 onto the entry", 6, 0x4000186, 0, 0, 2, 1, 0x4000186},
  };
  for (const Case& c : cases) {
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
  EXPECT_EQ(env().Load<f32>(actor + 72), 0.0044f);
}

}  // namespace
}  // namespace qv::game::testing
