/*
 * Gives path entries their payloads and works on them: point paths and curve paths are allocated,
 * copied and released here, and curve paths are also measured and sampled. An entry carries a kind
 * and a payload address; the curve functions follow that address to the CurvePath and pass its
 * curve to the engine's primitive calls. Temporary vectors live in guest stack frames, because the
 * engine takes guest addresses. Measuring and choosing a segment go through Real arithmetic, whose
 * rounding is part of the result.
 */
#include "game/camera/curve_paths.h"

#include "engine/worlds/memory_functions.h"
#include "game/camera/point_paths.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/camera.h"

namespace qv::game {
namespace {

constexpr s32 kAsItIs = 10;
constexpr f32 kFirstSample = 0.001f;
constexpr f32 kLastSample = 0.9999f;
constexpr f32 kStartSample = 0.0001f;
constexpr u32 kCurveState = 0;

// Checks neither kind nor payload: the entry must already hold a curve path.
CurvePath CurveOf(const Env& g, u32 entry) {
  return g[Guest<CurvePath>{g[Guest<PathEntry>{entry}].payload()}];
}

u32 Allocate(Env& g, u32 size) {
  return g.Call(EngineMemory(g).allocate(), size);
}

void Release(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

void SetUp(const Env& g, Guest<Vec3> v) {
  const Vec3 r = g[v];
  r.x() = 0.0f;
  r.y() = 1.0f;
  r.z() = 0.0f;
}

// A curve path's payload on the entry, or 0 (then the payload word is 0).
u32 NewCurvePayload(Env& g, const PathEntry& e) {
  e.kind() = kPathKindCurve;
  const u32 payload = Allocate(g, CurvePath::kSize);
  if (payload == 0) e.payload() = 0;
  return payload;
}

Guest<Vec3> Segment(const CurvePath& c, u32 index) {
  return {c.segments() + Vec3::kSize * index};
}

}  // namespace

u32 PointPathInit(Env& g, u32 entry) {
  const PathEntry e = g[Guest<PathEntry>{entry}];
  e.kind() = kPathKindPoints;
  const u32 payload = Allocate(g, PointPath::kSize);
  // The kind is set by now and the payload word keeps its old value, where a refused curve path
  // sets it to 0.
  if (payload == 0) return 0;
  const PointPath p = g[Guest<PointPath>{payload}];
  p.first() = 0;
  p.count() = 0;
  p.length() = 0.0f;
  p.state() = kPointPathNew;
  e.payload() = payload;
  return 1;
}

u32 CurvePathInitFromFile(Env& g, u32 path, u32 curve, u32 entry) {
  const PathEntry e = g[Guest<PathEntry>{entry}];
  const u32 payload = NewCurvePayload(g, e);
  if (payload == 0) return 0;
  u32 s = path;
  // Each pass moves s behind the next backslash, so a path without one is kept whole and one that
  // ends in a backslash gives an empty name.
  for (u32 slash = GuestStrchr(g, s, '\\'); slash != 0; slash = GuestStrchr(g, s, '\\')) {
    s = slash + 1;
  }
  const u32 size = GuestStrlen(g, s) + 1;
  const CurvePath c = g[Guest<CurvePath>{payload}];
  const u32 name = Allocate(g, size);
  if (name == 0) {
    Release(g, payload);
    e.payload() = 0;
    return 0;
  }
  c.name() = name;
  GuestMemcpy(g, name, s, size);
  c.curve() = curve;
  c.state() = kCurveState;
  const s32 m = curve != 0 ? g.Call(sym::game::PrimitiveCount, curve) : 0;
  const u32 bytes = static_cast<u32>(m) * Vec3::kSize;
  const u32 segments = Allocate(g, bytes);
  // Without a curve m is 0, and a null answer to the empty request is no failure. Otherwise the
  // blocks taken so far are given back.
  if (segments == 0 && bytes != 0) {
    Release(g, name);
    Release(g, payload);
    e.payload() = 0;
    return 0;
  }
  c.segments() = segments;
  for (s32 i = 0; i < m; ++i) SetUp(g, Segment(c, static_cast<u32>(i)));
  // Set last, so the entry never points at a half-built payload.
  e.payload() = payload;
  return 1;
}

u32 CurvePathInit(Env& g, u32 curve, u32 entry) {
  const PathEntry e = g[Guest<PathEntry>{entry}];
  const u32 payload = NewCurvePayload(g, e);
  if (payload == 0) return 0;
  const CurvePath c = g[Guest<CurvePath>{payload}];
  c.name() = 0;
  c.curve() = curve;
  c.state() = kCurveState;
  c.segments() = 0;
  e.payload() = payload;
  return 1;
}

// Adds up the chords between samples from 0.001 on in steps of kPvsVisibleArea. t is rounded to
// single after each addition, which decides how many samples fit, and the stretch from the last
// sample up to 1 is not counted.
void CurvePathMeasure(Env& g, u32 entry) {
  const CurvePath c = CurveOf(g, entry);
  const u32 curve = c.curve();
  if (curve == 0) {
    c.length() = 0.0f;
    return;
  }
  constexpr u32 kLocals = 3 * Vec3::kSize;
  GuestFrame locals(g, 0, kLocals);
  const Guest<Vec3> a{locals.Local(kLocals + 4, kLocals)};
  const Guest<Vec3> b{a.address + Vec3::kSize};
  const Guest<Vec3> scratch{b.address + Vec3::kSize};
  f32 t = kFirstSample;
  g.Call(sym::game::PrimitiveQueryA, curve, kAsItIs, t, a.address, scratch.address);
  c.length() = 0.0f;
  t = (Load(g, t) + Load(g, g[kPvsVisibleArea])).Single();
  while (t <= g[kFloatOne]) {
    g.Call(sym::game::PrimitiveQueryA, curve, kAsItIs, t, b.address, scratch.address);
    c.length() = (Load(g, c.length()) + PathPointDistance(g, a, b)).Single();
    // The end of this chord is the start of the next.
    GuestMemcpy(g, a.address, b.address, Vec3::kSize);
    t = (Load(g, t) + Load(g, g[kPvsVisibleArea])).Single();
  }
}

void PathEntryCopy(Env& g, u32 source, u32 copy, f32 dx, f32 dy, f32 dz) {
  const PathEntry s = g[Guest<PathEntry>{source}];
  const PathEntry n = g[Guest<PathEntry>{copy}];
  n.kind() = u32{s.kind()};
  // A curve path passes on only its kind; the copy's payload word is not touched.
  if (s.kind() != kPathKindPoints) return;
  const u32 payload = Allocate(g, PointPath::kSize);
  n.payload() = payload;
  if (payload == 0) return;
  const PointPath p = g[Guest<PointPath>{payload}];
  p.state() = 0;
  p.first() = 0;
  PointPathCopyOffset(g, s.payload(), payload, dx, dy, dz);
}

u32 PathEntryRelease(Env& g, u32 entry) {
  const PathEntry e = g[Guest<PathEntry>{entry}];
  const u32 payload = e.payload();
  if (payload == 0) return 0;
  if (e.kind() == kPathKindPoints) {
    u32 point = g[Guest<PointPath>{payload}].first();
    while (point != 0) {
      const u32 next = g[Guest<PathPoint>{point}].next();
      Release(g, point);
      point = next;
    }
    Release(g, payload);
    return 1;
  }
  const CurvePath c = g[Guest<CurvePath>{payload}];
  const u32 curve = c.curve();
  // The curve goes first because the engine may refuse; at that point nothing has been freed and
  // the entry can be released again later.
  if (curve != 0 && g.Call(sym::game::DestroyPrimitive, curve) == 0) return 0;
  if (c.from_stream() == 0) Release(g, c.name());
  Release(g, c.segments());
  Release(g, payload);
  return 1;
}

u32 CurvePathGetPosition(Env& g, u32 entry, f32 t, u32 out) {
  const u32 curve = CurveOf(g, entry).curve();
  if (curve == 0) return 0;
  GuestFrame locals(g, 0, Vec3::kSize);
  const u32 scratch = locals.Local(Vec3::kSize + 4, Vec3::kSize);
  return g.Call(sym::game::PrimitiveQueryA, curve, kAsItIs, t, out, scratch) != 0 ? 1 : 0;
}

u32 CurvePathGetFrame(Env& g, u32 entry, f32 t, u32 out) {
  const CurvePath c = CurveOf(g, entry);
  const u32 curve = c.curve();
  if (curve == 0) return 0;
  // Only the exact ends are moved inward; 1.5 passes unchanged.
  if (t == 1.0f) t = kLastSample;
  if (t == g[kFloatZero]) t = kStartSample;
  constexpr u32 kLocals = 2 * Vec3::kSize;
  GuestFrame locals(g, 0, kLocals);
  const Guest<Vec3> fallback{locals.Local(kLocals + 4, kLocals)};
  const Guest<Vec3> up{fallback.address + Vec3::kSize};
  Guest<Vec3> v = Segment(c, 0);
  if (c.from_stream() != 0) {
    const s32 m = g.Call(sym::game::PrimitiveCount, curve);
    const Real width = Load(g, g[kFloatOne]) / Real{g.ctx, static_cast<double>(m)};
    // The quotient is not rounded to single before truncation. With three segments t = 0.5 gives
    // 1.5 and so record 1; t = 1.5 gives 4, which is out of range and takes (0, 1, 0).
    const u32 i = static_cast<u32>(Ftol((Load(g, t) / width).value()));
    // As u32 a negative index is huge and fails this test too.
    if (i < static_cast<u32>(m)) {
      v = Segment(c, i);
    } else {
      SetUp(g, fallback);
      v = fallback;
    }
  }
  const f32 y = g[v].y();
  // A y of exactly 0 is let through; other values under the limit fall back to record 0.
  if (y != 0.0f && y < g[kPathUpLowest]) v = Segment(c, 0);
  // Normalised into the local vector, so the stored record keeps its length.
  g.Call(sym::game::Vec3Normalize, up.address, v.address);
  const f64 r = g.Call(sym::game::PrimitiveQueryB, curve, kAsItIs, t, up.address, out);
  // Failure is the one value kNegatingFactor, compared exactly.
  return r == f64{g[kNegatingFactor]} ? 0 : 1;
}

u32 CurvePathGetControlPoint(Env& g, u32 entry, s32 index, u32 out) {
  const u32 curve = CurveOf(g, entry).curve();
  if (curve == 0) return 0;
  return g.Call(sym::game::GetPrimitiveVertex, curve, index, out) != 0 ? 1 : 0;
}

s32 CurvePathGetSegmentCount(Env& g, u32 entry) {
  const u32 curve = CurveOf(g, entry).curve();
  if (curve == 0) return 0;
  return g.Call(sym::game::PrimitiveCount, curve);
}

u32 EntryListReturnOne(Env& /*g*/, Guest<EntryList> /*self*/) {
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PointPathInit),
    QV_SYMBOL_ROW(Cdecl, game::CurvePathInitFromFile),
    QV_SYMBOL_ROW(Cdecl, game::CurvePathInit),
    QV_SYMBOL_ROW(Cdecl, game::CurvePathMeasure),
    QV_SYMBOL_ROW(Cdecl, game::PathEntryCopy),
    QV_SYMBOL_ROW(Cdecl, game::PathEntryRelease),
    QV_SYMBOL_ROW(Cdecl, game::CurvePathGetPosition),
    QV_SYMBOL_ROW(Cdecl, game::CurvePathGetFrame),
    QV_SYMBOL_ROW(Cdecl, game::CurvePathGetControlPoint),
    QV_SYMBOL_ROW(Cdecl, game::CurvePathGetSegmentCount),
    QV_SYMBOL_ROW(Thiscall, game::EntryListReturnOne),
};

}  // namespace
}  // namespace qv::game
