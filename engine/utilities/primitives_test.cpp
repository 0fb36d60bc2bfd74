/*
 * Checks the interpolating cubic curves kept in guest memory: their basis tables, the inverse
 * matrices, and the control points solved from given points. The tests call the functions by name,
 * then read tables, matrices and curve records at fixed offsets. Many expected values come from
 * arithmetic done here, such as multiplying a matrix by the system it inverts or evaluating the
 * curve at a given point. Tables and matrices are shared and counted by open and close, so a test
 * that closes the module has to open it again.
 */
#include "engine/utilities/primitives.h"

#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/booted_engine.h"
#include "engine/worlds/memory_functions.h"

namespace qv::primitives_test {
namespace {

using Point3 = std::array<float, 3>;

class Primitives : public testing::BootedEngineFixture {
 protected:
  // Loads the table's guest pointer at each call, so a read after Rebuild follows the new block
  // and not the freed one.
  float Table(uint32_t k, uint32_t i) {
    return env().Load<f32>(env().Load<u32>(game::kPrimitiveTables + 4 * k) + 4 * i);
  }
  // Matrices are n by n, stored row by row, and the pointer slot is n itself: M(4, 1, 2) reads
  // float 6 of the block in slot 4.
  float M(uint32_t n, uint32_t i, uint32_t j) {
    return env().Load<f32>(env().Load<u32>(game::kPrimitiveMatrices + 4 * n) + 4 * (i * n + j));
  }
  uint32_t PlantPoints(const std::vector<Point3>& points) {
    std::vector<float> flat;
    for (const Point3& p : points) flat.insert(flat.end(), p.begin(), p.end());
    return PlantBytes(flat.data(), static_cast<uint32_t>(4 * flat.size()));
  }
  uint32_t Create(const std::vector<Point3>& points, uint32_t kind) {
    return CallNamed("game::PrimitiveCreate",
                     {static_cast<uint32_t>(points.size()), kind, PlantPoints(points)});
  }
  // Control points start at 0x38, 12 bytes each. Index 0 comes before the curve's first point, so
  // given point i has its control point at i + 1.
  Point3 Control(uint32_t p, uint32_t i) { return ReadVec(p + 0x38 + 12 * i); }
  // Drops the open made at engine start so that the next open builds everything again inside the
  // calling ForEachPrecision body. A failed ASSERT here leaves Rebuild alone; the test goes on.
  void Rebuild() {
    CallNamed("game::PrimitiveModuleClose", {1, 0, 0});
    ASSERT_EQ(CallNamed("game::PrimitiveModuleOpen", {1, 0, 0}), 1u);
  }
  // Copies the words out before giving the block back, since the caller owns what the sequence
  // returns.
  std::vector<int32_t> Sequence(uint32_t count, int32_t a, int32_t b) {
    Env g = env();
    const uint32_t block = game::PrimitiveSequence(g, count, a, b);
    std::vector<int32_t> words;
    for (uint32_t i = 0; i < count; ++i) words.push_back(g.Load<s32>(block + 4 * i));
    g.Call(game::EngineMemory(g).free(), block);
    return words;
  }
  using Error = std::pair<uint32_t, uint32_t>;
};

using PrimitiveBasisTablesBuild = Primitives;
using PrimitiveInverseBuild = Primitives;
using PrimitiveSequence = Primitives;
using PrimitiveCreate = Primitives;
using PrimitiveSolve = Primitives;
using GetPrimitiveVertex = Primitives;
using PrimitiveSetVertex = Primitives;
using PrimitiveModuleClose = Primitives;

TEST_F(PrimitiveBasisTablesBuild, HoldsTheBasisAndItsDerivativesAtTheEnds) {
  ForEachPrecision([&] {
    Rebuild();
    EXPECT_EQ(Table(0, 0), 0.0f);
    EXPECT_EQ(Table(4, 0), 0.0f);
    EXPECT_EQ(Table(8, 0), 0.0f);
    // At parameter 0 the cubic B-spline weights are 0, 1/6, 4/6 and 1/6 for tables 0 to 3; at the
    // other end, entry 256, table 0 has risen to 1/6 and table 3 has fallen to 0.
    EXPECT_NEAR(Table(3, 0), 1.0f / 6, 1e-7f);
    EXPECT_NEAR(Table(2, 0), 4.0f / 6, 1e-7f);
    EXPECT_NEAR(Table(1, 0), 1.0f / 6, 1e-7f);
    EXPECT_NEAR(Table(0, 256), 1.0f / 6, 1e-7f);
    EXPECT_EQ(Table(3, 256), 0.0f);
    // Second derivatives: with t running from 0 to 1, table 9 is 1 - 3t, table 10 is 3t - 2 and
    // table 11 is 1 - t.
    EXPECT_EQ(Table(9, 0), 1.0f);
    EXPECT_EQ(Table(10, 0), -2.0f);
    EXPECT_EQ(Table(11, 256), 0.0f);
    // There are 257 entries because both ends of 256 steps are stored. The four weights must sum
    // to 1 at each, or the curve would shift with the origin.
    for (uint32_t i = 0; i < 257; ++i) {
      EXPECT_NEAR(Table(0, i) + Table(1, i) + Table(2, i) + Table(3, i), 1.0f, 1e-6f) << i;
    }
  });
}

TEST_F(PrimitiveInverseBuild, InvertsTheInterpolationMatrices) {
  const float m4[4][4] = {{26, -14, 4, -1}, {-7, 28, -8, 2}, {2, -8, 28, -7}, {-1, 4, -14, 26}};
  for (uint32_t i = 0; i < 4; ++i) {
    for (uint32_t j = 0; j < 4; ++j) EXPECT_NEAR(M(4, i, j), m4[i][j] / 15, 1e-6f);
  }
  EXPECT_NEAR(M(5, 2, 2), 1.75f, 1e-6f);
  for (uint32_t n = 4; n <= 10; ++n) {
    SCOPED_TRACE(n);
    for (uint32_t i = 0; i < n; ++i) {
      for (uint32_t j = 0; j < n; ++j) {
        // Exact equality: turning the matrix half round must give the same bits, as with M(4, 0,
        // 1) and M(4, 3, 2), both -14/15.
        EXPECT_EQ(M(n, i, j), M(n, n - 1 - i, n - 1 - j));
        // M_n A_n is the identity.
        const auto a = [n](uint32_t k, uint32_t c) {
          // End rows have 1/3 beside the diagonal because the control point outside the curve
          // repeats the one inside, and the two weights of 1/6 add up. For n = 4, row 0 is 2/3,
          // 1/3, 0, 0.
          if (k == 0) return c == 0 ? 2.0 / 3 : c == 1 ? 1.0 / 3 : 0.0;
          if (k == n - 1) return c == n - 1 ? 2.0 / 3 : c == n - 2 ? 1.0 / 3 : 0.0;
          return c == k ? 2.0 / 3 : (c + 1 == k || k + 1 == c) ? 1.0 / 6 : 0.0;
        };
        double sum = 0;
        for (uint32_t k = 0; k < n; ++k) sum += M(n, i, k) * a(k, j);
        EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-4) << i << " " << j;
      }
    }
    // The matrix is not symmetric across its diagonal (-14/15 against -7/15 for n = 4), so swapped
    // rows and columns would be noticed.
    EXPECT_NE(M(n, 0, 1), M(n, 1, 0));
  }
}

TEST_F(PrimitiveSequence, FollowsFourTimesThePreviousLessTheOneBefore) {
  // The third word is 4 * 4 - 1 = 15 and the fourth 4 * 15 - 4 = 56.
  EXPECT_EQ(Sequence(6, 1, 4), (std::vector<int32_t>{1, 4, 15, 56, 209, 780}));
  EXPECT_EQ(Sequence(7, 1, 2), (std::vector<int32_t>{1, 2, 7, 26, 97, 362, 1351}));
  EXPECT_EQ(Sequence(5, 1, 3), (std::vector<int32_t>{1, 3, 11, 41, 153}));
  EXPECT_EQ(Sequence(5, 1, 5), (std::vector<int32_t>{1, 5, 19, 71, 265}));
}

TEST_F(PrimitiveCreate, SolvesTheOpenFourPointExample) {
  ForEachPrecision([&] {
    const uint32_t p = Create({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 1);
    ASSERT_NE(p, 0u);
    EXPECT_EQ(CallNamed("game::PrimitiveCount", {p}), 4u);
    // Control points 1 to 4 are the 4 by 4 matrix times x = 0, 1, 2, 3. The first row gives (-14 +
    // 8 - 3) / 15 = -3/5.
    const float want[] = {6.0f / 5, -3.0f / 5, 6.0f / 5, 9.0f / 5, 18.0f / 5, 9.0f / 5};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_NEAR(Control(p, i)[0], want[i], 1e-5f) << i;
    for (uint32_t i = 1; i <= 4; ++i) {
      const Point3 c = Control(p, i);
      EXPECT_EQ(c[1], 0.0f);
      EXPECT_EQ(c[2], 0.0f);
    }
    // The outer control points are copies, so the ends need no extra equations.
    EXPECT_EQ(Control(p, 0), Control(p, 2));
    EXPECT_EQ(Control(p, 5), Control(p, 3));
    // The curve passes through each given point: (C[i] + 4 C[i+1] + C[i+2]) / 6.
    for (uint32_t i = 0; i < 4; ++i) {
      const float x = (Control(p, i)[0] + 4 * Control(p, i + 1)[0] + Control(p, i + 2)[0]) / 6;
      EXPECT_NEAR(x, static_cast<float>(i), 1e-5f) << i;
    }
    EXPECT_EQ(CallNamed("game::DestroyPrimitive", {p}), 1u);
  });
}

TEST_F(PrimitiveCreate, RefusesBadKindsAndCountsBeforeAllocating) {
  // Compared again after the last refusal, so a block left behind by one of them would show.
  const uint32_t live = LiveBlocks();
  EXPECT_EQ(Create({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 3), 0u);
  EXPECT_EQ(TakeError(), (Error{0x102, 1}));
  EXPECT_EQ(Create({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 1), 0u);
  EXPECT_EQ(TakeError(), (Error{0, 0x80000016}));
  const uint32_t points = PlantPoints({{0, 0, 0}, {1, 0, 0}});
  // Two points are too few even for a closed curve, and the next two counts are negative as signed
  // numbers. The last two overflow the size: both need 0x15555553 control points, whose 0xFFFFFFE4
  // bytes pass 32 bits once the 0x38 before them is added.
  const struct {
    uint32_t n, kind;
  } cases[] = {{2, 2}, {0xFFFFFFFF, 1}, {0x80000000, 2}, {0x15555550, 2}, {0x15555551, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(CallNamed("game::PrimitiveCreate", {c.n, c.kind, points}), 0u) << std::hex << c.n;
    EXPECT_EQ(TakeError(), (Error{0, 0x80000016})) << std::hex << c.n;
  }
  EXPECT_EQ(LiveBlocks(), live);
}

TEST_F(PrimitiveSolve, WrapsThreeClosedPoints) {
  ForEachPrecision([&] {
    const uint32_t p = Create({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}, 2);
    ASSERT_NE(p, 0u);
    // A closed curve of n points holds n + 3 control points, since one is repeated in front and
    // two behind.
    EXPECT_EQ(env().Load<s32>(p + 8), 6);
    EXPECT_EQ(Control(p, 0), Control(p, 3));
    EXPECT_EQ(Control(p, 4), Control(p, 1));
    EXPECT_EQ(Control(p, 5), Control(p, 2));
    // 5/3 of the point less 1/3 of each neighbour.
    ExpectNear(Control(p, 1), {-1, -1, 0});
    ExpectNear(Control(p, 2), {5, -1, 0});
    CallNamed("game::DestroyPrimitive", {p});
  });
}

TEST_F(PrimitiveSolve, TwelvePointsUseTenPointWindows) {
  std::vector<Point3> points;
  for (int i = 0; i < 12; ++i)
    points.push_back({static_cast<float>(i * i) * 0.25f, 1.0f * i, -2.0f});
  const uint32_t p = Create(points, 1);
  ASSERT_NE(p, 0u);
  // A point's control point is one matrix row times ten consecutive points. Middle points use row
  // 5 with the window sliding along; near the ends the window stops and the row moves instead.
  // With 12 points the last start is 2, so point 11 uses row 9.
  const auto window = [&](uint32_t row, uint32_t start) {
    Point3 sum{};
    for (uint32_t k = 0; k < 10; ++k) {
      for (int c = 0; c < 3; ++c) sum[c] += M(10, row, k) * points[start + k][c];
    }
    return sum;
  };
  ExpectNear(Control(p, 6), window(5, 0));
  ExpectNear(Control(p, 7), window(5, 1));
  ExpectNear(Control(p, 8), window(5, 2));
  ExpectNear(Control(p, 12), window(9, 2));
  ExpectNear(Control(p, 1), window(0, 0));
  CallNamed("game::DestroyPrimitive", {p});
}

TEST_F(GetPrimitiveVertex, GivesStoredPointsWithinTheCount) {
  const uint32_t p = Create({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 5, 0}}, 1);
  const uint32_t out = PlantVec({9, 9, 9});
  EXPECT_EQ(CallNamed("game::GetPrimitiveVertex", {p, 3, out}), out);
  EXPECT_EQ(ReadVec(out), (Point3{3, 5, 0}));
  // Four points make 3 the last valid index; the count itself is refused.
  EXPECT_EQ(CallNamed("game::GetPrimitiveVertex", {p, 4, out}), 0u);
  EXPECT_EQ(TakeError(), (Error{0, 0x80000003}));
  CallNamed("game::DestroyPrimitive", {p});
}

TEST_F(PrimitiveSetVertex, ReSolvesAndAStoredValueChangesNothing) {
  const uint32_t p = Create({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 1, 0}}, 1);
  std::vector<Point3> before;
  for (uint32_t i = 0; i < 7; ++i) before.push_back(Control(p, i));
  EXPECT_EQ(CallNamed("game::PrimitiveSetVertex", {p, 2, PlantVec({2, 0, 0})}), p);
  // Exact comparison: solving again from the same points must not move a control point by even one
  // bit.
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(Control(p, i), before[i]);
  EXPECT_EQ(CallNamed("game::PrimitiveSetVertex", {p, 2, PlantVec({2, 6, 0})}), p);
  EXPECT_NE(Control(p, 3), before[3]);
  // Point 2 lies at control points 2, 3 and 4, weighted 1, 4 and 1 over 6, so the curve must reach
  // its new height of 6.
  const float y = (Control(p, 2)[1] + 4 * Control(p, 3)[1] + Control(p, 4)[1]) / 6;
  EXPECT_NEAR(y, 6.0f, 1e-5f);
  const uint32_t copy = CallNamed("game::PrimitiveClone", {p});
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(env().Load<u8>(copy + 0x18), 0u);
  EXPECT_EQ(Control(copy, 3), Control(p, 3));
  CallNamed("game::DestroyPrimitive", {copy});
  CallNamed("game::DestroyPrimitive", {p});
}

TEST_F(PrimitiveModuleClose, OnlyTheLastCloseFreesTheTablesAndMatrices) {
  const uint32_t live = LiveBlocks();
  ASSERT_EQ(CallNamed("game::PrimitiveModuleOpen", {1, 0, 0}), 1u);
  // Engine start holds one open already, so this is the second, and the first close below frees
  // nothing.
  EXPECT_EQ(env().Load<s32>(game::kPrimitiveOpenCount), 2);
  CallNamed("game::PrimitiveModuleClose", {1, 0, 0});
  EXPECT_EQ(LiveBlocks(), live);
  CallNamed("game::PrimitiveModuleClose", {1, 0, 0});
  EXPECT_EQ(LiveBlocks(), live - 8);
  EXPECT_EQ(env().Load<u32>(game::kPrimitiveTables), 0u);
  // Restores the single open that the test began with.
  ASSERT_EQ(CallNamed("game::PrimitiveModuleOpen", {1, 0, 0}), 1u);
}

}  // namespace
}  // namespace qv::primitives_test
