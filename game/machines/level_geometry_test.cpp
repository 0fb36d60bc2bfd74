// The box test of a matrix's position, the blocked-way test over obstacle children and the
// integer absolute value.

#include "game/machines/level_geometry.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/transforms/matrix.h"
#include "game/machines/testing/actor_places_fixture.h"
#include "symbols/game/machines.h"

namespace qv::game::places_testing::level_geometry_test {
namespace {

using LevelGeometry = ActorPlacesFixture;

TEST_F(LevelGeometry, PointInBox1390ECountsFacesInsideAndPassesANaN) {
  Env g = env();
  const u32 box = Allocate(24);
  const f32 corners[6] = {4, 5, 6, -4, -5, -6};
  for (u32 i = 0; i < 6; ++i) g.Store<f32>(box + 4 * i, corners[i]);
  const u32 matrix = Allocate(Matrix::kSize);
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  struct Case {
    f32 x, y, z;
    u32 inside;
  };
  const Case cases[] = {
      {0, 0, 0, 1},     {4, 5, 6, 1},    {-4, -5, -6, 1},    {4.5f, 0, 0, 0},
      {0, -5.5f, 0, 0}, {0, 0, 6.5f, 0}, {nan, nan, nan, 1}, {nan, 9, 0, 0},
  };
  for (const Case& c : cases) {
    const Matrix m = g[Guest<Matrix>{matrix}];
    m.position()[0] = c.x;
    m.position()[1] = c.y;
    m.position()[2] = c.z;
    EXPECT_EQ(CallStdcall(sym::game::PointInBox1390E.address, box, matrix), c.inside)
        << c.x << " " << c.y << " " << c.z;
  }
}

TEST_F(LevelGeometry, ActorPathBlockedWalksEveryNearObstacleBox) {
  Env g = env();
  // An obstacle with an object at (50, 0, 0), one without at the corners' mean (the corner
  // sum over kGridPitchMargin, 2) of (300, 0, 0), and a walkable child.
  const u32 near = AddBare(0x4000001, 3);
  Node(near).target() = 0x2000001;
  Node(near).position()[0] = 50.0f;
  const u32 far = AddBare(0x4000002, 3);
  g.Store<f32>(Node(far).box(), 310.0f);
  g.Store<f32>(Node(far).box() + 12, 290.0f);
  AddBare(0x4000003, 1);
  boxes_answer = 2;
  crosses_answer = 1;
  Actor().position()[1] = 1.0f;
  EXPECT_EQ(CallThiscall(sym::game::ActorPathBlocked.address, actor, 80.0f, 2.0f, 0.0f), 1u);
  // Only the near obstacle's two boxes are tested, each from the feet lifted by 7.
  const auto tests = CallsOf("SegmentCrossesBox");
  ASSERT_EQ(tests.size(), 2u);
  EXPECT_EQ(CallsOf("HandleFindChildAction").size(), 1u);
  EXPECT_EQ(CallsOf("ChildGetBox").at(1).words[1], 0x4000001u);
  EXPECT_EQ(CallsOf("ChildGetBox").at(1).words[3], 1u);
  const u32 start = tests[0].words[2];
  const u32 end = tests[0].words[3];
  EXPECT_EQ(g.Load<f32>(start + 4), 8.0f);
  EXPECT_EQ(g.Load<f32>(end), 80.0f);
  EXPECT_EQ(g.Load<f32>(end + 4), 9.0f);
  // The far one is within the radius once the actor stands beside it.
  ClearLog();
  Actor().position()[0] = 250.0f;
  crosses_answer = 0;
  EXPECT_EQ(ActorPathBlocked(g, Guest<ActorRecord>{actor}, 80.0f, 2.0f, 0.0f), 0u);
  EXPECT_EQ(CallsOf("HandleFindChildAction").size(), 1u);
  EXPECT_EQ(CallsOf("HandleFindChildAction").at(0).words[1], 0x4000002u);
}

TEST_F(LevelGeometry, AbsIntKeepsTheMostNegativeValue) {
  Env g = env();
  EXPECT_EQ(AbsInt(g, 5), 5);
  EXPECT_EQ(AbsInt(g, -5), 5);
  EXPECT_EQ(AbsInt(g, 0), 0);
  EXPECT_EQ(CallCdecl<s32>(sym::game::AbsInt.address, std::numeric_limits<s32>::min()),
            std::numeric_limits<s32>::min());
}

}  // namespace
}  // namespace qv::game::places_testing::level_geometry_test
