/*
 * Runs shapes and hit areas through their registered names and checks the batches drawn, the
 * textures released and the path contents left behind. The fixture supplies the guest memory, the
 * recorded drawing and helpers that build shapes, paints and paths.
 */
#include "engine/fonts/shapes.h"

#include <gtest/gtest.h>

#include "engine/testing/object_2d_fixture.h"

namespace qv::shapes_test {
namespace {

using testing::Word;

// Contains plants the two coordinates in guest memory, as the tested function takes the address of
// a point.
class Shapes : public testing::Object2DFixture {
 protected:
  uint32_t Contains(uint32_t hit, float x, float y) {
    return Call("game::HitAreaContainsPoint", {hit, PlantFloats({x, y})});
  }
};

TEST_F(Shapes, EachEntryIsStrokedBeforeItIsFilled) {
  const uint32_t fill = NewPaint();
  const uint32_t stroke = NewPaint();
  SetColours(fill, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000);
  SetColours(stroke, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF);
  const uint32_t shape = NewShape(RectPath(10, 10, 20, 20), fill, stroke);
  Call("game::ShapeAddEntry", {shape, RectPath(50, 50, 20, 20), fill, 0});
  Call("game::Object2DRender", {shape});
  std::vector<uint32_t> colours;
  for (const auto& b : immediate.batches) colours.push_back(b.vertices.front().colour);
  // Three batches: stroke and fill of the first entry, then the fill alone of the second, whose
  // stroke is 0. Red and blue trade places between paint and vertex, so the stroke's 0xFF0000FF
  // arrives as 0xFFFF0000.
  EXPECT_EQ(colours, (std::vector<uint32_t>{0xFFFF0000, 0xFF0000FF, 0xFF0000FF}));
  EXPECT_EQ(Call("game::ShapeDestroy", {shape}), 1u);
}

TEST_F(Shapes, APaintInBothSlotsIsReleasedOnceAndAnEntryWithoutPaintsDrawsNothing) {
  const uint32_t paint = NewPaint();
  const uint32_t texture = PlantTexture(0x7400, 0x2202);
  Call("game::PaintSetTexture", {paint, texture});
  const uint32_t shape = NewShape(RectPath(0, 0, 5, 5), paint, paint);
  const uint32_t bare = NewShape(RectPath(0, 0, 5, 5), 0, 0);
  immediate.Clear();
  Call("game::Object2DRender", {bare});
  EXPECT_TRUE(immediate.batches.empty());
  // The path is there, so the empty drawing comes from the missing paints alone.
  EXPECT_NE(EntryOf(bare, 0).path(), 0u);
  EXPECT_EQ(Call("game::ShapeGetEntryCount", {bare}), 1u);
  released_textures.clear();
  EXPECT_EQ(Call("game::ShapeDestroy", {shape}), 1u);
  // A single release, though the paint stands in both the fill and the stroke slot.
  EXPECT_EQ(released_textures, (std::vector<uint32_t>{texture}));
  EXPECT_EQ(Call("game::ShapeDestroy", {bare}), 1u);
  EXPECT_EQ(Call("game::ShapeDestroy", {0}), 0u);
}

TEST_F(Shapes, AMorphAtAnEndPointCopiesAndBetweenInterpolates) {
  const uint32_t a = NewShape(RectPath(0, 0, 10, 10), 0, 0);
  const uint32_t b = NewShape(RectPath(20, 20, 10, 10), 0, 0);
  // The destination has two sub-paths to the ends' one: only a copy takes the ends' shape.
  const uint32_t d = NewShape(RectPath(0, 0, 1, 1), 0, 0);
  // Adds the second sub-path, which interpolation could not remove; the comparisons below
  // therefore tell a copy from a morph.
  Call("game::PathRect", {EntryOf(d, 0).path(), Word(5), Word(5), Word(1), Word(1)});
  EXPECT_EQ(Call("game::ShapeMorph", {d, a, b, Word(0)}), d);
  EXPECT_EQ(SubPaths(EntryOf(d, 0).path()), SubPaths(EntryOf(a, 0).path()));
  Call("game::ShapeMorph", {d, a, b, Word(1)});
  EXPECT_EQ(SubPaths(EntryOf(d, 0).path()), SubPaths(EntryOf(b, 0).path()));
  Call("game::ShapeMorph", {d, a, b, Word(0.5f)});
  // Halfway between the ends' left edges, 0 and 20.
  EXPECT_EQ(SubPaths(EntryOf(d, 0).path())[0][0].x, 10.0f);
  for (uint32_t s : {a, b, d}) EXPECT_EQ(Call("game::ShapeDestroy", {s}), 1u);
}

TEST_F(Shapes, AnInitialisedShapeHasZeroEntries) {
  const uint32_t shape = NewRecord(2);
  // Works on a bare record, as ShapeInit makes the table itself.
  EXPECT_EQ(Call("game::ShapeInit", {shape, 3}), 1u);
  ASSERT_EQ(Entries(shape), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(EntryOf(shape, i).path(), 0u);
    EXPECT_EQ(EntryOf(shape, i).fill(), 0u);
    EXPECT_EQ(EntryOf(shape, i).stroke(), 0u);
  }
  EXPECT_EQ(Call("game::Object2DDestroy", {shape}), 1u);
}

// The first rectangle spans -10 to 10 on both axes and the second 100 to 120.
TEST_F(Shapes, AHitAreaTestsItsHeadSubPathAsLastDrawn) {
  // Points are given where the matrix stack maps to: here user space itself.
  Call("game::CtmLoadIdentity", {});
  const uint32_t hit = Call("game::HitAreaCreate", {});
  const uint32_t path = Call("game::HitAreaGetPath", {hit});
  Call("game::PathRect", {path, Word(-10), Word(-10), Word(20), Word(20)});
  Call("game::PathRect", {path, Word(100), Word(100), Word(20), Word(20)});
  // The zero inverse maps every point to the origin.
  EXPECT_EQ(Contains(hit, 500, 500), 1u);
  Call("game::Object2DRender", {hit});
  EXPECT_TRUE(immediate.batches.empty());
  // Rendering has replaced the zero inverse, so 500 now stays 500 and misses.
  EXPECT_EQ(Contains(hit, 500, 500), 0u);
  EXPECT_EQ(Contains(hit, 5, 5), 1u);
  // Inside the second rectangle, yet only the first sub-path is tested.
  EXPECT_EQ(Contains(hit, 110, 110), 0u);
  Call("game::Object2DTranslate", {hit, Word(50), Word(0)});
  // The move alone changes nothing: the inverse still dates from the last render.
  EXPECT_EQ(Contains(hit, 5, 5), 1u);
  Call("game::Object2DRender", {hit});
  // With the new inverse, x 5 becomes -45 and misses, while 55 becomes 5 and hits.
  EXPECT_EQ(Contains(hit, 5, 5), 0u);
  EXPECT_EQ(Contains(hit, 55, 5), 1u);
  Call("game::Object2DSetVisible", {hit, 0});
  // This point hit a moment ago; hiding the area is what turns the answer to 0.
  EXPECT_EQ(Contains(hit, 55, 5), 0u);
  EXPECT_EQ(Call("game::HitAreaDestroy", {hit}), 1u);
  EXPECT_EQ(Call("game::HitAreaDestroy", {0}), 0u);
}

}  // namespace
}  // namespace qv::shapes_test
