#include "gpu/smaa/smaa_tables.h"

#include <algorithm>
#include <cmath>

namespace qv::gpu {
namespace {

// Orthogonal lines. The silhouette is rebuilt from the line's ends: a crossing edge at an
// end puts it half a pixel off the edge line there, on the crossing's side (own side
// negative), and it meets the edge line in the middle of the line. Each end shapes its own
// half, so an L, a Z and a U are all the sum of the two ends.

// Signed area between the edge line and the silhouette of one end, over [x0, x1] measured
// from that end: the silhouette starts at height h and reaches the line at x = half.
double EndWedge(double h, double half, double x0, double x1) {
  x0 = std::max(x0, 0.0);
  x1 = std::min(x1, half);
  if (x1 <= x0) return 0;
  const double h0 = h * (1 - x0 / half);
  const double h1 = h * (1 - x1 / half);
  return 0.5 * (h0 + h1) * (x1 - x0);
}

void AddSigned(SmaaArea& area, double signed_area, double weight) {
  if (signed_area < 0) {
    area.own -= signed_area * weight;
  } else {
    area.across += signed_area * weight;
  }
}

void AddOrthoEnd(SmaaArea& area, int crossing, double half, double distance, double offset) {
  const double own_side = -0.5 + offset, far_side = 0.5 + offset;
  const double x0 = distance, x1 = distance + 1;
  switch (crossing) {
    case 1:
      AddSigned(area, EndWedge(far_side, half, x0, x1), 1);
      break;
    case 3:
      AddSigned(area, EndWedge(own_side, half, x0, x1), 1);
      break;
    case 4:
      // Crossings to both sides say nothing of the way the silhouette goes: both
      // readings count half.
      AddSigned(area, EndWedge(own_side, half, x0, x1), 0.5);
      AddSigned(area, EndWedge(far_side, half, x0, x1), 0.5);
      break;
    default:
      break;
  }
}

// Diagonal lines, in the pixel's own frame (x right, y down, the pixel at [0, 1]^2) for a
// line of pixels that each have an edge on the left and at the top, running down-left to
// up-right. t = (x - y) / 2 runs along the line (pixel centres at whole t), s = x + y - 0.5
// across it: s = 0 is the line through the middles of the stair's edges, the far side
// lies at s < 0. An end whose boundary folds back over the line pulls the silhouette half
// a stair towards the pixel's side there; straight runs and plain stops leave it on s = 0.

struct Point {
  double x, y;
};
// A square clipped by at most three half-planes has at most seven corners.
struct Polygon {
  std::array<Point, 8> points;
  size_t size = 0;
};

// Keeps the part where a * x + b * y + c >= 0.
Polygon Clip(const Polygon& in, double a, double b, double c) {
  Polygon out;
  for (size_t i = 0; i < in.size; ++i) {
    const Point& p = in.points[i];
    const Point& q = in.points[(i + 1) % in.size];
    const double fp = a * p.x + b * p.y + c, fq = a * q.x + b * q.y + c;
    if (fp >= 0) out.points[out.size++] = p;
    if ((fp >= 0) != (fq >= 0)) {
      const double k = fp / (fp - fq);
      out.points[out.size++] = {p.x + k * (q.x - p.x), p.y + k * (q.y - p.y)};
    }
  }
  return out;
}

double AreaOf(const Polygon& poly) {
  double twice = 0;
  for (size_t i = 0; i < poly.size; ++i) {
    const Point& p = poly.points[i];
    const Point& q = poly.points[(i + 1) % poly.size];
    twice += p.x * q.y - q.x * p.y;
  }
  return std::abs(twice) / 2;
}

// The silhouette's s as base + slope * t over [t0, t1].
struct Segment {
  double t0, t1, base, slope;
};

// Area of the square [x0, x0 + 1] x [y0, y0 + 1] on the far side (far = true) or the own
// side of the silhouette.
double SideArea(const std::array<Segment, 4>& segments, double x0, double y0, bool far) {
  double total = 0;
  for (const Segment& segment : segments) {
    Polygon poly;
    poly.points[0] = {x0, y0};
    poly.points[1] = {x0 + 1, y0};
    poly.points[2] = {x0 + 1, y0 + 1};
    poly.points[3] = {x0, y0 + 1};
    poly.size = 4;
    poly = Clip(poly, 0.5, -0.5, -segment.t0);  // t >= t0
    poly = Clip(poly, -0.5, 0.5, segment.t1);   // t <= t1
    // s - base - slope * t, positive on the own side.
    const double a = 1 - segment.slope / 2, b = 1 + segment.slope / 2, c = -0.5 - segment.base;
    poly = far ? Clip(poly, -a, -b, -c) : Clip(poly, a, b, c);
    if (poly.size >= 3) total += AreaOf(poly);
  }
  return total;
}

double DiagEndHeight(int code, double offset) {
  if ((code & 2) == 0) return 0;
  return (code == 3 ? 0.25 : 0.5) + offset;
}

}  // namespace

SmaaArea SmaaOrthoArea(int near_crossing, int far_crossing, double near_distance,
                       double far_distance, double offset) {
  const double half = (near_distance + far_distance + 1) / 2;
  SmaaArea area;
  AddOrthoEnd(area, near_crossing, half, near_distance, offset);
  AddOrthoEnd(area, far_crossing, half, far_distance, offset);
  return area;
}

SmaaArea SmaaDiagArea(int near_code, int far_code, double near_distance, double far_distance,
                      double offset) {
  constexpr double kFar = 1e3;
  const double ta = -near_distance - 0.5, tb = far_distance + 0.5, tm = (ta + tb) / 2;
  const double ha = DiagEndHeight(near_code, offset), hb = DiagEndHeight(far_code, offset);
  const std::array<Segment, 4> segments = {{
      {-kFar, ta, ha, 0},
      {ta, tm, ha * tm / (tm - ta), -ha / (tm - ta)},
      {tm, tb, -hb * tm / (tb - tm), hb / (tb - tm)},
      {tb, kFar, hb, 0},
  }};
  // The pixel itself, and the neighbour above it, which the blending reaches through the
  // top edge.
  return {SideArea(segments, 0, 0, true), SideArea(segments, 0, -1, false)};
}

int SmaaSearchLength(int half, int crossing32, int line32) {
  // One fetch reads two pixels of the searched row (weights 21 and 7 of 32 for the near and
  // the far one) and of the row across the edge (3 and 1), so every mix reads back apart,
  // largest weight first.
  auto take = [](int& rest, int weight) {
    if (rest < weight) return false;
    rest -= weight;
    return true;
  };
  int rest = crossing32;
  const bool near_own = take(rest, 21), far_own = take(rest, 7);
  const bool near_other = take(rest, 3), far_other = take(rest, 1);
  const bool near_cross = near_own || near_other, far_cross = far_own || far_other;
  rest = line32;
  const bool near_line = take(rest, 21), far_line = take(rest, 7);
  // A crossing edge is read on a pixel's left or top side, so it ends a search towards
  // smaller coordinates after that pixel and one towards larger coordinates before it.
  if (half == 0) {
    if (!near_line) return 0;
    if (near_cross || !far_line) return 1;
    return 2;
  }
  if (near_cross || !near_line) return 0;
  if (far_cross || !far_line) return 1;
  return 2;
}

namespace {

// The nudge makes halves that differ only by rounding noise (mirror images) round alike.
uint8_t ToByte(double area) {
  return static_cast<uint8_t>(std::clamp(std::lround(area * 255 + 1e-9), 0l, 255l));
}

std::array<uint8_t, kSmaaAreaBytes>* MakeAreaTable() {
  auto* table = new std::array<uint8_t, kSmaaAreaBytes>();
  auto put = [&](uint32_t x, uint32_t y, SmaaArea a) {
    uint8_t* texel = table->data() + size_t{y} * kSmaaAreaRowBytes + x * 2;
    texel[0] = ToByte(a.own);
    texel[1] = ToByte(a.across);
  };
  for (uint32_t band = 0; band < kSmaaBands; ++band) {
    const double offset = kSmaaSubsampleOffsets[band];
    const uint32_t top = band * kSmaaBandRows;
    for (int i = 0; i < 5; ++i) {
      for (int j = 0; j < 5; ++j) {
        if (i == 2 || j == 2) continue;
        for (uint32_t u = 0; u < kSmaaOrthoCell; ++u) {
          for (uint32_t v = 0; v < kSmaaOrthoCell; ++v) {
            put(i * kSmaaOrthoCell + u, top + j * kSmaaOrthoCell + v,
                SmaaOrthoArea(i, j, u * u, v * v, offset));
          }
        }
      }
    }
    for (int c1 = 0; c1 < 4; ++c1) {
      for (int c2 = 0; c2 < 4; ++c2) {
        for (uint32_t u = 0; u < kSmaaDiagCell; ++u) {
          for (uint32_t v = 0; v < kSmaaDiagCell; ++v) {
            put(80 + c1 * kSmaaDiagCell + u, top + c2 * kSmaaDiagCell + v,
                SmaaDiagArea(c1, c2, u, v, offset));
          }
        }
      }
    }
  }
  return table;
}

std::array<uint8_t, kSmaaSearchBytes>* MakeSearchTable() {
  auto* table = new std::array<uint8_t, kSmaaSearchBytes>();
  for (uint32_t row = 0; row < kSmaaSearchHeight; ++row) {
    for (uint32_t x = 0; x < kSmaaSearchWidth; ++x) {
      const int half = static_cast<int>(x / 32), crossing32 = static_cast<int>(x % 32);
      const int n = SmaaSearchLength(half, crossing32, static_cast<int>(row) + 17);
      (*table)[row * kSmaaSearchRowBytes + x] = static_cast<uint8_t>(n * kSmaaSearchUnit);
    }
  }
  return table;
}

}  // namespace

const std::array<uint8_t, kSmaaAreaBytes>& SmaaAreaTable() {
  static const auto* table = MakeAreaTable();
  return *table;
}

const std::array<uint8_t, kSmaaSearchBytes>& SmaaSearchTable() {
  static const auto* table = MakeSearchTable();
  return *table;
}

}  // namespace qv::gpu
