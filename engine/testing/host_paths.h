/*
 * Builds a path as a list of vertices that carry a normal and a running length, and turns its
 * curves into lines. LineTo, CurveTo and Close all work from the vertex last in the list, so the
 * order of calls is the direction of the path. RoundRect and Oval are fixed sequences of those
 * calls. FlattenFrom reads another path, splits its curves with Subdivide until Flat accepts a
 * piece, and emits the piece through LineTo, which works out normals and lengths afresh.
 */
#pragma once
// Paths on host arrays, built and flattened by the rules the 2-D library keeps (normals,
// running lengths, miters, closing, midpoint subdivision), in single precision: the tests'
// oracle and the benchmark's baseline.

#include <cmath>
#include <cstdint>
#include <vector>

namespace qv::testing {

// The image values the tests plant for the 2-D library.
struct HostPathConstants {
  float zero = 0.0f;
  float unit = 1.0f;
  float half = 0.5f;
  float far_corner = -0.5f;
  float corner = 0.44771525f;
  float oval_outer = 0.77614237f;
  float oval_inner = 0.27614237f;
};

struct HostVertex {
  // 0 for a move, 1 for a line's end, 2 for a curve point; curve points come in threes, two
  // controls and the end.
  uint32_t type;
  float x, y, nx, ny, length;
  friend bool operator==(const HostVertex&, const HostVertex&) = default;
};

struct HostPath {
  std::vector<HostVertex> v;
  bool closed = false;
  HostPathConstants k;

  void MoveTo(float x, float y) { v.push_back({0, x, y, 0, 0, 0}); }
  void LineTo(float x, float y) {
    const size_t before = v.size();
    v.push_back(Placed(1, x, y));
    if (before + 1 > 2) {
      // The vertex before now joins two segments, so its normal becomes their miter. A path's
      // second vertex instead lends its normal to the first, which had none of its own.
      Miter(v[before - 1], v[before].nx, v[before].ny);
    } else if (before + 1 == 2) {
      v[0].nx = v[1].nx;
      v[0].ny = v[1].ny;
    }
  }
  void CurveTo(float x1, float y1, float x2, float y2, float x3, float y3) {
    v.push_back(Placed(2, x1, y1));
    v.push_back(Placed(2, x2, y2));
    v.push_back(Placed(2, x3, y3));
  }
  void Close() {
    if (!v.empty()) {
      // Copies, because LineTo may reallocate the vector; the references below are taken after it
      // for the same reason.
      const HostVertex f = v.front(), l = v.back();
      if (!(f.y - l.y == k.zero && l.x - f.x == k.zero)) LineTo(f.x, f.y);
      HostVertex& first = v.front();
      HostVertex& last = v.back();
      const float sx = last.nx + first.nx, sy = last.ny + first.ny;
      const float m = k.unit / (first.nx * sx + first.ny * sy);
      last.nx = first.nx = sx * m;
      last.ny = first.ny = sy * m;
    }
    closed = true;
  }
  void RoundRect(float x, float y, float w, float h, float r) {
    // A side is left out when the arcs use it up: w = 10 with r = 5 gives 10 < 10, false, so the
    // two arcs meet directly.
    const bool sw = 2.0f * r < w, sh = 2.0f * r < h;
    const float cr = k.corner * r, right = x + w, top = y + h;
    MoveTo(x + r, y);
    if (sw) LineTo(right - r, y);
    CurveTo(right - cr, y, right, y + cr, right, y + r);
    if (sh) LineTo(right, top - r);
    CurveTo(right, top - cr, right - cr, top, right - r, top);
    if (sw) LineTo(x + r, top);
    CurveTo(x + cr, top, x, top - cr, x, top - r);
    if (sh) LineTo(x, y + r);
    CurveTo(x, y + cr, x + cr, y, x + r, y);
    Close();
  }
  void Oval(float x, float y, float w, float h) {
    // p counts from the low edge and q from the centre, so the handles match on both sides as long
    // as oval_outer is half + oval_inner.
    const float p = k.oval_outer, q = k.oval_inner;
    const float cx = x + k.half * w, cy = y + k.half * h;
    MoveTo(cx, y);
    CurveTo(x + p * w, y, x + w, cy - q * h, x + w, cy);
    CurveTo(x + w, y + p * h, x + p * w, y + h, cx, y + h);
    CurveTo(cx - q * w, y + h, x, y + p * h, x, cy);
    CurveTo(x, cy - q * h, cx - q * w, y, cx, y);
    Close();
  }

  // The flattened copy of `src` appended to this path, at the squared tolerance t.
  void FlattenFrom(const HostPath& src, float t) {
    // src must be another path: its size is read again on each pass, and appending to it here
    // would keep the loop running.
    for (size_t i = 0; i < src.v.size();) {
      if (src.v[i].type == 2 && i + 3 <= src.v.size()) {
        float c[8] = {};
        if (i > 0) {
          c[0] = src.v[i - 1].x;
          c[1] = src.v[i - 1].y;
        }
        for (size_t j = 0; j < 3; ++j) {
          c[2 + 2 * j] = src.v[i + j].x;
          c[3 + 2 * j] = src.v[i + j].y;
        }
        Subdivide(c, 7, t);
        i += 3;
      } else {
        v.push_back(src.v[i++]);
      }
    }
    if (src.closed) Close();
  }

 private:
  // The normal is the segment's direction turned a quarter: from (0, 0) to (3, 4) the length is 5
  // and the normal (0.8, -0.6).
  HostVertex Placed(uint32_t type, float x, float y) const {
    const float px = v.empty() ? 0.0f : v.back().x, py = v.empty() ? 0.0f : v.back().y;
    const float pl = v.empty() ? 0.0f : v.back().length;
    const float dx = x - px, dy = y - py;
    const float len = std::sqrt(dx * dx + dy * dy), inv = 1.0f / len;
    return {type, x, y, dy * inv, -dx * inv, pl + len};
  }
  // Scales the sum of both normals so that its dot product with the old one is 1: (0, -1) and (1,
  // 0) give (1, -1).
  void Miter(HostVertex& p, float bx, float by) const {
    const float sx = p.nx + bx, sy = p.ny + by;
    const float m = k.unit / (p.nx * sx + p.ny * sy);
    p.nx = sx * m;
    p.ny = sy * m;
  }
  // Compares each control point's squared distance from the chord's line with t, multiplied
  // through by dd to avoid a division. For the chord (10, 0) and a control at (5, 1), t = 2 passes
  // with 2500 > 2400, while t = 1 fails with 2500 > 2500.
  static bool Flat(const float* c, float t) {
    const float dx = c[6] - c[0], dy = c[7] - c[1], dd = dx * dx + dy * dy;
    const float cx = c[2] - c[0], cy = c[3] - c[1], cd = cx * dx + cy * dy;
    if (!(cd * cd > (cx * cx + cy * cy - t) * dd)) return false;
    const float ox = c[4] - c[0], oy = c[5] - c[1], od = ox * dx + oy * dy;
    return od * od > (ox * ox + oy * oy - t) * dd;
  }
  // Depth 7 allows seven halvings, at most 128 lines a curve. Half a goes before b because LineTo
  // continues from the last vertex.
  void Subdivide(const float* c, int depth, float t) {
    if (depth - 1 < 0 || Flat(c, t)) {
      LineTo(c[6], c[7]);
      return;
    }
    float a[8], b[8];
    for (int j = 0; j < 2; ++j) {
      const float p = (c[j] + c[2 + j]) * k.half, q = (c[2 + j] + c[4 + j]) * k.half;
      const float r = (c[4 + j] + c[6 + j]) * k.half;
      const float d = (p + q) * k.half, e = (q + r) * k.half, m = (d + e) * k.half;
      a[j] = c[j], a[2 + j] = p, a[4 + j] = d, a[6 + j] = m;
      b[j] = m, b[2 + j] = e, b[4 + j] = r, b[6 + j] = c[6 + j];
    }
    Subdivide(a, depth - 1, t);
    Subdivide(b, depth - 1, t);
  }
};

}  // namespace qv::testing
