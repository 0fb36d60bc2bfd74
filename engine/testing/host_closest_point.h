#pragma once
// The closest point of a triangle to a point on host arrays, by the rules the engine keeps
// (the projection plane by the normal's largest magnitude, edges V1V2, V2V0, V0V1 by sign
// bits, a strict improvement, a stop after an interior candidate), in single precision:
// the tests' oracle and the benchmark's baseline.

#include <array>
#include <cmath>

namespace qv::testing {

using HostVec = std::array<float, 3>;

struct HostClosest {
  float distance_squared;
  HostVec point;
};

inline HostClosest HostTriangleClosestPoint(const std::array<HostVec, 3>& v, const HostVec& n,
                                            const HostVec& p, float zero = 0.0f) {
  const auto sub = [](const HostVec& a, const HostVec& b) {
    return HostVec{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  };
  const auto dot = [](const HostVec& a, const HostVec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  const float s = dot(n, v[0]) - dot(n, p);
  const HostVec q{n[0] * s + p[0], n[1] * s + p[1], n[2] * s + p[2]};
  int a = 1, b = 2;
  const float nx = std::fabs(n[0]), ny = std::fabs(n[1]), nz = std::fabs(n[2]);
  if (nz > ny && nz > nx) {
    a = 0;
    b = 1;
  } else if (ny > nx) {
    a = 2;
    b = 0;
  }
  const auto cross = [&](const HostVec& u, const HostVec& w) { return u[a] * w[b] - u[b] * w[a]; };
  const bool o = std::signbit(cross(sub(v[1], v[0]), sub(v[2], v[0])));
  HostClosest result{s * s, q};
  bool outside = false;
  const int order[3][2] = {{1, 2}, {2, 0}, {0, 1}};
  for (const auto& edge : order) {
    const HostVec& from = v[edge[0]];
    const HostVec& to = v[edge[1]];
    const HostVec e = sub(to, from);
    if (std::signbit(cross(e, sub(q, from))) == o) continue;
    const float t = dot(q, e) - dot(from, e);
    HostVec c = to;
    bool interior = false;
    if (t <= zero) {
      c = from;
    } else if (const float l = dot(e, e); l > zero && t < l) {
      const float k = t / l;
      c = {from[0] + k * e[0], from[1] + k * e[1], from[2] + k * e[2]};
      interior = true;
    }
    const HostVec d = sub(p, c);
    const float dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!outside || dd < result.distance_squared) result = {dd, c};
    outside = true;
    if (interior) break;
  }
  return result;
}

}  // namespace qv::testing
