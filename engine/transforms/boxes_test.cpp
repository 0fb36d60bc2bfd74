/*
 * Calls the box function through its symbol address on planted guest memory and checks the
 * returned address and the six stored floats against a table of cases.
 */
#include "engine/transforms/boxes.h"

#include <array>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/symbols.h"
#include "engine/testing/image_fixture.h"

namespace qv {
namespace {

using Point = std::array<float, 3>;

class BoxFromPoints : public testing::ImageFixture {
 protected:
  // The box of the points, written over a box filled with 7s; {maximum, minimum}.
  std::array<Point, 2> BoxOf(const std::vector<Point>& points, uint32_t count) {
    const uint32_t box = PlantBytes(std::array<float, 6>{7, 7, 7, 7, 7, 7}.data(), 24);
    const uint32_t at = PlantBytes(points.data(), static_cast<uint32_t>(12 * points.size()));
    EXPECT_EQ(CallSymbol(game::SymbolAddress("game::BoxFromPoints"), {box, at, count}).eax, box);
    std::array<Point, 2> result;
    // Floats 0 to 2 are the maximum and 3 to 5 the minimum: i = 4 lands in result[1][1], the
    // minimum's y.
    for (uint32_t i = 0; i < 6; ++i) result[i / 3][i % 3] = env().Load<f32>(box + 4 * i);
    return result;
  }
};

TEST_F(BoxFromPoints, SpansThePointsAndIgnoresNaNs) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<Point> points;
    // Kept apart from points.size() so that a case can plant more points than the function may
    // read.
    uint32_t count;
    Point maximum, minimum;
  };
  // In the NaN case the second point still raises y to 9.
  const Case cases[] = {
      {"one point", {{1, -2, 3}}, 1, {1, -2, 3}, {1, -2, 3}},
      {"two points", {{1, 5, 0}, {3, 2, -1}}, 2, {3, 5, 0}, {1, 2, -1}},
      {"a NaN coordinate", {{1, 5, 0}, {nan, 9, nan}, {0, 1, 2}}, 3, {1, 9, 2}, {0, 1, 0}},
      {"only the counted points", {{1, 1, 1}, {-4, 4, -4}}, 1, {1, 1, 1}, {1, 1, 1}},
      {"no point leaves the box", {{1, 1, 1}}, 0, {7, 7, 7}, {7, 7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::array<Point, 2> box = BoxOf(c.points, c.count);
    EXPECT_EQ(box[0], c.maximum);
    EXPECT_EQ(box[1], c.minimum);
  }
}

}  // namespace
}  // namespace qv
