/*
 * Samples and edits doubly linked chains of camera points that live in guest memory. A path entry
 * leads through its payload to a PointPath record, which holds the first point, the count and the
 * summed length. Sampling walks the chain by the points' parameters, so these must rise along it.
 * PointPathAppend sets a parameter on the first point alone, hence PointPathReparameterise has to
 * run between appending and sampling. Routines returning u32 give 0 on failure and otherwise 1 or
 * a point's address.
 */
#include "game/camera/point_paths.h"

#include <bit>
#include <cmath>

#include "engine/worlds/memory_functions.h"
#include "game/camera/path_frames.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/camera.h"

namespace qv::game {
namespace {

constexpr u32 kOneBits = 0x3F800000;
// Matrix rows lie 16 bytes apart, so the position row, row 3, starts at 3 * 16 = 48.
constexpr u32 kPositionRowOffset = 48;
constexpr f32 kNoAngle = -1.0f;

PointPath PathOf(const Env& g, u32 entry) {
  return g[Guest<PointPath>{g[Guest<PathEntry>{entry}].payload()}];
}

PathPoint PointOf(const Env& g, u32 point) {
  return g[Guest<PathPoint>{point}];
}

// Copies raw bytes with no float load in between, so a stored position reaches the output bit for
// bit at either precision.
void CopyPosition(const Env& g, u32 out, const PathPoint& p) {
  GuestMemcpy(g, out, p.position().address, Vec3::kSize);
}

// Takes the second position as loose values, which lets PointPathMovePoint measure to coordinates
// that are not held in a stored point.
Real DistanceTo(Env& g, Guest<Vec3> a, f32 x, f32 y, f32 z) {
  const Vec3 p = g[a];
  return {g.ctx, g.Call(sym::game::PointDistanceSse, f32{p.x()}, f32{p.y()}, f32{p.z()}, x, y, z)};
}

// The sum is rounded to single on each call, so the order of additions and subtractions can change
// the last bits of the length.
void AddToLength(Env& g, const PointPath& path, Real d) {
  path.length() = (Load(g, path.length()) + d).Single();
}

void SubtractFromLength(Env& g, const PointPath& path, Real d) {
  path.length() = (Load(g, path.length()) - d).Single();
}

u32 Allocate(Env& g) {
  return g.Call(EngineMemory(g).allocate(), PathPoint::kSize);
}

void Release(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

// The end of the chain: only exactly 1.0 samples the last point.
u32 AtEnd(Env& g, u32 cur, f32 t, u32 out) {
  // NaN or 0.9999 fails here and leaves out unwritten. For 1.0 the last point itself is returned,
  // since none follows it.
  if (std::bit_cast<u32>(t) != kOneBits) return 0;
  CopyPosition(g, out, PointOf(g, cur));
  return cur;
}

}  // namespace

Real PathPointDistance(Env& g, Guest<Vec3> a, Guest<Vec3> b) {
  const Vec3 p = g[a];
  const Vec3 q = g[b];
  return {g.ctx, g.Call(sym::game::PointDistanceSse, f32{p.x()}, f32{p.y()}, f32{p.z()}, f32{q.x()},
                        f32{q.y()}, f32{q.z()})};
}

// Walks neighbouring pairs until t falls before the later point's parameter, and returns that
// later point. With parameters 0, 0.5 and 1, t 0.25 gives the second point, while 0.5 hits the
// second exactly and gives the third. NaN fails both comparisons and so runs on to the end of the
// chain.
u32 PointPathEvaluate(Env& g, u32 first, f32 t, u32 out) {
  const PathPoint head = PointOf(g, first);
  if (head.next() == 0) {
    // A point with no neighbours answers for any t, even NaN; the last point of a longer chain
    // still has to pass the test for 1.0.
    if (head.previous() != 0) return AtEnd(g, first, t, out);
    CopyPosition(g, out, head);
    return first;
  }
  u32 cur = first;
  for (;;) {
    const PathPoint c = PointOf(g, cur);
    if (t == c.t()) {
      CopyPosition(g, out, c);
      return c.next();
    }
    const Vec3Value a = LoadVec3(g, c.position());
    const u32 next = c.next();
    const PathPoint n = PointOf(g, next);
    if (t < n.t()) {
      const Real nt = Load(g, n.t());
      // f is the share of the segment still ahead, so the position is worked back from its end.
      // Between x 0 at parameter 0 and x 10 at 0.5, t 0.25 gives f 0.5 and x 10 + 10 * -0.5 = 5. A
      // t below the first parameter gives f above 1 and extrapolates backwards.
      const Real f = (nt - Load(g, t)) / (nt - Load(g, PointOf(g, n.previous()).t()));
      const Real minus_f = -f;
      const Vec3Value b = LoadVec3(g, n.position());
      StoreVec3(
          g, Guest<Vec3>{out},
          {b.x + (b.x - a.x) * minus_f, b.y + (b.y - a.y) * minus_f, b.z + (b.z - a.z) * minus_f});
      return next;
    }
    cur = next;
    if (n.next() == 0) return AtEnd(g, cur, t, out);
  }
}

// Success is any nonzero value: 1 when the first point is copied, otherwise the point address from
// PointPathEvaluate.
u32 PointPathGetPosition(Env& g, u32 entry, f32 t, u32 out) {
  const PointPath p = PathOf(g, entry);
  const s32 count = p.count();
  if (count <= 0) return 0;
  if (count == 1 || t == g[kFloatZero]) {
    CopyPosition(g, out, PointOf(g, p.first()));
    return 1;
  }
  return PointPathEvaluate(g, p.first(), t, out);
}

u32 PointPathGetFrame(Env& g, u32 entry, f32 t, u32 out) {
  // NaN makes both comparisons false and needs its own test. Returning before MatrixCreate leaves
  // no matrix to give back.
  if (t < g[kFloatZero] || t > g[kFloatOne] || std::isnan(t)) return 0;
  const u32 m = g.Call(sym::game::MatrixCreate);
  u32 result = 0;
  const PointPath p = PathOf(g, entry);
  if (p.count() >= 1) {
    // The position goes into the scratch matrix, so out stays untouched if there is nothing to
    // sample.
    const u32 s = PointPathEvaluate(g, p.first(), t, m + kPositionRowOffset);
    if (s != 0) {
      PathOrientFrame(g, s, m, 0, t, kNoAngle, kNoAngle);
      GuestMemcpy(g, out, m, Matrix::kSize);
      result = 1;
    }
  }
  g.Call(sym::game::MatrixDestroy, m);
  return result;
}

// Takes the PointPath address, not the entry, and gives the guest address of the point or 0.
u32 PointPathPointAt(Env& g, u32 path, s32 index) {
  const PointPath p = g[Guest<PointPath>{path}];
  u32 point = p.first();
  if (point == 0 || index < 0 || index >= p.count()) return 0;
  for (s32 i = 0; i < index && point != 0; ++i) point = PointOf(g, point).next();
  return point;
}

u32 PointPathGetPointPosition(Env& g, u32 entry, s32 index, u32 out) {
  const u32 point = PointPathPointAt(g, g[Guest<PathEntry>{entry}].payload(), index);
  if (point == 0) return 0;
  CopyPosition(g, out, PointOf(g, point));
  return 1;
}

u32 PointPathGetPointParameter(Env& g, u32 entry, s32 index, u32 out) {
  const u32 point = PointPathPointAt(g, g[Guest<PathEntry>{entry}].payload(), index);
  if (point == 0) return 0;
  g.Store<f32>(out, PointOf(g, point).t());
  return 1;
}

u32 PointPathGetPointAngles(Env& g, u32 entry, s32 index, u32 tilt, u32 roll) {
  const u32 point = PointPathPointAt(g, g[Guest<PathEntry>{entry}].payload(), index);
  if (point == 0) return 0;
  const PathPoint p = PointOf(g, point);
  g.Store<f32>(tilt, p.tilt());
  g.Store<f32>(roll, p.roll());
  return 1;
}

u32 PointPathAppend(Env& g, u32 entry, f32 x, f32 y, f32 z, f32 tilt, f32 roll, u32 matrix) {
  const PointPath path = PathOf(g, entry);
  // Allocating before any link or count is written means a refused allocation leaves the path as
  // it was.
  const u32 added = Allocate(g);
  if (added == 0) return 0;
  const PathPoint n = PointOf(g, added);
  u32 last = path.first();
  if (last != 0) {
    while (PointOf(g, last).next() != 0) last = PointOf(g, last).next();
    const PathPoint l = PointOf(g, last);
    n.previous() = last;
    l.next() = added;
    n.next() = 0;
    StoreVec3(g, n.position(), {Load(g, x), Load(g, y), Load(g, z)});
    AddToLength(g, path, PathPointDistance(g, l.position(), n.position()));
  } else {
    path.first() = added;
    n.previous() = 0;
    n.next() = 0;
    n.t() = 0.0f;
    StoreVec3(g, n.position(), {Load(g, x), Load(g, y), Load(g, z)});
    path.length() = 0.0f;
  }
  path.count() = path.count() + 1;
  n.tilt() = tilt;
  n.roll() = roll;
  GuestMemcpy(g, n.frame().address, matrix, Matrix::kSize);
  return 1;
}

u32 PointPathMovePoint(Env& g, u32 entry, s32 index, f32 x, f32 y, f32 z, f32 tilt, f32 roll) {
  const PointPath path = PathOf(g, entry);
  const u32 point = PointPathPointAt(g, g[Guest<PathEntry>{entry}].payload(), index);
  if (point == 0) return 0;
  const PathPoint p = PointOf(g, point);
  // The old coordinates are read out first because both neighbours' old distances are needed to
  // take the old segments out of the length.
  const Vec3 o = g[p.position()];
  const f32 ox = o.x();
  const f32 oy = o.y();
  const f32 oz = o.z();
  for (const u32 neighbour : {u32{p.previous()}, u32{p.next()}}) {
    if (neighbour == 0) continue;
    const Guest<Vec3> q = PointOf(g, neighbour).position();
    SubtractFromLength(g, path, DistanceTo(g, q, ox, oy, oz));
    AddToLength(g, path, DistanceTo(g, q, x, y, z));
  }
  StoreVec3(g, p.position(), {Load(g, x), Load(g, y), Load(g, z)});
  p.tilt() = tilt;
  p.roll() = roll;
  return 1;
}

u32 PointPathDeletePoint(Env& g, u32 entry, s32 index) {
  const u32 payload = g[Guest<PathEntry>{entry}].payload();
  const PointPath path = g[Guest<PointPath>{payload}];
  const s32 count = path.count();
  if (index < 0 || count == 0 || count <= index) return 0;
  if (count == 1) {
    Release(g, path.first());
    path.first() = 0;
    path.count() = 0;
    path.length() = 0.0f;
    return 1;
  }
  const u32 point = PointPathPointAt(g, payload, index);
  const PathPoint p = PointOf(g, point);
  const u32 n = p.next();
  const u32 q = p.previous();
  // With at least two points, a point without a next one must have a previous one, so q needs no
  // test here.
  if (n == 0) {
    PointOf(g, q).next() = 0;
  } else if (q != 0) {
    PointOf(g, q).next() = n;
    PointOf(g, n).previous() = q;
  } else {
    PointOf(g, n).previous() = 0;
    path.first() = n;
  }
  path.count() = count - 1;
  // The links were read and the neighbours joined before the block is given back.
  Release(g, point);
  return 1;
}

u32 PointPathReparameterise(Env& g, u32 path) {
  const PointPath p = g[Guest<PointPath>{path}];
  u32 cur = p.first();
  if (cur == 0) return 0;
  const f32 length = p.length();
  f32 along = 0.0f;
  PointOf(g, cur).t() = 0.0f;
  for (u32 next = PointOf(g, cur).next(); next != 0; cur = next, next = PointOf(g, cur).next()) {
    const PathPoint n = PointOf(g, next);
    if (n.next() != 0) {
      along = (Load(g, along) + PathPointDistance(g, n.position(), PointOf(g, cur).position()))
                  .Single();
      n.t() = (Load(g, along) / Load(g, length)).Single();
    } else {
      // Set outright, not divided, so that every t below 1 falls before the last parameter and
      // finds a segment.
      n.t() = 1.0f;
    }
  }
  return 1;
}

void PointPathCopyOffset(Env& g, u32 source, u32 target, f32 dx, f32 dy, f32 dz) {
  const PointPath s = g[Guest<PointPath>{source}];
  const PointPath t = g[Guest<PointPath>{target}];
  t.count() = s32{s.count()};
  t.length() = f32{s.length()};
  u32 previous = 0;
  for (u32 from = s.first(); from != 0; from = PointOf(g, from).next()) {
    const u32 copy = Allocate(g);
    if (copy == 0) return;
    // Brings over angles, frame and parameter in one go; the position and both links, which still
    // refer to the source chain, are then replaced.
    GuestMemcpy(g, copy, from, PathPoint::kSize);
    const PathPoint c = PointOf(g, copy);
    StoreVec3(g, c.position(),
              LoadVec3(g, c.position()) + Vec3Value{Load(g, dx), Load(g, dy), Load(g, dz)});
    c.previous() = previous;
    c.next() = 0;
    if (previous == 0) {
      t.first() = copy;
    } else {
      PointOf(g, previous).next() = copy;
    }
    previous = copy;
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PointPathGetPosition),
    QV_SYMBOL_ROW(Cdecl, game::PointPathGetFrame),
    QV_SYMBOL_ROW(Cdecl, game::PointPathEvaluate),
    QV_SYMBOL_ROW(Cdecl, game::PointPathPointAt),
    QV_SYMBOL_ROW(Cdecl, game::PointPathGetPointPosition),
    QV_SYMBOL_ROW(Cdecl, game::PointPathGetPointParameter),
    QV_SYMBOL_ROW(Cdecl, game::PointPathGetPointAngles),
    QV_SYMBOL_ROW(Cdecl, game::PointPathAppend),
    QV_SYMBOL_ROW(Cdecl, game::PointPathMovePoint),
    QV_SYMBOL_ROW(Cdecl, game::PointPathDeletePoint),
    QV_SYMBOL_ROW(Cdecl, game::PointPathReparameterise),
    QV_SYMBOL_ROW(Cdecl, game::PointPathCopyOffset),
};

}  // namespace
}  // namespace qv::game
