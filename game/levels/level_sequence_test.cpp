// The lane sequence over frames of planted lanes: touches accepted only in lane order and
// one a frame, the reward of the dealt point's lane at the mode's height, the time-out of
// each mode with its respawn answers, the blink before the limit (none under 5000 ms),
// mode 2's ring step of the first eligible lane, and mode 3 with only the looks and the gate.

#include "game/levels/level_sequence.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/frames.h"
#include "game/levels/testing/level_record_fixture.h"
#include "symbols/game/shell.h"

namespace qv::game::level_sequence_test {
namespace {

using testing::SceneCall;

class LevelSequenceTest : public testing::LevelRecordFixture {
 protected:
  static constexpr u32 kParts = 0x7700;
  static constexpr u32 kRingNode = 0x40000AC;

  void SetUp() override {
    LevelRecordFixture::SetUp();
    Env g = env();
    R().model_parts() = kParts;
    for (u32 k = 0; k < 4; ++k) {
      const LaneEntry lane = g[R().lane(k)];
      for (u32 m = 0; m < 3; ++m) {
        lane.point()[m] = static_cast<s32>(k);
        lane.target()[m] = Target(k, m);
        lane.companion()[m] = 0x300 + 16 * k + m;
        lane.reward()[m] = Reward(k, m);
        lane.node()[m] = 0x40000A0 + k;
        AddObject(Reward(k, m));
        const u32 box = Allocate(24);
        g.Store<f32>(box, static_cast<f32>(Target(k, m)));
        g.Store<f32>(box + 4, 3.0f);
        boxes[Target(k, m)] = box;
      }
      for (u32 i = 0; i < 3; ++i) g.Store<u32>(kLaneLooks + 12 * k + 4 * i, Look(k, i));
    }
    for (u32 m = 0; m < 3; ++m) g.Store<u32>(kLevelModeConstants + 56 * m + 4, 10000);
    g[kGridPitchMargin] = 2.5f;
    PlantDisplayTable();
    RemoveCamera();
    InstallSequenceFakes();
  }

  void InstallSequenceFakes() {
    FakeBatch batch(*this);
    Logged<kThis, u32, u32, u32>(sym::game::HandleGetModel.address,
                                 [](Env&, u32, u32 h) { return h + 0x10000; });
    Logged<kThis, u32, u32, u32, u32>(sym::game::ModelTreeForAllParts.address,
                                      [](Env&, u32, u32, u32) { return 0u; });
    Logged<kThis, u32, u32, u32, u32, u32, u32>(
        sym::game::HandleUpdateTransform.address,
        [this](Env&, u32, u32 h, u32, u32, u32) { return boxes.count(h) ? boxes[h] : 0u; });
    // The hit test names the target by the box's first float and logs the box's top.
    Logged<Convention::kStdcall, u32, u32, u32>(
        sym::game::BoxSurfaceHitsBox.address, [this](Env& g, u32 box, u32) {
          const u32 h = static_cast<u32>(g.Load<f32>(box));
          log.back().words = {h, Bits(g.Load<f32>(box + 16))};
          return touched.count(h) != 0 ? 1u : 0u;
        });
    Heard<kThis, u32, u32>(sym::game::StageActorSlotBurst.address);
    Heard<kThis, u32>(sym::game::StageActorStopShots.address);
    Logged<kThis, u32, u32, u32, u32>(sym::game::StageActorPlayerSlotPoint.address,
                                      [this](Env&, u32, u32, u32) { return pick; });
    Logged<kThis, u32, u32, u32, u32, u32>(sym::game::StageActorFindSlotFor.address,
                                           [this](Env& g, u32, u32, u32 node, u32 index) {
                                             g.Store<u32>(node, 0x40000AB);
                                             g.Store<u32>(index, 33);
                                             return resolve;
                                           });
    Logged<kThis, u32, u32, u32, u32>(sym::game::PlaceActorAtChildPoint.address,
                                      [](Env&, u32, u32, u32) { return 1u; });
  }

  static u32 Target(u32 k, u32 m) { return 0x200 + 16 * k + m; }
  static u32 Reward(u32 k, u32 m) { return 0x400 + 16 * k + m; }
  static u32 Look(u32 k, u32 i) { return 0x1000 + 16 * k + i; }
  LaneEntry Lane(u32 k) { return env()[R().lane(k)]; }
  // One frame at `now` with the actor's box touching the targets of `lanes`.
  void RunFrame(u32 now, std::set<u32> lanes) {
    touched.clear();
    for (const u32 k : lanes) touched.insert(Target(k, static_cast<u32>(s32{R().mode()})));
    R().clock() = now;
    ClearLog();
    CallThiscall<void>(sym::game::LevelUpdateLaneSequence.address, record);
  }
  std::vector<s32> Done() {
    std::vector<s32> done;
    for (u32 k = 0; k < 4; ++k) done.push_back(Lane(k).done());
    return done;
  }
  std::vector<SceneCall> Only(std::set<std::string> names) const {
    std::vector<SceneCall> calls;
    for (const SceneCall& c : log) {
      if (names.count(c.name) != 0) calls.push_back(c);
    }
    return calls;
  }

  std::map<u32, u32> boxes;
  std::set<u32> touched;
  u32 pick = 0;
  u32 resolve = 0;
};

TEST_F(LevelSequenceTest, LevelUpdateLaneSequenceAcceptsTouchesInLaneOrderOneAFrame) {
  struct Step {
    u32 now;
    std::set<u32> lanes;
    std::vector<s32> done;
    std::vector<u32> hit_times;
    u32 cues;
  };
  const Step steps[] = {
      {1000, {2}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},              // lane 2 before lane 1
      {1100, {0}, {1, 0, 0, 0}, {1100, 0, 0, 0}, 1},           // lane 0 opens the sequence
      {1200, {0}, {1, 0, 0, 0}, {1100, 0, 0, 0}, 0},           // lane 0 again: not accepted
      {1300, {2}, {1, 0, 0, 0}, {1100, 0, 0, 0}, 0},           // lane 2 still closed
      {1400, {1}, {1, 1, 0, 0}, {1100, 1400, 0, 0}, 1},        // lane 1
      {1500, {1, 2}, {1, 1, 0, 0}, {1100, 1500, 0, 0}, 0},     // lane 1 renewed, lane 2 waits
      {1600, {2, 3}, {1, 1, 1, 0}, {1100, 1500, 1600, 0}, 1},  // lane 2 only
      {1700, {3}, {1, 1, 1, 1}, {1100, 1500, 1600, 1700}, 1},  // lane 3 after lane 2
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.now);
    RunFrame(s.now, s.lanes);
    EXPECT_EQ(Done(), s.done);
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(Lane(k).hit_time(), s.hit_times[k]);
    EXPECT_EQ(CallsOf("PlaySoundCue").size(), s.cues);
  }
  // A frame stops at its accepted hit: the frame of lanes 1 and 2 tested lanes 0 and 1 only.
  EXPECT_EQ(Lane(3).look(), 1);
  EXPECT_EQ(Lane(3).lift(), 2);
}

TEST_F(LevelSequenceTest, LevelUpdateLaneSequenceTouchesNoTargetWithoutABox) {
  boxes.erase(Target(0, 0));
  RunFrame(100, {0});
  EXPECT_EQ(Lane(0).done(), 0);
  EXPECT_EQ(CallsOf("BoxSurfaceHitsBox").size(), 3u);
  EXPECT_TRUE(CallsOf("PlaySoundCue").empty());
}

TEST_F(LevelSequenceTest, LevelUpdateLaneSequenceShowsTheRewardOfTheDealtPointsLane) {
  Env g = env();
  R().mode() = 1;
  Lane(0).point()[1] = 2;
  RunFrame(500, {0});
  const u32 reward = Reward(2, 1);
  const std::vector<SceneCall> expected = {
      {"BoxSurfaceHitsBox", {Target(0, 1), Bits(5.5f)}},
      {"HandleSetInWorld", {table, reward, 1, 0}},
      {"HandleSetLinkedValue", {table, reward, 0, Bits(1.0f)}},
      {"HandleSetInWorld", {table, reward, 1, 0}},
      {"HandleGetMatrix", {table, reward}},
      {"HandleSetMatrix", {table, reward, FrameOf(reward) + Frame::kModelling}},
      {"PlaySoundCue", {0x2000017, 0}},
  };
  EXPECT_EQ(Only({"BoxSurfaceHitsBox", "HandleSetInWorld", "HandleSetLinkedValue",
                  "HandleGetMatrix", "HandleSetMatrix", "PlaySoundCue"}),
            expected);
  EXPECT_EQ(g.Load<f32>(FrameOf(reward) + Frame::kModelling + 52), 157.0f);
  EXPECT_EQ(ObjectOf(reward).in_world(), 1u);
  EXPECT_EQ(Lane(0).look(), 1);
  EXPECT_EQ(Lane(0).lift(), 2);
  EXPECT_EQ(Lane(2).done(), 0);
}

TEST_F(LevelSequenceTest, LevelUpdateLaneSequenceTimesOutByModeWithItsRespawn) {
  const u32 actor_word = actor;
  struct Case {
    s32 mode;
    u32 pick, resolve, find;
    std::vector<SceneCall> calls;
  };
  // The lane reset shows as its twelve sound stops, one "reset" here.
  const SceneCall reset{"reset", {}};
  const Case cases[] = {
      {0, 0, 0, 0, {reset}},
      {1, 0, 1, 0, {{"StageActorPlayerSlotPoint", {}}, reset}},
      {1, 1, 0, 0, {{"StageActorPlayerSlotPoint", {}}, reset, {"StageActorFindSlotFor", {}}}},
      {1,
       1,
       1,
       0,
       {{"StageActorPlayerSlotPoint", {}},
        reset,
        {"StageActorFindSlotFor", {}},
        {"PlaceActorAtChildPoint", {actor_word, 0x40000AB, 33}}}},
      {2, 0, 0, 0, {{"GetPlayerNodePosition", {}}, reset}},
      {2,
       0,
       0,
       1,
       {{"GetPlayerNodePosition", {}},
        reset,
        {"PlaceActorAtChildPoint", {actor_word, kRingNode, 0}}}},
  };
  // The actor stands on lane 1's node; its lane point is found when it has a point.
  Actor().id() = 0x40000A1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 100 + c.pick * 10 + c.resolve + c.find);
    R().mode() = c.mode;
    pick = c.pick;
    resolve = c.resolve;
    if (c.find != 0) {
      actor_point = {{1.0f, 2.0f, 3.0f}};
    } else {
      actor_point.reset();
    }
    Lane(0).done() = 1;
    Lane(0).hit_time() = 50;
    // 10000 ms is not past the limit; 10001 is, once for the frame.
    RunFrame(10050, {});
    EXPECT_TRUE(CallsOf("StopSoundHandle").empty());
    RunFrame(10051, {});
    std::vector<SceneCall> calls;
    for (const SceneCall& call : log) {
      if (call.name == "StopSoundHandle") {
        if (calls.empty() || !(calls.back() == reset)) calls.push_back(reset);
      } else if (call.name == "PlaceActorAtChildPoint") {
        calls.push_back(call);
      } else if (call.name == "StageActorPlayerSlotPoint" || call.name == "StageActorFindSlotFor" ||
                 call.name == "GetPlayerNodePosition") {
        // The locals' addresses are the frame's: only the respawn's values are checked.
        calls.push_back({call.name, {}});
      }
    }
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(Lane(0).done(), 0);
  }
}

TEST_F(LevelSequenceTest, LevelUpdateLaneSequenceBlinksOpenLanesBeforeTheLimit) {
  Lane(0).done() = 1;
  Lane(0).hit_time() = 1000;
  Lane(2).look() = 1;
  // 5000 ms before the limit nothing blinks; 1 ms later the open lanes flip 0 to 2.
  RunFrame(6000, {});
  EXPECT_EQ(Lane(1).look(), 0);
  RunFrame(6001, {});
  EXPECT_EQ(Lane(0).look(), 0);
  EXPECT_EQ(Lane(1).look(), 2);
  EXPECT_EQ(Lane(2).look(), 1);
  EXPECT_EQ(Lane(3).look(), 2);
  EXPECT_EQ(Lane(3).blink_time(), 6001u);
  RunFrame(6501, {});
  EXPECT_EQ(Lane(1).look(), 2);
  RunFrame(6502, {});
  EXPECT_EQ(Lane(1).look(), 0);
  EXPECT_EQ(Lane(3).look(), 0);
  // A limit below 5000 wraps its lead: no lane blinks.
  env().Store<u32>(kLevelModeConstants + 4, 4000);
  Lane(1).blink_time() = 0;
  RunFrame(4500, {});
  EXPECT_EQ(Lane(1).look(), 0);
  EXPECT_EQ(Lane(1).blink_time(), 0u);
}

TEST_F(LevelSequenceTest, LevelUpdateLaneSequenceStepsTheFirstEligibleRingInModeTwo) {
  R().mode() = 2;
  R().variant() = 2;
  Actor().id() = 0x40000A0;  // lane 0's node: lane 0 matches
  Lane(1).done() = 1;
  // Lane 2's ring: 14 groups of one value each, 500 + the group.
  Env g = env();
  for (u32 i = 0; i < 14; ++i) {
    g.Store<u32>(kLaneRingGroups0 + 20 * i, 1);
    g.Store<u32>(kLaneRingGroups0 + 20 * i + 4, 500 + i);
  }
  for (u32 k = 0; k < 4; ++k) {
    Lane(k).groups() = 14;
    Lane(k).ring_groups() = kLaneRingGroups0;
    Lane(k).forward() = 1;
  }
  RunFrame(651, {});
  EXPECT_EQ(Lane(0).matched(), 1);
  EXPECT_EQ(Lane(0).ring_time(), 651u);
  EXPECT_EQ(Lane(2).group(), 1);
  EXPECT_EQ(Lane(2).value(), 501);
  EXPECT_EQ(Lane(3).group(), 0);
  EXPECT_EQ(Only({"StageActorSlotBurst"}),
            (std::vector<SceneCall>{{"StageActorSlotBurst", {record, 2}}}));
  // Not 650 ms later: no step.
  RunFrame(1301, {});
  EXPECT_TRUE(Only({"StageActorSlotBurst"}).empty());
  // Another selector stamps the time and steps nothing.
  R().variant() = 1;
  RunFrame(1302, {});
  EXPECT_EQ(Lane(0).ring_time(), 1302u);
  EXPECT_TRUE(Only({"StageActorSlotBurst"}).empty());
  EXPECT_EQ(Lane(2).group(), 1);
  EXPECT_EQ(CallThiscall<u32>(sym::game::LevelMarkLaneMatch.address, record, 3u), 1u);
  EXPECT_EQ(Lane(3).matched(), 0);
}

TEST_F(LevelSequenceTest, LevelUpdateLaneSequenceAboveModeTwoRunsOnlyTheLooksAndTheGate) {
  R().mode() = 3;
  for (u32 k = 0; k < 4; ++k) {
    Lane(k).look() = static_cast<s32>(k % 3);
    Lane(k).lift() = 1;  // the lifts would stop them: their targets have no matrix
  }
  RunFrame(100, {0});
  std::vector<SceneCall> looks;
  for (u32 k = 0; k < 4; ++k) {
    // Mode 3 reads the word past each three-word group: the next group's first.
    const u32 target = env().Load<u32>(Lane(k).by_mode(LaneEntry::kTarget, 3));
    const u32 companion = env().Load<u32>(Lane(k).by_mode(LaneEntry::kCompanion, 3));
    for (const u32 h : {target, companion}) {
      looks.push_back({"HandleGetModel", {table, h}});
      looks.push_back({"ModelTreeForAllParts", {kParts, h + 0x10000, Look(k, k % 3)}});
    }
  }
  EXPECT_EQ(log, looks);
  // Level state 1 with four lanes done: state 3, the actor's flags and the finale.
  R().state() = 1;
  for (u32 k = 0; k < 4; ++k) Lane(k).done() = 1;
  RunFrame(200, {});
  EXPECT_EQ(Only({"StageActorSetSequence", "SetFlagGroup", "StageActorStopShots"}),
            (std::vector<SceneCall>{{"StageActorSetSequence", {record, 3}},
                                    {"SetFlagGroup", {actor, 0, 1}},
                                    {"StageActorStopShots", {record}}}));
  EXPECT_EQ(R().glide_active(), 1);
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(Lane(k).lift(), 1);
}

}  // namespace
}  // namespace qv::game::level_sequence_test
