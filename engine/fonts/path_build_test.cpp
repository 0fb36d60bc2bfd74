/*
 * Drives the path building functions through their registered names and checks the vertices, chain
 * links and flags left in guest memory. Each test starts with a fresh path, made after Open() and
 * destroyed before the base fixture is torn down. Small cases are checked against worked numbers,
 * while the rectangle, rounded rectangle and oval are also compared with the same shape built by
 * HostPath. Some tests refuse an allocation or take the node pool away to see that nothing is half
 * done.
 */
#include "engine/fonts/path_build.h"

#include <gtest/gtest.h>

#include "engine/testing/two_d_fixture.h"

namespace qv::path_build_test {
namespace {

using testing::HostPath;
using testing::HostVertex;
using testing::Word;

class Building : public testing::TwoDFixture {
 protected:
  void SetUp() override {
    TwoDFixture::SetUp();
    Open();
    path = NewPath();
  }
  void TearDown() override {
    DestroyPath(path);
    TwoDFixture::TearDown();
  }
  void Move(float x, float y) {
    EXPECT_EQ(Call("game::PathMoveTo", {path, Word(x), Word(y)}), path);
  }
  void Line(float x, float y) {
    EXPECT_EQ(Call("game::PathLineTo", {path, Word(x), Word(y)}), path);
  }
  void Curve(std::vector<float> p, const char* name = "game::PathCurveTo") {
    std::vector<uint32_t> words{path};
    for (float f : p) words.push_back(Word(f));
    EXPECT_EQ(Call(name, words), path);
  }
  void Shape(const char* name, std::vector<float> args) {
    std::vector<uint32_t> words{path};
    for (float f : args) words.push_back(Word(f));
    EXPECT_EQ(Call(name, words), path);
  }
  // A sub-path that starts with a curve closes with the move's normal, which nothing wrote:
  // the first and last normals are compared only with each other.
  static void ExpectSameButTheClosingNormals(std::vector<HostVertex> got,
                                             std::vector<HostVertex> want) {
    // The size checks come first because front() and back() need a vertex; a failed ASSERT leaves
    // this helper only, not the calling test.
    ASSERT_EQ(got.size(), want.size());
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().nx, got.back().nx);
    EXPECT_EQ(got.front().ny, got.back().ny);
    // Both vectors were passed by value, so blanking the end normals does not alter the caller's
    // data.
    for (auto* v : {&got, &want}) {
      for (HostVertex* end : {&v->front(), &v->back()}) end->nx = end->ny = 0;
    }
    EXPECT_EQ(got, want);
  }
  HostPath Host() {
    HostPath h;
    // The host side has to use the fixture's constants, or the exact comparisons of vertices would
    // not hold.
    h.k = constants;
    return h;
  }

  uint32_t path = 0;
};

using PathLineTo = Building;
using PathMoveTo = Building;
using PathCurveTo = Building;
using PathCurveToRelative = Building;
using PathClose = Building;
using PathRect = Building;
using PathRoundRect = Building;
using PathOval = Building;

TEST_F(PathLineTo, GivesSegmentNormalsLengthsAndTheMiter) {
  Move(0, 0);
  Line(10, 0);
  auto v = VerticesOf(path);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[1], (HostVertex{1, 10, 0, 0, -1, 10}));
  // The move has no segment of its own, so it takes the normal of the first line.
  EXPECT_EQ(v[0], (HostVertex{0, 0, 0, 0, -1, 0}));
  Line(10, 10);
  v = VerticesOf(path);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[1], (HostVertex{1, 10, 0, 1, -1, 10}));  // (K, -K), K = 1
  EXPECT_EQ(v[2], (HostVertex{1, 10, 10, 1, 0, 20}));
  EXPECT_EQ(v[0].nx, 0.0f);
  EXPECT_EQ(v[0].ny, -1.0f);
  // The offset (-4, 3) from (10, 10) gives (6, 13); its length 5 brings the total to 25, and the
  // normal is (3/5, 4/5).
  EXPECT_EQ(Call("game::PathLineToRelative", {path, Word(-4), Word(3)}), path);
  EXPECT_EQ(VerticesOf(path).back(), (HostVertex{1, 6, 13, 0.6f, 0.8f, 25}));
}

TEST_F(PathLineTo, OnASubPathWithoutAVertexMeasuresFromTheOrigin) {
  // With no move before it, the line starts from (0, 0) at length 0, a 3-4-5 triangle.
  Line(3, 4);
  EXPECT_EQ(VerticesOf(path), (std::vector<HostVertex>{{1, 3, 4, 0.8f, -0.6f, 5}}));
}

TEST_F(PathLineTo, ARefusedGrowthAddsNothing) {
  Move(0, 0);
  // The move and 19 lines make 20 vertices, which is where the next append has to grow the array.
  // After the refusal the same line is repeated and succeeds, so the array is still usable.
  for (int i = 1; i < 20; ++i) Line(static_cast<float>(i), 0);
  FailAllocation(1);
  Line(30, 0);
  EXPECT_EQ(VerticesOf(path).size(), 20u);
  Line(30, 0);
  EXPECT_EQ(VerticesOf(path).size(), 21u);
  // Four more lines bring the count to 25, where three further elements need another growth. The
  // refused curve must leave neither a point nor a cleared flat.
  for (int i = 0; i < 4; ++i) Line(static_cast<float>(31 + i), 0);
  FailAllocation(1);
  Curve({40, 1, 41, 1, 42, 0});
  EXPECT_EQ(VerticesOf(path).size(), 25u);
  EXPECT_EQ(Node(path).flat(), 1u);
}

TEST_F(PathMoveTo, StartsANewNodeAfterANonEmptySubPath) {
  Move(1, 1);
  EXPECT_EQ(Chain(path).size(), 1u);
  Move(2, 2);  // the first sub-path still holds only its move
  Line(5, 2);
  const auto chain = Chain(path);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(Node(path).current().Get().address, chain[1]);
  EXPECT_EQ(VerticesOf(chain[1]).size(), 2u);
  EXPECT_EQ(VerticesOf(chain[1])[0].type, 0u);
  EXPECT_EQ(VerticesOf(chain[1])[0].length, 0.0f);
}

TEST_F(PathMoveTo, FromAnEarlierCurrentNodeReplacesTheNodesAfterIt) {
  Move(0, 0);
  Line(1, 0);
  Move(5, 0);
  Line(6, 0);
  // Sets the current node back to the head by hand, so the next move finds a later node in its
  // way.
  Node(path).current() = Guest<game::Path>{path};
  const uint32_t live = LiveBlocks();
  Move(9, 9);
  const auto chain = Chain(path);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(VerticesOf(chain[1]).size(), 1u);
  EXPECT_EQ(VerticesOf(chain[1])[0].x, 9.0f);
  EXPECT_EQ(LiveBlocks(), live);  // one node's arrays freed, one made
}

TEST_F(PathMoveTo, WithoutANodeChangesNothing) {
  Move(0, 0);
  Line(1, 0);
  const uint32_t pool = Block().path_pool().Get().address;
  Block().path_pool() = Guest<game::FixedPool>{};
  Move(5, 5);
  // Put back before the checks and before TearDown, which frees the path's node into this pool.
  Block().path_pool() = Guest<game::FixedPool>{pool};
  EXPECT_EQ(SubPaths(path), (std::vector<std::vector<HostVertex>>{VerticesOf(path)}));
  EXPECT_EQ(VerticesOf(path).size(), 2u);
  EXPECT_EQ(Node(path).current().Get().address, path);
}

TEST_F(PathCurveTo, StoresThreePointsOnTheControlPolygonAndLeavesThePreviousVertex) {
  Move(0, 0);
  Line(3, 0);
  // Kept to show that a curve, unlike a line, does not mitre the vertex it starts from.
  const HostVertex before = VerticesOf(path)[1];
  Curve({3, 4, 0, 4, 0, 0});
  const auto v = VerticesOf(path);
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(v[1], before);
  // The sides of the control polygon are 4, 3 and 4 long, so the running length goes from 3 to 7,
  // 10 and 14.
  EXPECT_EQ(v[2], (HostVertex{2, 3, 4, 1, 0, 7}));
  EXPECT_EQ(v[3], (HostVertex{2, 0, 4, 0, 1, 10}));
  EXPECT_EQ(v[4], (HostVertex{2, 0, 0, -1, 0, 14}));
  EXPECT_EQ(Node(path).flat(), 0u);
}

TEST_F(PathCurveToRelative, OffsetsEveryPointFromTheLastVertex) {
  Move(5, 5);
  Curve({1, 0, 2, 0, 3, 0}, "game::PathCurveToRelative");
  const auto v = VerticesOf(path);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ((std::array<float, 6>{v[1].x, v[1].y, v[2].x, v[2].y, v[3].x, v[3].y}),
            (std::array<float, 6>{6, 5, 7, 5, 8, 5}));
}

TEST_F(PathRect, EndsWithFiveVerticesSharingTheClosingMiter) {
  Shape("game::PathRect", {1, 2, 4, 3});
  const auto v = VerticesOf(path);
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(v[4].x, 1.0f);
  EXPECT_EQ(v[4].y, 2.0f);
  // The full perimeter, 2 * (4 + 3), since the closing line adds the fourth side.
  EXPECT_EQ(v[4].length, 14.0f);
  EXPECT_EQ(v[0].nx, v[4].nx);
  EXPECT_EQ(v[0].ny, v[4].ny);
  // The first side's normal (0, -1) and the last side's (-1, 0) add up to (-1, -1), and the scale
  // is 1.
  EXPECT_EQ(v[0].nx, -1.0f);
  EXPECT_EQ(v[0].ny, -1.0f);
  EXPECT_EQ(Node(path).closed(), 1u);
  HostPath h = Host();
  h.MoveTo(1, 2);
  h.LineTo(5, 2);
  h.LineTo(5, 5);
  h.LineTo(1, 5);
  h.Close();
  EXPECT_EQ(v, h.v);
}

TEST_F(PathClose, OnItsStartPointAddsNoVertex) {
  Move(0, 0);
  Line(4, 0);
  Line(0, 3);
  Line(0, 0);
  Call("game::PathClose", {path});
  EXPECT_EQ(VerticesOf(path).size(), 4u);
  // The reset clears closed, so the flag checked below comes from closing the empty path.
  Call("game::PathReset", {path});
  Call("game::PathClose", {path});
  EXPECT_TRUE(VerticesOf(path).empty());
  EXPECT_EQ(Node(path).closed(), 1u);
}

TEST_F(PathRoundRect, FollowsTheCornerRules) {
  struct Case {
    float x, y, w, h, r;
  };
  // With r = 8 the corners take up 16: less than both sides in the first case, equal to the width
  // in the second, more than both sides in the third.
  for (const Case& c : {Case{10, 20, 100, 40, 8}, Case{0, 0, 16, 40, 8}, Case{0, 0, 10, 10, 8}}) {
    Call("game::PathReset", {path});
    Shape("game::PathRoundRect", {c.x, c.y, c.w, c.h, c.r});
    HostPath h = Host();
    h.RoundRect(c.x, c.y, c.w, c.h, c.r);
    // A straight first edge gives the move its normal, so the vertices can be compared whole;
    // otherwise the path starts with a curve and the end normals are left out.
    if (2 * c.r < c.w) {
      EXPECT_EQ(VerticesOf(path), h.v) << c.w << " x " << c.h;
    } else {
      ExpectSameButTheClosingNormals(VerticesOf(path), h.v);
    }
    EXPECT_EQ(Node(path).flat(), 0u);
  }
  // 2r = w leaves out the straight edges along y and y + h: 1 + 12 + 2 vertices.
  Call("game::PathReset", {path});
  Shape("game::PathRoundRect", {0, 0, 16, 40, 8});
  EXPECT_EQ(VerticesOf(path).size(), 15u);
  Call("game::PathReset", {path});
  // A radius of 0 must give exactly the vertices of the plain rectangle.
  Shape("game::PathRoundRect", {1, 2, 4, 3, 0});
  const auto rect = VerticesOf(path);
  Call("game::PathReset", {path});
  Shape("game::PathRect", {1, 2, 4, 3});
  EXPECT_EQ(rect, VerticesOf(path));
}

TEST_F(PathOval, IsFourCurvesEndingOnTheStart) {
  Shape("game::PathOval", {0, 0, 40, 20});
  const auto v = VerticesOf(path);
  // One move and four curves of three points each; closing adds none, as the last point is the
  // start.
  ASSERT_EQ(v.size(), 13u);
  EXPECT_EQ(v[0].x, 20.0f);
  EXPECT_EQ(v[12].x, 20.0f);
  EXPECT_EQ(v[12].y, 0.0f);
  HostPath h = Host();
  h.Oval(0, 0, 40, 20);
  ExpectSameButTheClosingNormals(v, h.v);
  EXPECT_EQ(Node(path).closed(), 1u);
}

}  // namespace
}  // namespace qv::path_build_test
