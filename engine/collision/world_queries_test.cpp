#include "engine/collision/world_queries.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "engine/collision/model_part_queries.h"
#include "engine/testing/world_fixture.h"
#include "symbols/engine/collision.h"

namespace qv::world_queries_test {
namespace {

using testing::kQueryBox;
using testing::kQueryPoint;
using testing::kQuerySegment;
using testing::kQuerySphere;
using testing::QueryHit;
using testing::StoredLeaf;
using testing::StoredSplit;

// Two triangles in z = 0 facing +z: {x0, x0 + 1, x0 at y 1} and {x0 + 1, x0 + 2, x0 + 1 at
// y 1}.
testing::HostSector Tiles(float x0) {
  return {{{x0, 0, 0}, {x0 + 1, 0, 0}, {x0, 1, 0}, {x0 + 2, 0, 0}, {x0 + 1, 1, 0}},
          {{0, 1, 2}, {1, 3, 4}},
          {x0 + 2, 1, 1},
          {x0, 0, -1}};
}

// Four sectors along x, two wide each: A and B with run-time trees, C with a stored tree
// (a split at x = 5, vertex 1, over one leaf a side), D without triangles. Parts: P1 in A, P2
// across B and C, P3 in C without the collision flag, P4 in D, P5 in C.
class WorldQueries : public testing::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    a = Sector(Tiles(0));
    b = Sector(Tiles(2));
    c = Sector(Tiles(4));
    d = Sector({{}, {}, {8, 1, 1}, {6, 0, -1}});
    BuildCollision(a);
    BuildCollision(b);
    SetStoredTree(c, {{0, 0, 0}, StoredSplit(0, 0, 1, 0), StoredLeaf(1, 0), StoredLeaf(1, 1)});
    world =
        World(Split(0, 4, 4, Split(0, 2, 2, a, b), Split(0, 6, 6, c, d)), {8, 1, 1}, {0, 0, -1});
    p1 = Part(1, {1, 0.5f, 0}, 0.5f);
    p2 = Part(1, {3.9f, 0.5f, 0}, 0.3f);
    p3 = Part(0, {5, 0.5f, 0}, 0.5f);
    p4 = Part(1, {7, 0.5f, 0}, 0.5f);
    p5 = Part(1, {4.2f, 0.5f, 0}, 0.2f);
    Tie(p1, a);
    Tie(p2, b);
    Tie(p2, c);
    Tie(p3, c);
    Tie(p4, d);
    Tie(p5, c);
  }
  void TearDown() override {
    CallNamed("game::VisitWithCallbackB", {world});
    WorldFixture::TearDown();
  }
  enum Of { kSectors, kTriangles, kParts };
  std::vector<QueryHit> Run(Of of, uint32_t record) {
    hits.clear();
    const uint32_t result = of == kSectors     ? QuerySectors(world, record)
                            : of == kTriangles ? QueryTriangles(world, record)
                                               : QueryParts(world, record);
    EXPECT_EQ(result, world);
    return hits;
  }

  uint32_t a = 0, b = 0, c = 0, d = 0, world = 0;
  uint32_t p1 = 0, p2 = 0, p3 = 0, p4 = 0, p5 = 0;
};

float Ratio(float d2, float s2) {
  return std::sqrt(d2 / s2);
}

TEST_F(WorldQueries, FourSectorsAnswerEveryKindInTheGoldenOrder) {
  const uint32_t point = Query(kQueryPoint, {1.2f, 0.5f, 0});
  const uint32_t segment = Query(kQuerySegment, {2.2f, 0.25f, 1, 5.2f, 0.25f, -1});
  const uint32_t sphere = Query(kQuerySphere, {4.5f, 0.5f, 0.2f, 0.6f});
  const uint32_t box = Query(kQueryBox, {1.5f, 1, 1, 0.5f, 0, -1});
  const uint32_t part = PartQuery(p2);
  EXPECT_EQ(Run(kSectors, point), (std::vector<QueryHit>{{a, 0, 0}}));
  EXPECT_EQ(Run(kSectors, segment), (std::vector<QueryHit>{{b, 0, 0}, {c, 0, 0}}));
  EXPECT_EQ(Run(kSectors, sphere), (std::vector<QueryHit>{{b, 0, 0}, {c, 0, 0}}));
  EXPECT_EQ(Run(kSectors, box), (std::vector<QueryHit>{{a, 0, 0}}));
  EXPECT_EQ(Run(kSectors, part), (std::vector<QueryHit>{{b, 0, 0}, {c, 0, 0}}));

  // Triangles: the segment meets z = 0 at x = 3.7, in B's second tile, halfway; of
  // the parts it passes only P2 closely enough.
  EXPECT_EQ(Run(kTriangles, segment), (std::vector<QueryHit>{{b, 1, 0.5f}}));
  // The sphere's box reaches B, whose tiles the sphere misses, and C, both of whose tiles
  // it touches at the centre's height 0.2 above them.
  const float over = 0.2f * (1.0f / 0.6f);
  EXPECT_EQ(Run(kTriangles, sphere), (std::vector<QueryHit>{{c, 0, over}, {c, 1, over}}));
  EXPECT_EQ(Run(kTriangles, box), (std::vector<QueryHit>{{a, 0, 0}, {a, 1, 0}}));
  // P2's sphere reaches B's second tile and C's first, both in its plane.
  EXPECT_EQ(Run(kTriangles, part), (std::vector<QueryHit>{{b, 1, 0}, {c, 0, 0}}));

  // Parts: P1 at 0.2 from the point; P2 near the segment, at the fraction 0.55; the sphere
  // meets P2 and P5 (P3 has no collision flag); the box meets P1; P2 meets P5.
  EXPECT_EQ(Run(kParts, point),
            (std::vector<QueryHit>{{a, p1, Ratio((1 - 1.2f) * (1 - 1.2f), 0.25f)}}));
  const std::vector<QueryHit> along = Run(kParts, segment);
  ASSERT_EQ(along.size(), 1u);
  EXPECT_EQ(along[0].sector, b);
  EXPECT_EQ(along[0].item, p2);
  EXPECT_GT(along[0].distance, 0.5f);
  EXPECT_LT(along[0].distance, 0.6f);
  const std::vector<QueryHit> ball = Run(kParts, sphere);
  ASSERT_EQ(ball.size(), 2u);
  EXPECT_EQ(ball[0].item, p2);
  EXPECT_EQ(ball[1].item, p5);
  EXPECT_EQ(Run(kParts, box), (std::vector<QueryHit>{{a, p1, 0}}));
  const float d2 = (4.2f - 3.9f) * (4.2f - 3.9f);
  EXPECT_EQ(Run(kParts, part),
            (std::vector<QueryHit>{{c, p5, Ratio(d2, (0.3f + 0.2f) * (0.3f + 0.2f))}}));
}

TEST_F(WorldQueries, RefusedKindsRecordTheErrorAndCallNothing) {
  const std::vector<uint32_t> refused = {0, 6};
  for (uint32_t kind : refused) {
    const uint32_t q = Query(kind, {1, 0.5f, 0});
    hits.clear();
    EXPECT_EQ(QuerySectors(world, q), 0u);
    EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{game::kCollisionPlugin, 0}));
    EXPECT_EQ(QueryTriangles(world, q), 0u);
    EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{game::kCollisionPlugin, 0}));
    const uint32_t stamp = QueryStamp();
    const uint32_t syncs = frame_syncs;
    EXPECT_EQ(QueryParts(world, q), 0u);
    EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{game::kCollisionPlugin, 0}));
    EXPECT_EQ(QueryStamp(), stamp + 1);
    EXPECT_EQ(frame_syncs, syncs + 1);
    EXPECT_TRUE(hits.empty());
  }
  // A point: the triangle query refuses it, the sector query walks it.
  const uint32_t point = Query(kQueryPoint, {5, 0.5f, 0});
  EXPECT_EQ(QueryTriangles(world, point), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{game::kCollisionPlugin, 0}));
  EXPECT_TRUE(hits.empty());
  EXPECT_EQ(Run(kSectors, point), (std::vector<QueryHit>{{c, 0, 0}}));
  // A table word that matches no case refuses its kind.
  env().Store<u32>(game::kSectorQueryKindTable + 4, 0x1C4800);
  EXPECT_EQ(QuerySectors(world, Query(kQuerySegment, {0, 0, 0, 1, 1, 1})), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{game::kCollisionPlugin, 0}));
}

TEST_F(WorldQueries, ANullAnswerEndsTheQuery) {
  hit_stop_at = 1;
  const uint32_t long_box = Query(kQueryBox, {8, 1, 1, 0, 0, -1});
  EXPECT_EQ(Run(kSectors, long_box), (std::vector<QueryHit>{{a, 0, 0}}));
  EXPECT_EQ(Run(kTriangles, long_box), (std::vector<QueryHit>{{a, 0, 0}}));
  EXPECT_EQ(Run(kParts, long_box).size(), 1u);
  // A zero delta on two axes: the slopes of those axes are K0 and the segment still walks.
  hit_stop_at = 0;
  EXPECT_EQ(Run(kSectors, Query(kQuerySegment, {0.5f, 0.5f, 0, 7.5f, 0.5f, 0})),
            (std::vector<QueryHit>{{a, 0, 0}, {b, 0, 0}, {c, 0, 0}, {d, 0, 0}}));
}

TEST_F(WorldQueries, PartsAreReportedOnceAndOnlyWithTheirFlag) {
  // P2 tied to three sectors a segment crosses.
  Tie(p2, d);
  const uint32_t segment = Query(kQuerySegment, {0.5f, 0.5f, 0, 7.5f, 0.5f, 0});
  const std::vector<QueryHit> seen = Run(kParts, segment);
  std::vector<uint32_t> parts;
  for (const QueryHit& h : seen) parts.push_back(h.item);
  EXPECT_EQ(parts, (std::vector<uint32_t>{p1, p2, p5, p4}));
  EXPECT_EQ(PartStamp(p2), QueryStamp());
  EXPECT_EQ(PartStamp(p3), 0u);
  // The frames are synchronised before the stamp is raised.
  EXPECT_EQ(stamps_at_sync.back(), QueryStamp() - 1);
}

TEST_F(WorldQueries, PartTestsAtTheirBounds) {
  const struct {
    const char* what;
    uint32_t kind;
    std::vector<float> shape;
    bool hit;
    float distance;
  } cases[] = {
      // P1: centre (1, 0.5, 0), radius 0.5.
      {"spheres just touching", kQuerySphere, {2, 0.5f, 0, 0.5f}, false, 0},
      {"spheres overlapping", kQuerySphere, {1.5f, 0.5f, 0, 0.5f}, true, Ratio(0.25f, 1)},
      {"box touching", kQueryBox, {0.5f, 1, 1, 0, 0, -1}, false, 0},
      {"box reaching in", kQueryBox, {0.6f, 1, 1, 0, 0, -1}, true, 0},
      {"segment starting inside, going away",
       kQuerySegment,
       {1.1f, 0.5f, 0, 1.9f, 0.5f, 0},
       true,
       (1 - 1.1f) * (1.0f / 0.8f)},
      {"segment ending short", kQuerySegment, {0.2f, 0.5f, 2, 0.2f, 0.5f, 1}, false, 0},
      {"segment passing", kQuerySegment, {0.2f, 0.5f, 1, 1.8f, 0.5f, 1}, false, 0},
      {"segment crossing", kQuerySegment, {0.2f, 0.25f, -1, 1.8f, 0.25f, 1}, true, 0.5f},
  };
  for (const auto& t : cases) {
    const uint32_t q = Query(t.kind, {});
    for (size_t i = 0; i < t.shape.size(); ++i)
      env().Store<f32>(q + 4 * static_cast<uint32_t>(i), t.shape[i]);
    std::vector<QueryHit> seen;
    for (const QueryHit& h : Run(kParts, q)) {
      if (h.item == p1) seen.push_back(h);
    }
    ASSERT_EQ(seen.size(), t.hit ? 1u : 0u) << t.what;
    if (t.hit) {
      EXPECT_FLOAT_EQ(seen[0].distance, t.distance) << t.what;
    }
  }
}

TEST_F(WorldQueries, TheCallbackRowsKeepTheCallingContract) {
  // The callbacks the walks reach through the dispatcher, called here as guest code calls.
  const uint32_t q = Query(kQueryBox, {1.5f, 1, 1, 0.5f, 0, -1});
  const uint32_t triple = PlantWords({q, sector_callback, 0xDA7A});
  hits.clear();
  EXPECT_EQ(CallNamed("game::SectorQueryAdaptor", {a, triple}), 1u);
  EXPECT_EQ(hits, (std::vector<QueryHit>{{a, 0, 0}}));
  // A volume context over A's run-time tree and C's stored tree with the box callbacks.
  const uint32_t volume = Allocate(44);
  for (uint32_t i = 0; i < 6; ++i) env().Store<u32>(volume + 4 * i, env().Load<u32>(q + 4 * i));
  env().Store<u32>(volume + 28, sym::game::BoxTriangleMapRangeTest.address);
  env().Store<u32>(volume + 32, sym::game::BoxTriangleRangeTest.address);
  env().Store<u32>(volume + 40, PlantWords({q, triangle_callback, 0xDA7A}));
  hits.clear();
  EXPECT_EQ(CallNamed("game::VolumeTriangleSectorCallback", {a, volume}), a);
  EXPECT_EQ(CallNamed("game::VolumeTriangleSectorCallback", {c, volume}), c);
  EXPECT_EQ(hits, (std::vector<QueryHit>{{a, 0, 0}, {a, 1, 0}}));
  // A line context over B's tree and C's stored tree.
  const uint32_t segment = Query(kQuerySegment, {3.2f, 0.25f, 1, 3.2f, 0.25f, -1});
  const uint32_t line = Allocate(72);
  for (uint32_t i = 0; i < 6; ++i)
    env().Store<u32>(line + 24 + 4 * i, env().Load<u32>(segment + 4 * i));
  env().Store<u32>(line + 52, segment);
  env().Store<f32>(line + 64, -2);
  env().Store<u32>(line + 68, PlantWords({segment, triangle_callback, 0xDA7A}));
  hits.clear();
  EXPECT_EQ(CallNamed("game::LineTriangleSectorCallback", {b, line}), b);
  EXPECT_EQ(CallNamed("game::LineTriangleSectorCallback", {c, line}), c);
  EXPECT_EQ(hits, (std::vector<QueryHit>{{b, 1, 0.5f}}));
  // A part context with each part test, P1 inside a box around it.
  const uint32_t context = Allocate(28);
  env().Store<u32>(context, q);
  env().Store<u32>(context + 4, part_callback);
  env().Store<u32>(context + 8, 0xDA7A);
  env().Store<u32>(context + 16, sym::game::BoxModelPartTest.address);
  env().Store<u32>(context + 24, q);
  hits.clear();
  env().Store<u32>(game::kEngineGlobals + testing::kQueryStampOffset, 7);
  EXPECT_EQ(CallNamed("game::ModelPartQuerySectorCallback", {a, context}), a);
  EXPECT_EQ(hits, (std::vector<QueryHit>{{a, p1, 0}}));
  EXPECT_EQ(PartStamp(p1), 7u);
  for (const char* test :
       {"game::LineModelPartTest", "game::SphereModelPartTest", "game::BoxModelPartTest"}) {
    EXPECT_EQ(CallNamed(test, {p1, context}), p1) << test;  // already stamped: untested
  }
  EXPECT_EQ(hits.size(), 1u);
}

}  // namespace
}  // namespace qv::world_queries_test
