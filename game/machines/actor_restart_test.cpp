// The actor's restart: the end of the run, the respawn with its counters and the level's
// node resets, the end of each effect mode, and the switch of one child node.

#include "game/machines/actor_restart.h"

#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/behaviour/stage_records.h"
#include "game/commands/child_motion.h"
#include "game/frontend/front_end_controller.h"
#include "game/machines/actor_checkpoints.h"
#include "game/machines/testing/actor_places_fixture.h"
#include "game/records/shell.h"
#include "symbols/game/commands.h"
#include "symbols/game/machines.h"

namespace qv::game::places_testing::actor_restart_test {
namespace {

constexpr u32 kModelHandle = 0x2000099;

// Gives the actor a current model: index 0 selects the first handle of the table, and that handle
// leads to a planted object, so the effect's part calls have something to resolve.
class ActorRestartTest : public ActorPlacesFixture {
 protected:
  void SetUp() override {
    ActorPlacesFixture::SetUp();
    Actor().index() = 0;
    env().Store<u32>(actor + ActorRecord::kHandles, kModelHandle);
    object = AddObject(kModelHandle);
    World().level_objects() = Guest<LevelObjectManager>{Allocate(16)};
  }
  u32 object = 0;
};

// Runs both ways out of the restart with the shell's mode at 0 and at 1. A count of 1 ends the run
// in both; a count of 3 becomes 2, or stays 3 when kept.
TEST_F(ActorRestartTest, ActorRestartEndsTheRunOrRespawnsByTheCount) {
  Env g = env();
  struct Case {
    const char* name;
    u16 restarts;
    u32 keep;
    u16 restarts_after;
    bool ended;
  };
  const Case cases[] = {
      {"the last restart", 1, 0, 0, true},
      {"the last restart while the count is kept", 1, 1, 0, true},
      {"a restart", 3, 0, 2, false},
      {"a restart keeping the count", 3, 1, 3, false},
  };
  for (const Case& c : cases) {
    const ActorRecord a = Actor();
    a.word326() = c.restarts;
    a.collected() = 6;
    // Nonzero beforehand, so that the cleared flags at the end of a run are a visible change.
    a.flags() = 0x55;
    a.restarted() = 0;
    g[CurrentShell(g)].mode() = c.keep;
    g[kPlayRequestPending] = 0;
    // Level 26 has a reset table, so the absence of node lookups in the ended cases shows that the
    // early return was taken.
    SetLevel(26);
    ClearLog();
    CallThiscall<void>(sym::game::ActorRestart.address, actor);
    EXPECT_EQ(u32{a.word326()}, c.restarts_after) << c.name;
    EXPECT_EQ(u32{g[kPlayRequestPending]}, c.ended ? 1u : 0u) << c.name;
    if (c.ended) {
      EXPECT_EQ(CallNames(), (std::vector<std::string>{"StopAllRumble", "PostFrontEndRequest",
                                                       "ActorRemoveAllModels"}))
          << c.name;
      EXPECT_EQ(CallsOf("PostFrontEndRequest")[0].words,
                (std::vector<u32>{kFrontEndController.address, 100, 1, 21, 0}));
      EXPECT_EQ(u32{a.flags()}, 0u) << c.name;
      EXPECT_TRUE(CallsOf("ChildListFindById").empty()) << c.name;
    } else {
      const auto names = CallNames();
      // Only the first four calls and the last are fixed here, which leaves out the calls the
      // respawn makes in between.
      EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
                (std::vector<std::string>{"StopAllRumble", "ActorRemoveAllModels",
                                          "GameRecordSetUp", "CameraRestoreSnapshot"}))
          << c.name;
      EXPECT_EQ(names.back(), "ScreenFadeStartMode2") << c.name;
      EXPECT_EQ(CallsOf("GameRecordSetUp")[0].words, (std::vector<u32>{actor, 0}));
      EXPECT_EQ(CallsOf("CameraRestoreSnapshot")[0].words, (std::vector<u32>{camera}));
      EXPECT_EQ(CallsOf("ScreenFadeStartMode2")[0].words, (std::vector<u32>{1000, 0}));
      EXPECT_EQ(u32{a.collected()}, 6u) << c.name;
      EXPECT_EQ(u32{a.restarted()}, 1u) << c.name;
      // Level 26's four nodes, in order (none of them planted).
      std::vector<u32> ids;
      for (const auto& call : CallsOf("ChildListFindById")) ids.push_back(call.words[1]);
      // Only the last four lookups are compared, because the respawn may look up nodes of its own
      // before the resets.
      EXPECT_EQ(std::vector<u32>(ids.end() - 4, ids.end()),
                (std::vector<u32>{0x400007A, 0x40001BE, 0x400017A, 0x4000092}))
          << c.name;
    }
  }
}

// Checks the calls and cleared fields for modes 1 to 3, and that the unknown mode 4 changes
// nothing.
TEST_F(ActorRestartTest, ActorRestartEndsEachEffectMode) {
  Env g = env();
  u32 colour = 0;
  u32 byte = 0;
  // Both fakes read the value during the call, because the address they get points into
  // EndEffect's stack frame, which is given up when it returns.
  testing::Fake<void(u32, u32, u32), Convention::kThiscall> part_value(
      sym::game::HandleSetPartValue.address,
      [&](Env& e, u32, u32, u32 v) { colour = e.Load<u32>(v); });
  testing::Fake<void(u32, u32, u32), Convention::kThiscall> all_parts(
      sym::game::ObjectForAllParts.address, [&](Env& e, u32, u32, u32 v) { byte = e.Load<u8>(v); });
  struct Case {
    u32 mode;
    std::vector<std::string> calls;
  };
  // The part value and all-parts calls are missing from these lists because the local fakes take
  // them; they are checked after the loop.
  const Case cases[] = {
      {3, {"ComponentRefDetach", "GetTableEntryWithFallback", "HandleSetPartFlags"}},
      {2, {"GetTableEntryWithFallback"}},
      {1, {"ComponentRefDetach"}},
      {4, {}},
  };
  for (const Case& c : cases) {
    const ActorRecord a = Actor();
    // A count of 1 selects the short way out, so the calls around the effect's are known: one
    // before and two after, which are stripped below.
    a.word326() = 1;
    a.effect_mode() = c.mode;
    // A nonzero time shows whether it was cleared: modes 1 to 3 leave 0, mode 4 leaves 77.
    a.effect_time() = 77;
    ClearLog();
    ActorRestart(g, Guest<ActorRecord>{actor});
    auto names = CallNames();
    names.erase(names.begin());                 // the rumble's stop
    names.erase(names.end() - 2, names.end());  // the end of the run
    EXPECT_EQ(names, c.calls) << c.mode;
    EXPECT_EQ(u32{a.effect_mode()}, c.mode == 4 ? 4u : 0u) << c.mode;
    EXPECT_EQ(u32{a.effect_time()}, c.mode == 4 ? 77u : 0u) << c.mode;
    if (c.mode == 3) {
      // Part flag 4 set again on the current model.
      EXPECT_EQ(CallsOf("HandleSetPartFlags").at(0).words,
                (std::vector<u32>{World().child_list_owner().Get().address, kModelHandle, 4, 1}));
      EXPECT_EQ(CallsOf("ComponentRefDetach").at(0).words,
                (std::vector<u32>{a.effect_component()}));
    }
  }
  const u32 owner = World().child_list_owner().Get().address;
  // One call over all four cases: mode 3 alone sets a part value, just as mode 2 alone goes
  // through all parts, with the resolved object in place of the handle.
  EXPECT_EQ(part_value.calls().size(), 1u);
  EXPECT_EQ(std::get<1>(part_value.calls()[0].args), kModelHandle);
  EXPECT_EQ(std::get<0>(part_value.calls()[0].args), owner);
  EXPECT_EQ(colour, 0xFFFFFFFFu);
  ASSERT_EQ(all_parts.calls().size(), 1u);
  EXPECT_EQ(std::get<1>(all_parts.calls()[0].args), object);
  EXPECT_EQ(byte, 0xFFu);
}

// Drives the switch with modes whose upper bits are set, then with an id that is not there and a
// node without its body record.
TEST_F(ActorRestartTest, ChildNodeSetActiveByMode) {
  Env g = env();
  const u32 node = AddWalkable(0x4000001, 0x2000001, {});
  const ChildMover body = g[Guest<ChildMover>{Node(node).mover()}];
  // Bit 0x1 is the running bit that switching off must clear; 0x2 is there to show that other bits
  // survive.
  body.flags() = 0x3;
  body.time() = 4.0f;
  struct Case {
    u32 mode;
    u32 flags_after;
    f32 time_after;
    size_t resumed;
  };
  // The cases build on each other, as neither the body nor the log is reset between them. Mode 2
  // changes nothing, 0x101 resumes the animation and leaves the body alone, and 0x100 stops the
  // body: 0x3 without 0x1, plus 0x800, is 0x802. The resumed column is therefore a running total,
  // and stays 1 in the last case.
  const Case cases[] = {{2, 0x3, 4.0f, 0}, {0x101, 0x3, 4.0f, 1}, {0x100, 0x802, 0.0f, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(CallThiscall(sym::game::ChildNodeSetActive.address, 0u, 0x4000001u, c.mode), 1u);
    EXPECT_EQ(u32{body.flags()}, c.flags_after) << c.mode;
    EXPECT_EQ(f32{body.time()}, c.time_after) << c.mode;
    EXPECT_EQ(CallsOf("HandleResumeAnimation").size(), c.resumed) << c.mode;
  }
  EXPECT_EQ(CallsOf("HandleResumeAnimation")[0].words,
            (std::vector<u32>{World().object_table().Get().address, 0x2000001, 1}));
  // No such node; a node without its body record answers found and changes nothing.
  ClearLog();
  // A null actor is enough here, since the switch does not read it.
  EXPECT_EQ(ChildNodeSetActive(g, Guest<ActorRecord>{0}, 0x4000009, 1), 0u);
  EXPECT_TRUE(CallsOf("HandleResumeAnimation").empty());
  // Without a body record, switching off has nothing to write, yet the node was found and the
  // answer is still 1.
  Node(node).mover() = 0;
  EXPECT_EQ(ChildNodeSetActive(g, Guest<ActorRecord>{0}, 0x4000001, 0), 1u);
}

// Plants every node of each level's table, so that the resets can be seen in the body records and
// not only as lookups.
TEST_F(ActorRestartTest, ActorRestartResetsTheLevelsNodesInOrder) {
  Env g = env();
  struct Case {
    u32 level;
    std::vector<u32> ids;
    u32 switched_on;
  };
  // A switched_on of 0 means that the level turns no node on; level 20 only stops its three.
  const Case cases[] = {
      {26, {0x400007A, 0x40001BE, 0x400017A, 0x4000092}, 0x400017A},
      {20, {0x400006E, 0x4000074, 0x4000075}, 0},
  };
  for (const Case& c : cases) {
    std::vector<u32> bodies;
    for (const u32 id : c.ids) {
      // Each node's target handle is its id less 0x2000000, so 0x400017A gets 0x200017A, which the
      // resume check below relies on.
      const u32 node = AddWalkable(id, id - 0x2000000, {});
      bodies.push_back(Node(node).mover());
      // The word at +4 of the body holds its flags; 0x1 starts each one running.
      g.Store<u32>(bodies.back() + 4, 0x1);
    }
    SetLevel(c.level);
    // Any count other than 1 takes the respawn path, the only one that reaches the resets. It is
    // set again for each level because a restart lowers it.
    Actor().word326() = 3;
    ClearLog();
    ActorRestart(g, Guest<ActorRecord>{actor});
    for (u32 i = 0; i < c.ids.size(); ++i) {
      const bool on = c.ids[i] == c.switched_on;
      // A stopped body goes from 0x1 to 0x800. The node switched on keeps 0x1, as switching on
      // only resumes the animation.
      EXPECT_EQ(g.Load<u32>(bodies[i] + 4), on ? 0x1u : 0x800u) << std::hex << c.ids[i];
    }
    const auto resumed = CallsOf("HandleResumeAnimation");
    EXPECT_EQ(resumed.size(), c.switched_on != 0 ? 1u : 0u);
    if (c.switched_on != 0) {
      EXPECT_EQ(resumed[0].words[1], c.switched_on - 0x2000000);
    }
  }
}

// A checkpoint taken through its entry on point 5 of a planted child, a move, then a
// restart through its entry with 3 restarts left: the actor stands on point 5 again with 2
// left, its pick-ups kept and its facing from the planted table.
TEST_F(ActorRestartTest, ActorRestartStandsTheActorOnItsCheckpoint) {
  std::vector<Quad> quads;
  // Point i lies at x = 10 * i, so the x position alone tells which point the actor was put on: 50
  // for point 5.
  for (u32 i = 0; i < 8; ++i) quads.push_back({10.0f * static_cast<f32>(i), 2.0f, 5.0f, 1});
  AddWalkable(0x4000042, 0x2000042, quads);
  SetLevel(20);  // level - 2 = 18 reaches the handler 0x109F7F: code 3
  const ActorRecord a = Actor();
  StandOn(0x4000042, 5);
  a.word326() = 3;
  // The pick-ups differ between the checkpoint (1) and the restart (4), so the final 4 shows that
  // the value at the restart is kept, not the one at the checkpoint.
  a.collected() = 1;
  EXPECT_EQ(CallThiscall(sym::game::CopyTransformState.address, actor, 0u), 1u);
  // Moves the actor to point 1 and x = 10 first, so the final spot and position can only come from
  // the respawn.
  StandOn(0x4000042, 1);
  a.position()[0] = 10.0f;
  a.collected() = 4;
  ClearLog();
  CallThiscall<void>(sym::game::ActorRestart.address, actor);
  EXPECT_EQ(u32{a.id()}, 0x4000042u);
  EXPECT_EQ(u32{a.spot()}, 5u);
  EXPECT_EQ(f32{a.position()[0]}, 50.0f);
  EXPECT_EQ(f32{a.position()[1]}, 2.0f);
  EXPECT_EQ(f32{a.position()[2]}, 5.0f);
  EXPECT_EQ(u32{a.word326()}, 2u);
  EXPECT_EQ(u32{a.collected()}, 4u);
  // The third word passed is the code 3 that the level selected above.
  EXPECT_EQ(CallsOf("GetMoveDirection").at(0).words[2], 3u);
  EXPECT_EQ(CallsOf("OrientActorMatrix").size(), 1u);
}

}  // namespace
}  // namespace qv::game::places_testing::actor_restart_test
