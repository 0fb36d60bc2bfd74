/*
 * Checks the path queries through guest calls, on shapes built by the engine and on chains planted
 * vertex by vertex. One fixture opens the library and sets the view; the aliases below it only
 * give each group of tests its own name. Planted values are chosen so that the expected boxes,
 * crossings and means can be worked out by hand.
 */
#include "engine/fonts/path_queries.h"

#include <cmath>

#include <gtest/gtest.h>

#include "engine/testing/two_d_fixture.h"

namespace qv::path_queries_test {
namespace {

using testing::HostVertex;
using testing::Word;

class Queries : public testing::TwoDFixture {
 protected:
  void SetUp() override {
    TwoDFixture::SetUp();
    Open();
    ASSERT_EQ(Call("game::Set2DViewRect", {Word(0), Word(0), Word(640), Word(480)}), 1u);
  }
  // The four floats are x, y, width and height, and the query must answer with the path it was
  // given.
  std::vector<float> Bounds(uint32_t path) {
    const uint32_t rect = Allocate(16);
    EXPECT_EQ(Call("game::PathGetBounds", {path, rect}), path);
    return Floats(rect, 4);
  }
  uint32_t Shape(const char* name, std::vector<float> args) {
    const uint32_t path = NewPath();
    std::vector<uint32_t> words{path};
    for (float f : args) words.push_back(Word(f));
    EXPECT_EQ(Call(name, words), path);
    return path;
  }
  uint32_t Inside(uint32_t sub_path, float x, float y) {
    const float p[2] = {x, y};
    return Call("game::SubPathContainsPoint", {PlantBytes(p, 8), sub_path});
  }
  // Each field is one more than the field before it, and each vertex one more than the vertex
  // before, so a swapped field or index shows up. Base 4 gives 4, 5, 6, 7, 8 and then 5, 6, 7, 8,
  // 9.
  static std::vector<HostVertex> Vertices(uint32_t type, float base, size_t n) {
    std::vector<HostVertex> v;
    for (size_t i = 0; i < n; ++i) {
      const float f = base + static_cast<float>(i);
      v.push_back({type, f, f + 1, f + 2, f + 3, f + 4});
    }
    return v;
  }
};

using PathGetBounds = Queries;
using SubPathContainsPoint = Queries;
using PathMorph = Queries;
using CtmInverseTransformPoint = Queries;

TEST_F(PathGetBounds, OfShapesAreTheirRectangles) {
  const uint32_t rect = Shape("game::PathRect", {10, 20, 100, 40});
  EXPECT_EQ(Bounds(rect), (std::vector<float>{10, 20, 100, 40}));
  const uint32_t round = Shape("game::PathRoundRect", {10, 20, 100, 40, 8});
  // The straight sides of the rounded rectangle lie on the rectangle itself, so its bounds are
  // exact.
  EXPECT_EQ(Bounds(round), (std::vector<float>{10, 20, 100, 40}));
  const uint32_t oval = Shape("game::PathOval", {10, 20, 100, 40});
  const auto b = Bounds(oval);
  const float tolerance = std::sqrt(CallFloat("game::GetFlatnessSquared", {}));
  const float want[4] = {10, 20, 100, 40};
  // The oval is measured on its flattened outline, which may miss the true extremes. A width or
  // height can be off at both ends, hence twice the tolerance.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(b[i], want[i], 2 * tolerance) << i;
  for (uint32_t p : {rect, round, oval}) DestroyPath(p);
}

TEST_F(PathGetBounds, StartsFromTheChainsFirstVertexAndIsZeroWithoutAny) {
  const uint32_t empty = NewPath();
  EXPECT_EQ(Bounds(empty), (std::vector<float>{0, 0, 0, 0}));
  DestroyPath(empty);
  // The head has no vertices, so the seed must come from the second node; a box started at zeros
  // would give 0, 0, 9, 7.
  const uint32_t path = PlantPath({{}, {{0, 5, 6, 0, 0, 0}, {1, 9, 7, 0, 0, 0}}});
  EXPECT_EQ(Bounds(path), (std::vector<float>{5, 6, 4, 1}));
  DestroyPath(path);
}

TEST_F(SubPathContainsPoint, CountsCrossingsWithoutAClosingEdge) {
  const uint32_t rect = Shape("game::PathRect", {0, 0, 10, 6});
  struct Case {
    float x, y;
    uint32_t inside;
  };
  // Edges at or to the right of the point count. At (10, 3) only the right side does, giving 1; at
  // (0, 3) both sides do, giving 2 and so outside. A y of 0 misses the open lower end, while 6 is
  // on the closed upper one.
  const Case cases[] = {
      {5, 3, 1}, {10, 3, 1}, {0, 3, 0}, {5, 0, 0}, {5, 6, 1}, {-1, 3, 0}, {11, 3, 0}, {5, 7, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Inside(rect, c.x, c.y), c.inside) << c.x << ", " << c.y;
  // The last vertex is not joined back to the first.
  const uint32_t open = PlantPath({{{0, 0, 0, 0, 0, 0}, {1, 10, 0, 0, 0, 0}, {1, 10, 6, 0, 0, 0}}});
  // The level edge is ignored and the edge at x 10 is crossed once; a closing edge passing through
  // (5, 3) would have made it two.
  EXPECT_EQ(Inside(open, 5, 3), 1u);
  // One vertex makes no edge, so even the point itself is outside.
  const uint32_t point = PlantPath({{{0, 5, 3, 0, 0, 0}}});
  EXPECT_EQ(Inside(point, 5, 3), 0u);
  for (uint32_t p : {rect, open, point}) DestroyPath(p);
}

TEST_F(PathMorph, InterpolatesOrCopiesEverySubPath) {
  const uint32_t from = PlantPath({Vertices(1, 0, 3), Vertices(1, 10, 2)});
  const uint32_t to = PlantPath({Vertices(2, 4, 3), Vertices(2, 20, 2)});
  const uint32_t dst = PlantPath({Vertices(7, 0, 3), Vertices(7, 0, 2)});
  EXPECT_EQ(Call("game::PathMorph", {dst, from, to, Word(1.0f)}), dst);
  EXPECT_EQ(SubPaths(dst), SubPaths(to));
  EXPECT_EQ(Call("game::PathMorph", {dst, from, to, Word(0.0f)}), dst);
  EXPECT_EQ(SubPaths(dst), SubPaths(from));
  // Interpolation leaves the types alone, so this full copy first gives dst the type 2 that the
  // means below expect.
  Call("game::PathMorph", {dst, to, to, Word(1.0f)});
  EXPECT_EQ(Call("game::PathMorph", {dst, from, to, Word(0.5f)}), dst);
  const auto mean = SubPaths(dst);
  // Vertex 1 starts at 1 in the source and at 5 in the target, so halfway it starts at 3.
  EXPECT_EQ(mean[0][1], (HostVertex{2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(mean[1][0], (HostVertex{2, 15, 16, 17, 18, 19}));
  DestroyPath(dst);
  DestroyPath(to);
  DestroyPath(from);
}

TEST_F(PathMorph, AnswersZeroAndLeavesASubPathTheOthersLack) {
  const uint32_t from = PlantPath({Vertices(1, 0, 3), Vertices(1, 10, 1)});
  const uint32_t to = PlantPath({Vertices(1, 4, 3)});
  const uint32_t dst = PlantPath({Vertices(7, 0, 3), Vertices(7, 50, 2)});
  // The walk stops at the second sub-path, which the target lacks, but the first is already
  // blended: halfway between 0 and 4 is 2.
  EXPECT_EQ(Call("game::PathMorph", {dst, from, to, Word(0.5f)}), 0u);
  EXPECT_EQ(SubPaths(dst)[0][0].x, 2.0f);
  EXPECT_EQ(SubPaths(dst)[1], Vertices(7, 50, 2));
  // Now both chains are long enough, but the source's second sub-path has one vertex where dst has
  // two, so that node is passed over.
  const uint32_t short_to = PlantPath({Vertices(1, 4, 3), Vertices(1, 30, 2)});
  EXPECT_EQ(Call("game::PathMorph", {dst, from, short_to, Word(0.5f)}), 0u);
  EXPECT_EQ(SubPaths(dst)[1], Vertices(7, 50, 2));
  for (uint32_t p : {dst, to, from, short_to}) DestroyPath(p);
}

TEST_F(CtmInverseTransformPoint, MapsBackThroughTheCurrentMatrix) {
  ASSERT_EQ(Call("game::CtmLoadIdentity", {}), 1u);
  ASSERT_EQ(Call("game::CtmScale", {Word(2), Word(2)}), 1u);
  ASSERT_EQ(Call("game::CtmTranslate", {Word(10), Word(0)}), 1u);
  // The translation acts on the point first and the scale after it: (1 + 10) * 2 is 22 and 2 * 2
  // is 4, so the inverse must give (1, 2).
  const float in[2] = {22, 4};
  const uint32_t out = Allocate(8);
  EXPECT_EQ(Call("game::CtmInverseTransformPoint", {out, PlantBytes(in, 8)}), out);
  EXPECT_NEAR(Floats(out, 2)[0], 1.0f, 1e-5f);
  EXPECT_NEAR(Floats(out, 2)[1], 2.0f, 1e-5f);
}

}  // namespace
}  // namespace qv::path_queries_test
