/*
 * Tests world membership in a world split into two leaves, called left and right, with the split
 * at x = 0. Objects are placed by x and given a radius of 1, so the leaves they should reach can
 * be worked out by hand. Each test adds objects, synchronises frames to have the ties made, then
 * checks the tie lists directly and through the walks. The walk callbacks record what they are
 * given in a shared vector, which has to be cleared before each new walk.
 */
#include "engine/worlds/world_membership.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/worlds_fixture.h"
#include "engine/worlds/lights.h"
#include "engine/worlds/model_parts.h"

namespace qv::world_membership_test {
namespace {

using testing::Point;
using Error = std::pair<uint32_t, uint32_t>;

class WorldMembership : public testing::WorldsFixture {
 public:
  void SetUp() override {
    WorldsFixture::SetUp();
    world = SplitWorld({4, 4, 4}, {-4, -4, -4}, 0);
    const std::vector<uint32_t> l = Leaves(world);
    left = l[0];
    right = l[1];
    walker = FakeMethod(&WorldMembership::Walk);
    untier = FakeMethod(&WorldMembership::Untie);
  }
  void TearDown() override {
    CallNamed("game::WorldDestroy", {world});
    WorldsFixture::TearDown();
  }
  // Address of the head of a part's own tie list, 100 bytes into the part.
  uint32_t Ties(uint32_t part) { return part + 100; }
  // New ties go to the front of their lists, so results are sorted where the order isn't what is
  // being tested.
  std::vector<uint32_t> Sorted(std::vector<uint32_t> v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  uint32_t world = 0, left = 0, right = 0, walker = 0, untier = 0;
  std::vector<uint32_t> walked;
  u32 Walk(u32 object, u32) {
    walked.push_back(object);
    // Any non-zero result keeps a walk going, and an object's address is never 0 here.
    return object;
  }
  // Takes the part it is given out of the world.
  u32 Untie(Env& g, u32 part, u32 w) {
    walked.push_back(part);
    game::WorldRemoveModelPart(g, w, part);
    return part;
  }
  // A result of 0 is how a sync callback reports failure.
  u32 FailingSync(u32) { return 0; }
};

TEST_F(WorldMembership, PartsAreTiedAtTheNextSynchronisationToTheLeavesTheirBoxesReach) {
  struct Case {
    const char* what;
    Point at;
    uint8_t flags;
    std::vector<uint32_t> leaves;  // 0 left, 1 right
  };
  // With radius 1, a part at x = -2 spans -3 to -1 and reaches only the left leaf, while one at 0
  // spans -1 to 1 and reaches both. At x = 1 the min is exactly 0, which is not below the left
  // extent, so only the right leaf is tied; x = -1 mirrors that for the max. The last case has bit
  // 0 of its flags clear to land in the second part list.
  const Case cases[] = {
      {"in the left leaf", {-2, 0, 0}, 0x05, {0}},
      {"across the split", {0, 0, 0}, 0x05, {0, 1}},
      {"its min on the left extent", {1, 0, 0}, 0x05, {1}},
      {"its max on the right extent", {-1, 0, 0}, 0x04, {0}},
  };
  const uint32_t model = NewModel();
  std::vector<uint32_t> parts;
  for (const Case& c : cases) parts.push_back(AddPart(model, c.at, 1, c.flags));
  ASSERT_EQ(CallNamed("game::WorldAddModel", {world, model}), world);
  EXPECT_EQ(CallNamed("game::ModelGetWorld", {model}), world);
  for (const uint32_t part : parts) {
    // Adding the model records the world at once, but ties exist only after SyncFrames.
    EXPECT_TRUE(TiedSectors(Ties(part)).empty());
    EXPECT_EQ(CallNamed("game::ModelPartGetWorld", {part}), world);
  }
  SyncFrames();
  const uint32_t leaf[] = {left, right};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    std::vector<uint32_t> want;
    for (const uint32_t k : cases[i].leaves) want.push_back(leaf[k]);
    EXPECT_EQ(Sorted(TiedSectors(Ties(parts[i]))), Sorted(want));
  }
  // Flag bit 0 clear: the second list, seen only by the walk over both.
  walked.clear();
  CallNamed("game::SectorForAllModelParts", {left, walker, 0});
  // Part 2 is tied to the right leaf alone, and part 3 is in the left leaf's second list, so
  // neither shows up here.
  EXPECT_EQ(Sorted(walked), Sorted({parts[0], parts[1]}));
  walked.clear();
  CallNamed("game::SectorForAllModelPartsBoth", {left, walker, 0});
  EXPECT_EQ(Sorted(walked), Sorted({parts[0], parts[1], parts[3]}));
  // A second add records {2, 3} and changes nothing; the moved part is re-tied.
  EXPECT_EQ(CallNamed("game::WorldAddModel", {world, model}), 0u);
  EXPECT_EQ(TakeError(), Error(2, 3));
  // The word at offset 4 of a part is its frame. Moving it to x = 3 makes the part span 2 to 4, so
  // its left tie must be replaced by a right one.
  MoveFrame(env().Load<u32>(parts[0] + 4), {3, 0, 0});
  SyncFrames();
  EXPECT_EQ(TiedSectors(Ties(parts[0])), std::vector<uint32_t>{right});
  EXPECT_EQ(Sorted(TiedSectors(Ties(parts[1]))), Sorted({left, right}));
  // Leaving takes every tie; a second leave records {2, 4}.
  EXPECT_EQ(CallNamed("game::WorldRemoveModel", {world, model}), world);
  for (const uint32_t part : parts) EXPECT_TRUE(TiedSectors(Ties(part)).empty());
  for (const uint32_t sector : {left, right}) {
    // Offsets 56 and 64 are the sector's first and second part lists; both must be empty, as each
    // tie is in a sector's list as well as a part's.
    EXPECT_TRUE(TiedObjects(sector + 56).empty());
    EXPECT_TRUE(TiedObjects(sector + 64).empty());
  }
  EXPECT_EQ(CallNamed("game::WorldRemoveModel", {world, model}), 0u);
  EXPECT_EQ(TakeError(), Error(2, 4));
  CallNamed("game::ModelDestroy", {model});
}

TEST_F(WorldMembership, WalksGoOnWhenTheirCallbackUntiesAndTheCursorLeavesWithItsModel) {
  const uint32_t model = NewModel();
  const uint32_t a = AddPart(model, {-2, 0, 0}, 1);
  const uint32_t b = AddPart(model, {-2, 1, 0}, 1);
  const uint32_t c = AddPart(model, {-2, 2, 0}, 1);
  CallNamed("game::WorldAddModel", {world, model});
  SyncFrames();
  walked.clear();
  CallNamed("game::SectorForAllModelParts", {left, untier, world});
  // All three parts are still visited, although each callback removes the entry the walk is
  // standing on.
  EXPECT_EQ(Sorted(walked), Sorted({a, b, c}));
  EXPECT_TRUE(TiedObjects(left + 56).empty());
  // The cursor on a leaving model moves to the next one.
  const uint32_t other = NewModel();
  CallNamed("game::WorldAddModel", {world, other});
  const game::World w = WorldAt(world);
  // Offset 32 in a model is its world link, and a model cursor holds the address of a link, not of
  // a model.
  w.model_cursor() = other + 32;
  // Read before the removal, since this link is what the cursor is expected to move to.
  const uint32_t next = env().Load<u32>(other + 32);
  CallNamed("game::WorldRemoveModel", {world, other});
  EXPECT_EQ(w.model_cursor(), next);
  EXPECT_EQ(w.model_count(), 1u);
  CallNamed("game::WorldRemoveModel", {world, model});
  CallNamed("game::ModelDestroy", {model});
  CallNamed("game::ModelDestroy", {other});
}

TEST_F(WorldMembership, LocalLightsAreTiedAndMovedGlobalLightsReachEverySector) {
  const uint32_t global = CallNamed("game::LightCreate", {1});
  // Type 0x81 has the local bit 0x80 set, unlike the type 1 light above.
  const uint32_t local = CallNamed("game::LightCreate", {0x81});
  const uint32_t frame = NewFrame({-2, 0, 0});
  CallNamed("game::ObjectSetFrame", {local, frame});
  CallNamed("game::LightSetRadius", {local, testing::Word(1.0f)});
  CallNamed("game::ObjectSetFrame", {global, NewFrame({2, 0, 0})});
  CallNamed("game::WorldAddLight", {world, global});
  CallNamed("game::WorldAddLight", {world, local});
  EXPECT_EQ(CallNamed("game::LightGetWorld", {local}), world);
  SyncFrames();
  EXPECT_EQ(TiedSectors(local + 44), std::vector<uint32_t>{left});
  EXPECT_TRUE(TiedSectors(global + 44).empty());
  walked.clear();
  CallNamed("game::LightForAllSectors", {global, walker, 0});
  // The global light sits at x = 2 and has no ties, yet visits both leaves, because its walk goes
  // over the world's sectors.
  EXPECT_EQ(walked, (std::vector<uint32_t>{left, right}));
  walked.clear();
  CallNamed("game::SectorForAllLights", {right, walker, 0});
  EXPECT_EQ(walked, std::vector<uint32_t>{global});
  walked.clear();
  CallNamed("game::SectorForAllLights", {left, walker, 0});
  // Compared unsorted on purpose: local lights come before global ones.
  EXPECT_EQ(walked, (std::vector<uint32_t>{local, global}));
  MoveFrame(frame, {0, 0, 0});
  SyncFrames();
  EXPECT_EQ(Sorted(TiedSectors(local + 44)), Sorted({left, right}));
  // A failing saved sync records {2, 0x80000016} and keeps the old ties.
  const uint32_t record = local + env().Load<u32>(game::kLightWorldDataOffset);
  env()[Guest<game::LightWorldData>{record}].saved_sync() =
      GuestFn<u32(u32)>{FakeMethod(&WorldMembership::FailingSync)};
  MoveFrame(frame, {3, 0, 0});
  SyncFrames();
  EXPECT_EQ(TakeError(), Error(0, 0x80000016));
  // At x = 3 a working sync would leave only the right tie, so two ties show that the light was
  // not re-tied.
  EXPECT_EQ(TiedSectors(local + 44).size(), 2u);
  CallNamed("game::WorldRemoveLight", {world, local});
  CallNamed("game::WorldRemoveLight", {world, global});
  EXPECT_TRUE(TiedSectors(local + 44).empty());
  // Offset 72 is the sector's light list, checked so that ties are known to be gone from the
  // sector's side too.
  EXPECT_TRUE(TiedObjects(left + 72).empty());
  CallNamed("game::LightDestroy", {local});
  CallNamed("game::LightDestroy", {global});
}

}  // namespace
}  // namespace qv::world_membership_test
