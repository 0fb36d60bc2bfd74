/*
 * Checks the raster-to-user conversions through guest calls, on a 640 by 480 raster with a view 2
 * by 1.5. Every suite name is an alias of one fixture, so each test starts from the same opened
 * module. The results are read back from guest memory, and some tests set the block's cache fields
 * by hand to see whether a call uses, keeps or clears them.
 */
#include "engine/fonts/view_2d.h"

#include <cmath>

#include <gtest/gtest.h>

#include "engine/testing/two_d_fixture.h"

namespace qv::view_2d_test {
namespace {

using testing::Word;

class View2D : public testing::TwoDFixture {
 protected:
  void SetUp() override {
    TwoDFixture::SetUp();
    Open();
  }
  struct Grid {
    std::vector<float> x_step, y_step, origin;
  };
  // One block of 24 bytes holds the three pairs, at offsets 0, 8 and 16.
  Grid PixelGrid() {
    const uint32_t out = Allocate(24);
    EXPECT_EQ(Call("game::Get2DPixelGrid", {out, out + 8, out + 16}), 1u);
    return {Floats(out, 2), Floats(out + 8, 2), Floats(out + 16, 2)};
  }
  // The tolerance is 1e-5 absolute for expected values up to 1 and relative above that: 100 allows
  // 0.001.
  static void ExpectNear(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], want[i], 1e-5f * std::max(1.0f, std::fabs(want[i]))) << i;
  }
  uint32_t Visible(float x, float y, float w, float h) {
    return Call("game::Rect2DVisible", {Word(x), Word(y), Word(w), Word(h)});
  }
};

using Get2DPixelGrid = View2D;
using Set2DViewRect = View2D;
using SetFlatness = View2D;
using GetFlatnessSquared = View2D;
using Rect2DVisible = View2D;
using PathSetToView = View2D;

TEST_F(Get2DPixelGrid, WithAnIdentityCtmStepsByTheViewOverTheRaster) {
  // s = 1.5: x step 2 / (640 s), y step 1.5 / (480 s); the raster origin is the 2-D origin.
  const Grid g = PixelGrid();
  // Both steps come to 1/480, about 0.00208, so pixels are square in user space.
  ExpectNear(g.x_step, {2.0f / (640 * 1.5f), 0});
  ExpectNear(g.y_step, {0, 1.5f / (480 * 1.5f)});
  ExpectNear(g.origin, {0, 0});
  // A parallel camera measures at depth 1 whatever the depth.
  ASSERT_EQ(Call("game::SetPositiveFloatParam", {Word(3.0f)}), 1u);
  // With a depth of 3 multiplied in, the step would be three times as long.
  SetCamera(1.0f, 0.75f, 2);
  ExpectNear(PixelGrid().x_step, {2.0f / (640 * 1.5f), 0});
}

TEST_F(Set2DViewRect, MakesOneUserUnitOnePixel) {
  ASSERT_EQ(Call("game::Set2DViewRect", {Word(0), Word(0), Word(640), Word(480)}), 1u);
  // The flags are read before PixelGrid, which asks for the matrices again.
  EXPECT_EQ(Block().matrices_valid(), 0u);
  EXPECT_EQ(Block().flatness_valid(), 0u);
  const Grid g = PixelGrid();
  ExpectNear(g.x_step, {1, 0});
  ExpectNear(g.y_step, {0, 1});
  ExpectNear(g.origin, {0, 0});
  const uint32_t out = Allocate(16);
  EXPECT_EQ(Call("game::View2DGetRect", {out, out + 4, out + 8, out + 12}), 1u);
  EXPECT_EQ(Floats(out, 4), (std::vector<float>{0, 0, 640, 480}));
}

TEST_F(Set2DViewRect, PutsTheRectanglesCornerOnThePixelOrigin) {
  ASSERT_EQ(Call("game::Set2DViewRect", {Word(100), Word(50), Word(320), Word(240)}), 1u);
  const Grid g = PixelGrid();
  // 640 pixels over 320 units make two pixels a unit, so one pixel is half a unit.
  ExpectNear(g.x_step, {0.5f, 0});
  ExpectNear(g.y_step, {0, 0.5f});
  ExpectNear(g.origin, {100, 50});
}

TEST_F(SetFlatness, TakesOnlyValuesAboveTheZeroConstant) {
  // Set by hand so that the refused call can be seen to leave the flag and the accepted one to
  // clear it.
  Block().flatness_valid() = 1;
  EXPECT_EQ(Call("game::SetFlatness", {Word(0.0f)}), 0u);
  EXPECT_EQ(f32{Block().flatness()}, 0.5f);
  EXPECT_EQ(Block().flatness_valid(), 1u);
  EXPECT_EQ(Call("game::SetFlatness", {Word(2.0f)}), 1u);
  EXPECT_EQ(f32{Block().flatness()}, 2.0f);
  EXPECT_EQ(Block().flatness_valid(), 0u);
}

TEST_F(GetFlatnessSquared, IsCachedAndFollowsTheCtm) {
  const float first = CallFloat("game::GetFlatnessSquared", {});
  // Half a pixel is 0.5 x 0.003125 / 1.5, about 0.00104 user units, and its square about 1.085e-6.
  const float one_pixel = 0.5f * (2.0f / 640) / 1.5f;
  EXPECT_NEAR(first, one_pixel * one_pixel, 1e-12f);
  EXPECT_EQ(Block().flatness_valid(), 1u);
  // A planted value that no computation would give: getting it back proves the cache was read.
  Block().flatness_squared() = 123.0f;
  EXPECT_EQ(CallFloat("game::GetFlatnessSquared", {}), 123.0f);
  ASSERT_EQ(Call("game::CtmScale", {Word(2), Word(2)}), 1u);
  // Doubling the scale halves the tolerance in user units and so quarters its square. Powers of
  // two make the exact comparison hold.
  EXPECT_EQ(CallFloat("game::GetFlatnessSquared", {}), first / 4);
}

TEST_F(Rect2DVisible, IsRefusedOnlyWhenEveryCornerLiesBeyondOneEdge) {
  // The view is x 0 to 4/3 and y 0 to 1 in user units.
  EXPECT_EQ(Visible(-2, 0.2f, 1, 0.5f), 0u);
  EXPECT_EQ(Visible(0.2f, 1.5f, 0.5f, 1), 0u);
  EXPECT_EQ(Visible(-0.5f, 0.2f, 1, 0.5f), 1u);
  // No corner lies inside the view here, yet the rectangle covers it: the corners lie beyond
  // different edges and share none.
  EXPECT_EQ(Visible(-1, -1, 4, 4), 1u);
  EXPECT_EQ(Visible(0.5f, 0.5f, 0.1f, 0.1f), 1u);
}

TEST_F(PathSetToView, ResetsThePathToTheClosedViewRectangle) {
  const uint32_t path = NewPath();
  // Two subpaths go in first, so the single chain found afterwards shows that they were dropped.
  Call("game::PathMoveTo", {path, Word(9), Word(9)});
  Call("game::PathLineTo", {path, Word(9), Word(19)});
  Call("game::PathMoveTo", {path, Word(1), Word(1)});
  Call("game::PathLineTo", {path, Word(2), Word(19)});
  EXPECT_EQ(Call("game::PathSetToView", {path}), 1u);
  ASSERT_EQ(Chain(path).size(), 1u);
  const auto v = VerticesOf(path);
  ASSERT_EQ(v.size(), 5u);
  const float w = 4.0f / 3;
  // Camera x is mirrored, so the walk starts at the right edge in user space; closing repeats the
  // first corner as the fifth vertex.
  const float corners[5][2] = {{w, 0}, {w, 1}, {0, 1}, {0, 0}, {w, 0}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(v[i].x, corners[i][0], 1e-6f) << i;
    EXPECT_NEAR(v[i].y, corners[i][1], 1e-6f) << i;
  }
  EXPECT_EQ(Node(path).closed(), 1u);
  const uint32_t rect = Allocate(16);
  EXPECT_EQ(Call("game::PathGetBounds", {path, rect}), path);
  ExpectNear(Floats(rect, 4), {0, 0, w, 1});
  DestroyPath(path);
}

}  // namespace
}  // namespace qv::view_2d_test
