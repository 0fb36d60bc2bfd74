/*
 * Projects the point onto the triangle's plane and tests the projection against the edges in two
 * dimensions. A projection inside every edge is the answer; otherwise the nearest point found on
 * the edges it lies outside of is. The answer overwrites the input point in guest memory, and the
 * squared distance is returned.
 */
#include "engine/collision/closest_point.h"

#include <array>
#include <bit>
#include <cmath>

#include "engine/core/image_data.h"
#include "symbols/engine/collision.h"

namespace qv::game {
namespace {

using Coords = std::array<f32, 3>;

Coords PointAt(const Env& g, u32 at) {
  return {g.Load<f32>(at), g.Load<f32>(at + 4), g.Load<f32>(at + 8)};
}
void StorePoint(Env& g, u32 at, const Coords& p) {
  for (u32 i = 0; i < 3; ++i) g.Store<f32>(at + 4 * i, p[i]);
}
Coords Sub(const Coords& a, const Coords& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
f32 Dot(const Coords& a, const Coords& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
f32 DistanceSquared(const Coords& p, const Coords& c) {
  const Coords d = Sub(p, c);
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

}  // namespace

f32 TriangleClosestPoint(Env& g, u32 vertices, u32 normal, u32 point) {
  const std::array<Coords, 3> v{PointAt(g, g.Load<u32>(vertices)),
                                PointAt(g, g.Load<u32>(vertices + 4)),
                                PointAt(g, g.Load<u32>(vertices + 8))};
  const Coords n = PointAt(g, normal);
  const Coords p = PointAt(g, point);
  // With a unit normal, s is the signed distance from p to the plane, so q = p + s * n lies on it.
  // For z-up, v[0] at the origin and p = (0.2, 0.3, 5), s is -5 and s * s is 25.
  const f32 s = Dot(n, v[0]) - Dot(n, p);
  const Coords q{n[0] * s + p[0], n[1] * s + p[1], n[2] * s + p[2]};
  const f32 ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
  u32 a = 1, b = 2;
  if (az > ay && az > ax) {
    a = 0;
    b = 1;
  } else if (ay > ax) {
    a = 2;
    b = 0;
  }
  const auto cross = [a, b](const Coords& u, const Coords& w) { return u[a] * w[b] - u[b] * w[a]; };
  // Only sign bits are compared, so -0.0 counts as negative.
  const bool orientation = std::signbit(cross(Sub(v[1], v[0]), Sub(v[2], v[0])));
  const f32 zero = g.Load<f32>(kFloatZero.address);
  bool outside = false;
  f32 best = 0.0f;
  for (u32 edge = 0; edge < 3; ++edge) {
    const Coords& from = v[(edge + 1) % 3];
    const Coords& to = v[(edge + 2) % 3];
    const Coords e = Sub(to, from);
    if (std::signbit(cross(e, Sub(q, from))) == orientation) continue;
    const f32 t = Dot(q, e) - Dot(from, e);
    Coords candidate = to;
    bool interior = false;
    if (t <= zero) {
      candidate = from;
    } else {
      const f32 l = Dot(e, e);
      if (l > zero && t < l) {
        const f32 k = t / l;
        candidate = {from[0] + k * e[0], from[1] + k * e[1], from[2] + k * e[2]};
        interior = true;
      }
    }
    const f32 d = DistanceSquared(p, candidate);
    // The first outside edge is taken unconditionally because best starts at 0; p is a local copy,
    // so overwriting the point doesn't disturb later distances.
    if (!outside || d < best) {
      best = d;
      StorePoint(g, point, candidate);
    }
    outside = true;
    if (interior) break;
  }
  if (!outside) {
    StorePoint(g, point, q);
    return s * s;
  }
  return best;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Regcall, game::TriangleClosestPoint, "eax ecx"),
};

}  // namespace
}  // namespace qv::game
