#pragma once
// Engine float code as the guest's x87 code runs it: every step computed in double and
// rounded to single precision when the precision control asks for it (cpu::ApplyPrecision),
// results stored as f32. Square roots are correctly rounded before the step's rounding;
// sines, cosines and arc tangents come from the maths switch.

#include "runtime/guest.h"
#include "runtime/math/math.h"

namespace qv::game {

class Real {
 public:
  Real(const X86Context& ctx, double value) : ctx_(&ctx), value_(value) {}

  double value() const { return value_; }
  f32 Single() const { return static_cast<f32>(value_); }
  // A result of this context's arithmetic, rounded as the precision control asks.
  Real Step(double value) const { return {*ctx_, cpu::ApplyPrecision(*ctx_, value)}; }
  Real Constant(double value) const { return {*ctx_, value}; }

  friend Real operator+(Real a, Real b) { return a.Step(a.value_ + b.value_); }
  friend Real operator-(Real a, Real b) { return a.Step(a.value_ - b.value_); }
  friend Real operator*(Real a, Real b) { return a.Step(a.value_ * b.value_); }
  friend Real operator/(Real a, Real b) { return a.Step(a.value_ / b.value_); }
  friend Real operator*(Real a, double b) { return a.Step(a.value_ * b); }
  friend Real operator+(Real a, double b) { return a.Step(a.value_ + b); }
  friend Real operator-(Real a, double b) { return a.Step(a.value_ - b); }
  friend Real operator+(double a, Real b) { return b.Step(a + b.value_); }
  friend Real operator-(double a, Real b) { return b.Step(a - b.value_); }
  friend Real operator*(double a, Real b) { return b.Step(a * b.value_); }
  friend Real operator/(double a, Real b) { return b.Step(a / b.value_); }
  Real operator-() const { return {*ctx_, -value_}; }

 private:
  const X86Context* ctx_;
  double value_;
};

inline Real Sqrt(Real x) {
  return x.Step(math::Sqrt(x.value()));
}
inline Real Sin(Real x) {
  return x.Step(math::Sin(x.value()));
}
inline Real Cos(Real x) {
  return x.Step(math::Cos(x.value()));
}
inline Real Atan2(Real y, Real x) {
  return y.Step(math::Atan2(y.value(), x.value()));
}
inline Real Abs(Real x) {
  return x.Constant(x.value() < 0 ? -x.value() : x.value());
}

// A three-component vector of engine floats, and the guest record of one.
struct Vec3 : GuestRecord<12> {
  auto x() const { return Field<f32, 0>(); }
  auto y() const { return Field<f32, 4>(); }
  auto z() const { return Field<f32, 8>(); }
  // The three components by index, for loops over the axes.
  auto components() const { return Field<f32[3], 0>(); }
  // The three components as bits, for copies that keep every pattern.
  auto words() const { return Field<u32[3], 0>(); }
};
// A sphere {centre x, y, z, radius}.
struct Sphere : GuestRecord<16> {
  Guest<Vec3> centre() const { return {Address()}; }
  auto radius() const { return Field<f32, 12>(); }
};

struct Vec3Value {
  Real x, y, z;
};

inline Real Load(const Env& g, f32 value) {
  return {g.ctx, value};
}
inline Vec3Value LoadVec3(const Env& g, Guest<Vec3> v) {
  const Vec3 r = g[v];
  return {Load(g, r.x()), Load(g, r.y()), Load(g, r.z())};
}
inline void StoreVec3(const Env& g, Guest<Vec3> v, const Vec3Value& value) {
  const Vec3 r = g[v];
  r.x() = value.x.Single();
  r.y() = value.y.Single();
  r.z() = value.z.Single();
}
inline Vec3Value operator+(const Vec3Value& a, const Vec3Value& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3Value operator*(const Vec3Value& a, Real k) {
  return {a.x * k, a.y * k, a.z * k};
}
inline Real Dot(const Vec3Value& a, const Vec3Value& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3Value Cross(const Vec3Value& a, const Vec3Value& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// v scaled by 1 / sqrt(v . v), with no check for a zero vector.
inline Vec3Value Unit(const Vec3Value& v) {
  return v * (1.0 / Sqrt(Dot(v, v)));
}

}  // namespace qv::game
