/*
 * Answers 1 or 0 for one triangle in guest memory against a box, a sphere or a segment. The box
 * and sphere tests copy their input into plain floats and go from cheap rejections to costlier
 * ones, while the segment test solves directly for weights scaled by a determinant. The box test
 * yields just its result; the other two also write through guest pointers, so the order of stores
 * and returns matters.
 */
#include "engine/collision/triangle_tests.h"

#include <array>
#include <bit>
#include <cmath>

#include "engine/core/image_data.h"
#include "symbols/engine/collision.h"

namespace qv::game {
namespace {

using Coords = std::array<f32, 3>;

Coords Point(const Env& g, Guest<Vec3> p) {
  const Vec3 v = g[p];
  return {v.x(), v.y(), v.z()};
}

// A NaN coordinate fails both strict comparisons and sets no bit.
u32 Outcode(const Coords& p, const Coords& max, const Coords& min) {
  u32 code = 0;
  for (int k = 0; k < 3; ++k) {
    if (p[k] > max[k]) {
      // Bit 2k means above max on axis k, bit 2k + 1 below min. In a box from -1 to 1 the point
      // (2, 0, -3) sets bits 0 and 5, giving 33. A coordinate equal to a bound sets nothing.
      code |= 1u << (2 * k);
    } else if (p[k] < min[k]) {
      code |= 2u << (2 * k);
    }
  }
  return code;
}

Vec3Value Value(const Env& g, const Coords& c) {
  return {Load(g, c[0]), Load(g, c[1]), Load(g, c[2])};
}

Real& Axis(Vec3Value& v, int k) {
  return k == 0 ? v.x : (k == 1 ? v.y : v.z);
}

Vec3Value Sub(const Vec3Value& a, const Vec3Value& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// Whether the edge A + s D crosses the inside of one of the faces its outcodes differ in.
bool EdgeCrossesFace(const Env& g, const Coords& a, const Coords& b, u32 differing,
                     const Coords& max, const Coords& min, double z) {
  const Vec3Value va = Value(g, a);
  Vec3Value d = Sub(Value(g, b), va);
  Vec3Value hi = Sub(va, Value(g, max));
  Vec3Value lo = Sub(va, Value(g, min));
  for (u32 bit = 0; bit < 6; ++bit) {
    if ((differing & (1u << bit)) == 0) continue;
    const int k = static_cast<int>(bit / 2);
    const Real offset = (bit & 1) == 0 ? Axis(hi, k) : Axis(lo, k);
    const Real dk = Axis(d, k);
    bool inside = true;
    for (int step = 1; step <= 2 && inside; ++step) {
      const int j = (k + step) % 3;
      const double p = (Axis(d, j) * offset).value();
      const double h = (Axis(hi, j) * dk).value();
      const double l = (Axis(lo, j) * dk).value();
      // The edge meets the face's plane at s = -offset / dk. Multiplying through by dk avoids the
      // division, and a negative dk reverses the inequalities. For the edge (-3, 0, 0) to (3, 0,
      // 0) and the face x = 1 of a box from -1 to 1, offset is -4, dk 6, p 0, h -6 and l 6, so the
      // crossing is inside.
      inside = dk.value() < z ? (l < p && p < h) : (h < p && p < l);
    }
    if (inside) return true;
  }
  return false;
}

bool SignBit(f32 value) {
  return (std::bit_cast<u32>(value) & 0x80000000u) != 0;
}

}  // namespace

u32 TriangleBoxTest(Env& g, Guest<Box> box, Guest<Vec3> v0, Guest<Vec3> v1, Guest<Vec3> v2) {
  const Box b = g[box];
  const Coords max = Point(g, b.maximum());
  const Coords min = Point(g, b.minimum());
  const Coords p0 = Point(g, v0);
  const u32 c0 = Outcode(p0, max, min);
  if (c0 == 0) return 1;
  const Coords p1 = Point(g, v1);
  const u32 c1 = Outcode(p1, max, min);
  if (c1 == 0) return 1;
  const Coords p2 = Point(g, v2);
  const u32 c2 = Outcode(p2, max, min);
  if (c2 == 0) return 1;
  if ((c0 & c1 & c2) != 0) return 0;

  const double z = g.Load<f32>(kFloatZero.address);
  const struct {
    const Coords& a;
    const Coords& b;
    u32 ca, cb;
  } edges[] = {{p0, p1, c0, c1}, {p0, p2, c0, c2}, {p1, p2, c1, c2}};
  for (const auto& e : edges) {
    // Both ends lie beyond the same face, so this edge cannot reach the box.
    if ((e.ca & e.cb) != 0) continue;
    if (EdgeCrossesFace(g, e.a, e.b, e.ca ^ e.cb, max, min, z)) return 1;
  }

  // The diagonal from the corner where n . X is smallest to the one where it is largest.
  const Vec3Value w0 = Value(g, p0);
  const Vec3Value e1 = Sub(Value(g, p1), w0);
  const Vec3Value e2 = Sub(Value(g, p2), w0);
  const Vec3Value n = Cross(e1, e2);
  // The diagonal's x runs from min to max whatever the sign of n.x, so n.x also decides the sign
  // of det and which branch below applies.
  const bool sx = std::signbit(n.x.value());
  const bool y_low = std::signbit(n.y.value()) == sx;
  const bool z_low = std::signbit(n.z.value()) == sx;
  const Coords start{min[0], y_low ? min[1] : max[1], z_low ? min[2] : max[2]};
  const Coords end{max[0], y_low ? max[1] : min[1], z_low ? max[2] : min[2]};
  const Vec3Value vs = Value(g, start);
  const Vec3Value dir = Sub(Value(g, end), vs);
  const Vec3Value t_vec = Sub(vs, w0);
  const double det = (-Dot(dir, n)).value();
  const double t = Dot(n, t_vec).value();
  const Vec3Value q = Cross(t_vec, dir);
  const Real a = Dot(e2, q);
  const Real bw = -Dot(e1, q);
  // All terms stay scaled by det: t / det is the position along the diagonal, a / det and bw / det
  // the weights of p1 and p2. For (-10, -10, 0), (30, -10, 0), (-10, 30, 0) and a box from -1 to
  // 1, det is -3200, t -1600, a and bw -800: halfway along, with weights of 0.25.
  if (det < z) {
    return det < t && t < z && det < a.value() && a.value() < z && bw.value() < z &&
                   (a + bw).value() > det
               ? 1
               : 0;
  }
  return z < t && t < det && z < a.value() && a.value() < det && bw.value() > z &&
                 (a + bw).value() < det
             ? 1
             : 0;
}

u32 SphereTriangleTest(Env& g, Guest<Sphere> sphere, Guest<Vec3> v0, Guest<Vec3> v1, Guest<Vec3> v2,
                       Guest<Vec3> normal_out, Guest<f32> distance_out) {
  const Sphere s = g[sphere];
  const Coords c = Point(g, s.centre());
  const f32 r = s.radius();
  const Coords p[3] = {Point(g, v0), Point(g, v1), Point(g, v2)};
  // The differences are stored as floats and rejected on their sign bits.
  Coords d[3];
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) d[i][k] = (Load(g, p[i][k]) - Load(g, c[k])).Single();
  }
  const Real rr = Load(g, r);
  for (int k = 0; k < 3; ++k) {
    const bool n0 = SignBit(d[0][k]), n1 = SignBit(d[1][k]), n2 = SignBit(d[2][k]);
    if (n0 && n1 && n2) {
      bool all = true;
      // A vertex at exactly -r gives +0, whose sign bit is clear, so a triangle touching on this
      // side is kept.
      for (int i = 0; i < 3 && all; ++i) all = SignBit((Load(g, d[i][k]) + rr).Single());
      if (all) return 0;
    } else if (!n0 && !n1 && !n2) {
      bool none = true;
      // Here a vertex at exactly +r also gives +0, but a clear sign bit now counts towards
      // rejection.
      for (int i = 0; i < 3 && none; ++i) none = !SignBit((Load(g, d[i][k]) - rr).Single());
      if (none) return 0;
    }
  }

  const Vec3Value w0 = Value(g, p[0]);
  const Vec3Value n = Cross(Sub(Value(g, p[1]), w0), Sub(Value(g, p[2]), w0));
  StoreVec3(g, normal_out, n);
  const Real length2 = Dot(n, n);
  // The negated comparison turns away NaN as well as a triangle with no area; normal_out then
  // keeps the unscaled normal.
  if (!(length2.value() > static_cast<double>(g.Load<f32>(kFloatZero.address)))) return 0;
  const Vec3Value unit = n * (1.0 / Sqrt(length2));
  StoreVec3(g, normal_out, unit);

  const Vec3Value dv[3] = {Value(g, d[0]), Value(g, d[1]), Value(g, d[2])};
  const Real dist = Dot(unit, dv[0]);
  if (dist.value() < -rr.value() || dist.value() > rr.value()) return 0;
  // dist leads from the centre to the plane, hence the negation. The checks below can still return
  // 0 after this store, so the outputs count just when the result is 1.
  g[distance_out] = (-dist).Single();

  const double r2 = (rr * rr).value();
  const Real sq[3] = {Dot(dv[0], dv[0]), Dot(dv[1], dv[1]), Dot(dv[2], dv[2])};
  for (const Real& si : sq) {
    if (si.value() <= r2) return 1;
  }
  int k;
  if (sq[0].value() < sq[1].value()) {
    k = sq[2].value() < sq[0].value() ? 2 : 0;
  } else {
    k = sq[2].value() < sq[1].value() ? 2 : 1;
  }
  const int i1 = (k + 1) % 3, i2 = (k + 2) % 3;
  // Tests the plane through the nearest vertex, square to the line from the centre. With r = 1 and
  // offsets (0.9, 0.9, 0), (3, 0.5, 0), (0.5, 3, 0), the square is 1.62 and both products 3.15, so
  // the triangle lies beyond it.
  if (Dot(dv[k], dv[i1]).value() > sq[k].value() && Dot(dv[k], dv[i2]).value() > sq[k].value()) {
    return 0;
  }

  for (int i = 0; i < 3; ++i) {
    const Vec3Value& a = dv[i];
    const Vec3Value& opposite = dv[(i + 2) % 3];
    const Vec3Value e = Sub(dv[(i + 1) % 3], a);
    const Real along = Dot(a, e) / Dot(e, e);
    const Vec3Value q = Sub(a, e * along);
    const Real q2 = Dot(q, q);
    // q is the point of the edge's line closest to the centre. The edge separates the two when q
    // is outside the sphere and the opposite vertex lies farther out in q's direction.
    if (q2.value() > r2 && Dot(q, opposite).value() > q2.value()) return 0;
  }
  return 1;
}

u32 SegmentTriangleTest(Env& g, Guest<Vec3> start, Guest<Vec3> delta, Guest<Vec3> v0,
                        Guest<Vec3> v1, Guest<Vec3> v2, Guest<f32> parameter_out) {
  const Vec3Value w0 = LoadVec3(g, v0);
  const Vec3Value e1 = Sub(LoadVec3(g, v1), w0);
  const Vec3Value e2 = Sub(LoadVec3(g, v2), w0);
  const Vec3Value d = LoadVec3(g, delta);
  const Vec3Value pv = Cross(d, e2);
  const Real det = Dot(e1, pv);
  // A positive determinant means the delta runs against the normal, so hits from behind and
  // parallel segments stop here.
  if (!(det.value() > static_cast<double>(g.Load<f32>(kSegmentDeterminantMin)))) return 0;
  const Real lo = Load(g, g.Load<f32>(kSegmentMargin)) * det;
  const double hi = (det - lo).value();
  const Vec3Value t_vec = Sub(LoadVec3(g, start), w0);
  const Real u = Dot(t_vec, pv);
  // u needs its own upper bound: with a margin of -0.125, weights 1.2 and -0.1 sum to 1.1, within
  // 1.125, though 1.2 alone is too large.
  if (u.value() < lo.value() || u.value() > hi) return 0;
  const Vec3Value qv = Cross(t_vec, e1);
  const Real v = Dot(d, qv);
  if (v.value() < lo.value()) return 0;
  if ((u + v).value() > hi) return 0;
  const Real t = Dot(e2, qv);
  if (t.value() < lo.value() || t.value() > hi) return 0;
  g[parameter_out] = (t / det).Single();
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::TriangleBoxTest),
    QV_SYMBOL_ROW(Cdecl, game::SphereTriangleTest),
    QV_SYMBOL_ROW(Cdecl, game::SegmentTriangleTest),
};

}  // namespace
}  // namespace qv::game
