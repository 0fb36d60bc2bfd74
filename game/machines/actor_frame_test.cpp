// The actor's frame driver: the full update, the re-applied action and the idle frame by
// the follower record's state and pending flag, the start point's action in level 8 with
// its missing child and attribute record, the front-end state passed on once per placement;
// and the small methods of the follower record and the motion record.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/bodies/level_ring_effect.h"
#include "game/common/image_data.h"
#include "game/frontend/front_end_controller.h"
#include "game/frontend/image_data.h"
#include "game/machines/image_data.h"
#include "game/machines/testing/actor_fixture.h"
#include "symbols/game/machines.h"

namespace qv::game::actor_frame_test {
namespace {

using testing::SceneCall;

constexpr u32 kStep = sym::game::GameRecordStep.address;
constexpr u32 kChild = 0x4000021;

class ActorFrame : public testing::ActorFixture {
 protected:
  // Gives a view of the record in guest memory, so assigning through it changes what the step
  // under test reads.
  LevelRingEffect Follower() { return env()[Guest<LevelRingEffect>{follower}]; }
};

TEST_F(ActorFrame, GameRecordStepOverTheFollowersStates) {
  Env g = env();
  const u32 screen = Allocate(GameStateRecord::kSize);
  const u32 node = AddChild(kChild, 0x2000055, 1);
  // The node keeps its attribute pointer at +236. It is saved here because one case stores 0 over
  // it.
  const u32 attribute = g.Load<u32>(node + 236);
  // The log is compared in order, so control, contacts and state machine must run in this
  // sequence.
  const SceneCall full[] = {{"ActorControlStep", {actor}},
                            {"ProcessActorContacts", {actor}},
                            {"ActorMainStateMachine", {actor}}};
  const SceneCall machine{"ActorMainStateMachine", {actor}};
  // ApplyObjectAction is reached by a direct call and has no log entry expected under its own
  // name; the cue it leads to shows which action was applied.
  const auto cue = [](u32 n) { return SceneCall{"PlayActionCue", {n}}; };
  const SceneCall find{"ChildListFindById", {child_owner, kChild}};
  const SceneCall playback{"InputStartPlayback", {pads}};
  struct Case {
    const char* what;
    u32 level;
    s32 state;
    u32 pending;
    std::function<void()> arrange;
    u32 result;
    std::vector<SceneCall> calls;
    u32 pending_after;
  };
  // The loop does not reset the actor's index, so the level 5 rows placed after the level 8 ones
  // expect cue 10 from the index those rows leave behind. Reordering the rows can change that.
  const Case cases[] = {
      {"level 33: the full update, the flag kept",
       33,
       1,
       1,
       [] {},
       1,
       {full[0], full[1], full[2]},
       1},
      {"a pending request re-applies the action, then the machine",
       5,
       1,
       1,
       [] {},
       0,
       {cue(10), machine},
       0},
      {"level 8: action 3 at a point whose word is 1",
       8,
       1,
       1,
       [&] { g.Store<u32>(attribute + 8, 1); },
       0,
       {find, cue(3), machine},
       0},
      {"level 8: action 10 at another point",
       8,
       1,
       1,
       [&] { g.Store<u32>(attribute + 8, 2); },
       0,
       {find, cue(10), machine},
       0},
      {"level 8: no child",
       8,
       1,
       1,
       [&] { Actor().id() = kChild + 1; },
       0,
       {{"ChildListFindById", {child_owner, kChild + 1}}},
       0},
      {"level 8: no attribute record", 8, 1, 1, [&] { g.Store<u32>(node + 236, 0); }, 0, {find}, 0},
      {"state 0 with a request: the same", 5, 0, 1, [] {}, 0, {cue(10), machine}, 0},
      {"state 4 with a request: the same", 5, 4, 1, [] {}, 0, {cue(10), machine}, 0},
      {"state 4: the action again, no machine", 5, 4, 0, [] {}, 0, {cue(10)}, 0},
      {"state 1: nothing", 5, 1, 0, [] {}, 0, {}, 0},
      {"state 0: the full update", 5, 0, 0, [] {}, 1, {full[0], full[1], full[2]}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g.Store<u32>(kCurrentLevelNumber, c.level);
    // The pointer and the id are put back before each case, because the level 8 rows for a missing
    // child or attribute record change them.
    g.Store<u32>(node + 236, attribute);
    Actor().id() = kChild;
    Follower().state() = c.state;
    Follower().narrow() = c.pending;
    // Runs after the common setup, so a case can override any of it.
    c.arrange();
    // Cleared after arranging, so the log holds the step's own calls alone.
    ClearLog();
    EXPECT_EQ(CallThiscall(kStep, actor), c.result);
    EXPECT_EQ(log, c.calls);
    // Shows whether the request was taken: level 33 leaves it at 1, while the other rows end at 0.
    EXPECT_EQ(Follower().narrow(), c.pending_after);
  }

  // The front-end state goes on once after a placement; the playback only at state 506.
  g.Store<u32>(kCurrentLevelNumber, 5);
  // The last case left the pending flag at 0. With state 0 as well, the steps below take the full
  // update, the one path that passes the state on.
  Follower().state() = 0;
  g[kGameStateRecordPointer] = Guest<GameStateRecord>{screen};
  g[kFrontEndScreenState] = 0;
  for (u32 state : {506u, 7u}) {
    SCOPED_TRACE(state);
    // The state code is stored as a raw word at +376 of the record, where the step reads it.
    g.Store<u32>(screen + 376, state);
    Actor().no_shadow() = 1;
    ClearLog();
    EXPECT_EQ(CallThiscall(kStep, actor), 1u);
    std::vector<SceneCall> expected{full[0], full[1], full[2]};
    // Playback comes after the three update calls, so its entry belongs at the end of the expected
    // log.
    if (state == 506) expected.push_back(playback);
    EXPECT_EQ(log, expected);
    EXPECT_EQ(g[kFrontEndScreenState], state);
    EXPECT_EQ(Actor().no_shadow(), 0u);
    // Set back to 0 so that a second copy would show. The next step finds the placement flag
    // cleared and must leave this word alone.
    g[kFrontEndScreenState] = 0;
    ClearLog();
    CallThiscall(kStep, actor);
    EXPECT_EQ(log.size(), 3u) << "once per placement";
    EXPECT_EQ(g[kFrontEndScreenState], 0u);
  }
  // With a null record the step skips both the playback and the copy but still clears the flag.
  g[kGameStateRecordPointer] = Guest<GameStateRecord>{};
  Actor().no_shadow() = 1;
  CallThiscall(kStep, actor);
  EXPECT_EQ(Actor().no_shadow(), 0u) << "cleared without a screen too";

  // Kept for the end of the test, since the world pointer is not restored and a step without a
  // world returns 0 before any call.
  g.Store<u32>(kWorldRootPointer.address, 0);
  ClearLog();
  EXPECT_EQ(CallThiscall(kStep, actor), 0u);
  EXPECT_TRUE(log.empty()) << "no world";
}

TEST_F(ActorFrame, TakeMember1FlagGetMember0AndTheEmptyMethods) {
  // A value other than 1 checks that the result is 1 and not the stored number.
  Follower().narrow() = 5;
  EXPECT_EQ(CallThiscall(sym::game::TakeMember1Flag.address, follower), 1u);
  EXPECT_EQ(Follower().narrow(), 0u);
  EXPECT_EQ(CallThiscall(sym::game::TakeMember1Flag.address, follower), 0u);
  Follower().state() = 4;
  EXPECT_EQ(CallThiscall(sym::game::GetMember0.address, follower), 4u);
  for (const u32 entry : {sym::game::NoOpMethodA.address, sym::game::NoOpMethodB.address}) {
    CallThiscall<void>(entry, actor + 944);
    // The empty methods return nothing, so the return register must come back unchanged.
    EXPECT_TRUE(KeepsEax());
  }
  // The 1 is the caller's own result, since the empty method it calls supplies none.
  EXPECT_EQ(CallThiscall(sym::game::ActorCallSubRecordB.address, actor), 1u);
}

}  // namespace
}  // namespace qv::game::actor_frame_test
