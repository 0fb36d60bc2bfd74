/*
 * Runs the camera world functions on line worlds, whose leaf sectors are unit slices along x, and
 * checks which sectors are listed, in what order, and which models are handed over. Each test
 * builds its own world and camera, shapes the view with an eye, a box or a plane, and compares the
 * list or the logged callback arguments with the expected ones. Teardown frees the list, then the
 * camera, then the world.
 */
#include "engine/worlds/camera_worlds.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/worlds_fixture.h"
#include "engine/worlds/models.h"

namespace qv::camera_worlds_test {
namespace {

using testing::Point;

// Hand is the callback given to the models: SetUp puts its guest address in counter, and it logs
// each model it receives.
class CameraWorlds : public testing::WorldsFixture {
 protected:
  void SetUp() override {
    WorldsFixture::SetUp();
    counter = FakeMethod(&CameraWorlds::Hand);
  }
  game::CameraWorldData Record(uint32_t camera) {
    return env()[Guest<game::CameraWorldData>{camera +
                                              env().Load<u32>(game::kCameraWorldDataOffset)}];
  }
  void Sync(uint32_t camera) { CallNamed("game::CameraWorldSync", {camera}); }
  // The list goes first, while the camera still holds its record, and the world last, when this
  // camera no longer refers to it.
  void Drop(uint32_t world, uint32_t camera) {
    CallNamed("game::CameraFreeVisibleSectors", {world, camera});
    CallNamed("game::CameraDestroy", {camera});
    CallNamed("game::WorldDestroy", {world});
  }
  uint32_t ModelWithPartsAt(const std::vector<Point>& at) {
    const uint32_t model = NewModel();
    for (const Point& p : at) AddPart(model, p, 0.25f);
    env()[Guest<game::Model>{model}].callback() = GuestFn<u32(u32, u32)>{counter};
    return model;
  }

  uint32_t counter = 0;
  std::vector<uint32_t> handed;
  // The nonzero result keeps the walks going; 0 would stop them.
  u32 Hand(u32 model, u32) {
    handed.push_back(model);
    return model;
  }
};

TEST_F(CameraWorlds, CameraWorldSyncListsTheVisibleLeavesInTheWorldsOrder) {
  const uint32_t world = LineWorld(4);
  const std::vector<uint32_t> l = Leaves(world);
  struct Case {
    const char* what;
    uint32_t order;
    Point eye;
    Point box_max, box_min;
    std::vector<uint32_t> want;
    uint32_t hook;
  };
  // For the eye on the root's plane at 2, the left half comes first. Within it 2 lies past the
  // plane at 1, so leaf 1 precedes leaf 0; leaves 2 and 3 follow.
  const Case cases[] = {
      {"near to far from the left", 1, {0.5f, 0, 0}, {9, 9, 9}, {-9, -9, -9}, {0, 1, 2, 3}, 1},
      {"far to near", 2, {0.5f, 0, 0}, {9, 9, 9}, {-9, -9, -9}, {3, 2, 1, 0}, 0},
      {"near to far from the right", 0, {3.5f, 0, 0}, {9, 9, 9}, {-9, -9, -9}, {3, 2, 1, 0}, 0},
      // On a plane's value the left child is the near one.
      {"on the root's plane", 1, {2, 0, 0}, {9, 9, 9}, {-9, -9, -9}, {1, 0, 2, 3}, 1},
      {"a box above the left extents", 1, {3.5f, 0, 0}, {9, 9, 9}, {2, -9, -9}, {3, 2}, 1},
      {"a box below the right extents", 1, {0.5f, 0, 0}, {1, 9, 9}, {-9, -9, -9}, {0}, 1},
  };
  const uint32_t camera = NewCamera({0, 0, 0});
  CallNamed("game::CameraSetWorldParameter", {world, camera});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorldAt(world).sector_order() = c.order;
    MoveFrame(env().Load<u32>(camera + 4), c.eye);
    SetViewBox(camera, c.box_max, c.box_min);
    visibility_calls.clear();
    SyncFrames();
    std::vector<uint32_t> want;
    for (const uint32_t i : c.want) want.push_back(l[i]);
    EXPECT_EQ(Visible(camera), want);
    // Expects exactly one hook call per sync, carrying the order flag.
    EXPECT_EQ(visibility_calls, std::vector<uint32_t>{c.hook});
  }
  Drop(world, camera);
}

TEST_F(CameraWorlds, CameraUpdateVisibleSectorsRejectsOnlyAbovePlanesAndGrowsByFifty) {
  const uint32_t world = LineWorld(128);
  const uint32_t camera = NewCamera({0, 0, 0});
  CallNamed("game::CameraSetWorldParameter", {world, camera});
  // x <= 2 passes: the leaf [2, 3] meets it with its min corner exactly on the plane.
  SetPlane(camera, 0, {1, 0, 0}, 2, {1, 1, 1});
  CallNamed("game::CameraUpdateVisibleSectors", {world, camera});
  EXPECT_EQ(Visible(camera).size(), 3u);
  EXPECT_EQ(Record(camera).capacity(), 50);
  struct Step {
    float limit;
    size_t count;
    int32_t capacity;
  };
  // A limit of 51 puts the plane at 50, so the leaves starting at 0 to 50 pass, 51 in all, and
  // capacity goes from 50 to 100. The limit of 120 needs one more growth, and 10 shows that a
  // shorter list keeps the 150.
  for (const Step& s : {Step{51, 51, 100}, Step{120, 120, 150}, Step{10, 10, 150}}) {
    SetPlane(camera, 0, {1, 0, 0}, s.limit - 1, {1, 1, 1});
    CallNamed("game::CameraUpdateVisibleSectors", {world, camera});
    EXPECT_EQ(Visible(camera).size(), s.count);
    EXPECT_EQ(Record(camera).capacity(), s.capacity);
  }
  EXPECT_EQ(CallNamed("game::CameraFreeVisibleSectors", {world, camera}), world);
  EXPECT_EQ(CallNamed("game::CameraGetWorld", {camera}), 0u);
  // The first call cleared the camera's world, so this one finds none and returns 0.
  EXPECT_EQ(CallNamed("game::CameraFreeVisibleSectors", {world, camera}), 0u);
  CallNamed("game::CameraDestroy", {camera});
  CallNamed("game::WorldDestroy", {world});
}

TEST_F(CameraWorlds, VisibleModelsAreHandedOverOncePerWalkAndTheRestInTurn) {
  const uint32_t world = LineWorld(4);
  // Two parts in two visible leaves; five more models out of every visible leaf.
  const uint32_t seen = ModelWithPartsAt({{0.5f, 0.5f, 0.5f}, {1.5f, 0.5f, 0.5f}});
  std::vector<uint32_t> unseen;
  for (int i = 0; i < 5; ++i) unseen.push_back(ModelWithPartsAt({{3.5f, 0.5f, 0.5f}}));
  for (const uint32_t m : unseen) CallNamed("game::WorldAddModel", {world, m});
  CallNamed("game::WorldAddModel", {world, seen});
  const uint32_t camera = NewCamera({0, 0, 0});
  CallNamed("game::CameraSetWorldParameter", {world, camera});
  SetPlane(camera, 0, {1, 0, 0}, 2, {1, 1, 1});
  SyncFrames();
  ASSERT_EQ(Visible(camera).size(), 3u);
  // The seen model has parts in two visible leaves yet is handed over once per walk. The second
  // walk takes a new stamp, so the model comes up again.
  for (int walk = 0; walk < 2; ++walk) {
    handed.clear();
    EXPECT_EQ(CallNamed("game::CameraForAllVisibleModels", {camera, 0}), camera);
    EXPECT_EQ(handed, std::vector<uint32_t>{seen});
  }
  // The rotation from the list head, which takes a step of its own, past the seen model:
  // one, then three, then the last one.
  std::vector<size_t> per_call;
  handed.clear();
  // Skipped nodes use up steps too: the first call covers the head, the seen model and one unseen,
  // the second three unseen, the third the last unseen, the head and the seen model.
  for (int call = 0; call < 3; ++call) {
    const size_t before = handed.size();
    CallNamed("game::CameraForNextModels", {camera, 3, 0});
    per_call.push_back(handed.size() - before);
  }
  EXPECT_EQ(per_call, (std::vector<size_t>{1, 3, 1}));
  std::vector<uint32_t> got = handed;
  std::sort(got.begin(), got.end());
  std::vector<uint32_t> want = unseen;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  // Each model leaves the world's list before it is destroyed, and the world goes last.
  for (const uint32_t m : unseen) {
    CallNamed("game::WorldRemoveModel", {world, m});
    CallNamed("game::ModelDestroy", {m});
  }
  CallNamed("game::WorldRemoveModel", {world, seen});
  CallNamed("game::ModelDestroy", {seen});
  Drop(world, camera);
}

}  // namespace
}  // namespace qv::camera_worlds_test
