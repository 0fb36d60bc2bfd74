/*
 * Appends vertices to the sub-path that the head node names as current. Each line or curve vertex
 * gets the normal of the segment ending at it and the length run up so far; a line also turns the
 * normal of the vertex before it into a miter, while a curve leaves that vertex alone. Appends
 * treat the node's store as a growable array, so the node must be in editable form. The shapes are
 * sequences of these calls ending in PathClose, which joins the last vertex to the first.
 */
#include "engine/fonts/path_build.h"

#include <cmath>

#include "engine/fonts/engine_calls_2d.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pipelines.h"

namespace qv::game {
namespace {

struct Point {
  f32 x, y;
};
// Where a segment starts: the last vertex, or (0, 0) at length 0 on an empty sub-path.
struct Start {
  f32 x, y, length;
};

// count is passed apart from the span because callers have already appended: the span includes the
// new vertices, while count - 1 must index the last old one.
Start StartOf(const Env& g, const VertexSpan& v, u32 count) {
  if (count == 0) return {0.0f, 0.0f, 0.0f};
  const PathVertex p = g[v.At(count - 1)];
  return {p.x(), p.y(), p.length()};
}

// Position, segment normal and running length of a vertex after `from`.
void Place(const Env& g, Guest<PathVertex> at, u32 type, const Start& from, f32 x, f32 y) {
  const f32 dx = x - from.x;
  const f32 dy = y - from.y;
  const f32 len = std::sqrt(dx * dx + dy * dy);
  const f32 inv = 1.0f / len;
  const PathVertex v = g[at];
  v.type() = type;
  v.x() = x;
  v.y() = y;
  // The direction (dx, dy) is turned into (dy, -dx): a segment from (0, 0) to (3, 4) has length 5
  // and normal (0.8, -0.6).
  v.nx() = dy * inv;
  v.ny() = -dx * inv;
  v.length() = from.length + len;
}

// The miter of the normals a (the one kept in `at`) and b, written into `at`.
void Miter(const Env& g, Guest<PathVertex> at, f32 bx, f32 by) {
  const PathVertex p = g[at];
  const f32 ax = p.nx(), ay = p.ny();
  const f32 sx = ax + bx;
  const f32 sy = ay + by;
  // With unit normals the result reaches Unit2D along both a and b. For a = (0, -1) and b = (1, 0)
  // the sum is (1, -1) and the divisor 1, giving (K, -K) with K = Unit2D. The vertex must still
  // hold its plain segment normal, so a join is mitred once.
  const f32 m = Unit2D(g) / (ax * sx + ay * sy);
  p.nx() = sx * m;
  p.ny() = sy * m;
}

Guest<Path> CurrentOf(const Env& g, Guest<Path> path) {
  return g[path].current();
}

Point LastPoint(const Env& g, Guest<Path> node) {
  const VertexSpan v = Vertices(g, node);
  const Start s = StartOf(g, v, v.count);
  return {s.x, s.y};
}

}  // namespace

void SubPathAppendLine(Env& g, Guest<Path> node, f32 x, f32 y) {
  const u32 array = g[node].vertices();
  const u32 before = static_cast<u32>(s32{g[Guest<GrowArray>{array}].count()});
  const Guest<PathVertex> added{g.Call(sym::game::GrowArrayAppend, array)};
  if (!added) return;
  // Looked up after the append, which may have moved the elements.
  const VertexSpan v = Vertices(g, node);
  Place(g, added, kPathLine, StartOf(g, v, before), x, y);
  const PathVertex n = g[added];
  // From the third vertex on, the one before joins two segments and takes their miter. The second
  // vertex instead hands its normal to the first, which has no segment of its own. A lone first
  // vertex has no neighbour to update.
  if (before + 1 > 2) {
    Miter(g, v.At(before - 1), n.nx(), n.ny());
  } else if (before + 1 == 2) {
    const PathVertex first = g[v.At(0)];
    first.nx() = f32{n.nx()};
    first.ny() = f32{n.ny()};
  }
}

Guest<Path> PathMoveTo(Env& g, Guest<Path> path, f32 x, f32 y) {
  Guest<Path> current = CurrentOf(g, path);
  // An empty current sub-path is reused, so the first move on a new path lands in the head. One
  // holding just a move is not empty, so two moves in a row make two nodes.
  if (Vertices(g, current).count != 0) {
    const Guest<Path> node = PathCreate(g);
    if (!node) return path;
    if (s32{g[node].count()} != kEditable) {
      SubPathFreeNode(g, node);
      return path;
    }
    // The nodes after an earlier current one give way to the new sub-path.
    if (g[current].next().Get()) PathDestroy(g, g[current].next());
    g[current].next() = node;
    g[path].current() = node;
    current = node;
  }
  const Guest<PathVertex> added{g.Call(sym::game::GrowArrayAppend, u32{g[current].vertices()})};
  if (!added) return path;
  const PathVertex v = g[added];
  v.type() = kPathMove;
  v.x() = x;
  v.y() = y;
  v.length() = 0.0f;
  return path;
}

Guest<Path> PathLineTo(Env& g, Guest<Path> path, f32 x, f32 y) {
  SubPathAppendLine(g, CurrentOf(g, path), x, y);
  return path;
}

Guest<Path> PathLineToRelative(Env& g, Guest<Path> path, f32 dx, f32 dy) {
  const Point last = LastPoint(g, CurrentOf(g, path));
  return PathLineTo(g, path, last.x + dx, last.y + dy);
}

Guest<Path> PathCurveTo(Env& g, Guest<Path> path, f32 x1, f32 y1, f32 x2, f32 y2, f32 x3, f32 y3) {
  const Guest<Path> current = CurrentOf(g, path);
  const u32 array = g[current].vertices();
  const u32 before = static_cast<u32>(s32{g[Guest<GrowArray>{array}].count()});
  // Asking for all three elements at once means a refusal leaves no partial curve, and flat is not
  // yet touched.
  if (!g.Call(sym::game::GrowArrayAppendN, array, 3u)) return path;
  const VertexSpan v = Vertices(g, current);
  const Point points[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
  Start from = StartOf(g, v, before);
  // Each point is measured from the one before, so lengths follow the control polygon, not the
  // curve. From (3, 0) at length 3, the points (3, 4), (0, 4), (0, 0) get 7, 10 and 14.
  for (u32 i = 0; i < 3; ++i) {
    const Guest<PathVertex> at = v.At(before + i);
    Place(g, at, kPathCurve, from, points[i].x, points[i].y);
    from = {points[i].x, points[i].y, g[at].length()};
  }
  g[current].flat() = 0;
  return path;
}

Guest<Path> PathCurveToRelative(Env& g, Guest<Path> path, f32 dx1, f32 dy1, f32 dx2, f32 dy2,
                                f32 dx3, f32 dy3) {
  // Read once, so all three offsets count from the same vertex and not from each other.
  const Point o = LastPoint(g, CurrentOf(g, path));
  return PathCurveTo(g, path, o.x + dx1, o.y + dy1, o.x + dx2, o.y + dy2, o.x + dx3, o.y + dy3);
}

Guest<Path> PathClose(Env& g, Guest<Path> path) {
  const Guest<Path> current = CurrentOf(g, path);
  VertexSpan v = Vertices(g, current);
  if (v.count != 0) {
    const PathVertex f = g[v.At(0)];
    const PathVertex l = g[v.At(v.count - 1)];
    const f32 zero = Zero2D(g);
    const f32 fx = f.x(), fy = f.y();
    // The closing line is added unless the last vertex lies exactly on the first; it also mitres
    // the corner where the sub-path had ended.
    if (!(fy - f32{l.y()} == zero && f32{l.x()} - fx == zero)) {
      SubPathAppendLine(g, current, fx, fy);
      v = Vertices(g, current);
    }
    const PathVertex first = g[v.At(0)];
    const PathVertex last = g[v.At(v.count - 1)];
    const f32 fnx = first.nx(), fny = first.ny();
    const f32 sx = f32{last.nx()} + fnx;
    const f32 sy = f32{last.ny()} + fny;
    // Both ends get the same miter. On a rectangle with positive sides the first normal is (0, -1)
    // and the last (-1, 0), so both become (-K, -K) with K = Unit2D.
    const f32 m = Unit2D(g) / (fnx * sx + fny * sy);
    last.nx() = sx * m;
    last.ny() = sy * m;
    first.nx() = sx * m;
    first.ny() = sy * m;
  }
  g[current].closed() = 1;
  return path;
}

Guest<Path> PathRect(Env& g, Guest<Path> path, f32 x, f32 y, f32 w, f32 h) {
  PathMoveTo(g, path, x, y);
  PathLineTo(g, path, x + w, y);
  PathLineTo(g, path, x + w, y + h);
  PathLineTo(g, path, x, y + h);
  return PathClose(g, path);
}

Guest<Path> PathRoundRect(Env& g, Guest<Path> path, f32 x, f32 y, f32 w, f32 h, f32 r) {
  // Written as a negated test so that a NaN radius also gives the plain rectangle.
  if (!(r > Zero2D(g))) return PathRect(g, path, x, y, w, h);
  // At 2r = w the two corners meet, and a line between them would have no length.
  const bool straight_w = 2.0f * r < w;
  const bool straight_h = 2.0f * r < h;
  // Distance of the control points from the box's corner, not from the ends of the arc.
  const f32 cr = g.Load<f32>(kRoundCornerFactor) * r;
  const f32 right = x + w, top = y + h;
  PathMoveTo(g, path, x + r, y);
  if (straight_w) PathLineTo(g, path, right - r, y);
  PathCurveTo(g, path, right - cr, y, right, y + cr, right, y + r);
  if (straight_h) PathLineTo(g, path, right, top - r);
  PathCurveTo(g, path, right, top - cr, right - cr, top, right - r, top);
  if (straight_w) PathLineTo(g, path, x + r, top);
  PathCurveTo(g, path, x + cr, top, x, top - cr, x, top - r);
  if (straight_h) PathLineTo(g, path, x, y + r);
  // Ends on the coordinates given to PathMoveTo, so PathClose finds the path already joined and
  // adds no line.
  PathCurveTo(g, path, x, y + cr, x + cr, y, x + r, y);
  return PathClose(g, path);
}

Guest<Path> PathOval(Env& g, Guest<Path> path, f32 x, f32 y, f32 w, f32 h) {
  const f32 k = Half2D(g);
  // p is measured from x or y across the full size, q back from the centre; together they place
  // the control points on both sides of it.
  const f32 p = g.Load<f32>(kOvalOuterFactor);
  const f32 q = g.Load<f32>(kOvalInnerFactor);
  const f32 cx = x + k * w, cy = y + k * h;
  PathMoveTo(g, path, cx, y);
  PathCurveTo(g, path, x + p * w, y, x + w, cy - q * h, x + w, cy);
  PathCurveTo(g, path, x + w, y + p * h, x + p * w, y + h, cx, y + h);
  PathCurveTo(g, path, cx - q * w, y + h, x, y + p * h, x, cy);
  PathCurveTo(g, path, x, cy - q * h, cx - q * w, y, cx, y);
  return PathClose(g, path);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PathMoveTo),
    QV_SYMBOL_ROW(Cdecl, game::PathLineTo),
    QV_SYMBOL_ROW(Cdecl, game::PathLineToRelative),
    QV_SYMBOL_ROW(Cdecl, game::PathCurveTo),
    QV_SYMBOL_ROW(Cdecl, game::PathCurveToRelative),
    QV_SYMBOL_ROW(Cdecl, game::PathClose),
    QV_SYMBOL_ROW(Cdecl, game::PathRect),
    QV_SYMBOL_ROW(Cdecl, game::PathRoundRect),
    QV_SYMBOL_ROW(Cdecl, game::PathOval),
};

}  // namespace
}  // namespace qv::game
