// The stage actor's slot and node helpers over planted children: the player's node by mode
// with the bound test on +52 and each failure, a node of any child (missing, without a model,
// past its count), the slot the player or a point stands on, a slot's random node with equal
// and unequal counts and zero counts, the burst at a slot's node and the move of an object.

#include "game/levels/stage_actor_nodes.h"

#include <array>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/levels/testing/level_record_fixture.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"

namespace qv::game::stage_actor_nodes_test {
namespace {

using testing::SceneCall;

// The low bytes, 16 and 32, seed the planted coordinates and lie far enough apart that no
// coordinate of one child occurs in the other.
constexpr u32 kChildA = 0x4000010;
constexpr u32 kChildB = 0x4000020;
constexpr u32 kNodes = 3;

// Plants two children with three nodes each, whose coordinates tell child, node and axis apart,
// and a three-float output buffer. Expected values are built from the same formula, so a wrong
// child, node or axis shows up as a wrong number.
class StageActorNodesTest : public testing::LevelRecordFixture {
 protected:
  void SetUp() override {
    LevelRecordFixture::SetUp();
    for (const u32 id : {kChildA, kChildB}) {
      const u32 child = AddChild(id, 0, kNodes);
      children.push_back(child);
      Env g = env();
      // Raw offsets are used here and in the expectations, not the record accessors, so a field
      // that moves in the records makes these tests fail.
      const u32 model = g.Load<u32>(child + 236);
      g.Store<u32>(model, 1);  // the kind the player's node needs
      // Two loads, as in the code under test: the model's word at +12 leads to another word, which
      // holds the first node's address.
      const u32 first = g.Load<u32>(g.Load<u32>(model + 12));
      for (u32 n = 0; n < kNodes; ++n) {
        for (u32 i = 0; i < 3; ++i) {
          // Nodes are 172 bytes apart and keep their point at +64.
          g.Store<f32>(first + 172 * n + 64 + 4 * i, Coordinate(id, n, i));
        }
      }
    }
    out = Allocate(12);
    FakeBatch batch(*this);
    // The transform logs its arguments and writes the point moved by +1000.
    Logged<kPlain, u32, u32, u32, u32, u32>(
        sym::game::Vec3TransformPoints.address, [](Env& e, u32 to, u32 from, u32, u32) {
          // Planted coordinates run from 16 to 40, so a point copied without the transform can't
          // be mistaken for a transformed one.
          for (u32 k = 0; k < 3; ++k) e.Store<f32>(to + 4 * k, e.Load<f32>(from + 4 * k) + 1000.0f);
          return to;
        });
  }
  // For child A, node 1, axis 2 this is 16 + 3 + 2 = 21, which the faked transform turns into
  // 1021.
  static f32 Coordinate(u32 id, u32 n, u32 i) { return static_cast<f32>((id & 0xFF) + 3 * n + i); }
  // The address of a node, followed through the planted pointers, for checking which point the
  // transform was given.
  u32 Node(u32 which, u32 n) {
    Env g = env();
    return g.Load<u32>(g.Load<u32>(g.Load<u32>(children[which] + 236) + 12)) + 172 * n;
  }
  // Called by name: the scene fakes its row for the routines that reach it.
  u32 PlayerNode() {
    Env g = env();
    return GetPlayerNodePosition(g, Self(), out);
  }
  // Tests fill out with -1, a value the faked transform can't produce here, to prove that a
  // failing call wrote nothing.
  void Fill(f32 v) {
    for (u32 i = 0; i < 3; ++i) env().Store<f32>(out + 4 * i, v);
  }
  std::array<f32, 3> Out() {
    return {env().Load<f32>(out), env().Load<f32>(out + 4), env().Load<f32>(out + 8)};
  }
  // The world position of child `which`'s node n as the transform gives it.
  std::array<f32, 3> At(u32 which, u32 n) {
    const u32 id = which == 0 ? kChildA : kChildB;
    return {Coordinate(id, n, 0) + 1000.0f, Coordinate(id, n, 1) + 1000.0f,
            Coordinate(id, n, 2) + 1000.0f};
  }
  // Sets both id and spot pairs whatever the mode, so a routine that reads the wrong pair lands on
  // the other child or node.
  void Player(s32 mode, u32 id, u32 spot, u32 alt_id, u32 alt_spot) {
    Actor().index() = mode;
    Actor().id() = id;
    Actor().spot() = spot;
    Actor().previous_id() = alt_id;
    Actor().previous_spot() = alt_spot;
  }

  std::vector<u32> children;
  u32 out = 0;
};

// The failing cases stop at different places: the lookup of either id, the bound on spot(), and
// the bound on previous_spot() inside NodePosition, which is reached only after spot() has passed.
TEST_F(StageActorNodesTest, GetPlayerNodePositionByModeWithTheBoundOnPlusFiftyTwo) {
  struct Case {
    s32 mode;
    u32 id, spot, alt_id, alt_spot;
    u32 result;
    s32 which, node;  // the node given, -1 none
  } cases[] = {
      {0, kChildA, 1, kChildB, 2, 1, 0, 1},
      {2, kChildA, 1, kChildB, 2, 1, 1, 2},
      // Mode 2 bounds the alternative child's count with +52, not with +64.
      {2, kChildA, 3, kChildB, 0, 0, -1, 0},
      // Past the count in either index: nothing.
      {0, kChildA, 3, kChildB, 0, 0, -1, 0},
      {2, kChildA, 0, kChildB, 3, 0, -1, 0},
      {0, 0x4000099, 0, kChildB, 0, 0, -1, 0},
      {2, kChildA, 0, 0x4000099, 0, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mode << " " << c.spot << " " << c.alt_spot);
    Player(c.mode, c.id, c.spot, c.alt_id, c.alt_spot);
    // Refilled for each case, so a result left by the one before can't satisfy the check.
    Fill(-1.0f);
    ClearLog();
    EXPECT_EQ(PlayerNode(), c.result);
    if (c.which < 0) {
      EXPECT_EQ(Out(), (std::array<f32, 3>{-1.0f, -1.0f, -1.0f}));
      continue;
    }
    const u32 w = static_cast<u32>(c.which);
    EXPECT_EQ(Out(), At(w, static_cast<u32>(c.node)));
    // Exactly one transform of one point is expected, from the node's point at +64 through the
    // child's matrix at +80, straight into out.
    EXPECT_EQ(CallsOf("Vec3TransformPoints"),
              (std::vector<SceneCall>{
                  {"Vec3TransformPoints",
                   {out, Node(w, static_cast<u32>(c.node)) + 64, 1, children[w] + 80}}}));
  }
}

TEST_F(StageActorNodesTest, GetPlayerNodePositionNeedsAModelOfKindOne) {
  Player(0, kChildA, 0, 0, 0);
  Env g = env();
  const u32 model = g.Load<u32>(children[0] + 236);
  // Spot 0 is in range, so the type alone makes this call fail.
  g.Store<u32>(model, 2);
  Fill(-1.0f);
  EXPECT_EQ(PlayerNode(), 0u);
  // With no model at all the routine has to return before it reads a type or a count.
  g.Store<u32>(children[0] + 236, 0);
  EXPECT_EQ(PlayerNode(), 0u);
  EXPECT_EQ(Out(), (std::array<f32, 3>{-1.0f, -1.0f, -1.0f}));
}

TEST_F(StageActorNodesTest, GetObjectNodePositionLeavesOutForWhatNamesNoNode) {
  // Any kind will do.
  env().Store<u32>(env().Load<u32>(children[1] + 236), 7);
  CallThiscall<void>(sym::game::GetObjectNodePosition.address, record, kChildB, 2u, out);
  EXPECT_EQ(Out(), At(1, 2));
  // An unknown child, the first index past the end, and an index that would pass a signed
  // comparison as -1.
  struct Case {
    u32 id, node;
  } cases[] = {{0x4000099, 0}, {kChildA, kNodes}, {kChildA, 0xFFFFFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.id << " " << c.node);
    Fill(-1.0f);
    CallThiscall<void>(sym::game::GetObjectNodePosition.address, record, c.id, c.node, out);
    EXPECT_EQ(Out(), (std::array<f32, 3>{-1.0f, -1.0f, -1.0f}));
  }
  // The child is still found, so this reaches the test for a missing model.
  env().Store<u32>(children[0] + 236, 0);
  CallThiscall<void>(sym::game::GetObjectNodePosition.address, record, kChildA, 0u, out);
  EXPECT_EQ(Out(), (std::array<f32, 3>{-1.0f, -1.0f, -1.0f}));
}

// Only the word for the current mode counts: child A sits in slot 0 under phase 0, so in mode 1 a
// player on A matches nothing. The last case fails earlier, since a spot equal to the node count
// yields no position to report.
TEST_F(StageActorNodesTest, StageActorPlayerSlotPointOnTheSlotsOfThePhase) {
  R().mode() = 1;
  env()[R().lane(2)].node()[1] = kChildB;
  env()[R().lane(0)].node()[0] = kChildA;  // another phase's child
  struct Case {
    u32 id, spot, result;
  } cases[] = {{kChildB, 1, 1}, {kChildA, 1, 0}, {kChildB, kNodes, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.id << " " << c.spot);
    Player(0, c.id, c.spot, 0, 0);
    Fill(-1.0f);
    // The odd third argument is the one the routine ignores.
    EXPECT_EQ(CallThiscall(sym::game::StageActorPlayerSlotPoint.address, record, 0xDEADu, out),
              c.result);
    EXPECT_EQ(Out(), (c.result != 0 ? At(1, 1) : std::array<f32, 3>{-1.0f, -1.0f, -1.0f}));
  }
}

TEST_F(StageActorNodesTest, StageActorFindSlotForTakesTheFirstSlotWithANodeNear) {
  R().mode() = 2;
  for (u32 s = 0; s < 4; ++s) env()[R().lane(s)].node()[2] = 0x4000100 + s;
  // Captured by reference in the fake, so changing it later changes which slot answers without a
  // new fake.
  u32 near_id = 0x4000102;
  {
    FakeBatch batch(*this);
    Logged<kThis, u32, u32, u32, u32, u32>(sym::game::FindPointRecordNear.address,
                                           [&](Env& e, u32, u32 id, u32, u32 word) {
                                             // Writes on a miss as well as a hit, so slot 2 leaves
                                             // 42 in the word before the routine clears it to 0.
                                             e.Store<u32>(word, 40 + (id & 0xF));
                                             return id == near_id ? 1u : 0u;
                                           });
  }
  const u32 point = Allocate(12);
  const u32 id = Allocate(4);
  const u32 word = Allocate(4);
  EXPECT_EQ(CallThiscall(sym::game::StageActorFindSlotFor.address, record, point, id, word), 1u);
  EXPECT_EQ(env().Load<u32>(id), 0x4000102u);
  EXPECT_EQ(env().Load<u32>(word), 0u);
  // Slots 0, 1 and 2 are tested and slot 3 is not, since the search stops at the first hit.
  EXPECT_EQ(CallsOf("FindPointRecordNear").size(), 3u);
  EXPECT_EQ(CallsOf("FindPointRecordNear")[0].words,
            (std::vector<u32>{record, 0x4000100, point, word}));
  // None near: the word holds what the last test left, the id is untouched.
  near_id = 0;
  env().Store<u32>(id, 5);
  EXPECT_EQ(CallThiscall(sym::game::StageActorFindSlotFor.address, record, point, id, word), 0u);
  EXPECT_EQ(env().Load<u32>(id), 5u);
  // Slot 3 is the last one tried, and 40 + 3 is what its test left.
  EXPECT_EQ(env().Load<u32>(word), 43u);
}

// Gives slot 1 a table of three groups and replaces the random source with a queue, so a test
// decides both draws.
class StageActorPickTest : public StageActorNodesTest {
 protected:
  void SetUp() override {
    StageActorNodesTest::SetUp();
    groups_table = Allocate(20 * 3);
    const LaneEntry slot = env()[R().lane(1)];
    slot.groups() = 3;
    slot.ring_groups() = groups_table;
    for (u32 k = 0; k < 3; ++k) {
      // Nodes are numbered 10 * group + index, so a picked value such as 21 reads as group 2,
      // index 1. All four places are filled, even those past a group's count.
      for (u32 n = 0; n < 4; ++n) env().Store<u32>(groups_table + 20 * k + 4 + 4 * n, 10 * k + n);
    }
    FakeBatch batch(*this);
    Logged<kPlain, u32>(sym::game::Random.address, [this](Env&) {
      // An exhausted queue yields 0, so an extra draw doesn't fail by itself; tests count the
      // calls in the log instead.
      const u32 v = draws.empty() ? 0 : draws.front();
      if (!draws.empty()) draws.erase(draws.begin());
      return v;
    });
  }
  // Writes the leading count word of the three groups, 20 bytes apart.
  void Counts(u32 a, u32 b, u32 c) {
    env().Store<u32>(groups_table, a);
    env().Store<u32>(groups_table + 20, b);
    env().Store<u32>(groups_table + 40, c);
  }
  // Queues the group draw and the node draw, runs the pick on slot 1 and returns the node the slot
  // then holds.
  s32 Pick(u32 r1, u32 r2) {
    draws = {r1, r2};
    ClearLog();
    CallThiscall<void>(sym::game::StageActorPickSlotNode.address, record, 1u);
    return env()[R().lane(1)].value();
  }
  u32 groups_table = 0;
  std::vector<u32> draws;
};

TEST_F(StageActorPickTest, StageActorPickSlotNodeIsUniformOverEqualCounts) {
  Counts(2, 2, 2);
  env()[R().lane(1)].group() = 1;
  std::multiset<s32> picked;
  // 300, 301 and 302 leave 0, 1 and 2 over three groups, and 1000 and 1001 leave 0 and 1 over a
  // count of 2, so the six pairs must hit the six nodes once each.
  for (u32 r1 = 0; r1 < 3; ++r1) {
    for (u32 r2 = 0; r2 < 2; ++r2) picked.insert(Pick(r1 + 300, r2 + 1000));
  }
  EXPECT_EQ(picked, (std::multiset<s32>{0, 1, 10, 11, 20, 21}));
}

TEST_F(StageActorPickTest, StageActorPickSlotNodeTakesTheCountOfTheGroupPlusNinetyTwoNames) {
  // Group 0's own count of 1 would turn the second draw into index 0 and node 0, so a result of 3
  // shows that group 1's count was used.
  Counts(1, 4, 2);
  env()[R().lane(1)].group() = 1;
  // Group 0 picked, its fourth node by group 1's count of 4.
  EXPECT_EQ(Pick(3, 7), 3);
  EXPECT_EQ(CallsOf("Random").size(), 2u);
  // Draws from 2^31 up count as unsigned: group 2, its fourth node.
  EXPECT_EQ(Pick(0x80000000u, 0x80000003u), 23);
}

TEST_F(StageActorPickTest, StageActorPickSlotNodeLeavesTheNodeOnZeroCounts) {
  Counts(2, 0, 2);
  const LaneEntry slot = env()[R().lane(1)];
  slot.value() = 77;
  slot.group() = 1;
  EXPECT_EQ(Pick(1, 1), 77);
  // The second draw is made before the count is tested, so a zero count still uses up two random
  // numbers.
  EXPECT_EQ(CallsOf("Random").size(), 2u);
  slot.groups() = 0;
  EXPECT_EQ(Pick(1, 1), 77);
  // A group count of 0 returns after the first draw. How many numbers are consumed matters,
  // because later draws from the same source shift with it.
  EXPECT_EQ(CallsOf("Random").size(), 1u);
}

// Node 1 of child B transforms to 1035, 1036, 1037, and the planted raise of 0.5 makes the height
// 1036.5. The different ids under the slot's target, companion and node words show which one each
// call received.
TEST_F(StageActorNodesTest, StageActorSlotBurstPlacesBothObjectsAtTheRaisedNode) {
  R().mode() = 2;
  env()[kPatchWeight5] = 0.5f;
  const LaneEntry slot = env()[R().lane(3)];
  slot.ring_node() = kChildB;
  slot.value() = 1;
  slot.target()[2] = 0x2000300;
  slot.companion()[2] = 0x2000302;
  slot.node()[2] = 0x4000300;
  {
    FakeBatch batch(*this);
    for (const u32 entry : {sym::game::LevelSetHandlePosition.address,
                            sym::game::LevelCopyHandleMatrixToChild.address}) {
      Logged<kThis, void, u32, u32, u32>(entry, [this](Env& e, u32, u32, u32 v) {
        // The position is read while the call runs, since the vector is a local of the burst. The
        // matrix copy shares this fake but passes a handle as its last word, which must not be
        // read as an address.
        if (log.back().name == "LevelSetHandlePosition") {
          for (u32 i = 0; i < 3; ++i) log.back().words.push_back(e.Load<u32>(v + 4 * i));
        }
      });
    }
    Logged<kPlain, void, u32, u32, u32>(sym::game::PostSoundPosition.address,
                                        [](Env&, u32, u32, u32) {});
  }
  ClearLog();
  CallThiscall<void>(sym::game::StageActorSlotBurst.address, record, 3u);
  const std::array<f32, 3> p = At(1, 1);
  const std::vector<u32> at = {Bits(p[0]), Bits(p[1] + 0.5f), Bits(p[2])};
  std::vector<SceneCall> calls;
  for (const SceneCall& c : log) {
    // Drops the lookup and the transform, leaving the four calls whose order is checked.
    if (c.name != "Vec3TransformPoints" && c.name != "ChildListFindById") calls.push_back(c);
  }
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].name, "LevelSetHandlePosition");
  EXPECT_EQ(calls[0].words[1], 0x2000300u);
  // The first three words are the record, the handle and the vector's address; the coordinates
  // added by the fake follow.
  EXPECT_EQ(std::vector<u32>(calls[0].words.begin() + 3, calls[0].words.end()), at);
  EXPECT_EQ(calls[1].words[1], 0x2000302u);
  EXPECT_EQ(std::vector<u32>(calls[1].words.begin() + 3, calls[1].words.end()), at);
  EXPECT_EQ(calls[2], (SceneCall{"LevelCopyHandleMatrixToChild", {record, 0x4000300, 0x2000300}}));
  EXPECT_EQ(calls[3].name, "PostSoundPosition");
  EXPECT_EQ(calls[3].words[0], 0x200002Cu);
  // The sound is given the very vector used to place the objects, so it carries the raise too.
  EXPECT_EQ(calls[3].words[1], calls[0].words[2]);
  EXPECT_EQ(calls[3].words[2], 50u);
}

TEST_F(StageActorNodesTest, StageActorMoveObjectAddsTheVectorToItsPosition) {
  AddObject(0x2000400);
  const u32 delta = Allocate(12);
  env().Store<f32>(delta, 1.5f);
  env().Store<f32>(delta + 4, -2.0f);
  env().Store<f32>(delta + 8, 0.25f);
  {
    FakeBatch batch(*this);
    Logged<kPlain, u32, u32>(sym::game::MatrixMarkChanged.address, [](Env&, u32) { return 0u; });
  }
  Env g = env();
  // Fetched before the log is cleared, because this lookup would otherwise be counted among the
  // routine's own calls.
  const u32 m = g.Call(sym::game::HandleGetMatrix, table, 0x2000400u);
  for (u32 i = 0; i < 3; ++i) g.Store<f32>(m + 48 + 4 * i, 10.0f);
  ClearLog();
  CallThiscall<void>(sym::game::StageActorMoveObject.address, record, 0x2000400u, delta);
  // The position starts at +48 in the matrix. The chosen numbers are exact in single precision, so
  // plain equality holds: 10 + 1.5 is 11.5 and 10 - 2 is 8.
  EXPECT_EQ(g.Load<f32>(m + 48), 11.5f);
  EXPECT_EQ(g.Load<f32>(m + 52), 8.0f);
  EXPECT_EQ(g.Load<f32>(m + 56), 10.25f);
  // The mark must come after the lookup and before the matrix is handed back.
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"HandleGetMatrix", "MatrixMarkChanged", "HandleSetMatrix"}));
  EXPECT_EQ(CallsOf("HandleSetMatrix"),
            (std::vector<SceneCall>{{"HandleSetMatrix", {table, 0x2000400, m}}}));
  // A handle without an object has no matrix: nothing moves.
  ClearLog();
  CallThiscall<void>(sym::game::StageActorMoveObject.address, record, 0x2000402u, delta);
  EXPECT_EQ(Names(), std::vector<std::string>{"HandleGetMatrix"});
}

}  // namespace
}  // namespace qv::game::stage_actor_nodes_test
