/*
 * Computes the axis-aligned box of an array of guest points, keeping the limits in host variables
 * until all points are read, and registers the function under its symbol.
 */
#include "engine/transforms/boxes.h"

#include "engine/symbols.h"

namespace qv::game {
namespace {

// A comparison with a NaN is false: such a coordinate never moves the box.
void GrowAxis(f32 value, f32& minimum, f32& maximum) {
  if (value < minimum) minimum = value;
  if (value > maximum) maximum = value;
}

}  // namespace

Guest<Box> BoxFromPoints(Env& g, Guest<Box> box, Guest<Vec3> points, s32 count) {
  if (count < 1) return box;
  // The first point seeds both limits, so one point gives a box of zero size. A NaN in this point
  // stays, as later comparisons with it are false.
  const Vec3 first = g[points];
  f32 low[3] = {first.x(), first.y(), first.z()};
  f32 high[3] = {low[0], low[1], low[2]};
  for (s32 i = 1; i < count; ++i) {
    const Vec3 p = g[points.At(static_cast<u32>(i))];
    GrowAxis(p.x(), low[0], high[0]);
    GrowAxis(p.y(), low[1], high[1]);
    GrowAxis(p.z(), low[2], high[2]);
  }
  const Vec3 maximum = g[g[box].maximum()];
  const Vec3 minimum = g[g[box].minimum()];
  maximum.x() = high[0];
  maximum.y() = high[1];
  maximum.z() = high[2];
  minimum.x() = low[0];
  minimum.y() = low[1];
  minimum.z() = low[2];
  return box;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::BoxFromPoints),
};

}  // namespace
}  // namespace qv::game
