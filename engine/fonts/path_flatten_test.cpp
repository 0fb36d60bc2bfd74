/*
 * Checks curve splitting, the flatness stop and the flattening of whole sub-paths. Small curves
 * are compared with numbers worked out by hand; longer ones with HostPath, which computes the
 * expected vertices on the host side. Tests that need a certain tolerance write it straight into
 * the module block.
 */
#include "engine/fonts/path_flatten.h"

#include <gtest/gtest.h>

#include "engine/testing/two_d_fixture.h"
#include "symbols/engine/fonts.h"
#include "symbols/table.h"

namespace qv::path_flatten_test {
namespace {

using testing::HostPath;
using testing::HostVertex;
using testing::Word;

// One fixture under four suite names, with the library opened before each test.
class Flattening : public testing::TwoDFixture {
 protected:
  void SetUp() override {
    TwoDFixture::SetUp();
    Open();
  }
  uint32_t PlantCurve(const std::array<float, 8>& c) { return PlantBytes(c.data(), 32); }
  HostPath Host() {
    HostPath h;
    // The host model gets the fixture's constants so that its results can be compared exactly.
    h.k = constants;
    return h;
  }
  // The curve flattened onto a node holding only P0.
  std::vector<HostVertex> Flatten(const std::array<float, 8>& c, float t, int32_t depth = 7) {
    const uint32_t node = NewPath();
    Call("game::PathMoveTo", {node, Word(c[0]), Word(c[1])});
    // BezierFlatten does not refresh the cached tolerance, so the value written here is the one it
    // uses.
    Block().flatness_squared() = t;
    Call("game::BezierFlatten", {node, PlantCurve(c), static_cast<uint32_t>(depth)});
    std::vector<HostVertex> v = VerticesOf(node);
    DestroyPath(node);
    // Drops the P0 added by the move, leaving only what the flattening appended.
    v.erase(v.begin());
    return v;
  }
};

using BezierSplit = Flattening;
using BezierFlatten = Flattening;
using SubPathFlattenInto = Flattening;
using PathFlatten = Flattening;

// In x the midpoints are 0, 2, 4, then 1 and 3, then 2; in y they are 2, 4, 2, then 3 and 3, then
// 3. Both halves therefore share the point (2, 3).
TEST_F(BezierSplit, HalvesAtTheMiddle) {
  const uint32_t curve = PlantCurve({0, 0, 0, 4, 4, 4, 4, 0});
  const uint32_t halves = Allocate(64);
  // BezierSplit takes its arguments in registers: the curve in eax, the first half in ecx and the
  // second in edx.
  ctx.eax = curve;
  ctx.ecx = halves;
  ctx.edx = halves + 32;
  CallCheckedAt(sym::game::BezierSplit.address,
                game::FindSymbol(sym::game::BezierSplit.address)->shape, {});
  EXPECT_EQ(Floats(halves, 8), (std::vector<float>{0, 0, 0, 2, 1, 3, 2, 3}));
  EXPECT_EQ(Floats(halves + 32, 8), (std::vector<float>{2, 3, 3, 3, 4, 2, 4, 0}));
}

// The tolerance of 100 exceeds the squared distances 16 and 32, which makes the right-hand sides
// negative. In the loop the chord has length zero, so no tolerance makes it flat; depth 1 allows a
// single split, giving the ends (0, 3) and (0, 0).
TEST_F(BezierFlatten, StopsAtTheToleranceOrSevenLevels) {
  struct Case {
    std::array<float, 8> curve;
    float t;
    int32_t depth;
    size_t vertices;
  };
  const Case cases[] = {
      {{0, 0, 1, 0, 2, 0, 3, 0}, 0.01f, 7, 1},   // control points on the chord
      {{0, 0, 0, 4, 4, 4, 4, 0}, 100.0f, 7, 1},  // a tolerance above |P1 - P0|^2 and |P2 - P0|^2
      {{0, 0, 0, 4, 4, 4, 4, 0}, 0.0f, 7, 128},  // never strictly flat: seven halvings
      {{0, 0, 0, 4, 4, 4, 4, 0}, 0.0f, 0, 1},    // no depth left: P3 at once
      {{0, 0, 4, 4, -4, 4, 0, 0}, 1.0f, 1, 2},   // a loop is split once, then each half flat
  };
  for (const Case& c : cases) {
    const auto v = Flatten(c.curve, c.t, c.depth);
    ASSERT_EQ(v.size(), c.vertices) << c.curve[2] << " " << c.t << " " << c.depth;
    EXPECT_EQ(v.back().x, c.curve[6]);
    EXPECT_EQ(v.back().y, c.curve[7]);
    for (const HostVertex& x : v) EXPECT_EQ(x.type, 1u);
  }
}

// The source holds the move, three curve vertices, the line and the closing vertex, so index 4 is
// the line.
TEST_F(SubPathFlattenInto, CopiesOtherVerticesAsStoredAndClosesWhenTheSourceIs) {
  const uint32_t src = NewPath();
  Call("game::PathMoveTo", {src, Word(0), Word(0)});
  Call("game::PathCurveTo", {src, Word(0), Word(40), Word(40), Word(40), Word(40), Word(0)});
  Call("game::PathLineTo", {src, Word(60), Word(-20)});
  Call("game::PathClose", {src});
  const uint32_t scratch = Call("game::ScratchPathReset", {});
  EXPECT_EQ(Call("game::SubPathFlattenInto", {scratch, src}), scratch);
  const float t = Block().flatness_squared();
  EXPECT_EQ(Block().flatness_valid(), 1u);
  HostPath h = Host();
  h.v = VerticesOf(src);
  h.closed = true;
  HostPath want = Host();
  want.FlattenFrom(h, t);
  const auto got = VerticesOf(scratch);
  ASSERT_EQ(got.size(), want.v.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want.v[i]) << i;
  ASSERT_GT(got.size(), 4u);
  // The start, at most 128 lines for the curve, the line and the closing vertex.
  EXPECT_LE(got.size(), 1u + 128 + 2);
  EXPECT_EQ(Node(scratch).closed(), 1u);
  // The line after the curve keeps the length it had along the control polygon.
  const HostVertex line = h.v[4];
  // Second from the end, because the closing vertex comes last.
  EXPECT_EQ(got[got.size() - 2].length, line.length);
  DestroyPath(src);
}

// The expected vertices are computed once, and each precision setting has to reproduce them
// exactly.
TEST_F(SubPathFlattenInto, RoundsToSinglePrecisionWhateverThePrecisionControl) {
  HostPath source = Host();
  source.RoundRect(270.3f, 220.7f, 100.1f, 40.3f, 8.3f);
  HostPath want = Host();
  want.FlattenFrom(source, 0.25f);
  ForEachPrecision([&] {
    const uint32_t src = NewPath();
    Call("game::PathRoundRect",
         {src, Word(270.3f), Word(220.7f), Word(100.1f), Word(40.3f), Word(8.3f)});
    Block().flatness_squared() = 0.25f;
    // Marked valid, the 0.25 is kept when SubPathFlattenInto asks for the tolerance.
    Block().flatness_valid() = 1;
    const uint32_t scratch = Call("game::ScratchPathReset", {});
    Call("game::SubPathFlattenInto", {scratch, src});
    const auto got = VerticesOf(scratch);
    ASSERT_EQ(got.size(), want.v.size());
    EXPECT_EQ(got, want.v);
    DestroyPath(src);
  });
}

// The chain is a rectangle, a curve and an open line. The node addresses must stay the same, as
// only the vertex arrays are swapped, and just the middle node may change its vertices.
TEST_F(PathFlatten, FlattensOnlyCurvedSubPathsInPlace) {
  const uint32_t path = NewPath();
  Call("game::PathRect", {path, Word(0), Word(0), Word(10), Word(10)});
  Call("game::PathMoveTo", {path, Word(20), Word(0)});
  Call("game::PathCurveTo", {path, Word(20), Word(9), Word(29), Word(9), Word(29), Word(0)});
  Call("game::PathMoveTo", {path, Word(40), Word(0)});
  Call("game::PathLineTo", {path, Word(50), Word(0)});
  const auto before = SubPaths(path);
  const auto chain = Chain(path);
  EXPECT_EQ(Call("game::PathFlatten", {path}), path);
  EXPECT_EQ(Chain(path), chain);
  const auto after = SubPaths(path);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[2], before[2]);
  HostPath curved = Host();
  curved.v = before[1];
  HostPath want = Host();
  want.FlattenFrom(curved, Block().flatness_squared());
  EXPECT_EQ(after[1], want.v);
  EXPECT_EQ(Node(chain[1]).flat(), 1u);
  // The curve was open, and swapping in the flattened vertices must not close it.
  EXPECT_EQ(Node(chain[1]).closed(), 0u);
  DestroyPath(path);
}

}  // namespace
}  // namespace qv::path_flatten_test
