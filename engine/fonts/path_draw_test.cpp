/*
 * Checks strokes and fills by calling the registered functions by name and comparing the batches
 * and texture states that the fixture's immediate recorder collects. Paths come either from the
 * path calls or from planted vertices, whose lengths and normals are chosen to make the expected
 * numbers easy to work out. The recurring subjects are vertex order, the split into batches, the
 * gradients and what still happens when nothing is drawn.
 */
#include "engine/fonts/path_draw.h"

#include <cmath>

#include <gtest/gtest.h>

#include "engine/testing/draw_2d_fixture.h"

namespace qv::path_draw_test {
namespace {

using testing::HostVertex;
using testing::RecordedBatch;
using testing::RecordedVertex;
using testing::Word;

constexpr uint32_t kRedBytes = 0xFF0000FF;  // r, g, b, a as a little-endian word
// Recorded vertex colours hold alpha, red, green, blue from the top byte down, so the paint word
// 0xFF0000FF is recorded as 0xFFFF0000.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

// Shared by the stroke and fill suites. It owns one paint and the list of paths that TearDown
// destroys, so a test that makes a path by hand has to add it to the list.
class DrawPaths : public testing::Draw2DFixture {
 protected:
  void SetUp() override {
    Draw2DFixture::SetUp();
    OpenLibraryInPixels();
    paint = NewPaint();
    // Cleared last, so that the tests see only what their own calls record.
    immediate.Clear();
  }
  void TearDown() override {
    for (uint32_t p : paths) DestroyPath(p);
    EXPECT_EQ(Call("game::PaintDestroy", {paint}), 1u);
    Draw2DFixture::TearDown();
  }
  uint32_t Rect(float x, float y, float w, float h) {
    const uint32_t path = NewPath();
    paths.push_back(path);
    Call("game::PathRect", {path, Word(x), Word(y), Word(w), Word(h)});
    return path;
  }
  uint32_t Planted(const std::vector<std::vector<HostVertex>>& sub_paths) {
    const uint32_t path = PlantPath(sub_paths);
    paths.push_back(path);
    return path;
  }
  // n vertices along a line of unit steps, normal (0, -1).
  static std::vector<HostVertex> Line(uint32_t n) {
    std::vector<HostVertex> v;
    for (uint32_t i = 0; i < n; ++i) {
      // The first vertex has type 0 and the others type 1. Length equals x, so three vertices lie
      // at s = 0, 0.5 and 1.
      v.push_back({i == 0 ? 0u : 1u, static_cast<float>(i), 5, 0, -1, static_cast<float>(i)});
    }
    return v;
  }
  void Colours(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) {
    SetColours(paint, c0, c1, c2, c3);
  }
  void Uvs(float u0, float v0, float u1, float v1, float u2, float v2, float u3, float v3) {
    const float t[8] = {u0, v0, u1, v1, u2, v2, u3, v3};
    // Four u, v pairs of 8 bytes each, which is why the corners are passed at steps of 8.
    const uint32_t at = PlantBytes(t, sizeof t);
    Call("game::PaintSetUVs", {paint, at, at + 8, at + 16, at + 24});
  }
  uint32_t ToWorld() { return Block().to_world().address; }
  // A strip that goes on in a second batch from the last pair of the first.
  static void ExpectGoesOn(const RecordedBatch& a, const RecordedBatch& b) {
    EXPECT_EQ(a.count, 254u);
    EXPECT_EQ(b.vertices.at(0), a.vertices.at(252));
    EXPECT_EQ(b.vertices.at(1), a.vertices.at(253));
  }

  uint32_t paint = 0;
  std::vector<uint32_t> paths;
};

using PathStroke = DrawPaths;
using PathFill = DrawPaths;

// Four corners and the closing vertex make five path vertices and so five pairs. The offsets of
// 0.5 on either side come from the new paint's half width with no inset.
TEST_F(PathStroke, ARectangleIsOneStripOfTenBandVertices) {
  const uint32_t path = Rect(10, 10, 100, 50);
  EXPECT_EQ(Call("game::PathStroke", {path, paint}), path);
  ASSERT_EQ(immediate.batches.size(), 1u);
  const RecordedBatch& b = immediate.batches[0];
  EXPECT_EQ(b.address, paint);
  EXPECT_EQ(b.count, 10u);
  // No texture, so bit 0 stays clear.
  EXPECT_EQ(b.flags, 0u);
  EXPECT_EQ(b.ends, 1u);
  ASSERT_EQ(b.draws.size(), 1u);
  EXPECT_EQ(b.draws[0].primitive, 4u);
  EXPECT_EQ(b.draws[0].indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(immediate.states, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}}));
  const std::vector<float> world = Floats(ToWorld(), 16);
  EXPECT_EQ(b.matrix, world);
  const std::vector<HostVertex> v = VerticesOf(path);
  ASSERT_EQ(v.size(), 5u);
  for (uint32_t i = 0; i < 5; ++i) {
    const RecordedVertex& first = b.vertices[2 * i];
    const RecordedVertex& second = b.vertices[2 * i + 1];
    EXPECT_EQ(first.x, v[i].x - 0.5f * v[i].nx) << i;
    EXPECT_EQ(first.y, v[i].y - 0.5f * v[i].ny) << i;
    EXPECT_EQ(second.x, v[i].x + 0.5f * v[i].nx) << i;
    EXPECT_EQ(second.y, v[i].y + 0.5f * v[i].ny) << i;
    EXPECT_EQ(first.z, 1.0f);
    EXPECT_EQ(first.colour, 0xFFFFFFFFu);
  }
  // A closed sub-path ends on the band vertices it started with.
  EXPECT_EQ(b.vertices[8], b.vertices[0]);
  EXPECT_EQ(b.vertices[9], b.vertices[1]);
}

// The limit is tested from both sides: 127 vertices fill a batch of 254 exactly, while 128 need a
// second one. That one holds the pair of vertex 126 again and the pair of vertex 127, four in all.
TEST_F(PathStroke, FlushesAfter254VerticesAndTakesTheLastPairAgain) {
  const uint32_t fits = Planted({Line(127)});
  Call("game::PathStroke", {fits, paint});
  ASSERT_EQ(immediate.batches.size(), 1u);
  EXPECT_EQ(immediate.batches[0].count, 254u);
  immediate.Clear();

  const uint32_t over = Planted({Line(128)});
  Call("game::PathStroke", {over, paint});
  ASSERT_EQ(immediate.batches.size(), 2u);
  const RecordedBatch& a = immediate.batches[0];
  const RecordedBatch& b = immediate.batches[1];
  ExpectGoesOn(a, b);
  EXPECT_EQ(b.count, 4u);
  EXPECT_EQ(b.draws.at(0).indices, (std::vector<uint16_t>{0, 1, 2, 3}));
  EXPECT_EQ(b.vertices[0].x, 126.0f);
  EXPECT_EQ(b.vertices[2].x, 127.0f);
}

// The A side is the even slots and runs from corner 3 to corner 2; the C side is the odd slots and
// runs from corner 0 to corner 1.
TEST_F(PathStroke, ColoursRunAlongTheLengthOnlyWithFlagBitZero) {
  const uint32_t path = Planted({Line(3)});
  const uint32_t blue_bytes = 0xFFFF0000;
  // Both sides have equal ends here, so each keeps one colour over the whole length.
  Colours(kRedBytes, kRedBytes, blue_bytes, blue_bytes);  // nothing varies: bit 0 clear
  Call("game::PathStroke", {path, paint});
  for (uint32_t i = 0; i < 6; i += 2) {
    EXPECT_EQ(immediate.batches[0].vertices[i].colour, kBlue) << i;     // A
    EXPECT_EQ(immediate.batches[0].vertices[i + 1].colour, kRed) << i;  // C
  }
  immediate.Clear();
  // Corner 3 red, corner 2 blue: the A side runs from red to blue.
  Colours(kRedBytes, kRedBytes, blue_bytes, kRedBytes);
  ASSERT_EQ(PaintAt(paint).flags() & game::kPaintColoursVary, game::kPaintColoursVary);
  Call("game::PathStroke", {path, paint});
  const std::vector<RecordedVertex>& v = immediate.batches[0].vertices;
  EXPECT_EQ(v[0].colour, kRed);
  EXPECT_EQ(v[2].colour, 0xFF7F007Fu);  // half way: 127.5 truncated
  EXPECT_EQ(v[4].colour, kBlue);
  EXPECT_EQ(v[5].colour, kRed);
}

// Half width 2 and inset 2 give offsets of 4 and 0. With the normal (0, -1) the first vertex lands
// at y = 5 + 4 = 9 and the second stays at y = 5.
TEST_F(PathStroke, AnInsetOfTheHalfWidthPutsTheSecondVertexOnThePath) {
  const uint32_t path = Planted({Line(2)});
  PaintAt(paint).half_width() = 2.0f;
  Call("game::PathSetInset", {path, Word(2.0f)});
  Call("game::PathStroke", {path, paint});
  const std::vector<RecordedVertex>& v = immediate.batches.at(0).vertices;
  EXPECT_EQ(v[1].x, 0.0f);
  EXPECT_EQ(v[1].y, 5.0f);
  EXPECT_EQ(v[0].y, 9.0f);  // 2 hw against the normal (0, -1)
}

// The null node returns before the paint is looked at, so not even a texture state is recorded.
TEST_F(PathStroke, OfNoPathDrawsNothing) {
  EXPECT_EQ(Call("game::PathStroke", {0, paint}), 0u);
  EXPECT_TRUE(immediate.batches.empty());
  EXPECT_TRUE(immediate.states.empty());
}

// The three sub-paths are a refused one, an empty one and a good one of three vertices. The
// refusal ends only its own batch: it gets no draw and no end, and the last sub-path still comes
// out with six vertices.
TEST_F(PathStroke, DrawsTheNextSubPathAfterARefusedTransform) {
  const uint32_t path = Planted({Line(2), {}, Line(3)});
  const uint32_t texture = PlantTexture(0x5000, 0x3302);
  Call("game::PaintSetTexture", {paint, texture});
  Call("game::Set2DTransformFlags", {4});
  immediate.RefuseTransform(1);
  Call("game::PathStroke", {path, paint});
  ASSERT_EQ(immediate.batches.size(), 2u);
  EXPECT_TRUE(immediate.batches[0].refused);
  EXPECT_TRUE(immediate.batches[0].draws.empty());
  EXPECT_EQ(immediate.batches[0].ends, 0u);
  EXPECT_EQ(immediate.batches[1].count, 6u);
  // The 4 set above with bit 0 added for the texture.
  EXPECT_EQ(immediate.batches[1].flags, 5u);
  EXPECT_EQ(immediate.batches[1].ends, 1u);
  // Every sub-path sets the states, the empty one too.
  const std::vector<std::pair<uint32_t, uint32_t>> per_node{{1, 0x5000}, {9, 2}, {2, 3}};
  // The three states are expected once for each node, in chain order.
  std::vector<std::pair<uint32_t, uint32_t>> states;
  for (int i = 0; i < 3; ++i) states.insert(states.end(), per_node.begin(), per_node.end());
  EXPECT_EQ(immediate.states, states);
  Call("game::PaintSetTexture", {paint, 0});
}

TEST_F(PathStroke, TextureCoordinatesRunAlongTheLengthWithFlagBitOne) {
  const uint32_t path = Planted({Line(3)});
  // The A side goes from corner 3 (1, 0) to corner 2 (1, 1) and the C side from corner 0 (0, 0) to
  // corner 1 (0, 1).
  Uvs(0, 0, 0, 1, 1, 1, 1, 0);  // v runs with s on both sides; the A side has u 1
  Call("game::PathStroke", {path, paint});
  const std::vector<RecordedVertex>& v = immediate.batches.at(0).vertices;
  EXPECT_EQ(v[1].v, 0.0f);
  EXPECT_EQ(v[3].v, 0.5f);
  EXPECT_EQ(v[5].v, 1.0f);
  EXPECT_EQ(v[4].u, 1.0f);
}

// Planted lines are open, so both are passed over without touching the texture states, and the
// head comes back whether or not anything was drawn.
TEST_F(PathFill, SkipsOpenSubPathsAndGivesTheHead) {
  const uint32_t path = Planted({Line(4), Line(5)});
  EXPECT_EQ(Call("game::PathFill", {path, paint}), path);
  EXPECT_EQ(Call("game::PathFillCopy", {path, paint}), path);
  EXPECT_EQ(Call("game::PathFill", {0, paint}), 0u);
  EXPECT_TRUE(immediate.batches.empty());
  EXPECT_TRUE(immediate.states.empty());
}

// The closing vertex repeats the first corner, so the strip begins with the same point twice and
// its first triangle has no area.
TEST_F(PathFill, ZigZagsFromBothEndsWithTheCornerColours) {
  const uint32_t path = Rect(10, 20, 100, 50);
  const uint32_t c0 = 0xFF0000FF, c1 = 0xFF00FF00, c2 = 0xFFFF0000, c3 = 0x80808080;
  Colours(c0, c1, c2, c3);
  EXPECT_EQ(Call("game::PathFill", {path, paint}), path);
  ASSERT_EQ(immediate.batches.size(), 1u);
  const RecordedBatch& b = immediate.batches[0];
  EXPECT_GE(b.address, testing::kStackBase);  // the fill's own buffer, on the stack
  EXPECT_LT(b.address + 256 * 36, testing::kStackTop);
  EXPECT_EQ(b.count, 5u);
  EXPECT_EQ(b.draws.at(0).primitive, 4u);
  EXPECT_EQ(b.draws.at(0).indices, (std::vector<uint16_t>{0, 1, 2, 3, 4}));
  // P4, P0, P3, P1, P2 of the rectangle (10, 20), (110, 20), (110, 70), (10, 70), (10, 20).
  const float want[5][2] = {{10, 20}, {10, 20}, {10, 70}, {110, 20}, {110, 70}};
  // Corners 0 and 1 lie on the edge at y = 20, corners 3 and 2 on the one at y = 70. The expected
  // words have red and blue swapped against the paint's.
  const uint32_t colours[5] = {0xFFFF0000, 0xFFFF0000, 0x80808080, 0xFF00FF00, 0xFF0000FF};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(b.vertices[i].x, want[i][0]) << i;
    EXPECT_EQ(b.vertices[i].y, want[i][1]) << i;
    EXPECT_EQ(b.vertices[i].colour, colours[i]) << i;
  }
}

TEST_F(PathFill, OneVertexSetsTheTextureStatesAndDrawsNothing) {
  const uint32_t path = Planted({{{0, 3, 4, 0, 0, 0}}});
  // Planted paths are open, and PathFill would skip this one before it reached the texture states.
  Node(path).closed() = 1;
  const uint32_t texture = PlantTexture(0x6000, 0x1202);
  Call("game::PaintSetTexture", {paint, texture});
  Call("game::PathFill", {path, paint});
  EXPECT_TRUE(immediate.batches.empty());
  const std::vector<std::pair<uint32_t, uint32_t>> states{{1, 0x6000}, {9, 2}, {2, 0}};
  EXPECT_EQ(immediate.states, states);
  // A sub-path without vertices is refused the same way.
  immediate.Clear();
  const uint32_t empty = NewPath();
  paths.push_back(empty);
  // Called directly, because PathFill passes on only closed nodes.
  EXPECT_EQ(Call("game::SubPathFill", {empty, paint}), empty);
  EXPECT_TRUE(immediate.batches.empty());
  EXPECT_EQ(immediate.states, states);
  Call("game::PaintSetTexture", {paint, 0});
}

// The box stays at x 10 to 110 and y 20 to 70, while the inset of -2 pushes the corners outward.
// The first corner therefore falls left of the box and gets a negative u.
TEST_F(PathFill, AnInsetMovesTheVerticesButNotTheGradientBox) {
  const uint32_t path = Rect(10, 20, 100, 50);
  Call("game::PathSetInset", {path, Word(-2.0f)});
  Uvs(0, 0, 1, 0, 1, 1, 0, 1);  // u = s, v = t
  Call("game::PathFill", {path, paint});
  const std::vector<HostVertex> v = VerticesOf(path);
  // Slot 1 holds path vertex 0, since the strip opens with the last vertex.
  const RecordedVertex& p0 = immediate.batches.at(0).vertices[1];
  const float x = v[0].x - -2.0f * v[0].nx, y = v[0].y - -2.0f * v[0].ny;
  EXPECT_EQ(p0.x, x);
  EXPECT_EQ(p0.y, y);
  // Multiplies by the reciprocal as the fill does; a plain division could round differently and
  // break the exact comparison.
  EXPECT_EQ(p0.u, (x - 10.0f) * (1.0f / 100.0f));
  EXPECT_EQ(p0.v, (y - 20.0f) * (1.0f / 50.0f));
  EXPECT_LT(p0.u, 0.0f);
}

// The first batch takes vertices 299 down to 173 and 0 up to 126, 127 from each end. The second
// repeats 173 and 126 and adds the remaining 46, which makes 48.
TEST_F(PathFill, ALongSubPathGoesOnFromTheLastPairOfTheFirstBatch) {
  std::vector<HostVertex> circle;
  for (int i = 0; i < 300; ++i) {
    const float a = static_cast<float>(i) * (6.2831853f / 300.0f);
    circle.push_back({i == 0 ? 0u : 1u, 320 + 100 * std::cos(a), 240 + 100 * std::sin(a),
                      std::cos(a), std::sin(a), static_cast<float>(i)});
  }
  const uint32_t path = Planted({circle});
  Node(path).closed() = 1;
  Call("game::PathFill", {path, paint});
  ASSERT_EQ(immediate.batches.size(), 2u);
  const RecordedBatch& a = immediate.batches[0];
  const RecordedBatch& b = immediate.batches[1];
  ExpectGoesOn(a, b);
  EXPECT_EQ(b.count, 48u);
  // Every vertex drawn once across both batches, but for the pair taken again.
  EXPECT_EQ(a.count + b.count - 2, 300u);
  EXPECT_EQ(a.vertices[0].x, circle[299].x);
  // The two ends meet in the middle: the back stops at 150 and the front writes 149 last.
  EXPECT_EQ(b.vertices.back().x, circle[149].x);
}

}  // namespace
}  // namespace qv::path_draw_test
