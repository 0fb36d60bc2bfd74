// The body list: serial and fixed ids, one-shot copies, removal, the per-frame pass and
// its visibility test, and the world membership of the bodies' models. Bodies are template
// copies made by the fixture's fakes and torn down by the real teardown.

#include "game/bodies/body_list.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/bodies/testing/body_list_fixture.h"
#include "symbols/game/bodies.h"

namespace qv::game::body_list_test {
namespace {

using testing::BodyListFixture;
using testing::kCamera;
using testing::kCameraFrame;
using testing::kFixedFirst;
using testing::kFixedLast;
using testing::kFrameWorldMatrix;
using testing::kListWorld;
using testing::kSerialFirst;
using testing::kTemplate;

// The count and the counter are separate words: destroying a serial body lowers the first and
// leaves the second, from which the next id is made.
constexpr u32 kSerialCount = 0x33348C;
constexpr u32 kSerialCounter = 0x333490;
constexpr u32 kFixedCount = 0x333494;
constexpr u32 kHead = 0x333488;

// The log stores arguments as words, so expected floats are compared by bit pattern, which is
// exact. Float turns a logged word back where a tolerance is needed.
u32 Bits(f32 f) {
  u32 w;
  std::memcpy(&w, &f, 4);
  return w;
}

f32 Float(u32 w) {
  f32 f;
  std::memcpy(&f, &w, 4);
  return f;
}

class BodyList : public BodyListFixture {
 protected:
  u32 IsCulled(u32 body) { return CallCdecl<u32>(sym::game::SimBodyIsCulled.address, body); }
  u32 Clone(u32 node) { return CallCdecl<u32>(sym::game::SimBodyClone.address, kListWorld, node); }
};

// Traces the serial ids through spawns and removals at the head and in the middle, then checks
// that an emptied list gives back every block.
TEST_F(BodyList, SerialSpawnsCountUpAndADestroyedIdIsNotGivenAgain) {
  PlantTemplate(2);
  const u32 baseline = LiveBlocks();
  const u32 first = Spawn();
  const u32 second = Spawn();
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_EQ(Word(kHead), first);
  EXPECT_EQ(ListIds(), (std::vector<u32>{kSerialFirst, kSerialFirst + 1}));
  // Two spawns make one append call. The first node finds no head and is stored as the head
  // directly; the second is appended with that head as argument.
  EXPECT_EQ(CallsOf("Append"), (std::vector<std::vector<u32>>{{first, second}}))
      << "the first node becomes the head";
  EXPECT_EQ(CallsOf("Create")[0], (std::vector<u32>{kListWorld, kTemplate}));
  EXPECT_EQ(u32{BodyOf(first).element_count()}, 2u);
  EXPECT_EQ(Word(kSerialCount), 2u);
  EXPECT_EQ(Word(kSerialCounter), 2u);

  // Removing the head must move the head word to the second node and clear that node's previous
  // link.
  Destroy(first);
  EXPECT_EQ(Word(kHead), second);
  EXPECT_EQ(u32{Node(second).previous()}, 0u);
  EXPECT_EQ(Word(kSerialCount), 1u);
  EXPECT_EQ(Word(kSerialCounter), 2u) << "the serial counter never goes back";
  // One body is alive but the counter stands at 2, so the new id is the first plus 2. An id made
  // from the count would have repeated the second body's.
  const u32 third = Spawn();
  EXPECT_EQ(ListIds(), (std::vector<u32>{kSerialFirst + 1, kSerialFirst + 2}));

  // A middle node goes with both its links mended.
  const u32 fourth = Spawn();
  Destroy(third);
  EXPECT_EQ(u32{Node(second).next()}, fourth);
  EXPECT_EQ(u32{Node(fourth).previous()}, second);
  DestroyAll();
  EXPECT_EQ(Word(kSerialCount), 0u);
  EXPECT_EQ(LiveBlocks(), baseline);
}

// Fills the fixed range, whose four ids are given in rising order, and checks that fixed spawns
// touch neither of the serial words.
TEST_F(BodyList, FixedIdsAreTheFreeOnesOfTheirRangeAndAFreedOneComesBack) {
  PlantTemplate(1);
  const u32 baseline = LiveBlocks();
  std::vector<u32> nodes;
  for (u32 id = kFixedFirst; id <= kFixedLast; ++id) nodes.push_back(SpawnFixed());
  EXPECT_EQ(ListIds(),
            (std::vector<u32>{kFixedFirst, kFixedFirst + 1, kFixedFirst + 2, kFixedLast}));
  EXPECT_EQ(Word(kFixedCount), 4u);
  EXPECT_EQ(Word(kSerialCount), 0u);
  EXPECT_EQ(Word(kSerialCounter), 0u);

  // Counted before the refused spawn, so that a node allocated and then freed again would still
  // show.
  const u32 allocations = Allocations();
  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyFreeFixedId.address), testing::kInvalidId);
  EXPECT_EQ(SpawnFixed(), 0u);
  EXPECT_EQ(Allocations(), allocations) << "nothing allocated when every fixed id is taken";

  // Frees an id in the middle. The next search starts at the low end, finds the first id taken and
  // settles on this one, although the counter-like order would suggest the end of the range.
  Destroy(nodes[1]);
  EXPECT_EQ(Word(kFixedCount), 3u);
  const u32 again = SpawnFixed();
  ASSERT_NE(again, 0u);
  EXPECT_EQ(u32{Node(again).id()}, kFixedFirst + 1);
  EXPECT_EQ(Word(kFixedCount), 4u);
  DestroyAll();
  EXPECT_EQ(Word(kFixedCount), 0u);
  EXPECT_EQ(LiveBlocks(), baseline);
}

// The source has a fixed id and one serial body already exists, so the copy must get the second
// serial id, and the fixed count must stay at 1.
TEST_F(BodyList, CopiesAreOneShotBodiesOfTheSourceWithSerialIds) {
  PlantTemplate(3);
  const u32 source = SpawnFixed();
  Spawn();
  const u32 copy = Clone(source);
  ASSERT_NE(copy, 0u);
  // The creator is given the source's body, not its node.
  EXPECT_EQ(CallsOf("CreateOneShot"),
            (std::vector<std::vector<u32>>{{kListWorld, u32{Node(source).object()}}}));
  EXPECT_EQ(u32{Node(copy).id()}, kSerialFirst + 1);
  EXPECT_EQ(u32{BodyOf(copy).one_shot()}, 1u);
  EXPECT_EQ(Word(kSerialCount), 2u);
  EXPECT_EQ(Word(kSerialCounter), 2u);
  EXPECT_EQ(Word(kFixedCount), 1u);
  DestroyAll();
}

// Refuses first the node and then the body in each of the three routines that make one. The list,
// all three counters and the live blocks must come out unchanged.
TEST_F(BodyList, ABodyThatCannotBeMadeLeavesTheListAndItsCountersAsTheyWere) {
  PlantTemplate(2);
  const u32 source = SpawnFixed();
  const u32 serial = Spawn();
  struct Case {
    const char* what;
    bool refuse_node;
  };
  const std::string routines[] = {"spawn", "fixed-id spawn", "copy"};
  for (const Case& c : {Case{"node refused", true}, Case{"body refused", false}}) {
    for (const std::string& routine : routines) {
      const u32 baseline = LiveBlocks();
      // A refused node means that nothing was allocated. A refused body comes after the node
      // exists, so in that case the routine has to free the node itself, which the block count
      // shows.
      if (c.refuse_node) {
        FailAllocation(1);
      } else {
        creations = 0;
        refuse_creation = 1;
      }
      // Starts at 1, so the check for 0 cannot pass unless one of the three routines has run.
      u32 node = 1;
      if (routine == "spawn") node = Spawn();
      if (routine == "fixed-id spawn") node = SpawnFixed();
      if (routine == "copy") node = Clone(source);
      // Both refusals are lifted before the checks, so that they cannot reach into the next round.
      FailAllocation(0);
      refuse_creation = 0;
      EXPECT_EQ(node, 0u) << c.what << ", " << routine;
      EXPECT_EQ(ListNodes(), (std::vector<u32>{source, serial})) << c.what << ", " << routine;
      EXPECT_EQ(u32{Node(serial).next()}, 0u);
      EXPECT_EQ(Word(kSerialCount), 1u);
      EXPECT_EQ(Word(kSerialCounter), 1u);
      EXPECT_EQ(Word(kFixedCount), 1u);
      EXPECT_EQ(LiveBlocks(), baseline) << c.what << ", " << routine;
    }
  }
  DestroyAll();
}

// A missing id must leave both nodes in place, and the second id must take out the second node
// rather than the head.
TEST_F(BodyList, DestroyByIdTakesTheFirstNodeOfTheIdAndIgnoresAMissingOne) {
  PlantTemplate(1);
  const u32 a = Spawn();
  const u32 b = Spawn();
  const u32 destroy = sym::game::SimBodyDestroyById.address;
  CallCdecl<void>(destroy, kListWorld, kSerialFirst + 7);
  EXPECT_EQ(ListNodes(), (std::vector<u32>{a, b}));
  CallCdecl<void>(destroy, kListWorld, kSerialFirst + 1);
  EXPECT_EQ(ListNodes(), (std::vector<u32>{a}));
  EXPECT_EQ(Word(kSerialCount), 1u);
  DestroyAll();
}

// Camera rows at the camera frame's +48 (at) and +64 (position).
void PlantCamera(Env g) {
  const f32 at[] = {0.0f, 0.0f, 1.0f};
  const f32 position[] = {7.0f, 8.0f, 9.0f};
  for (u32 i = 0; i < 3; ++i) {
    g.Store<f32>(kCameraFrame + 48 + 4 * i, at[i]);
    g.Store<f32>(kCameraFrame + 64 + 4 * i, position[i]);
  }
}

// One fixed-id and one serial body share the list; the pass must step the serial one and not write
// to the other.
TEST_F(BodyList, ThePassStepsVisibleSerialBodiesWithTheCameraRowsAndTheFrameTime) {
  PlantTemplate(2);
  PlantCamera(env());
  const u32 fixed = SpawnFixed();
  const u32 node = Spawn();
  // Runs the pass under double and then single x87 precision. The stored frame time must be the
  // same float, 17 / 1000, under both.
  for (const u16 control : {u16{0x027F}, u16{0x007F}}) {
    log.clear();
    ctx.fpu_control = control;
    Pass(17);
    const SimBody b = BodyOf(node);
    EXPECT_EQ(CallsOf("UpdateAndDraw"), (std::vector<std::vector<u32>>{{b.Address()}}));
    // Two bodies but one sphere test: the fixed-id body is skipped before culling, not after it.
    EXPECT_EQ(CallsOf("TestSphere").size(), 1u) << "the fixed-id body is left alone";
    EXPECT_EQ(f32{b.frame_time()}, 17.0f / 1000.0f) << std::hex << control;
    EXPECT_EQ(f32{b.camera_position().x()}, 7.0f);
    EXPECT_EQ(f32{b.camera_position().z()}, 9.0f);
    EXPECT_EQ(f32{b.camera_at().z()}, 1.0f);
    // The cue receives the body's id and the address of the position row, 48 bytes into its world
    // matrix, rather than the coordinates themselves.
    EXPECT_EQ(CallsOf("SoundCue"),
              (std::vector<std::vector<u32>>{{kSerialFirst, b.world_matrix().address + 48}}));
    EXPECT_EQ(f32{BodyOf(fixed).frame_time()}, 0.0f);
  }
  DestroyAll();
}

TEST_F(BodyList, TheSoundCueNeedsAnEmittingBodyBelowTheTimerLimit) {
  PlantTemplate(1);
  const u32 node = Spawn();
  struct Case {
    f32 timer;
    bool stops_emitting;
    bool cue;
  };
  // The limit itself is already too late, because the comparison is strictly less, and a NaN timer
  // compares false. The last case has a good timer but stops emitting during its update, so the
  // cue must be decided after the step.
  const Case cases[] = {
      {1.0f, false, true},
      {testing::kCueTimerLimit, false, false},
      {std::numeric_limits<f32>::quiet_NaN(), false, false},
      {1.0f, true, false},
  };
  for (const Case& c : cases) {
    log.clear();
    const SimBody b = BodyOf(node);
    b.timer() = c.timer;
    // Set again for each case, as the case before may have switched it off. Looping keeps the body
    // in the pass either way.
    b.emitting() = 1;
    b.looping() = 1;
    on_update = [&](u32) {
      if (c.stops_emitting) b.emitting() = 0;
    };
    Pass(16);
    EXPECT_EQ(CallsOf("SoundCue").size(), c.cue ? 1u : 0u) << c.timer;
  }
  // The callback holds references to the loop's locals, so it is dropped before anything else can
  // call it.
  on_update = nullptr;
  DestroyAll();
}

// Puts the body under test between two others, so that destroying it in the middle of the pass
// also shows whether the walk still reaches the node behind it.
TEST_F(BodyList, CulledAndIdleBodiesArePassedByAndFinishedOneShotsDestroyed) {
  struct Case {
    const char* what;
    bool visible;
    u8 emitting;
    u32 looping;
    u32 one_shot;
    bool stays;
    bool updated;
  };
  // Looping protects a one-shot even when culled. Without it, being out of view is enough to
  // destroy one that still emits, and being idle is enough in full view. A body that is not
  // one-shot is passed by and stays.
  const Case cases[] = {
      {"culled looping", false, 1, 1, 0, true, false},
      {"culled looping one-shot", false, 1, 1, 1, true, false},
      {"culled one-shot", false, 1, 0, 1, false, false},
      {"idle one-shot", true, 0, 0, 1, false, false},
      {"idle", true, 0, 0, 0, true, false},
      {"emitting one-shot", true, 1, 0, 1, true, true},
  };
  PlantTemplate(2);
  const u32 baseline = LiveBlocks();
  for (const Case& c : cases) {
    log.clear();
    const u32 before = Spawn();
    const u32 node = Spawn();
    const u32 after = Spawn();
    // The neighbours skip the cull test and are therefore updated in every case, which makes two
    // updates the baseline and a third the body under test.
    for (u32 n : {before, after}) BodyOf(n).never_cull() = 1;
    const SimBody b = BodyOf(node);
    b.emitting() = c.emitting;
    b.looping() = c.looping;
    b.one_shot() = c.one_shot;
    visible = c.visible;
    Pass(16);
    const std::vector<u32> expected =
        c.stays ? std::vector<u32>{before, node, after} : std::vector<u32>{before, after};
    EXPECT_EQ(ListNodes(), expected) << c.what;
    EXPECT_EQ(CallsOf("UpdateAndDraw").size(), c.updated ? 3u : 2u)
        << c.what << ": the pass goes on to the next node";
    DestroyAll();
    EXPECT_EQ(LiveBlocks(), baseline) << c.what;
  }
}

// Checks the sphere sent to the camera test. World position (10, 20, 30), origin (1, 1, 1) and
// half extents (2, 2, 4) add up to (13, 23, 35), with the stored radius 7 passed on unchanged.
TEST_F(BodyList, TheCullTestSendsTheBoundsCentreTurnedAndRaisedByTheOrigin) {
  PlantTemplate(1);
  const u32 node = Spawn();
  const SimBody b = BodyOf(node);
  for (u32 i = 0; i < 3; ++i) env().Store<f32>(kFrameWorldMatrix + 48 + 4 * i, 10.0f * (i + 1));
  const f32 max[3] = {4.0f, 6.0f, 8.0f};
  const f32 min[3] = {0.0f, 2.0f, 0.0f};
  for (u32 i = 0; i < 3; ++i) {
    b.bounds()[i] = max[i];
    b.bounds()[3 + i] = min[i];
  }
  b.origin_x() = 1.0f;
  b.origin_y() = 1.0f;
  b.origin_z() = 1.0f;
  b.bound_radius() = 7.0f;
  visible = true;
  EXPECT_EQ(IsCulled(b.Address()), 0u);
  EXPECT_EQ(CallsOf("FrameGetWorldMatrix"), (std::vector<std::vector<u32>>{{testing::kBodyFrame}}));
  // d = (4, 4, 8) / 2, unturned.
  EXPECT_EQ(CallsOf("TestSphere")[0],
            (std::vector<u32>{kCamera, Bits(13.0f), Bits(23.0f), Bits(35.0f), Bits(7.0f)}));

  // Turned a quarter about z: the x extent goes to y.
  log.clear();
  // Zero y bounds would normally be replaced by the box height. With the height at 0 as well, 0 is
  // not less than 0, so the extent stays (4, 0, 8) and the turn can be seen alone.
  b.box_height() = 0.0f;
  b.bounds()[1] = 0.0f;
  b.bounds()[4] = 0.0f;
  b.angle_z() = 90.0f;
  IsCulled(b.Address());
  const std::vector<u32> sphere = CallsOf("TestSphere")[0];
  EXPECT_NEAR(Float(sphere[1]), 11.0f, 1e-5);
  // The half extent of 2 has moved from x to y, around 20 + 1. The absolute value accepts either
  // sense of the turn.
  EXPECT_NEAR(std::fabs(Float(sphere[2]) - 21.0f), 2.0f, 1e-5);
  EXPECT_NEAR(Float(sphere[3]), 35.0f, 1e-5);
  DestroyAll();
}

TEST_F(BodyList, FlatBoundsTakeTheBoxHeightOnEveryTest) {
  PlantTemplate(1);
  const SimBody b = BodyOf(Spawn());
  for (u32 i = 0; i < 3; ++i) env().Store<f32>(kFrameWorldMatrix + 48 + 4 * i, 10.0f * (i + 1));
  // The y extent is 0.5, below the box height of 3, so the x and z extents of 0.5 must be dropped
  // as well.
  for (u32 i = 0; i < 6; ++i) b.bounds()[i] = i < 3 ? 1.5f : 1.0f;
  b.box_height() = 3.0f;
  // One stale radius is larger and one smaller than the result, so taking a maximum or a minimum
  // with the old value would fail. The second round also shows that the first left nothing behind
  // that stops the replacement.
  for (const f32 stale : {99.0f, -4.0f}) {
    log.clear();
    b.bound_radius() = stale;
    IsCulled(b.Address());
    EXPECT_EQ(f32{b.bound_radius()}, 1.5f) << "boxHeight / H";
    // d = (0, 3, 0) / 2 from the world position (10, 20, 30).
    EXPECT_EQ(CallsOf("TestSphere")[0],
              (std::vector<u32>{kCamera, Bits(10.0f), Bits(21.5f), Bits(30.0f), Bits(1.5f)}));
  }
  DestroyAll();
}

// Separates the test's result from its side effect: a body at the zero origin is culled but keeps
// its elements, one away from it is culled and cleared.
TEST_F(BodyList, ABodyOutsideTheViewLosesItsElementsOnlyAwayFromTheOrigin) {
  PlantTemplate(3);
  struct Case {
    f32 origin[3];
    u32 never_cull;
    bool visible;
    u32 culled;
    bool cleared;
  };
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  // One non-zero component is enough, whether negative or NaN. Away from the origin, a visible
  // body and one that is never culled both return 0 and keep everything.
  const Case cases[] = {
      {{0.0f, 0.0f, 0.0f}, 0, false, 1, false}, {{0.0f, 0.0f, -0.5f}, 0, false, 1, true},
      {{nan, 0.0f, 0.0f}, 0, false, 1, true},   {{0.0f, 2.0f, 0.0f}, 0, true, 0, false},
      {{0.0f, 2.0f, 0.0f}, 1, false, 0, false},
  };
  for (const Case& c : cases) {
    log.clear();
    const u32 node = Spawn();
    const SimBody b = BodyOf(node);
    b.origin_x() = c.origin[0];
    b.origin_y() = c.origin[1];
    b.origin_z() = c.origin[2];
    b.never_cull() = c.never_cull;
    b.emit_cursor() = 2;
    visible = c.visible;
    EXPECT_EQ(IsCulled(b.Address()), c.culled);
    // The template has three elements and number 2 is checked, so clearing just the start of the
    // array would not pass.
    EXPECT_EQ(u32{b.Element(env(), 2).alive()}, c.cleared ? 0u : 1u);
    EXPECT_EQ(u32{b.emit_cursor()}, c.cleared ? 0u : 2u);
    if (c.never_cull != 0) {
      EXPECT_TRUE(CallsOf("TestSphere").empty()) << "never tested";
    }
    DestroyAll();
  }
}

TEST_F(BodyList, EveryModelOfTheListJoinsAndLeavesTheWorldOnce) {
  PlantTemplate(1);
  // Plays the part of the engine's membership: the fakes below read and update it, so each pass
  // sees what the one before did.
  std::map<u32, bool> in_world;
  Add<u32(u32)>("game::ModelGetWorld",
                [&](u32 model) { return in_world[model] ? kListWorld : 0u; });
  Add<u32(u32, u32)>("game::WorldAddModel", [&](u32 world, u32 model) {
    Log("Add", {world, model});
    in_world[model] = true;
    return world;
  });
  Add<u32(u32, u32)>("game::WorldRemoveModel", [&](u32 world, u32 model) {
    Log("Remove", {world, model});
    in_world[model] = false;
    return world;
  });
  const u32 nodes[] = {Spawn(), SpawnFixed(), Spawn()};
  std::vector<u32> models;
  for (u32 i = 0; i < 3; ++i) {
    // Gives each body its own model address, since the copies of one template would otherwise be
    // indistinguishable in the log.
    const u32 model = testing::kBodyModel + 0x10 * (i + 1);
    BodyOf(nodes[i]).model() = model;
    models.push_back(model);
  }
  // The middle model is already in the world, so the add pass must log the first and third.
  in_world[models[1]] = true;
  CallCdecl<void>(sym::game::SimBodiesAddToWorld.address, kListWorld);
  EXPECT_EQ(CallsOf("Add"),
            (std::vector<std::vector<u32>>{{kListWorld, models[0]}, {kListWorld, models[2]}}));
  // Taken out behind the pass's back, so the removal must log the first and second and not ask for
  // the third.
  in_world[models[2]] = false;
  CallCdecl<void>(sym::game::SimBodiesRemoveFromWorld.address, kListWorld);
  EXPECT_EQ(CallsOf("Remove"),
            (std::vector<std::vector<u32>>{{kListWorld, models[0]}, {kListWorld, models[1]}}));
  // The invented addresses are replaced by the fixture's model before the real teardown runs on
  // these bodies.
  for (u32 n : nodes) BodyOf(n).model() = testing::kBodyModel;
  DestroyAll();
}

}  // namespace
}  // namespace qv::game::body_list_test
