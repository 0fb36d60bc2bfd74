/*
 * Sets both corners of a guest box from a first point and moves them outward for each later one,
 * so BoxAddPoint needs a box that already holds bounds.
 */
#include "engine/pipelines/bounding_boxes.h"

#include "symbols/engine/pipelines.h"

namespace qv::game {

Guest<Box> BoxFromPoints(Env& g, Guest<Box> box, Guest<Vec3> points, s32 count) {
  if (count < 1) return box;
  BoxFromPoint(g, box, points);
  for (s32 i = 1; i < count; ++i) BoxAddPoint(g, box, points.At(static_cast<u32>(i)));
  return box;
}

Guest<Box> BoxFromPoint(Env& g, Guest<Box> box, Guest<Vec3> point) {
  const Vec3 p = g[point];
  // All three coordinates are copied before the first write, so a point lying inside the box
  // record is still read whole.
  const f32 x = p.x(), y = p.y(), z = p.z();
  for (const Vec3 bound : {g[g[box].maximum()], g[g[box].minimum()]}) {
    bound.x() = x;
    bound.y() = y;
    bound.z() = z;
  }
  return box;
}

Guest<Box> BoxAddPoint(Env& g, Guest<Box> box, Guest<Vec3> point) {
  const Vec3 p = g[point];
  const Vec3 maximum = g[g[box].maximum()];
  const Vec3 minimum = g[g[box].minimum()];
  // `low` and `high` are field references passed by value; assigning to them writes the box in
  // guest memory.
  const auto grow = [](f32 value, auto low, auto high) {
    if (value < low) low = value;
    if (value > high) high = value;
  };
  grow(p.x(), minimum.x(), maximum.x());
  grow(p.y(), minimum.y(), maximum.y());
  grow(p.z(), minimum.z(), maximum.z());
  return box;
}

u32 BoxContainsPoint(Env& g, Guest<Box> box, Guest<Vec3> point) {
  const Vec3 p = g[point];
  const Vec3 maximum = g[g[box].maximum()];
  const Vec3 minimum = g[g[box].minimum()];
  // Asks whether the point is outside, so a NaN on either side fails both comparisons and that
  // axis counts as inside.
  if (p.x() < minimum.x() || p.y() < minimum.y() || p.z() < minimum.z()) return 0;
  if (p.x() > maximum.x() || p.y() > maximum.y() || p.z() > maximum.z()) return 0;
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::BoxFromPoints),
    QV_SYMBOL_ROW(Cdecl, game::BoxFromPoint),
    QV_SYMBOL_ROW(Cdecl, game::BoxAddPoint),
    QV_SYMBOL_ROW(Cdecl, game::BoxContainsPoint),
};

}  // namespace
}  // namespace qv::game
