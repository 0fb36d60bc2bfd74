#include <bit>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/geometry/pvs_build.h"
#include "engine/geometry/pvs_merge.h"
#include "engine/geometry/pvs_order.h"
#include "engine/geometry/pvs_pass.h"
#include "engine/geometry/pvs_polygons.h"
#include "engine/geometry/pvs_sampling.h"
#include "engine/geometry/pvs_splitting.h"
#include "engine/testing/pvs_fixture.h"
#include "symbols/engine/geometry.h"
#include "symbols/engine/worlds.h"

namespace qv::testing::pvs_rooms_test {
namespace {

struct Box {
  HostPoint min, max;
};
// A quad of four corners in order; y and z ranges at an x, or a floor or wall of a room.
using Quad = std::array<HostPoint, 4>;

Quad AtX(float x, float y0, float y1, float z0, float z1) {
  return {{{x, y0, z0}, {x, y1, z0}, {x, y1, z1}, {x, y0, z1}}};
}

// The visibility build over worlds of box rooms: the image constants a build reads, an
// opaque material for every triangle and the progress messages recorded.
class PvsRooms : public PvsFixture {
 protected:
  void SetUp() override {
    PvsFixture::SetUp();
    PlantPolygonConstants();
    const ImageDatum data[] = {
        ImageWord(game::kSplitCostLimit, Bits(1e30f)),
        ImageWord(game::kPvsOwnDistanceWeight, Bits(1.0f)),
        ImageWord(game::kPvsSamplesRounding, Bits(0.5f)),
        ImageWord(game::kPvsSampleShrink, Bits(0.8f)),
        ImageWord(game::kPvsPercentScale.address, Bits(100.0f)),
        ImageWord(game::kFrameReadTolerance.address, Bits(0.01f)),
        ImageWord(game::kSplitSpreadFactor, Bits(0.5f)),
        ImageWord(game::kGridPitchMargin.address, Bits(1.0f)),
        ImageWord(game::kPvsGrazingCosine, Bits(-0.05f)),
        ImageWord(game::kPvsFrontFactor, Bits(1.0f)),
    };
    PlantImageData(data);
    material = Allocate(8);
    env().Store<u32>(material, 0);
    env().Store<u32>(material + 4, 0xFF000000);
    FakeBatch batch(*this);
    FakeMethodAt(sym::game::MaterialListGet.address, &PvsRooms::Material);
    progress_callback = FakeMethod(&PvsRooms::Progress);
  }
  void TearDown() override {
    for (uint32_t s : sectors) CallNamed("game::PvsSectorDestruct", {s, kPvsSectorOffset, 104});
    PvsFixture::TearDown();
  }

  // The room's faces, each quad wound so that its triangles' normals point into the room.
  static void AddQuad(HostSector& s, const Quad& q, const HostPoint& inside) {
    const auto base = static_cast<uint16_t>(s.vertices.size());
    const HostPoint e1{q[1][0] - q[0][0], q[1][1] - q[0][1], q[1][2] - q[0][2]};
    const HostPoint e2{q[2][0] - q[0][0], q[2][1] - q[0][1], q[2][2] - q[0][2]};
    const HostPoint n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                      e1[0] * e2[1] - e1[1] * e2[0]};
    float toward = 0;
    for (uint32_t k = 0; k < 3; ++k) toward += n[k] * (inside[k] - q[0][k]);
    for (const HostPoint& p : q) s.vertices.push_back(p);
    const uint16_t a = base, b = base + 1, c = base + 2, d = base + 3;
    if (toward > 0) {
      s.triangles.push_back({a, b, c});
      s.triangles.push_back({a, c, d});
    } else {
      s.triangles.push_back({a, c, b});
      s.triangles.push_back({a, d, c});
    }
  }
  // Floor, ceiling and the two z walls of a room between x0 and x1, and its two x walls.
  static HostSector Room(const Box& cell, float x0, float x1, const std::vector<Quad>& low_x,
                         const std::vector<Quad>& high_x) {
    HostSector s;
    s.min = cell.min;
    s.max = cell.max;
    const HostPoint inside{(x0 + x1) / 2, 0.5f, 0.5f};
    AddQuad(s, {{{x0, 0, 0}, {x1, 0, 0}, {x1, 0, 1}, {x0, 0, 1}}}, inside);
    AddQuad(s, {{{x0, 1, 0}, {x1, 1, 0}, {x1, 1, 1}, {x0, 1, 1}}}, inside);
    AddQuad(s, {{{x0, 0, 0}, {x1, 0, 0}, {x1, 1, 0}, {x0, 1, 0}}}, inside);
    AddQuad(s, {{{x0, 0, 1}, {x1, 0, 1}, {x1, 1, 1}, {x0, 1, 1}}}, inside);
    for (const Quad& q : low_x) AddQuad(s, q, inside);
    for (const Quad& q : high_x) AddQuad(s, q, inside);
    return s;
  }
  // A wall at x with a doorway of y below 0.8 and z between 0.3 and 0.7.
  static std::vector<Quad> Doorway(float x) {
    return {AtX(x, 0, 1, 0, 0.3f), AtX(x, 0, 1, 0.7f, 1), AtX(x, 0.8f, 1, 0.3f, 0.7f)};
  }
  static std::vector<Quad> Solid(float x) { return {AtX(x, 0, 1, 0, 1)}; }

  // Rooms A, B and C in unit cells along x: A and B joined by a doorway, B and C parted by
  // a solid wall.
  void ThreeRooms(uint32_t one_sided) {
    const Box a{{0, 0, 0}, {1, 1, 1}}, b{{1, 0, 0}, {2, 1, 1}}, c{{2, 0, 0}, {3, 1, 1}};
    sectors = {Sector(Room(a, 0, 0.95f, Solid(0), Doorway(0.95f))),
               Sector(Room(b, 1.05f, 1.95f, Doorway(1.05f), Solid(1.95f))),
               Sector(Room(c, 2.05f, 3, Solid(2.05f), Solid(3)))};
    const uint32_t inner = Split(0, 2, 2, sectors[1], sectors[2]);
    env().Store<f32>(inner + 4, 2);
    const uint32_t root = Split(0, 1, 1, sectors[0], inner);
    env().Store<f32>(root + 4, 1);
    world = PvsWorld(root, {3, 1, 1}, {0, 0, 0});
    Construct(world, sectors);
    CallNamed("game::PvsSetOneSidedOccluders", {one_sided});
    CallNamed("game::PvsSetProgressCallback", {world, progress_callback});
  }
  uint32_t Build() {
    const uint32_t spacing = Plant<f32>(0.5f).address;
    return CallNamed("game::PvsCreate", {world, sym::game::PvsSampleSector.address, spacing});
  }
  uint8_t SetOf(uint32_t sector) {
    const game::PvsSectorData d = SectorRecord(sector);
    return d.vis_set_bytes() == 0 ? 0 : env().Load<u8>(d.vis_set());
  }

  u32 Material(u32, u32) { return material; }
  u32 Progress(u32 message, f32 percent) {
    progress.push_back({message, percent});
    return progress.size() == abort_at ? 0 : 1;
  }

  std::vector<uint32_t> sectors;
  uint32_t world = 0, progress_callback = 0;
  uint32_t material = 0;
  std::vector<std::pair<uint32_t, float>> progress;
  size_t abort_at = ~size_t{0};
};

// One-sided occluders (the plug-in's default) and two-sided ones see the same rooms.
class PvsRoomSides : public PvsRooms, public ::testing::WithParamInterface<uint32_t> {};
INSTANTIATE_TEST_SUITE_P(OneSidedAndTwoSided, PvsRoomSides, ::testing::Values(1u, 0u));

TEST_P(PvsRoomSides, ADoorwayJoinsTwoRoomsAndASolidWallPartsTheThird) {
  ThreeRooms(GetParam());
  const uint32_t before = LiveBlocks();
  EXPECT_EQ(Build(), world);
  EXPECT_EQ(WorldRecord(world).has_visibility(), 1u);
  // Bits 0, 1 and 2 for A, B and C.
  EXPECT_EQ(SetOf(sectors[0]), 0b011);
  EXPECT_EQ(SetOf(sectors[1]), 0b011);
  EXPECT_EQ(SetOf(sectors[2]), 0b100);
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front(), (std::pair<uint32_t, float>{20, 0.0f}));
  EXPECT_EQ(progress.back(), (std::pair<uint32_t, float>{22, 100.0f}));
  for (size_t i = 1; i + 1 < progress.size(); ++i) {
    EXPECT_EQ(progress[i].first, 12u);
    if (i > 1) {
      EXPECT_GT(progress[i].second, progress[i - 1].second);
    }
  }
  // A rebuild goes on from where the first stopped and keeps every index and bit.
  progress.clear();
  const std::vector<uint32_t> saved = {SectorRecord(sectors[0]).build_progress(),
                                       SectorRecord(sectors[1]).build_progress(),
                                       SectorRecord(sectors[2]).build_progress()};
  Build();
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(SectorRecord(sectors[i]).index(), static_cast<int32_t>(i));
    EXPECT_NE(SectorRecord(sectors[i]).build_progress(), saved[i]);
  }
  EXPECT_EQ(SetOf(sectors[0]), 0b011);
  EXPECT_EQ(SetOf(sectors[2]), 0b100);
  EXPECT_EQ(CallNamed("game::PvsWorldClear", {world}), world);
  EXPECT_EQ(LiveBlocks(), before);
}

TEST_F(PvsRooms, AnAbortedBuildEndsWithItsLastMessage) {
  ThreeRooms(0);
  abort_at = 3;  // the second sample
  Build();
  EXPECT_EQ(WorldRecord(world).has_visibility(), 0u);
  ASSERT_EQ(progress.size(), 4u);
  EXPECT_EQ(progress[1].first, 12u);
  EXPECT_EQ(progress.back().first, 22u);
  EXPECT_EQ(env().Load<u32>(game::kPvsSampleList), 0u);
}

}  // namespace
}  // namespace qv::testing::pvs_rooms_test
