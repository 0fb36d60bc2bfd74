// The distance to a child's point, the nearest sample of a path and the drawing of the child
// the actor stands on.

#include "game/machines/child_point_queries.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "game/machines/testing/actor_places_fixture.h"
#include "symbols/game/machines.h"

namespace qv::game::places_testing::child_point_queries_test {
namespace {

using ChildPointQueries = ActorPlacesFixture;

TEST_F(ChildPointQueries, ChildPointDistanceMeasuresToThePlacedPoint) {
  AddWalkable(0x4000001, kNone, {{0, 0, 0, 1}, {3, 4, 0, 1}});
  const u32 moved = AddWalkable(0x4000002, 0x2000001, {{0, 4, 0, 1}});
  Translate(moved, 0, -4, 12);
  const u32 p = Vector(0, 0, 0);
  // A child without an object keeps the point as stored; one with an object places it.
  EXPECT_EQ(CallCdecl<f32>(sym::game::ChildPointDistance.address, p, 0x4000001u, 1u), 5.0f);
  EXPECT_EQ(CallCdecl<f32>(sym::game::ChildPointDistance.address, p, 0x4000002u, 0u), 12.0f);
  // An empty point table.
  const u32 empty = AddWalkable(0x4000003, kNone, {});
  env()[Guest<ChildKeyBlock>{Attr(empty).data()}].keys() = 0;
  Env g = env();
  EXPECT_EQ(ChildPointDistance(g, p, 0x4000003, 0), kNoLinkAnswer);
}

TEST_F(ChildPointQueries, NearestPathSampleTakesTheFirstNearestSample) {
  Env g = env();
  const u32 t = Plant<f32>(-1.0f).address;
  const u32 out = Vector(-1, -1, -1);
  curve_step[0] = 8.0f;
  struct Case {
    const char* name;
    f64 length;
    f32 x;
    u32 found;
    size_t samples;
    f32 t_after, x_after;
  };
  const f64 inf = std::numeric_limits<f64>::infinity();
  const Case cases[] = {
      {"no length", 0.0, 0.0f, 0, 0, -1.0f, -1.0f},
      {"a negative length", -4.0, 0.0f, 0, 0, -1.0f, -1.0f},
      // Between 0 and the step: the one sample at t = 0.
      {"below the step", 1.0, 0.5f, 1, 1, 0.0f, 0.0f},
      {"too far from every sample", 8.0, 40.0f, 0, 4, -1.0f, -1.0f},
      // Samples at x 0, 2, 4 and 6: 2 and 4 are equally near 3.
      {"equal distances", 8.0, 3.0f, 1, 4, 0.25f, 2.0f},
      {"an endless length", inf, 3.0f, 0, 0, -1.0f, -1.0f},
  };
  for (const Case& c : cases) {
    g.Store<f32>(t, -1.0f);
    g.Store<f32>(out, -1.0f);
    curve_length = c.length;
    ClearLog();
    EXPECT_EQ(CallThiscall(sym::game::NearestPathSample.address, 0u, 7u, c.x, 0.0f, 0.0f, t, out),
              c.found)
        << c.name;
    EXPECT_EQ(CallsOf("EntryOperationA").size(), c.samples) << c.name;
    EXPECT_EQ(g.Load<f32>(t), c.t_after) << c.name;
    EXPECT_EQ(g.Load<f32>(out), c.x_after) << c.name;
  }
  EXPECT_EQ(CallsOf("EntryGetFloats").at(0).words,
            (std::vector<u32>{World().path_list().Get().address, 7u}));
}

TEST_F(ChildPointQueries, DrawStandingChildDrawsQuadsBlockedEdgesAndNormals) {
  Env g = env();
  World().path_list() = Guest<EntryList>{Allocate(16)};
  const u32 node = AddWalkable(0x4000001, kNone, {{0, 0, 0, 1}});
  const ChildKey e = Element(node, 0);
  e.edge_blocked()[0] = 1;
  e.edge_blocked()[2] = 1;
  e.edge_blocked()[3] = 2;
  StandOn(0x4000001, 0);
  DrawStandingChild(g);
  const auto& calls = log;
  std::vector<std::string> names;
  for (const auto& c : calls) {
    if (c.name != "ChildListFindById") names.push_back(c.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"DrawQuadOutline", "DrawLine3D", "DrawLine3D",
                                             "DrawLine3D"}));
  const auto quad = CallsOf("DrawQuadOutline").at(0).words;
  EXPECT_EQ(quad[0], e.corners());
  EXPECT_EQ(g.Load<u32>(quad[1]), 0xFF00FF00u);
  EXPECT_EQ(quad[2], Node(node).matrix());
  const auto lines = CallsOf("DrawLine3D");
  EXPECT_EQ(lines[0].words[0], e.corners());
  EXPECT_EQ(lines[0].words[1], e.corners() + 12);
  EXPECT_EQ(g.Load<u32>(lines[0].words[2]), 0xFF0000FFu);
  EXPECT_EQ(lines[1].words[0], e.corners() + 24);
  EXPECT_EQ(lines[1].words[1], e.corners() + 36);
  // The normal from the point, scaled by kPatchWeight10, in the default colour.
  EXPECT_EQ(lines[2].words[0], e.point());
  EXPECT_EQ(g.Load<f32>(lines[2].words[1] + 4), kSampleLimit);
  EXPECT_EQ(lines[2].words[2], 0u);
  // An entry table draws its entry; nothing for another kind, an inactive child or none.
  Attr(node).type() = 0;
  Attr(node).count() = 0x55;
  ClearLog();
  DrawStandingChild(g);
  ASSERT_EQ(CallsOf("EntryDraw").size(), 1u);
  EXPECT_EQ(CallsOf("EntryDraw")[0].words,
            (std::vector<u32>{World().path_list().Get().address, 0x55u}));
  Node(node).motion_kind() = 3;
  ClearLog();
  DrawStandingChild(g);
  Node(node).motion_kind() = 1;
  Node(node).motion_flag() = 0;
  DrawStandingChild(g);
  StandOn(kNone, 0);
  DrawStandingChild(g);
  EXPECT_EQ(CallsOf("EntryDraw").size() + CallsOf("DrawQuadOutline").size(), 0u);
  EXPECT_EQ(CallsOf("ChildListFindById").size(), 2u);
}

}  // namespace
}  // namespace qv::game::places_testing::child_point_queries_test
