// The actor's placement at the start of play: the missing world, table, start child,
// attribute record and point; the direction mode by level and the orientation of level 8;
// the counters by their source with and without loading; the words after a placement; and
// an actor built, placed, switched twice and rumbling as the run flow does it.

#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/image_data.h"
#include "game/frontend/image_data.h"
#include "game/machines/actor_rumble.h"
#include "game/machines/image_data.h"
#include "game/machines/testing/actor_fixture.h"
#include "game/records/shell.h"
#include "game/shell/world_holder.h"
#include "input/xapi.h"
#include "symbols/game/machines.h"
#include "symbols/image.h"

namespace qv::game::actor_start_test {
namespace {

using testing::Bits;
using testing::Fake;
using testing::SceneCall;

// The tests enter the routine at its symbol address with the thiscall convention instead of
// calling the C++ function directly.
constexpr u32 kSetUp = sym::game::GameRecordSetUp.address;
constexpr u32 kChild = 0x4000041;
constexpr u32 kNoChild = 0xFFFFFFFF;

// Sets up one start child whose matrix moves points by (10, 20, 30) and leaves directions as they
// are, so expected values can be worked out by hand. The world holder names that child and its
// point 1.
class ActorStart : public testing::ActorFixture {
 protected:
  void SetUp() override {
    ActorFixture::SetUp();
    // The child gets two points, so indices 0 and 1 exist and 2 is the first one refused.
    node = AddMovedChild(kChild, 2);
    const u32 point = PointOf(node, 1);
    // The point's position, which the child's matrix turns into (11, 22, 33).
    StoreVector(point + 64, 1, 2, 3);
    // The point's up.
    StoreVector(point + 52, 0, 1, 0);
    const f32 directions[4][3] = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}};
    // Four directions of 12 bytes each follow at +76, so the second, (0, 0, 1), sits at +88.
    for (u32 i = 0; i < 4; ++i) {
      StoreVector(point + 76 + 12 * i, directions[i][0], directions[i][1], directions[i][2]);
    }
    // The wanted direction has length 0.9, so it equals none of the four exactly and the second
    // has to be chosen as the best match.
    StoreVector(direction, 0, 0, 0.9f);
    const WorldHolder h = env()[Guest<WorldHolder>{holder}];
    h.first_word() = kChild;
    h.second_word() = 1;
    // Level 2 lies below the levels with a mode byte and is not level 8, so by default a test gets
    // mode 0 and the ordinary orientation.
    env().Store<u32>(kCurrentLevelNumber, 2);
  }
  // Compares the matrices at +80 and +208 with the one at +144 as raw words, so even a 0.0 against
  // a -0.0 counts as a difference.
  bool MatricesEqual(u32 block) {
    for (u32 i = 0; i < 16; ++i) {
      const u32 w = env().Load<u32>(block + 144 + 4 * i);
      if (env().Load<u32>(block + 80 + 4 * i) != w || env().Load<u32>(block + 208 + 4 * i) != w) {
        return false;
      }
    }
    return true;
  }
  // Words the placement leaves set otherwise.
  void Dirty() {
    // Each value differs from the one a placement writes. A later check can therefore tell a word
    // that was written from one that merely happened to be right.
    const ActorRecord a = Actor();
    a.respawned() = 0;
    a.no_shadow() = 0;
    a.effect_mode() = 3;
    a.effect_time() = 9;
    a.contact_flag() = 1;
    a.tumble() = 1;
    a.tumble_time() = 9;
    a.contact_child() = 5;
    a.completions() = 4;
    env()[kActorCompanion] = 0x7777;
  }
  u32 node = 0;
};

// Goes through the refusals in the order the routine meets them: first those that leave the actor
// untouched, then those that come after the reset.
TEST_F(ActorStart, GameRecordSetUpRefusesWhatIsMissing) {
  Env g = env();
  const u32 root = World().Address();
  g.Store<u32>(kWorldRootPointer.address, 0);
  // A marker: the reset sets the index to 10, so a 3 that survives shows the reset did not run.
  Actor().index() = 3;
  EXPECT_EQ(CallThiscall(kSetUp, actor, 1u), 0u);
  g.Store<u32>(kWorldRootPointer.address, root);
  World().object_table() = Guest<ObjectTable>{};
  EXPECT_EQ(CallThiscall(kSetUp, actor, 1u), 0u);
  EXPECT_TRUE(log.empty()) << "nothing changed";
  EXPECT_EQ(Actor().index(), 3);
  World().object_table() = Guest<ObjectTable>{table};

  // After the reset, the loading and the point words: no child (the level names none),
  // no attribute record, an index equal to the count.
  const WorldHolder h = g[Guest<WorldHolder>{holder}];
  struct Case {
    const char* what;
    u32 child;
    u32 index;
    bool attribute;
  };
  const Case cases[] = {{"no start child", kChild + 1, 1, true},
                        {"no attribute record", kChild, 1, false},
                        {"the index at the count", kChild, 2, true}};
  // Kept so that a case with an attribute record can put it back after the case that clears it.
  const u32 list = g.Load<u32>(node + 236);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h.first_word() = c.child;
    h.second_word() = c.index;
    // Zero at +236 takes the child's attribute record away while the child itself can still be
    // found.
    g.Store<u32>(node + 236, c.attribute ? list : 0);
    Actor().index() = 3;
    Dirty();
    // Cleared last, so the call counts below belong to this case's placement alone.
    ClearLog();
    EXPECT_EQ(CallThiscall(kSetUp, actor, 1u), 0u);
    EXPECT_EQ(Actor().index(), 10) << "reset";
    EXPECT_EQ(Actor().id(), c.child);
    EXPECT_EQ(Actor().spot(), c.index);
    EXPECT_EQ(CallsOf("ActorMotionInit").size(), 1u);
    EXPECT_EQ(CallsOf("MatrixTranslate").size(), 1u) << "the base matrix";
    // The point is looked up before the direction is asked for, so a refused start never gets this
    // far.
    EXPECT_EQ(CallsOf("GetMoveDirection").size(), 0u);
    EXPECT_EQ(Actor().no_shadow(), 0u) << "not placed";
  }
}

// Runs without loading, from dirtied words, and checks the position, the orientation, the matrix
// copies and the words set at the end.
TEST_F(ActorStart, GameRecordSetUpPlacesOnTheStartPoint) {
  Env g = env();
  Dirty();
  ClearLog();
  EXPECT_EQ(CallThiscall(kSetUp, actor, 0u), 1u);
  const ActorRecord a = Actor();
  EXPECT_EQ(a.id(), kChild);
  EXPECT_EQ(a.spot(), 1u);
  // The point (1, 2, 3) moved by the child's (10, 20, 30).
  EXPECT_EQ(Floats(actor + 192), (std::vector<f32>{11.0f, 22.0f, 33.0f}));
  // Facing the second direction (0, 0, 1) with the point's up.
  EXPECT_EQ(Floats(actor + 144), (std::vector<f32>{-1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(Floats(actor + 160), (std::vector<f32>{0.0f, 1.0f, 0.0f}));
  // The third row holds the facing negated, (0, 0, 1) becoming (-0, -0, -1). Comparing floats does
  // not tell -0 from 0, so only the -1 matters here.
  EXPECT_EQ(Floats(actor + 176), (std::vector<f32>{-0.0f, -0.0f, -1.0f}));
  EXPECT_TRUE(MatricesEqual(actor));
  const auto moves = CallsOf("GetMoveDirection");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].words[2], 0u) << "level 2: mode 0";
  // The call passes the follower and an address; the log adds the three floats found there, which
  // shows that the position was already in place when the effect started.
  EXPECT_EQ(
      CallsOf("LevelRingEffectStart"),
      (std::vector<SceneCall>{{"LevelRingEffectStart",
                               {follower, actor + 192, Bits(11.0f), Bits(22.0f), Bits(33.0f)}}}));
  // Without loading: no objects, counters, camera or transform state.
  EXPECT_TRUE(CallsOf("ObjectTableCreateObject").empty());
  EXPECT_TRUE(CallsOf("CameraControllerUpdate").empty());
  EXPECT_TRUE(CallsOf("CopyTransformState").empty());
  // The reset's own value, since no counter source is consulted without loading.
  EXPECT_EQ(a.word326(), 5u);
  EXPECT_EQ(a.respawned(), 1u);
  EXPECT_EQ(a.no_shadow(), 1u);
  EXPECT_EQ(a.effect_mode(), 0u);
  EXPECT_EQ(a.effect_time(), 0u);
  EXPECT_EQ(a.contact_flag(), 0u);
  EXPECT_EQ(a.tumble(), 0u);
  EXPECT_EQ(a.tumble_time(), 0u);
  EXPECT_EQ(a.contact_child(), kNoChild);
  EXPECT_EQ(a.completions(), 0u);
  EXPECT_EQ(g[kActorCompanion], 0u);
}

// Checks the mode passed to GetMoveDirection on both sides of the level range, then the separate
// orientation of level 8, then a jump table entry that leads out of the routine.
TEST_F(ActorStart, GameRecordSetUpTheDirectionModeByLevel) {
  Env g = env();
  struct Case {
    u32 level;
    u32 mode;
  };
  // Levels 4 and 31 lie just outside the range and get mode 0; 5 and 30 are its ends and still
  // read their bytes.
  for (const Case c : {Case{4, 0}, Case{5, 1}, Case{6, 2}, Case{7, 3}, Case{30, 1}, Case{31, 0}}) {
    g.Store<u32>(kCurrentLevelNumber, c.level);
    ClearLog();
    EXPECT_EQ(CallThiscall(kSetUp, actor, 0u), 1u) << c.level;
    EXPECT_EQ(CallsOf("GetMoveDirection").at(0).words[2], c.mode) << c.level;
    EXPECT_TRUE(CallsOf("OrientActorMatrixFromVectors").empty());
  }
  // Level 8 turns through the motion record with the chosen direction and the point's up.
  g.Store<u32>(kCurrentLevelNumber, 8);
  std::vector<f32> chosen, up;
  // The vectors are copied while the call is running, because the addresses point into the
  // routine's locals, which do not outlast it.
  Fake<void(u32, u32, u32, u32), Convention::kThiscall> orient(
      sym::game::OrientActorMatrixFromVectors.address, [&](u32 motion, u32 d, u32 u, u32 last) {
        // The motion record lies at +944 in the actor, and it is passed in place of the actor
        // itself.
        EXPECT_EQ(motion, actor + 944);
        EXPECT_EQ(last, 0u);
        chosen = Floats(d);
        up = Floats(u);
      });
  ClearLog();
  EXPECT_EQ(CallThiscall(kSetUp, actor, 0u), 1u);
  EXPECT_EQ(CallsOf("GetMoveDirection").at(0).words[2], 0u);
  EXPECT_EQ(chosen, (std::vector<f32>{0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(up, (std::vector<f32>{0.0f, 1.0f, 0.0f}));
  EXPECT_TRUE(CallsOf("MatrixRotate").size() == 1u) << "only the base matrix's";
  // A stray table word ends the routine.
  g.Store<u32>(kCurrentLevelNumber, 5);
  // Level 5 takes the first table entry, the one that gave mode 1 above, so replacing that entry
  // is enough to send it astray.
  PlantJumpTableAt(kStartModeTable, {Stray(), 0xF92FE, 0xF9322, 0xF9346});
  ClearLog();
  // The result is whatever the stray target returned, and the direction is never asked for.
  EXPECT_EQ(CallThiscall(kSetUp, actor, 0u), kStrayResult);
  EXPECT_EQ(stray_calls, 1u);
  EXPECT_TRUE(CallsOf("GetMoveDirection").empty());
}

// The saved counters are 8 and 44, values that neither the setting table nor the reset produces,
// so each expected number points to one source.
TEST_F(ActorStart, GameRecordSetUpTheCountersByTheirSource) {
  Env g = env();
  g[CurrentShell(g)].state().restarts_low() = 8;
  g[CurrentShell(g)].state().points_low() = 44;
  struct Case {
    u8 source;
    u8 setting;
    u16 restarts;
    u16 collected;
  };
  // Source 2 takes 3, 5 or 7 by the setting and clears the collected count; setting 3 is past the
  // table and keeps the reset's 5. Source 1 uses the saved pair whatever the setting is, and
  // source 0 leaves the reset values, 5 and 0.
  const Case cases[] = {{2, 0, 3, 0},  {2, 1, 5, 0},  {2, 2, 7, 0}, {2, 3, 5, 0},
                        {1, 0, 8, 44}, {1, 2, 8, 44}, {0, 1, 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + " " + std::to_string(c.setting));
    g[kHubEntryMode] = c.source;
    g[CurrentShell(g)].state().settings()[ShellState::kRestartSettingIndex] = c.setting;
    ClearLog();
    EXPECT_EQ(CallThiscall(kSetUp, actor, 1u), 1u);
    EXPECT_EQ(Actor().word326(), c.restarts);
    EXPECT_EQ(Actor().collected(), c.collected);
    // The camera update and the transform copy follow loading and do not depend on the counter
    // source.
    EXPECT_EQ(CallsOf("CameraControllerUpdate"),
              (std::vector<SceneCall>{{"CameraControllerUpdate", {camera}}}));
    EXPECT_EQ(CallsOf("CopyTransformState"),
              (std::vector<SceneCall>{{"CopyTransformState", {actor, 0}}}));
  }
}

// Runs the real sequence on one block, so a field that the constructor leaves wrong for a later
// step shows up here although the fixture's prepared actor would hide it.
TEST_F(ActorStart, GameRecordSetUpOfAConstructedActorThenApplyObjectActionAndStartRumble) {
  Env g = env();
  // The run flow's actor: a fresh block, constructed, placed with its objects loaded.
  std::vector<u32> main_list(29, 0);
  // Only slots 1 and 2 of the 29 name an action; the rest stay 0.
  main_list[1] = 9;
  main_list[2] = 10;
  for (u32 i = 0; i < 29; ++i) g.Store<u32>(kActionListMain + 4 * i, main_list[i]);
  for (u32 a : {9u, 10u}) {
    // The name tables have 40 bytes per action, so the texts for action 9 start at +360 and for 10
    // at +400.
    PlantTextAt(kActionObjectNames + 40 * a, "object");
    PlantTextAt(kActionEntryNames + 40 * a, "entry");
  }
  const u32 block = Allocate(ActorRecord::kSize);
  // The global pointer is switched to the new block before construction, so code that finds the
  // actor through it no longer sees the fixture's.
  g.Store<u32>(kActorPointer.address, block);
  EXPECT_EQ(CallThiscall(sym::game::GameRecordConstruct.address, block), block);
  EXPECT_EQ(CallThiscall(kSetUp, block, 1u), 1u);
  EXPECT_EQ(Floats(block + 192), (std::vector<f32>{11.0f, 22.0f, 33.0f}));
  EXPECT_TRUE(MatricesEqual(block));

  EXPECT_EQ(CallThiscall(sym::game::ApplyObjectAction.address, block, 9u), 1u);
  EXPECT_EQ(CallThiscall(sym::game::ApplyObjectAction.address, block, 10u), 1u);
  const ActorRecord a = g[Guest<ActorRecord>{block}];
  // After two switches the first action has moved to the previous slot and the second is current.
  EXPECT_EQ(a.previous_action(), 9u);
  EXPECT_EQ(a.index(), 10);

  // The common rumble request reaches the controller replacement.
  const u32 gamepad = PlantRecord<xapi::DeviceType>().address;
  xapi::ImageTable images;
  images.gamepad_type = gamepad;
  xapi::SetImageTableForTest(images);
  xapi::SkipPollerForTest();
  const u32 handle = xapi::hle_XInputOpen(g, gamepad, 0, 0, 0);
  // The handle from the open call has to be in the pad table before the request, since StartRumble
  // itself is given no handle.
  g.Store<u32>(kPadTable + 12, handle);
  Fake<u32(u32), Convention::kStdcall> devices(sym::game::SdkXGetDevices.address,
                                               [](u32) { return 1u; });
  Fake<u32(u32, u32), Convention::kStdcall> capabilities(
      sym::game::SdkXInputGetCapabilities.address, [](u32, u32) { return 0u; });
  CallCdecl<void>(sym::game::StartRumble.address, 100u, 50u, 0u);
  const PadRumbleRecord r = g[Guest<PadRumbleRecord>{kPadRumbleRecords}];
  // 30000 is 300 times the first argument, 100, and 7500 is 150 times the second, 50, so the two
  // motors are scaled differently.
  EXPECT_EQ(r.left(), 30000u);
  EXPECT_EQ(r.right(), 7500u);
  EXPECT_EQ(r.status(), 0u) << "the replacement took the request";
}

}  // namespace
}  // namespace qv::game::actor_start_test
