/*
 * Calls the four box functions at their guest addresses and compares the boxes they leave in guest
 * memory. Each set of points goes two ways, as one array through BoxFromPoints and singly through
 * BoxFromPoint and BoxAddPoint, and both must give the same box. Containment is tested on every
 * face, just beyond it and with NaN coordinates and bounds.
 */
#include "engine/pipelines/bounding_boxes.h"

#include <array>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/image_fixture.h"
#include "symbols/engine/pipelines.h"

namespace qv::bounding_boxes_test {
namespace {

using Point = std::array<float, 3>;
using Bounds = std::array<Point, 2>;  // {maximum, minimum}

constexpr uint32_t kBoxFromPoints = sym::game::BoxFromPoints.address;
constexpr uint32_t kBoxFromPoint = sym::game::BoxFromPoint.address;
constexpr uint32_t kBoxAddPoint = sym::game::BoxAddPoint.address;
constexpr uint32_t kBoxContainsPoint = sym::game::BoxContainsPoint.address;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Equal coordinates, NaN equal to NaN.
bool Same(const Point& a, const Point& b) {
  for (int i = 0; i < 3; ++i) {
    // Only a NaN differs from itself, so the second half accepts a pair of NaNs, which == alone
    // would refuse.
    if (!(a[i] == b[i] || (a[i] != a[i] && b[i] != b[i]))) return false;
  }
  return true;
}

class BoundingBoxes : public testing::ImageFixture {
 protected:
  uint32_t Call(uint32_t function, const std::vector<uint32_t>& words) {
    return CallSymbol(function, words).eax;
  }
  uint32_t PlantPoints(const std::vector<Point>& points) {
    // A Point is three packed floats, 12 bytes, the spacing that BoxFromPoints steps by.
    return PlantBytes(points.data(), static_cast<uint32_t>(12 * points.size()));
  }
  uint32_t PlantBox(const Bounds& b) { return PlantBytes(b.data(), 24); }
  Bounds BoxAt(uint32_t box) {
    Bounds result;
    // The maximum comes first: i = 4 loads the float at byte 16 and stores it in result[1][1], the
    // minimum y.
    for (uint32_t i = 0; i < 6; ++i) result[i / 3][i % 3] = env().Load<f32>(box + 4 * i);
    return result;
  }
  // The box of the points through game::BoxFromPoints, written over a box of 7s.
  Bounds FromPoints(const std::vector<Point>& points, uint32_t count) {
    // The 7s must vanish. If the first point were merged into the old box instead of replacing it,
    // a 7 would remain as the maximum of the small points used here.
    const uint32_t box = PlantBox({Point{7, 7, 7}, Point{7, 7, 7}});
    // `count` is separate from the number of planted points, so a test can ask for fewer than lie
    // in memory.
    EXPECT_EQ(Call(kBoxFromPoints, {box, PlantPoints(points), count}), box);
    return BoxAt(box);
  }
  // The same through game::BoxFromPoint with the first and game::BoxAddPoint with the rest.
  Bounds PointByPoint(const std::vector<Point>& points) {
    const uint32_t box = PlantBox({});
    const uint32_t at = PlantPoints(points);
    EXPECT_EQ(Call(kBoxFromPoint, {box, at}), box);
    for (uint32_t i = 1; i < points.size(); ++i) {
      EXPECT_EQ(Call(kBoxAddPoint, {box, at + 12 * i}), box);
    }
    return BoxAt(box);
  }
};

TEST_F(BoundingBoxes, BoxFromPointsAndBoxAddPoint) {
  struct Case {
    const char* what;
    std::vector<Point> points;
    Point maximum, minimum;
  };
  // In the later-NaN case x sees 1, NaN, 0 and ends as 1 and 0, while the 9 beside the NaN still
  // raises the maximum y. In the NaN-first case both x bounds start as NaN and no comparison with
  // 4 succeeds, so they stay NaN while y and z grow as usual.
  const Case cases[] = {
      {"one point", {{1, -2, 3}}, {1, -2, 3}, {1, -2, 3}},
      {"two points", {{1, 5, 0}, {3, 2, -1}}, {3, 5, 0}, {1, 2, -1}},
      {"a later NaN coordinate", {{1, 5, 0}, {kNaN, 9, kNaN}, {0, 1, 2}}, {1, 9, 2}, {0, 1, 0}},
      {"a NaN first point", {{kNaN, 1, 1}, {4, -4, 2}}, {kNaN, 1, 2}, {kNaN, -4, 1}},
      {"points on one plane", {{0, 0, 5}, {1, 1, 5}, {-1, 2, 5}}, {1, 2, 5}, {-1, 0, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bounds whole = FromPoints(c.points, static_cast<uint32_t>(c.points.size()));
    EXPECT_TRUE(Same(whole[0], c.maximum));
    EXPECT_TRUE(Same(whole[1], c.minimum));
    const Bounds stepped = PointByPoint(c.points);
    EXPECT_TRUE(Same(stepped[0], whole[0]));
    EXPECT_TRUE(Same(stepped[1], whole[1]));
  }
  // The second point lies outside the first on all axes, so reading one point too many would
  // change both corners.
  const Bounds first_only = FromPoints({{1, 1, 1}, {-4, 4, -4}}, 1);
  EXPECT_EQ(first_only[0], (Point{1, 1, 1}));
  EXPECT_EQ(first_only[1], (Point{1, 1, 1}));
}

// A count of 0 reads no point: these lie on a page that is not committed.
TEST_F(BoundingBoxes, BoxFromPointsOfNoPoint) {
  const uint32_t box = PlantBox({Point{7, 7, 7}, Point{7, 7, 7}});
  EXPECT_EQ(Call(kBoxFromPoints, {box, 0xFFFF0000, 0}), box);
  EXPECT_EQ(BoxAt(box)[0], (Point{7, 7, 7}));
}

TEST_F(BoundingBoxes, BoxContainsPoint) {
  // The floats directly next to the bounds 3 and 1, so even the smallest step outside must be
  // refused.
  const float above = std::nextafter(3.0f, 4.0f), below = std::nextafter(1.0f, 0.0f);
  const Bounds box{Point{3, 5, 0}, Point{1, 2, -1}};
  struct Case {
    const char* what;
    Point point;
    uint32_t inside;
  };
  // A NaN x is neither below nor above its bounds, so {NaN, 3, 0} is inside; in {NaN, 9, 0} the y
  // of 9 exceeds 5 and still puts the point outside.
  const Case cases[] = {
      {"the centre", {2, 3, -0.5f}, 1},
      {"on the maximum x", {3, 3, 0}, 1},
      {"just above the maximum x", {above, 3, 0}, 0},
      {"on the minimum x", {1, 3, 0}, 1},
      {"just below the minimum x", {below, 3, 0}, 0},
      {"on the maximum y", {2, 5, 0}, 1},
      {"above the maximum y", {2, 5.001f, 0}, 0},
      {"on the minimum y", {2, 2, 0}, 1},
      {"below the minimum y", {2, 1.999f, 0}, 0},
      {"on the maximum z", {2, 3, 0}, 1},
      {"above the maximum z", {2, 3, 0.001f}, 0},
      {"on the minimum z", {2, 3, -1}, 1},
      {"below the minimum z", {2, 3, -1.001f}, 0},
      {"a corner", {1, 2, -1}, 1},
      {"a NaN coordinate", {kNaN, 3, 0}, 1},
      {"a NaN beside an outside one", {kNaN, 9, 0}, 0},
  };
  const uint32_t at = PlantBox(box);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Call(kBoxContainsPoint, {at, PlantPoints({c.point})}), c.inside);
  }
  // One point's box holds the point.
  const uint32_t single = PlantBox({});
  const uint32_t point = PlantPoints({{4, -1, 9}});
  // Both corners equal the point, which works only because the faces belong to the box.
  Call(kBoxFromPoint, {single, point});
  EXPECT_EQ(Call(kBoxContainsPoint, {single, point}), 1u);
  // A box with a NaN bound holds every point on that axis.
  const uint32_t nan_box = PlantBox({Point{kNaN, 1, 1}, Point{kNaN, 0, 0}});
  // x = 1e9 passes against the NaN bounds; y and z are 0.5, within their real bounds 0 and 1.
  EXPECT_EQ(Call(kBoxContainsPoint, {nan_box, PlantPoints({{1e9f, 0.5f, 0.5f}})}), 1u);
}

}  // namespace
}  // namespace qv::bounding_boxes_test
