#pragma once
// The host oracle of point paths: positions, re-parameterisation, frames and the engine's
// normalisation and rotation they use, each step in double rounded as the guest's control
// word asks, stored values as f32. Shared by the path tests and the path benchmark.

#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <vector>

#include "runtime/cpu.h"
#include "runtime/guest.h"
#include "runtime/math/math.h"

namespace qv::game::testing {

using OracleVec = std::array<f32, 3>;
// Right, up, at and position.
using OracleRows = std::array<OracleVec, 4>;

inline OracleRows IdentityRows(OracleVec position = {0, 0, 0}) {
  return {OracleVec{1, 0, 0}, OracleVec{0, 1, 0}, OracleVec{0, 0, 1}, position};
}

struct HostPoint {
  OracleVec p;
  f32 tilt = 0;
  f32 roll = 0;
  f32 t = 0;
  OracleRows frame = IdentityRows();
};

class PathOracle {
 public:
  // degrees_to_radians: the engine's f32 factor.
  PathOracle(const X86Context& ctx, f32 degrees_to_radians) : ctx_(ctx), k_(degrees_to_radians) {}

  double P(double v) const { return cpu::ApplyPrecision(ctx_, v); }
  f32 S(double v) const { return static_cast<f32>(P(v)); }

  // The index of the point the sampling gives, or -1; out written when it is not -1.
  int Evaluate(const std::vector<HostPoint>& pts, f32 t, OracleVec* out) const {
    const size_t n = pts.size();
    if (n == 1) {
      *out = pts[0].p;
      return 0;
    }
    for (size_t i = 0; i + 1 < n; ++i) {
      if (t == pts[i].t) {
        *out = pts[i].p;
        return static_cast<int>(i + 1);
      }
      const HostPoint& b = pts[i + 1];
      if (t < b.t) {
        const double f = P(P(double{b.t} - t) / P(double{b.t} - pts[i].t));
        for (int c = 0; c < 3; ++c) {
          (*out)[c] = S(b.p[c] + P(P(double{b.p[c]} - pts[i].p[c]) * -f));
        }
        return static_cast<int>(i + 1);
      }
    }
    if (std::bit_cast<u32>(t) != 0x3F800000) return -1;
    *out = pts[n - 1].p;
    return static_cast<int>(n - 1);
  }

  f32 Distance(OracleVec a, OracleVec b) const {
    double sum = 0;
    for (int c = 0; c < 3; ++c) {
      const double d = P(double{b[c]} - a[c]);
      sum = c == 0 ? P(d * d) : P(sum + P(d * d));
    }
    return std::sqrt(static_cast<f32>(sum));
  }

  OracleVec Unit(OracleVec v) const {
    const double len = P(
        math::Sqrt(P(P(P(double{v[0]} * v[0]) + P(double{v[1]} * v[1])) + P(double{v[2]} * v[2]))));
    const double inv = P(1.0 / len);
    return {S(v[0] * inv), S(v[1] * inv), S(v[2] * inv)};
  }
  OracleVec Cross(OracleVec a, OracleVec b) const {
    auto c = [&](f32 p, f32 q, f32 r, f32 s) { return S(P(double{p} * q) - P(double{r} * s)); };
    return {c(a[1], b[2], a[2], b[1]), c(a[2], b[0], a[0], b[2]), c(a[0], b[1], a[1], b[0])};
  }
  OracleVec Difference(OracleVec a, OracleVec b) const {
    return {S(double{a[0]} - b[0]), S(double{a[1]} - b[1]), S(double{a[2]} - b[2])};
  }

  // The engine's rotation about an axis by degrees, post-concatenated.
  OracleRows Rotate(const OracleRows& m, OracleVec axis, f32 degrees) const {
    const double radians = P(double{degrees} * k_);
    const OracleVec u = Unit(axis);
    const f32 t = S(1.0 - P(math::Cos(radians)));
    const f32 s = S(math::Sin(radians));
    const double x = u[0], y = u[1], z = u[2];
    const std::array<std::array<double, 3>, 3> r = {{
        {P(1.0 - P(P(1.0 - P(x * x)) * t)), P(P(P(x * y) * t) + P(z * s)),
         P(P(P(x * z) * t) - P(y * s))},
        {P(P(P(x * y) * t) - P(z * s)), P(1.0 - P(P(1.0 - P(y * y)) * t)),
         P(P(P(y * z) * t) + P(x * s))},
        {P(P(P(x * z) * t) + P(y * s)), P(P(P(y * z) * t) - P(x * s)),
         P(1.0 - P(P(1.0 - P(z * z)) * t))},
    }};
    OracleRows out{};
    for (int row = 0; row < 4; ++row) {
      const OracleVec& v = m[row];
      for (int c = 0; c < 3; ++c) {
        const double sum = P(P(P(v[0] * r[0][c]) + P(v[1] * r[1][c])) + P(v[2] * r[2][c]));
        out[row][c] = row == 3 ? S(sum + 0.0) : static_cast<f32>(sum);
      }
    }
    return out;
  }

  // Right and up from the forward direction in the at row.
  void FrameFromAt(OracleRows& m) const {
    const OracleVec f = m[2];
    const bool vertical = f[0] == 0.0f && f[2] == 0.0f && (f[1] == 1.0f || f[1] == -1.0f);
    if (vertical) {
      m[0] = {1, 0, 0};
    } else {
      m[0] = Unit({S(P(f[2] * 1.0) - P(f[1] * 0.0)), S(P(0.0 * f[0]) - P(f[2] * 0.0)),
                   S(P(0.0 * f[1]) - P(1.0 * f[0]))});
    }
    m[1] = Unit(Cross(m[2], m[0]));
  }

  // The turns by tilt about the right row and by roll about the at row, ending at P.
  OracleRows Turn(OracleRows m, OracleVec position, f32 a, f32 b) const {
    m[3] = {-position[0], -position[1], -position[2]};
    m = Rotate(m, m[0], a);
    m = Rotate(m, m[2], b);
    m[3] = position;
    return m;
  }

  // The frame of the path at t, sampled as the path's frame routine does.
  std::optional<OracleRows> Frame(const std::vector<HostPoint>& pts, f32 t) const {
    if (!(t >= 0.0f && t <= 1.0f) || pts.empty()) return std::nullopt;
    OracleVec position{};
    const int i = Evaluate(pts, t, &position);
    if (i < 0) return std::nullopt;
    const HostPoint& s = pts[static_cast<size_t>(i)];
    if (pts.size() == 1) return Turn(IdentityRows(), position, s.tilt, s.roll);
    const HostPoint& q = pts[static_cast<size_t>(i - 1)];
    const double f = P(P(double{t} - q.t) / P(double{s.t} - q.t));
    const f32 a = S(P(f * P(double{s.tilt} - q.tilt)) + q.tilt);
    const f32 b = S(P(f * P(double{s.roll} - q.roll)) + q.roll);
    return Turn(q.frame, position, a, b);
  }

  // The stored frames a path's frame builder gives.
  std::vector<OracleRows> BuildFrames(const std::vector<HostPoint>& pts, bool keep_right) const {
    std::vector<OracleRows> out;
    const size_t n = pts.size();
    if (n == 1) out.push_back(IdentityRows(pts[0].p));
    for (size_t i = 0; n > 1 && i < n; ++i) {
      OracleRows m = pts[i].frame;
      const OracleVec d =
          i + 1 < n ? Difference(pts[i + 1].p, pts[i].p) : Difference(pts[i].p, pts[i - 1].p);
      m[2] = Unit(d);
      if (keep_right) {
        m[1] = Unit(Cross(m[2], m[0]));
      } else {
        FrameFromAt(m);
      }
      m[3] = pts[i].p;
      out.push_back(m);
    }
    return out;
  }

 private:
  const X86Context& ctx_;
  f32 k_;
};

}  // namespace qv::game::testing
