/*
 * Provides vector routines on guest addresses: turning one direction towards another, cosines,
 * point-to-line distance and a segment crossing test. The flat ones ignore y and work in the x-z
 * plane. Arithmetic runs in Real and is rounded to single precision at chosen steps, so moving a
 * rounding or reordering a sum can change the last bits of a result.
 */
#include "game/machines/motion_vectors.h"

#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "game/common/guest_frame.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

constexpr f32 kVerticalSlope = 1e10f;

Guest<Vec3> At(u32 address) {
  return {address};
}

// Rounds to f32 and loads the result back, as storing to a float variable and reading it again
// would.
Real Single(const Env& g, Real value) {
  return Load(g, value.Single());
}

// |(v.x, 0, v.z)| as the engine's length gives it.
Real FlatLength(const Env& g, Real x, Real z) {
  return Single(g, Sqrt(x * x + z * z));
}

// An exact comparison without tolerance; negative zero also counts as zero.
bool IsZero(const Env& g, f32 value) {
  return value == g[kFloatZero];
}

// The turn's direction and its fraction: towards -b by -t at or below the threshold
// (unordered included), the fraction written back into its argument slot.
Real TurnFraction(Env& g, const kernel::Args& args, f32 t, bool& away) {
  // Written as a negated greater-than so that NaN takes the away path too. There, t = -0.25 leaves
  // 0.25 in argument slot 3, and the fraction is read back from that slot.
  away = !(f64{t} > g[kPvsSignThreshold]);
  if (!away) return Load(g, t);
  const Guest<f32> slot{args.Address(3)};
  g[slot] = -t;
  return Load(g, g[slot]);
}

// Straight interpolation, so the result is generally not of unit length and callers normalise it:
// halfway from (1, 0, 0) to (0, 0, 1) is (0.5, 0, 0.5).
Vec3Value Toward(const Env& g, const Vec3Value& h, const Vec3Value& d, Real t) {
  return {Single(g, h.x + (d.x - h.x) * t), Single(g, h.y + (d.y - h.y) * t),
          Single(g, h.z + (d.z - h.z) * t)};
}

// The ends may come in either order: 3 lies between 5 and 2. A NaN value gives false.
bool Between(Real v, Real end1, Real end2) {
  const f64 low = end1.value() < end2.value() ? end1.value() : end2.value();
  const f64 high = end1.value() < end2.value() ? end2.value() : end1.value();
  return low <= v.value() && v.value() <= high;
}

// Whether the crossing (x, z) lies within the segment: on x when it runs more along x,
// else on z, both ends included.
bool WithinSegment(const Vec3Value& e1, const Vec3Value& e2, Real x, Real z) {
  // Testing the longer axis avoids relying on a coordinate that hardly changes along the segment.
  const bool along_x = Abs(e2.z - e1.z).value() < Abs(e2.x - e1.x).value();
  return along_x ? Between(x, e1.x, e2.x) : Between(z, e1.z, e2.z);
}

// Equal x would divide by zero, so a vertical segment gets a huge finite slope, and two vertical
// segments compare as parallel.
Real Slope(const Env& g, const Vec3Value& e1, const Vec3Value& e2) {
  if (e1.x.value() == e2.x.value()) return Load(g, kVerticalSlope);
  return Single(g, (e2.z - e1.z) / (e2.x - e1.x));
}

}  // namespace

// Turns a's horizontal direction while keeping its horizontal length and its y. With a = (3, 7,
// 4), b = (0, 2, 1) and a turn towards b by 1, the length 5 is kept and out is (0, 7, 5).
void BlendDirectionFlat(Env& g, const kernel::Args& args, u32 a, u32 b, u32 out, f32 t) {
  GuestFrame frame(g, 0, 2 * Vec3::kSize);
  const Guest<Vec3> h{frame.Local(28, Vec3::kSize)};
  const Guest<Vec3> d{frame.Local(16, Vec3::kSize)};
  const Vec3 av = g[At(a)];
  const Real zero = Load(g, 0.0f);
  StoreVec3(g, h, {Load(g, av.x()), zero, Load(g, av.z())});
  const Real length = Load(g, g.Call(sym::game::Vec3Length, h.address));
  g.Call(sym::game::Vec3Normalize, h.address, h.address);
  bool away = false;
  const Real f = TurnFraction(g, args, t, away);
  const Vec3Value bv = LoadVec3(g, At(b));
  StoreVec3(g, d, away ? Vec3Value{-bv.x, zero, -bv.z} : Vec3Value{bv.x, zero, bv.z});
  g.Call(sym::game::Vec3Normalize, d.address, d.address);
  const Vec3Value turned = Toward(g, LoadVec3(g, h), LoadVec3(g, d), f);
  StoreVec3(g, h, {turned.x, zero, turned.z});
  g.Call(sym::game::Vec3Normalize, h.address, h.address);
  const Vec3Value unit = LoadVec3(g, h);
  const Vec3 o = g[At(out)];
  o.x() = (unit.x * length).Single();
  // Read only now: out may be a itself.
  o.y() = f32{av.y()};
  o.z() = (length * unit.z).Single();
}

// The length of a is taken before normalising and multiplied back at the end. Both inputs are read
// before out is written, so out may be either of them.
u32 ComputeMotionVectorsC(Env& g, const kernel::Args& args, u32 a, u32 b, u32 out, f32 t) {
  GuestFrame frame(g, 0, 2 * Vec3::kSize);
  const Guest<Vec3> h{frame.Local(28, Vec3::kSize)};
  const Guest<Vec3> d{frame.Local(16, Vec3::kSize)};
  const Real length = Load(g, g.Call(sym::game::Vec3Length, a));
  g.Call(sym::game::Vec3Normalize, h.address, a);
  bool away = false;
  const Real f = TurnFraction(g, args, t, away);
  const Vec3Value bv = LoadVec3(g, At(b));
  StoreVec3(g, d, away ? Vec3Value{-bv.x, -bv.y, -bv.z} : bv);
  g.Call(sym::game::Vec3Normalize, d.address, d.address);
  StoreVec3(g, h, Toward(g, LoadVec3(g, h), LoadVec3(g, d), f));
  g.Call(sym::game::Vec3Normalize, h.address, h.address);
  StoreVec3(g, At(out), LoadVec3(g, h) * length);
  return 0;
}

f64 ComputeMotionVectorsE(Env& g, u32 a, u32 b) {
  const Vec3 av = g[At(a)];
  const Vec3 bv = g[At(b)];
  const auto zero_vector = [&](const Vec3& v) {
    return IsZero(g, v.x()) && IsZero(g, v.z()) && IsZero(g, v.y());
  };
  // A zero vector has no direction; returning zero here avoids dividing by a zero length.
  if (zero_vector(av) || zero_vector(bv)) return g[kFloatZero];
  const Vec3Value p = LoadVec3(g, At(a));
  const Vec3Value q = LoadVec3(g, At(b));
  const Real dot = q.x * p.x + q.z * p.z + q.y * p.y;
  const Real la = Load(g, g.Call(sym::game::Vec3Length, a));
  const Real lb = Load(g, g.Call(sym::game::Vec3Length, b));
  return (dot / (la * lb)).value();
}

// For a = (1, 9, 0) and b = (1, -4, 1) the y parts drop out, leaving 1 / (1 * 1.414), about 0.707.
f64 VectorCosineFlat(Env& g, u32 a, u32 b) {
  const Vec3Value p = LoadVec3(g, At(a));
  const Vec3Value q = LoadVec3(g, At(b));
  if ((IsZero(g, p.x.Single()) && IsZero(g, p.z.Single())) ||
      (IsZero(g, q.x.Single()) && IsZero(g, q.z.Single()))) {
    return g[kFloatZero];
  }
  const Real dot = q.x * p.x + q.z * p.z;
  return (dot / (FlatLength(g, p.x, p.z) * FlatLength(g, q.x, q.z))).value();
}

// Distance from r to the endless line through p and q, by Pythagoras. With p at the origin, q =
// (10, 0, 0) and r = (3, 0, 4), le is 5, the projection c is 3 and the result is 4. If p and q
// coincide it is the distance to p.
f64 PointLineDistanceFlat(Env& g, u32 p, u32 q, u32 r) {
  const Vec3Value pv = LoadVec3(g, At(p));
  const Vec3Value qv = LoadVec3(g, At(q));
  const Vec3Value rv = LoadVec3(g, At(r));
  const Real dx = Single(g, qv.x - pv.x);
  const Real dz = Single(g, qv.z - pv.z);
  const Real ex = Single(g, rv.x - pv.x);
  const Real ez = Single(g, rv.z - pv.z);
  const Real le = FlatLength(g, ex, ez);
  if (IsZero(g, dx.Single()) && IsZero(g, dz.Single())) return le.value();
  if (IsZero(g, ex.Single()) && IsZero(g, ez.Single())) return g[kFloatZero];
  const Real c = Single(g, (ex * dx + ez * dz) / FlatLength(g, dx, dz));
  const Real square = le * le - c * c;
  // A point on the line can leave the difference a rounding below zero, whose root would
  // be no distance at all.
  if (square.value() < 0.0) return 0.0;
  return Sqrt(square).value();
}

u8 SegmentsCrossFlat(Env& g, u32 a1, u32 a2, u32 b1, u32 b2) {
  const Vec3Value p1 = LoadVec3(g, At(a1));
  const Vec3Value p2 = LoadVec3(g, At(a2));
  const Vec3Value q1 = LoadVec3(g, At(b1));
  const Vec3Value q2 = LoadVec3(g, At(b2));
  // Each line is written as z = m * x + c. Segments (0, 0)-(2, 2) and (0, 2)-(2, 0) have slopes 1
  // and -1 and intercepts 0 and 2, and so meet at x = 1, z = 1.
  const Real ma = Slope(g, p1, p2);
  const Real mb = Slope(g, q1, q2);
  const Real ca = Single(g, p1.z - ma * p1.x);
  const Real cb = Single(g, q1.z - mb * q1.x);
  // Equal slopes would make the divisor mb - ma zero, so they are settled here by comparing
  // intercepts.
  if (ma.value() == mb.value()) return ca.value() == cb.value() ? 1 : 0;
  const Real x = Single(g, (ca - cb) / (mb - ma));
  const Real z = Single(g, (mb * ca - ma * cb) / (mb - ma));
  if (!WithinSegment(p1, p2, x, z)) return 0;
  return WithinSegment(q1, q2, x, z) ? 1 : 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::BlendDirectionFlat),
    QV_SYMBOL_ROW(Cdecl, game::ComputeMotionVectorsC),
    QV_SYMBOL_ROW(Cdecl, game::ComputeMotionVectorsE),
    QV_SYMBOL_ROW(Cdecl, game::VectorCosineFlat),
    QV_SYMBOL_ROW(Cdecl, game::PointLineDistanceFlat),
    QV_SYMBOL_ROW(Cdecl, game::SegmentsCrossFlat),
};

}  // namespace
}  // namespace qv::game
