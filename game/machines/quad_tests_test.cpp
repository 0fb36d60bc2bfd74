// The quad tests and the child point searches over small planted worlds.

#include "game/machines/quad_tests.h"

#include <array>
#include <cfenv>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/matrix.h"
#include "game/machines/level_geometry.h"
#include "game/machines/testing/actor_places_fixture.h"
#include "symbols/game/machines.h"

namespace qv::game::places_testing::quad_tests_test {
namespace {

using QuadTests = ActorPlacesFixture;

// Four corners in x and z (y 0).
using Outline = std::array<std::array<f32, 2>, 4>;

constexpr Outline kSquare = {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}};
// A dart: its notch at (2, 2) opens towards x = 0.
constexpr Outline kDart = {{{0, 0}, {4, 2}, {0, 4}, {2, 2}}};

class QuadFixture : public ActorPlacesFixture {
 protected:
  void SetUp() override {
    ActorPlacesFixture::SetUp();
    identity = Allocate(Matrix::kSize);
    const Matrix m = env()[Guest<Matrix>{identity}];
    m.right()[0] = 1.0f;
    m.up()[1] = 1.0f;
    m.at()[2] = 1.0f;
  }
  // Elements with the outlines, each centred at the given (x, z).
  u32 Elements(const std::vector<Outline>& outlines,
               const std::vector<std::array<f32, 2>>& centres) {
    const u32 array = Allocate(ChildKey::kSize * static_cast<u32>(outlines.size()));
    Env g = env();
    for (u32 i = 0; i < outlines.size(); ++i) {
      const ChildKey e = g[Guest<ChildKey>{array + ChildKey::kSize * i}];
      for (u32 k = 0; k < 4; ++k) {
        g.Store<f32>(e.corners() + 12 * k, outlines[i][k][0]);
        g.Store<f32>(e.corners() + 12 * k + 4, 0.0f);
        g.Store<f32>(e.corners() + 12 * k + 8, outlines[i][k][1]);
      }
      g.Store<f32>(e.point(), centres[i][0]);
      g.Store<f32>(e.point() + 4, 0.0f);
      g.Store<f32>(e.point() + 8, centres[i][1]);
    }
    return array;
  }
  u32 identity = 0;
};

TEST_F(QuadFixture, PointInQuadXZAndFindQuadUnderPointAgreeOverATableOfPoints) {
  struct Case {
    const char* name;
    const Outline* outline;
    f32 x, z;
    u8 inside;
  };
  const Case cases[] = {
      {"inside", &kSquare, 2.0f, 2.0f, 1},
      {"outside", &kSquare, 5.0f, 2.0f, 0},
      {"beyond the far edge", &kSquare, 2.0f, 4.5f, 0},
      {"on the left end x", &kSquare, 0.0f, 2.0f, 0},
      {"on the right end x", &kSquare, 4.0f, 2.0f, 0},
      {"dart's head", &kDart, 3.0f, 2.0f, 1},
      {"dart's notch", &kDart, 1.0f, 2.0f, 0},
      {"dart's lower barb", &kDart, 1.0f, 0.8f, 1},
  };
  for (const Case& c : cases) {
    const u32 array = Elements({*c.outline}, {{2.0f, 2.0f}});
    const u32 corners = array + 4;
    const u32 point = Vector(c.x, 0.0f, c.z);
    EXPECT_EQ(CallCdecl<u8>(sym::game::PointInQuadXZ.address, corners, point), c.inside) << c.name;
    EXPECT_EQ(CallThiscall(sym::game::FindQuadUnderPoint.address, actor, c.x, 0.0f, c.z, array, 1u,
                           identity),
              c.inside == 1 ? 0u : kNone)
        << c.name;
    // The square's edges along z have no run: the test passes them over without dividing by
    // it, so that a level of axis-aligned quads makes no division by zero (which the whole
    // program's float watch fails in play).
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(OutlineContains(env(), corners, c.x, c.z), c.inside) << c.name;
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0) << c.name;
  }
}

TEST_F(QuadFixture, FindQuadUnderPointKeepsTheNearestCentreAndItsQuirks) {
  Env g = env();
  // Both contain (2, 2); the second's centre is nearer.
  const u32 nearer = Elements({kSquare, kSquare}, {{3.0f, 3.0f}, {2.0f, 2.5f}});
  EXPECT_EQ(FindQuadUnderPoint(g, Guest<ActorRecord>{actor}, 2.0f, 0.0f, 2.0f, nearer, 2, identity),
            1u);
  // At equal distances the lower index wins.
  const u32 tie = Elements({kSquare, kSquare, kSquare}, {{5, 5}, {2, 3}, {3, 2}});
  EXPECT_EQ(FindQuadUnderPoint(g, Guest<ActorRecord>{actor}, 2.0f, 0.0f, 2.0f, tie, 3, identity),
            1u);
  // A containing element whose centre is 999 or more away still marks the point found,
  // giving index 0, which does not contain it.
  PlantF64At(kEntryHighY.address, 5000.0);
  const Outline far_square = {{{-100, -100}, {100, -100}, {100, 100}, {-100, 100}}};
  const u32 quirk =
      Elements({{{{50, 50}, {60, 50}, {60, 60}, {50, 60}}}, far_square}, {{55, 55}, {1002, 2}});
  EXPECT_EQ(FindQuadUnderPoint(g, Guest<ActorRecord>{actor}, 2.0f, 0.0f, 2.0f, quirk, 2, identity),
            0u);
  // The pre-filter drops an element whose centre lies outside the window in x or in z.
  PlantF64At(kEntryHighY.address, 1.0);
  const u32 filtered = Elements({kSquare}, {{2.0f, 3.5f}});
  EXPECT_EQ(
      FindQuadUnderPoint(g, Guest<ActorRecord>{actor}, 2.0f, 0.0f, 2.0f, filtered, 1, identity),
      kNone);
  // No array, and count 0 (the image's loop would walk until the index wraps).
  EXPECT_EQ(FindQuadUnderPoint(g, Guest<ActorRecord>{actor}, 2.0f, 0.0f, 2.0f, 0, 4, identity),
            kNone);
  const u32 one = Elements({kSquare}, {{2, 2}});
  PlantF64At(kEntryHighY.address, 50.0);
  EXPECT_EQ(FindQuadUnderPoint(g, Guest<ActorRecord>{actor}, 2.0f, 0.0f, 2.0f, one, 0, identity),
            kNone);
}

TEST_F(QuadFixture, HeightAbovePlaneMeasuresAlongY) {
  Env g = env();
  // The plane y = x / 2 + 1.
  const u32 corners = Allocate(48);
  const f32 c[4][3] = {{0, 1, 0}, {4, 3, 0}, {4, 3, 4}, {0, 1, 4}};
  for (u32 k = 0; k < 4; ++k) {
    for (u32 j = 0; j < 3; ++j) g.Store<f32>(corners + 12 * k + 4 * j, c[k][j]);
  }
  EXPECT_EQ(CallCdecl<f32>(sym::game::HeightAbovePlane.address, corners, Vector(2, 5, 1)), 3.0f);
  // A vertical plane gives no finite height.
  const f32 v[4][3] = {{0, 0, 0}, {0, 4, 0}, {0, 4, 4}, {0, 0, 4}};
  for (u32 k = 0; k < 4; ++k) {
    for (u32 j = 0; j < 3; ++j) g.Store<f32>(corners + 12 * k + 4 * j, v[k][j]);
  }
  EXPECT_FALSE(std::isfinite(HeightAbovePlane(g, corners, Vector(1, 1, 1))));
}

// The lookups by id answer the three values of a missing child, attribute record and point
// (the level's warps can name any of them) instead of reading through them.
TEST_F(QuadTests, HeightAboveChildPointAndChildPointDistanceAnswerForMissingParts) {
  Env g = env();
  AddWalkable(0x4000001, kNone, {{0, 0, 0, 2}, {10, 0, 0, 2}});
  AddBare(0x4000002);
  struct Case {
    const char* name;
    u32 id, spot;
    f32 answer;
  };
  const Case cases[] = {
      {"no such child", 0x4000009, 0, kNoRecordAnswer},
      {"no attribute record", 0x4000002, 0, kNotOneAnswer},
      {"point equal to the count", 0x4000001, 2, kNoLinkAnswer},
  };
  const u32 p = Vector(0, 3, 0);
  const u32 pair = Allocate(8);
  for (const Case& c : cases) {
    StandOn(c.id, c.spot);
    EXPECT_EQ(CallThiscall<f32>(sym::game::HeightAboveChildPoint.address, 0u, c.id, c.spot, p),
              c.answer)
        << c.name;
    EXPECT_EQ(CallThiscall<f32>(sym::game::ActorHeightAboveQuad.address, 0u), c.answer) << c.name;
    EXPECT_EQ(CallThiscall<u8>(sym::game::ActorOnCurrentQuad.address, 0u, 0u, 0u, p), 0) << c.name;
    EXPECT_EQ(CallCdecl<f32>(sym::game::ChildPointDistance.address, p, c.id, c.spot), c.answer)
        << c.name;
  }
  for (const u32 id : {0x4000009u, 0x4000002u}) {
    StandOn(id, 0);
    EXPECT_EQ(CallThiscall<u8>(sym::game::FindActorChildPointUnder.address, 0u, p, pair), 0);
    EXPECT_EQ(g.Load<u32>(pair), id);
    EXPECT_EQ(g.Load<u32>(pair + 4), kNone);
  }
  // Present: the heights above the point's plane (the actor lowered by kFloatOne).
  StandOn(0x4000001, 1);
  Actor().position()[0] = 10.0f;
  Actor().position()[1] = 4.0f;
  EXPECT_EQ(HeightAboveChildPoint(g, {}, 0x4000001, 1, p), 3.0f);
  EXPECT_EQ(ActorHeightAboveQuad(g, {}), 3.0f);
  EXPECT_EQ(ActorOnCurrentQuad(g, {}, 0, 0, Vector(10.5f, 0, 0.5f)), 1);
  EXPECT_EQ(ActorOnCurrentQuad(g, {}, 0, 0, Vector(0.5f, 0, 0.5f)), 0);
  EXPECT_EQ(FindActorChildPointUnder(g, {}, Vector(10.5f, 0, 0.5f), pair), 1);
  EXPECT_EQ(g.Load<u32>(pair), 0x4000001u);
  EXPECT_EQ(g.Load<u32>(pair + 4), 1u);
}

TEST_F(QuadTests, NearestChildPointContainingKeepsTheFirstNearestPoint) {
  Env g = env();
  const u32 out = Allocate(4);
  const u32 p = Vector(1, 0, 1);
  // The answers for a missing child, another kind, no attribute record, another sub-kind.
  const u32 other_kind = AddWalkable(0x4000001, kNone, {{0, 0, 0, 2}}, 3);
  const u32 bare = AddBare(0x4000002);
  const u32 entry = AddWalkable(0x4000003, kNone, {{0, 0, 0, 2}}, 1, 0);
  const std::array<std::pair<u32, f32>, 4> answers = {{{0u, kNoRecordAnswer},
                                                       {other_kind, kNotOneAnswer},
                                                       {bare, kNoLinkAnswer},
                                                       {entry, kLinkSetAnswer}}};
  for (const auto& [node, answer] : answers) {
    g.Store<u32>(out, 7);
    EXPECT_EQ(NearestChildPointContaining(g, {}, node, p, out), answer);
    EXPECT_EQ(g.Load<u32>(out), kNone);
  }
  // Points 1 and 2 contain p at equal distances, point 0 does not contain it.
  const u32 node = AddWalkable(0x4000004, kNone, {{9, 0, 9, 1}, {0, 0, 2, 2}, {2, 0, 0, 2}});
  EXPECT_EQ(CallThiscall<f32>(sym::game::NearestChildPointContaining.address, 0u, node, p, out),
            std::sqrt(2.0f));
  EXPECT_EQ(g.Load<u32>(out), 1u);
  // The distance is to the stored point even when the matrix moves the corners.
  const u32 moved = AddWalkable(0x4000005, 0x2000001, {{0, 0, 0, 2}});
  Translate(moved, 30, 0, 0);
  EXPECT_EQ(NearestChildPointContaining(g, {}, moved, Vector(30, 0, 0), out), 30.0f);
  EXPECT_EQ(g.Load<u32>(out), 0u);
  // Farther than the limit: the too-far answer, the index kept.
  Translate(moved, 600, 0, 0);
  EXPECT_EQ(NearestChildPointContaining(g, {}, moved, Vector(600, 0, 0), out), kTooFarAnswer);
  EXPECT_EQ(g.Load<u32>(out), 0u);
}

TEST_F(QuadTests, FindBestChildPointUnderSkipsPatchesAboveAndKeepsTheNearest) {
  Env g = env();
  const u32 id = Allocate(4);
  const u32 index = Allocate(4);
  const u32 p = Vector(1, 0, 1);
  EXPECT_EQ(FindBestChildPointUnder(g, {}, p, id, index), kNoRecordAnswer);
  EXPECT_EQ(g.Load<u32>(id), kNone);
  AddBare(0x4000001);
  const u32 inactive = AddWalkable(0x4000002, kNone, {{1, 0, 1, 2}});
  Node(inactive).motion_flag() = 0;
  // Nearest of all, but its plane lies 10 above the point.
  AddWalkable(0x4000003, kNone, {{1, 10, 1, 2}});
  EXPECT_EQ(FindBestChildPointUnder(g, {}, p, id, index), kNotOneAnswer);
  EXPECT_EQ(g.Load<u32>(id), kNone);
  AddWalkable(0x4000004, kNone, {{9, 0, 9, 1}, {2, -1, 2, 2}});
  AddWalkable(0x4000005, kNone, {{0, 0, 0, 2}});
  AddWalkable(0x4000006, kNone, {{2, 0, 2, 2}});
  EXPECT_EQ(CallThiscall<f32>(sym::game::FindBestChildPointUnder.address, 0u, p, id, index),
            std::sqrt(2.0f));
  EXPECT_EQ(g.Load<u32>(id), 0x4000005u);
  EXPECT_EQ(g.Load<u32>(index), 0u);
}

TEST_F(QuadTests, FindChildPointInRangeTakesTheFirstChildInRange) {
  Env g = env();
  const u32 id = Allocate(4);
  const u32 index = Allocate(4);
  const u32 p = Vector(0, 0, 0);
  EXPECT_EQ(FindChildPointInRange(g, {}, p, id, index), kNoRecordAnswer);
  // Contains nothing (10000 is out of range), then a far one, then a near one.
  AddWalkable(0x4000001, kNone, {{50, 0, 50, 1}});
  AddWalkable(0x4000002, kNone, {{30, 0, 0, 40}});
  AddWalkable(0x4000003, kNone, {{1, 0, 0, 2}});
  EXPECT_EQ(CallThiscall<f32>(sym::game::FindChildPointInRange.address, 0u, p, id, index), 30.0f);
  EXPECT_EQ(g.Load<u32>(id), 0x4000002u);
  EXPECT_EQ(g.Load<u32>(index), 0u);
  order.erase(order.begin() + 1, order.end());
  EXPECT_EQ(FindChildPointInRange(g, {}, p, id, index), kNotOneAnswer);
  EXPECT_EQ(g.Load<u32>(id), kNone);
  EXPECT_EQ(g.Load<u32>(index), kNone);
}

}  // namespace
}  // namespace qv::game::places_testing::quad_tests_test
