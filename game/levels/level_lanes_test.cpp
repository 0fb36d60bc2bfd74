// The lane reset over planted lanes (one random row for all four, mode 0's identity, the
// hidden rewards, the twelve sound stops, stage 11's set-up, the rings and mode 2's move off
// the actor without wrap), the ring step (the actor off the ring node, the folded distance,
// the turns both ways, the wrap at both ends, a group without values), the lifts at and past
// their bounds, and the placement with an object or a node missing.

#include "game/levels/level_lanes.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/frames.h"
#include "game/levels/testing/level_record_fixture.h"

namespace qv::game::level_lanes_test {
namespace {

using testing::SceneCall;

class LevelLanesTest : public testing::LevelRecordFixture {
 protected:
  static constexpr u32 kRingNode = 0x40000AC;
  static constexpr u32 kRingCounts[4] = {14, 12, 12, 17};
  static constexpr u32 kRings[4] = {kLaneRingGroups0, kLaneRingGroups1, kLaneRingGroups2,
                                    kLaneRingGroups3};

  void SetUp() override {
    LevelRecordFixture::SetUp();
    Env g = env();
    for (u32 k = 0; k < 4; ++k) {
      const LaneEntry lane = g[R().lane(k)];
      for (u32 m = 0; m < 3; ++m) {
        lane.target()[m] = 0x200 + 16 * k + m;
        lane.companion()[m] = 0x300 + 16 * k + m;
        lane.reward()[m] = 0x400 + 16 * k + m;
        lane.node()[m] = 0x40000A0 + 4 * k + m;
        AddObject(0x200 + 16 * k + m);
        AddObject(0x300 + 16 * k + m);
        AddObject(0x400 + 16 * k + m);
        AddChild(0x40000A0 + 4 * k + m, 0);
      }
      lane.done() = 1;
      lane.matched() = 1;
      lane.look() = 2;
      lane.ring_time() = 99;
    }
    // Point t of mode m lies at (100 m + t, 10 t, -t).
    for (u32 m = 0; m < 3; ++m) {
      for (u32 t = 0; t < 4; ++t) {
        const u32 point = kLanePoints + 48 * m + 12 * t;
        g.Store<f32>(point, static_cast<f32>(100 * m + t));
        g.Store<f32>(point + 4, static_cast<f32>(10 * t));
        g.Store<f32>(point + 8, -static_cast<f32>(t));
      }
    }
    // Ring t's group i holds two values, 1000 t + 10 i and that + 1.
    for (u32 t = 0; t < 4; ++t) {
      for (u32 i = 0; i < kRingCounts[t]; ++i) {
        const u32 group = kRings[t] + 20 * i;
        g.Store<u32>(group, 2);
        g.Store<u32>(group + 4, 1000 * t + 10 * i);
        g.Store<u32>(group + 8, 1000 * t + 10 * i + 1);
      }
    }
    FakeBatch batch(*this);
    Heard<kThis, u32, u32>(sym::game::StageActorSlotBurst.address);
    // A ring point's position: x = its group, z = 0; the log leaves out the local's address.
    Logged<kThis, void, u32, u32, u32, u32>(sym::game::GetObjectNodePosition.address,
                                            [this](Env& e, u32, u32, u32 index, u32 out) {
                                              log.back().words.pop_back();
                                              e.Store<f32>(out, static_cast<f32>(index));
                                              e.Store<f32>(out + 4, 0.0f);
                                              e.Store<f32>(out + 8, 0.0f);
                                            });
  }
  LaneEntry Lane(u32 k) { return env()[R().lane(k)]; }
  void Reset() {
    ClearLog();
    Env g = env();
    LevelResetLanes(g, Self());
  }
  std::vector<s32> Points(u32 mode) {
    std::vector<s32> points;
    for (u32 k = 0; k < 4; ++k) points.push_back(Lane(k).point()[mode]);
    return points;
  }
};

TEST_F(LevelLanesTest, LevelResetLanesDealsOneRandomRowToAllLanes) {
  Env g = env();
  ScriptRandom({13, 2});
  R().mode() = 1;
  Reset();
  // 13 % 12 is row 1, (1, 2, 0, 3), for every lane.
  EXPECT_EQ(Points(1), (std::vector<s32>{1, 2, 0, 3}));
  // The target and the companion stand on the dealt point, and the lane's node carries the
  // target's matrix.
  const s32 dealt[4] = {1, 2, 0, 3};
  for (u32 k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const u32 point = kLanePoints + 48 + 12 * static_cast<u32>(dealt[k]);
    const u32 target = FrameOf(0x201 + 16 * k) + Frame::kModelling;
    for (const u32 matrix : {target, FrameOf(0x301 + 16 * k) + Frame::kModelling}) {
      for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(g.Load<u32>(matrix + 48 + 4 * i), g.Load<u32>(point + 4 * i));
      }
    }
    const u32 node = g.Call(sym::game::ChildListFindById, child_owner, 0x40000A1 + 4 * k);
    for (u32 i = 0; i < 16; ++i) {
      EXPECT_EQ(g.Load<u32>(node + 80 + 4 * i), g.Load<u32>(target + 4 * i));
    }
  }
  // The rewards of the mode are out of the world at y = 2000 and the lanes' flags cleared.
  for (u32 k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const u32 reward = 0x401 + 16 * k;
    EXPECT_EQ(ObjectOf(reward).in_world(), 0u);
    EXPECT_EQ(g.Load<f32>(FrameOf(reward) + Frame::kModelling + 52), 2000.0f);
    EXPECT_EQ(Lane(k).done(), 0);
    EXPECT_EQ(Lane(k).matched(), 0);
    EXPECT_EQ(Lane(k).look(), 0);
    EXPECT_EQ(Lane(k).ring_time(), 0u);
    // The ring of the dealt point, with the first value of the current group.
    const u32 t = static_cast<u32>(dealt[k]);
    EXPECT_EQ(Lane(k).groups(), static_cast<s32>(kRingCounts[t]));
    EXPECT_EQ(Lane(k).ring_groups(), kRings[t]);
    EXPECT_EQ(Lane(k).value(), static_cast<s32>(1000 * t));
  }
  // The twelve sound records, 3 rows of 4, each given what its stop answered.
  const std::vector<SceneCall> stops = CallsOf("StopSoundHandle");
  ASSERT_EQ(stops.size(), 12u);
  for (u32 i = 0; i < 12; ++i) {
    const u32 sound = kLevelSoundRecords + 144 * (i / 4) + 36 * (i % 4);
    EXPECT_EQ(stops[i], (SceneCall{"StopSoundHandle", {sound, 0}}));
    EXPECT_EQ(g.Load<u32>(sound), 0xFFFFFFFFu);
  }
  // Mode 0 deals lane k point k whatever the generator gives.
  R().mode() = 0;
  ScriptRandom({7});
  Reset();
  EXPECT_EQ(Points(0), (std::vector<s32>{0, 1, 2, 3}));
}

TEST_F(LevelLanesTest, LevelResetLanesSetsUpStageElevenAndMovesModeTwoLanesOffTheActor) {
  R().stage() = 11;
  R().mode() = 2;
  R().variant() = 2;
  ScriptRandom({0});  // row 0, (0, 1, 3, 2)
  Actor().position()[0] = 0.25f;
  Actor().position()[2] = -0.25f;
  env()[kRetreatNear] = 0.5;
  Lane(2).group() = 5;
  Reset();
  for (u32 k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Lane(k).point()[0], static_cast<s32>(k));
    EXPECT_EQ(Lane(k).point()[1], static_cast<s32>(k));
    EXPECT_EQ(Lane(k).forward(), 1);
    EXPECT_EQ(Lane(k).ring_node(), kRingNode);
    EXPECT_EQ(Lane(k).lift(), 0);
  }
  EXPECT_EQ(Points(2), (std::vector<s32>{0, 1, 3, 2}));
  // Lane 0's group 0 lies at the actor: it moves on a group and the search stops.
  EXPECT_EQ(Lane(0).group(), 1);
  EXPECT_EQ(Lane(1).group(), 0);
  EXPECT_EQ(CallsOf("GetObjectNodePosition"),
            (std::vector<SceneCall>{{"GetObjectNodePosition", {record, kRingNode, 0}}}));
  EXPECT_EQ(CallsOf("StageActorSlotBurst"),
            (std::vector<SceneCall>{{"StageActorSlotBurst", {record, 0}},
                                    {"StageActorSlotBurst", {record, 1}},
                                    {"StageActorSlotBurst", {record, 2}},
                                    {"StageActorSlotBurst", {record, 3}}}));
  // The last group of a ring moves on past its end: no wrap.
  R().stage() = 0;
  Lane(0).group() = 13;
  Actor().position()[0] = 13.0f;
  Actor().position()[2] = 0.0f;
  Reset();
  EXPECT_EQ(Lane(0).group(), 14);
}

TEST_F(LevelLanesTest, LaneStepRingTurnsNearTheActorAndWraps) {
  struct Case {
    const char* what;
    u32 actor_id;
    s32 actor_group;  // the group whose value is the actor's point
    s32 cur;
    s32 forward;
    s32 next;
    s32 next_forward;
  };
  const Case cases[] = {
      {"off the ring node", 0x40000AB, 6, 5, 1, 6, 1},
      {"forward wraps to 0", 0x40000AB, 0, 13, 1, 0, 1},
      {"backward wraps to the last", 0x40000AB, 0, 0, 0, 13, 0},
      {"ahead by 2: turns back", kRingNode, 7, 5, 1, 4, 0},
      {"behind by 2: keeps on", kRingNode, 3, 5, 1, 6, 1},
      {"3 away: no turn", kRingNode, 8, 5, 1, 6, 1},
      {"backward, ahead by 2: turns forward", kRingNode, 3, 5, 0, 6, 1},
      {"backward, behind by 2: keeps on", kRingNode, 7, 5, 0, 4, 0},
      {"group 1 from 13 is 2 away: turns back", kRingNode, 1, 13, 1, 12, 0},
      {"group 13 from 1 backward: turns forward", kRingNode, 13, 1, 0, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LaneEntry lane = Lane(1);
    lane.groups() = 14;
    lane.ring_groups() = kLaneRingGroups0;
    lane.group() = c.cur;
    lane.forward() = c.forward;
    Actor().id() = c.actor_id;
    Actor().spot() = 10 * static_cast<u32>(c.actor_group) + 1;
    ScriptRandom({5});  // 5 % 2: the group's second value
    const u32 value = CallThiscall<u32>(sym::game::LaneStepRing.address, record, 1u);
    EXPECT_EQ(lane.group(), c.next);
    EXPECT_EQ(lane.forward(), c.next_forward);
    EXPECT_EQ(value, 10 * static_cast<u32>(c.next) + 1);
    EXPECT_EQ(lane.value(), static_cast<s32>(value));
  }
}

TEST_F(LevelLanesTest, LaneStepRingOverAGroupWithoutValuesTrapsAsADivision) {
  env().Store<u32>(kLaneRingGroups0 + 20 * 3, 0);
  const LaneEntry lane = Lane(0);
  lane.groups() = 14;
  lane.ring_groups() = kLaneRingGroups0;
  lane.group() = 2;
  lane.forward() = 1;
  EXPECT_DEATH(CallThiscall<u32>(sym::game::LaneStepRing.address, record, 0u), "divide error");
}

TEST_F(LevelLanesTest, LevelUpdateLaneLiftsMovesOnceMoreAtABoundThenStops) {
  Env g = env();
  // The move adds the vector to the object's matrix position, as the level's move does.
  Logged<kThis, void, u32, u32, u32>(
      sym::game::StageActorMoveObject.address, [this](Env& e, u32, u32 h, u32 v) {
        log.back().words.push_back(e.Load<u32>(v + 4));
        const u32 at = FrameOf(h) + Frame::kModelling + 48;
        for (u32 i = 0; i < 3; ++i) {
          e.Store<f32>(at + 4 * i, e.Load<f32>(at + 4 * i) + e.Load<f32>(v + 4 * i));
        }
      });
  const auto y = [&](u32 h) { return g.Load<f32>(FrameOf(h) + Frame::kModelling + 52); };
  const auto set_y = [&](u32 h, f32 v) { g.Store<f32>(FrameOf(h) + Frame::kModelling + 52, v); };
  // Each mode lifts its own targets and nodes between its own heights, low and low + 3.
  const f32 lows[3] = {2.0f, 137.0f, 267.0f};
  for (u32 m = 0; m < 3; ++m) {
    SCOPED_TRACE(m);
    R().mode() = static_cast<s32>(m);
    const f32 low = lows[m], high = low + 3.0f;
    const auto node_y = [&](u32 k) {
      return g.Load<f32>(g.Call(sym::game::ChildListFindById, child_owner, 0x40000A0 + 4 * k + m) +
                         80 + 52);
    };
    set_y(0x200 + m, high - 0.5f);
    set_y(0x210 + m, low);
    set_y(0x220 + m, 3.0f);
    set_y(0x230 + m, 3.0f);
    Lane(0).lift() = 1;
    Lane(1).lift() = 2;
    Lane(2).lift() = 0;
    Lane(3).lift() = 7;
    struct Step {
      f32 y0, y1;
      s32 lift0, lift1;
      size_t moves;
    };
    const Step steps[] = {
        {high, low - 0.5f, 1, 2, 2},  // both move by 0.5
        {high + 0.5f, low, 1, 0, 1},  // lane 0 at its high moves once more; lane 1 stops at low
        {high, low, 0, 0, 0},         // lane 0 stops at high
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.y0);
      ClearLog();
      CallThiscall<void>(sym::game::LevelUpdateLaneLifts.address, record);
      EXPECT_EQ(y(0x200 + m), step.y0);
      EXPECT_EQ(y(0x210 + m), step.y1);
      EXPECT_EQ(node_y(0), step.y0);
      EXPECT_EQ(node_y(1), step.y1);
      EXPECT_EQ(Lane(0).lift(), step.lift0);
      EXPECT_EQ(Lane(1).lift(), step.lift1);
      EXPECT_EQ(CallsOf("StageActorMoveObject").size(), step.moves);
      for (const SceneCall& c : log) {
        EXPECT_TRUE(c.words.size() < 2 || (c.words[1] != 0x220 + m && c.words[1] != 0x230 + m))
            << c;
      }
    }
    EXPECT_EQ(y(0x220 + m), 3.0f);
    EXPECT_EQ(Lane(3).lift(), 7);
  }
}

TEST_F(LevelLanesTest, LevelPlacementLeavesAMissingObjectOrNodeAlone) {
  Env g = env();
  const u32 node = g.Call(sym::game::ChildListFindById, child_owner, 0x40000A0);
  for (u32 i = 0; i < 16; ++i) g.Store<u32>(node + 80 + 4 * i, 0xAB);
  const u32 out = Allocate(12);
  g.Store<f32>(out, 7.0f);
  // No object 0x999: nothing read, nothing written.
  CallThiscall<void>(sym::game::LevelGetHandlePosition.address, record, 0x999u, out);
  CallThiscall<void>(sym::game::LevelSetHandlePosition.address, record, 0x999u, out);
  CallThiscall<void>(sym::game::LevelCopyHandleMatrixToChild.address, record, 0x40000A0u, 0x999u);
  EXPECT_EQ(g.Load<f32>(out), 7.0f);
  EXPECT_EQ(g.Load<u32>(node + 80), 0xABu);
  EXPECT_TRUE(CallsOf("HandleSetMatrix").empty());
  // No node 0x40000FF: the object's matrix is read and goes nowhere.
  CallThiscall<void>(sym::game::LevelCopyHandleMatrixToChild.address, record, 0x40000FFu, 0x200u);
  // With both, the whole matrix; the position read and written back by handle.
  g.Store<f32>(FrameOf(0x200) + Frame::kModelling + 56, -3.0f);
  CallThiscall<void>(sym::game::LevelCopyHandleMatrixToChild.address, record, 0x40000A0u, 0x200u);
  for (u32 i = 0; i < 16; ++i) {
    EXPECT_EQ(g.Load<u32>(node + 80 + 4 * i),
              g.Load<u32>(FrameOf(0x200) + Frame::kModelling + 4 * i));
  }
  CallThiscall<void>(sym::game::LevelGetHandlePosition.address, record, 0x200u, out);
  EXPECT_EQ(g.Load<f32>(out + 8), -3.0f);
  g.Store<f32>(out, 9.0f);
  ClearLog();
  CallThiscall<void>(sym::game::LevelSetHandlePosition.address, record, 0x210u, out);
  EXPECT_EQ(g.Load<f32>(FrameOf(0x210) + Frame::kModelling + 48), 9.0f);
  EXPECT_EQ(CallsOf("HandleSetMatrix"),
            (std::vector<SceneCall>{
                {"HandleSetMatrix", {table, 0x210, FrameOf(0x210) + Frame::kModelling}}}));
}

}  // namespace
}  // namespace qv::game::level_lanes_test
