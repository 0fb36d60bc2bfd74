// The checkpoint snapshot, the respawn with its facing switch, the motion record's save and
// restore and the reset of the animated children.

#include "game/machines/actor_checkpoints.h"

#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/matrix.h"
#include "game/common/guest_calls.h"
#include "game/machines/testing/actor_places_fixture.h"
#include "symbols/game/machines.h"

namespace qv::game::places_testing::actor_checkpoints_test {
namespace {

// Id of the child SetUp adds and Stand puts the actor on; its point table holds spots 0 to 5, so
// spot 6 is the first one out of range.
constexpr u32 kChild = 0x4000001;

// Fixture with one walkable child whose six points lie ten units apart in x, while its matrix
// lifts them by 10 in y, so point 5 must come out at (50, 10, 0). The respawn tests record a
// checkpoint first and then disturb the actor, so a value that returns has to come from the record
// and not from what was left standing.
class ActorCheckpoints : public ActorPlacesFixture {
 protected:
  void SetUp() override {
    ActorPlacesFixture::SetUp();
    std::vector<Quad> quads;
    for (u32 i = 0; i < 6; ++i) quads.push_back({10.0f * static_cast<f32>(i), 0, 0, 1});
    node = AddWalkable(kChild, 0x2000001, quads);
    Translate(node, 0, 10, 0);
    follower = Allocate(64);
    // The word at +8 of the level objects is what the respawn hands to the ring effect as its
    // first argument, so the test can recognise it by this address.
    env().Store<u32>(World().level_objects().Get().address + 8, follower);
  }
  // A view into the actor's own record, not a copy: writing through it changes the state the
  // checkpoint saves.
  ActorMotion Motion() { return env()[Guest<ActorMotion>{actor + kActorMotionOffset}]; }
  // The actor standing on point `spot` with a recognisable record.
  void Stand(u32 spot, s32 action = 12) {
    const ActorRecord a = Actor();
    StandOn(kChild, spot);
    a.placement() = 0x77;
    // Word i of the transform becomes 0x100 + i, so a copy shows which word it came from: word 0
    // is 0x100 and word 15, at byte 60, is 0x10F. The values are bit patterns to compare, not
    // usable floats.
    for (u32 i = 0; i < 16; ++i) env().Store<u32>(a.transform().Address() + 4 * i, 0x100 + i);
    a.flags() = 0x33;
    a.index() = action;
  }
  u32 Word(u32 offset) { return env().Load<u32>(actor + offset); }
  u32 node = 0;
  u32 follower = 0;
};

// A point argument of 0 records the spot the actor stands on, here 5; another value, such as 7, is
// recorded in its place. One call must also save the motion record, which is why velocity, mode
// and height are set first.
TEST_F(ActorCheckpoints, CopyTransformStateTakesTheRestartStateIntoTheSnapshot) {
  Stand(5);
  const ActorMotion m = Motion();
  m.velocity()[0] = 1.5f;
  m.velocity()[2] = -2.5f;
  m.mode() = 2;
  m.height() = 1.5f;
  EXPECT_EQ(CallThiscall(sym::game::CopyTransformState.address, actor, 0u), 1u);
  const ActorRecord a = Actor();
  EXPECT_EQ(u32{a.restart_id()}, kChild);
  EXPECT_EQ(u32{a.restart_spot()}, 5u);
  EXPECT_EQ(u32{a.restart_placement()}, 0x77u);
  // The restart matrix begins at +352, so +412 is its word 15, which Stand set to 0x10F; this
  // checks that the copy reaches the last word.
  EXPECT_EQ(Word(352 + 60), 0x10Fu);
  EXPECT_EQ(u32{a.restart_flags()}, 0x33u);
  EXPECT_EQ(u32{a.restart_action()}, 12u);
  // The snapshot holds the record from +32, restart slots included.
  EXPECT_EQ(Word(448), kChild);
  // A record offset o lands at 432 + o - 32, that is o + 400. So 448 and 452 mirror the id and
  // spot at +48 and +52, and 736 and 740 mirror the restart pair at +336 and +340.
  EXPECT_EQ(Word(452), 5u);
  EXPECT_EQ(Word(736), kChild);
  EXPECT_EQ(Word(740), 5u);
  // The transform starts at +144, so its first word has its copy at +544.
  EXPECT_EQ(Word(432 + 144 - 32), 0x100u);
  EXPECT_EQ(std::bit_cast<f32>(u32{m.saved_velocity()[2]}), -2.5f);
  EXPECT_EQ(u32{m.saved_mode()}, 2u);
  EXPECT_EQ(f32{m.height_copy()}, 1.5f);
  // A point given overrides the current one, in the snapshot too.
  EXPECT_EQ(CallThiscall(sym::game::CopyTransformState.address, actor, 7u), 1u);
  EXPECT_EQ(u32{a.restart_spot()}, 7u);
  EXPECT_EQ(Word(740), 7u);
  // The given point replaces the restart spot only. The snapshot's copy of the current spot stays
  // 5, the point the actor really stood on.
  EXPECT_EQ(Word(452), 5u);
}

// Both calls return the address of the motion record. Values are changed between save and restore,
// so getting 3.0 and mode 1 back proves they were read from the saved half.
TEST_F(ActorCheckpoints, SaveAndRestoreMotionStateCopyTheirHalves) {
  Env g = env();
  const ActorMotion m = Motion();
  m.velocity()[1] = 3.0f;
  m.mode() = 1;
  m.height() = 9.0f;
  EXPECT_EQ(CallThiscall(sym::game::SaveMotionState.address, m.Address()), m.Address());
  m.velocity()[1] = 4.0f;
  m.mode() = 2;
  m.height() = 10.0f;
  EXPECT_EQ(RestoreMotionState(g, PointerTo(m)), m.Address());
  EXPECT_EQ(f32{m.velocity()[1]}, 3.0f);
  EXPECT_EQ(u32{m.mode()}, 1u);
  // Height is not treated like velocity and mode: the restore, too, refreshes the copy from the
  // current height. It therefore ends at 10.0 and not at the 9.0 that was current at the save.
  EXPECT_EQ(f32{m.height_copy()}, 10.0f);
}

// Records at spot 5, moves the actor to spot 2 with other values, respawns, and then sorts the
// fields into those kept, those restored and those set to fixed values.
TEST_F(ActorCheckpoints, RespawnActorAtCheckpointPutsTheSnapshotBackOnThePoint) {
  Env g = env();
  Stand(5);
  const ActorRecord a = Actor();
  a.collected() = 3;
  a.word326() = 4;
  Motion().mode() = 1;
  CopyTransformState(g, Guest<ActorRecord>{actor}, 0);
  // Moved on since, with other counters and effect words.
  Stand(2, 30);
  a.collected() = 9;
  a.word326() = 2;
  a.effect_mode() = 3;
  a.effect_time() = 50;
  a.marker() = 8;
  a.contact_flag() = 1;
  Motion().mode() = 2;
  SetLevel(6);  // the handler 0x1096B7: code 1 for every point
  select_answer = 2;
  move_direction[0] = 0.25f;
  ClearLog();
  EXPECT_EQ(CallThiscall(sym::game::RespawnActorAtCheckpoint.address, actor), 1u);
  // The snapshot was taken with 3 and 4 in these counters, yet the later 9 and 2 must survive: the
  // respawn carries them across the restore, so the player's pick-ups since the checkpoint are not
  // lost.
  EXPECT_EQ(u32{a.collected()}, 9u);
  EXPECT_EQ(u32{a.word326()}, 2u);
  EXPECT_EQ(u32{a.id()}, kChild);
  EXPECT_EQ(u32{a.spot()}, 5u);
  EXPECT_EQ(Word(32), kNone);
  for (const u32 offset : {36u, 40u, 44u, 300u, 328u, 332u}) EXPECT_EQ(Word(offset), 0u) << offset;
  EXPECT_EQ(Word(832), 1u);
  EXPECT_EQ(Word(836), 1u);
  // Point 5 placed by the child's matrix, in all three matrices.
  EXPECT_EQ(f32{a.position()[0]}, 50.0f);
  EXPECT_EQ(f32{a.position()[1]}, 10.0f);
  EXPECT_EQ(g.Load<f32>(a.matrix_b().Address() + 48), 50.0f);
  EXPECT_EQ(g.Load<f32>(a.matrix_a().Address() + 52), 10.0f);
  // Flags and action end at fixed values, 4 and 10, and not at the recorded 0x33 and 12.
  EXPECT_EQ(u32{a.flags()}, 4u);
  EXPECT_EQ(s32{a.index()}, 10);
  EXPECT_EQ(u32{a.pending_action()}, 10u);
  EXPECT_EQ(u32{Motion().mode()}, 1u);
  // The order matters: the first three calls turn the actor, the next six rewind the animated
  // child in the sequence the last test checks on its own, and the ring effect comes last, when
  // the position is final.
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"GetMoveDirection", "SelectVectorIndex",
                                                   "OrientActorMatrix", "HandleResumeAnimation",
                                                   "HandleSetAnimationModes", "HandleSetAnimation",
                                                   "HandlePauseAnimation", "HandleResumeAnimation",
                                                   "HandleSetInWorld", "LevelRingEffectStart"}));
  // Facing code 1; direction 2 turned by the child's matrix, the stored up vector turned too.
  EXPECT_EQ(CallsOf("GetMoveDirection")[0].words[2], 1u);
  const auto select = CallsOf("SelectVectorIndex")[0].words;
  EXPECT_EQ(select[2], 4u);
  EXPECT_EQ(g.Load<f32>(select[3]), 0.25f);
  const auto orient = CallsOf("OrientActorMatrix")[0].words;
  EXPECT_EQ(std::bit_cast<f32>(orient[1]), -1.0f);
  EXPECT_EQ(std::bit_cast<f32>(orient[5]), 1.0f);
  const auto ring = CallsOf("LevelRingEffectStart")[0].words;
  EXPECT_EQ(ring, (std::vector<u32>{follower, a.position().Address()}));
  // Level 8 keeps the restart matrix's orientation.
  SetLevel(8);
  ClearLog();
  // No new checkpoint is recorded before this second respawn, so it also shows that a respawn does
  // not use the snapshot up.
  EXPECT_EQ(RespawnActorAtCheckpoint(g, Guest<ActorRecord>{actor}), 1u);
  EXPECT_TRUE(CallsOf("OrientActorMatrix").empty());
  EXPECT_EQ(CallsOf("SelectVectorIndex").size(), 1u);
  // Word 4 of the transform still carries the 0x104 that Stand planted before the recording, so
  // placing the actor left this part of the matrix alone.
  EXPECT_EQ(g.Load<u32>(a.transform().Address() + 16), 0x104u);
}

// With sub-kind 0 the respawn applies an action picked by the class of the recorded one: 18 for
// class 4, 35 otherwise. With sub-kind 2 it applies none and the recorded 13 stays. The pending
// action is 10 in all three cases.
TEST_F(ActorCheckpoints, RespawnActorAtCheckpointBySubKind) {
  Env g = env();
  struct Case {
    const char* name;
    u32 sub_kind;
    s32 action;
    s32 action_after;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> reset = {"HandleResumeAnimation", "HandleSetAnimationModes",
                                          "HandleSetAnimation",    "HandlePauseAnimation",
                                          "HandleResumeAnimation", "HandleSetInWorld",
                                          "LevelRingEffectStart"};
  // Takes its argument by value and appends the shared tail of calls, so each case names just the
  // calls that come before the rewind.
  auto with = [&](std::vector<std::string> first) {
    first.insert(first.end(), reset.begin(), reset.end());
    return first;
  };
  const Case cases[] = {
      {"an entry, action of class 4", 0, 12, 18, with({"ApplyObjectAction"})},
      {"an entry, another class", 0, 13, 35, with({"ApplyObjectAction"})},
      {"another sub-kind", 2, 13, 13, with({})},
  };
  for (const Case& c : cases) {
    Stand(3, c.action);
    CopyTransformState(g, Guest<ActorRecord>{actor}, 0);
    Stand(1, c.action);
    // Set after the recording, so the respawn has to read the sub-kind from the child as it is
    // now.
    Attr(node).type() = c.sub_kind;
    ClearLog();
    EXPECT_EQ(RespawnActorAtCheckpoint(g, Guest<ActorRecord>{actor}), 1u) << c.name;
    EXPECT_EQ(CallNames(), c.calls) << c.name;
    EXPECT_EQ(s32{Actor().index()}, c.action_after) << c.name;
    EXPECT_EQ(u32{Actor().spot()}, 3u) << c.name;
    EXPECT_EQ(u32{Actor().pending_action()}, 10u) << c.name;
    if (c.sub_kind == 0) {
      EXPECT_EQ(CallsOf("ApplyObjectAction")[0].words,
                (std::vector<u32>{actor, static_cast<u32>(c.action_after)}));
      EXPECT_EQ(u32{Actor().flags()}, 4u);
      // The first word of the pattern is found in matrix_b, so the recorded orientation reached it
      // unturned.
      EXPECT_EQ(g.Load<u32>(Actor().matrix_b().Address()), 0x100u);
    }
  }
}

// Each case fails to find the restart point, and the respawn must answer 0 having changed the
// early words but made no logged call and left the motion record alone.
TEST_F(ActorCheckpoints, RespawnActorAtCheckpointStopsWithoutTheRestartPoint) {
  Env g = env();
  const u32 bare = AddBare(0x4000002);
  (void)bare;
  struct Case {
    const char* name;
    u32 id, spot;
  };
  const Case cases[] = {
      {"a point equal to the count", kChild, 6},
      {"no attribute record", 0x4000002, 0},
      {"no such child", 0x4000009, 0},
  };
  for (const Case& c : cases) {
    Stand(c.spot);
    // Stand has just put the actor on kChild, so the id is overwritten before the recording to
    // make the checkpoint name the child under test.
    Actor().id() = c.id;
    Actor().pending_action() = 44;
    CopyTransformState(g, Guest<ActorRecord>{actor}, 0);
    // Changed after the recording: a restore of the motion record would overwrite the 5, so
    // finding it unchanged shows the respawn stopped earlier.
    Motion().mode() = 5;
    ClearLog();
    EXPECT_EQ(RespawnActorAtCheckpoint(g, Guest<ActorRecord>{actor}), 0u) << c.name;
    EXPECT_EQ(CallNames(), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(u32{Actor().pending_action()}, 44u) << c.name;
    EXPECT_EQ(u32{Motion().mode()}, 5u) << c.name;
    // Step 2 ran: the respawn words are set.
    EXPECT_EQ(Word(832), 1u) << c.name;
  }
}

// Each handler of the facing switch with its listed values of p and one other; the inner
// byte tables planted to reach each of their labels.
TEST_F(ActorCheckpoints, RespawnActorAtCheckpointFacesByTheLevelTable) {
  Env g = env();
  const auto byte = [&](u32 bytes, u32 at, u8 value) { g.Store<u8>(bytes + at, value); };
  // The planted bytes choose which inner label certain points reach, so the codes expected below
  // depend on them; change both together.
  byte(kFacingBytesA, 178, 0);
  byte(kFacingBytesA, 2, 1);
  byte(kFacingBytesA, 195, 1);
  byte(kFacingBytesA, 334, 2);
  byte(kFacingBytesA, 196, 3);
  byte(kFacingBytesA, 351, 0);
  byte(kFacingBytesA, 452, 1);
  byte(kFacingBytesA, 465, 0);
  byte(kFacingBytesA, 627, 0);
  byte(kFacingBytesB, 0, 1);
  byte(kFacingBytesB, 144, 1);
  byte(kFacingBytesB, 161, 0);
  byte(kFacingBytesB, 309, 1);
  byte(kFacingBytesB, 330, 2);
  byte(kFacingBytesB, 462, 1);
  // Listed points are paired with close neighbours that fall outside, to pin the edges: level 16
  // gives 1 for 43 and 0 for 44. The fallback is not 0 everywhere: level 21 answers 2 for the
  // unlisted 11, and level 6 answers 1 for 999.
  struct Case {
    u32 level;
    std::vector<std::pair<u32, u32>> codes;  // p, code
  };
  const Case cases[] = {
      {0, {{15, 0}}},
      {1, {{15, 0}}},
      {31, {{15, 0}}},
      {2, {{15, 3}, {172, 0}, {16, 0}}},
      {3, {{40, 2}, {108, 2}, {82, 0}, {340, 0}, {381, 3}, {41, 0}}},
      {4, {{2, 2}, {29, 2}, {224, 2}, {129, 1}, {247, 3}, {312, 3}, {3, 0}}},
      {5, {{186, 1}, {10, 0}, {187, 0}, {7, 0}}},
      {6, {{0, 1}, {999, 1}}},
      {7, {{5, 0}}},
      {8, {{5, 0}}},
      {9, {{55, 1}, {92, 2}, {464, 2}, {207, 0}, {260, 0}, {341, 3}, {56, 0}}},
      {10, {{2, 2}, {12, 0}, {62, 0}, {125, 0}, {155, 1}, {280, 1}, {3, 0}}},
      {11,
       {{410, 3},
        {524, 3},
        {732, 1},
        {962, 2},
        {247, 0},
        {566, 0},
        {1000, 0},
        {64, 1},
        {203, 2},
        {65, 0},
        {204, 0},
        {63, 0}}},
      {12, {{1, 3}, {102, 2}, {103, 0}, {0, 0}}},
      {13, {{6, 3}, {168, 3}, {169, 0}, {5, 0}}},
      {14, {{149, 2}, {150, 0}}},
      {15, {{11, 3}, {12, 0}}},
      {16, {{43, 1}, {44, 0}}},
      {17, {{1, 1}, {145, 1}, {146, 0}, {0, 0}}},
      {18, {{239, 1}, {240, 0}}},
      {19, {{205, 0}, {290, 1}, {405, 2}, {408, 3}, {656, 3}, {688, 3}, {206, 0}}},
      {20, {{0, 3}, {77, 3}}},
      {21, {{10, 1}, {55, 1}, {312, 1}, {396, 1}, {133, 2}, {332, 0}, {364, 3}, {400, 3}, {11, 2}}},
      {22, {{8, 0}, {58, 0}, {154, 0}, {25, 1}, {291, 1}, {38, 3}, {9, 0}}},
      {23, {{21, 2}, {169, 1}, {170, 0}, {20, 0}}},
      {24, {{481, 3}, {482, 0}}},
      {25, {{1, 2}, {2, 0}}},
      {26, {{6, 3}, {138, 2}, {139, 0}, {5, 0}}},
      {27, {{6, 0}}},
  };
  for (const Case& c : cases) {
    for (const auto& [p, code] : c.codes) {
      EXPECT_EQ(RespawnFacingCode(g, c.level, p), code) << "level " << c.level << " p " << p;
    }
  }
  // A word that is none of the handlers, in the level table or in an inner table, is called.
  testing::Fake<void(), Convention::kCdecl> stray(testing::Stray(kStrayFacing), [] {});
  EXPECT_EQ(RespawnFacingCode(g, 28, 0), kJumpedAway);
  // Has to follow the loop, which expects code 0 for level 5 and point 10. Replacing the second
  // word of this inner table sends the same pair to the stray function.
  g.Store<u32>(kFacingInner4 + 4, kStrayFacing);
  EXPECT_EQ(RespawnFacingCode(g, 5, 10), kJumpedAway);
  EXPECT_EQ(stray.calls().size(), 2u);
}

// Five children are added and just the first meets all the conditions; the others each lack one,
// and the expected list leaves no room for a call on their behalf.
TEST_F(ActorCheckpoints, ResetActiveAnimatedChildrenRewindsEachActiveAnimatedChild) {
  Env g = env();
  // Empties the fixture's child list, so that the animated child made by SetUp adds no calls.
  order.clear();
  const u32 animated = AddWalkable(0x4000010, 0x2000010, {});
  const ChildKeyBlock saved = g[Guest<ChildKeyBlock>{Attr(animated).data()}];
  saved.animation_word40() = 1;
  saved.animation_word44() = 2;
  // The modes have to be read before the header is cleared: the call below must receive 0x21
  // although the field ends at 0.
  saved.animation_modes() = 0x21;
  const u32 inactive = AddWalkable(0x4000011, 0x2000011, {});
  Node(inactive).motion_flag() = 0;
  AddWalkable(0x4000012, 0x2000012, {}, 3);
  AddBare(0x4000013);
  const u32 headerless = AddWalkable(0x4000014, 0x2000014, {});
  Attr(headerless).data() = 0;
  ClearLog();
  // The actor pointer is 0, so the reset must work without reading an actor record.
  EXPECT_EQ(CallThiscall(sym::game::ResetActiveAnimatedChildren.address, 0u), 1u);
  const u32 t = World().object_table().Get().address;
  std::vector<testing::SceneCall> calls;
  for (const auto& c : log) {
    // Keeps the calls on object handles and drops the rest of the log, such as calls made by the
    // walk itself.
    if (c.name.starts_with("Handle")) calls.push_back(c);
  }
  const u32 h = 0x2000010;
  EXPECT_EQ(calls, (std::vector<testing::SceneCall>{{"HandleResumeAnimation", {t, h, 1}},
                                                    {"HandleSetAnimationModes", {t, h, 0x21}},
                                                    {"HandleSetAnimation", {t, h, 0}},
                                                    {"HandlePauseAnimation", {t, h}},
                                                    {"HandleResumeAnimation", {t, h, 1}},
                                                    {"HandleSetInWorld", {t, h, 1, 0}}}));
  // Cleared words put the child back to its untriggered state; the contact pass starts a switch
  // again only when word40 is 0.
  EXPECT_EQ(u32{saved.animation_word40()}, 0u);
  EXPECT_EQ(u32{saved.animation_word44()}, 0u);
  EXPECT_EQ(u32{saved.animation_modes()}, 0u);
}

}  // namespace
}  // namespace qv::game::places_testing::actor_checkpoints_test
