/*
 * Answers the geometric questions of the camera's zones and moves the controller's engine camera
 * in and out of the current world. PointInBox ties most of the plane geometry together: it places
 * the box's corners, casts a ray over the ground plane, finds each crossing with LineIntersect2D
 * and keeps those that IntersectionOnSegments accepts. The arithmetic runs on Real values loaded
 * from f32 and is narrowed when a result is stored. Tolerance, zero and one are read from guest
 * memory, so they must be in place before these routines run.
 */
#include "game/camera/zone_geometry.h"

#include <array>

#include "engine/transforms/cameras.h"
#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "game/camera/camera_state.h"
#include "game/commands/child_list_owner.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "runtime/math/math.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"

namespace qv::game {
namespace {

// The slope of a line with no run.
constexpr f32 kSteepSlope = 1e10f;
// The far end of the vertical ray the crossing count casts.
constexpr f32 kRayEnd = 10000.0f;
constexpr u32 kCorners = 8;
// The bottom face as a loop on the ground plane.
constexpr std::array<u32, 4> kBottomLoop = {0, 1, 5, 4};
// Differs from corner 0 only in the y bit, so the two together give the box's height range.
constexpr u32 kTopCorner = 2;
constexpr u32 kRightRow = 0;
constexpr u32 kAtRow = 2;

// q snapped onto the end of an axis-parallel segment it lies within the tolerance of.
f32 Snap(const Env& g, f32 q, f32 a, f32 b) {
  // Needed because a vertical ray has no width in x: a crossing computed as 2e-10 on a ray at x =
  // 0 would fail the range check 0 to 0. With a tolerance of 0.01 it snaps to 0 and passes.
  const f32 t = g[kFrameReadTolerance];
  if (AbsoluteValue(g, Load(g, b) - Load(g, a)).value() < t &&
      AbsoluteValue(g, Load(g, q) - Load(g, b)).value() < t) {
    return b;
  }
  return q;
}

// The closed range between the two ends, whichever is lower; a NaN accepts nothing.
bool Within(f32 v, f32 a, f32 b) {
  if (a <= b) return a <= v && v <= b;
  return b <= v && v <= a;
}

// Checks the range on each axis, not the distance from the line, so the point must already lie on
// the line. For the segment (0, 0) to (4, 4) the point (1, 3) would pass.
bool OnSegment(const Env& g, f32 x0, f32 y0, f32 x1, f32 y1, f32 px, f32 py) {
  return Within(Snap(g, px, x0, x1), x0, x1) && Within(Snap(g, py, y0, y1), y0, y1);
}

Real Slope(const Env& g, f32 x1, f32 y1, f32 x2, f32 y2) {
  const Real run = Load(g, x2) - Load(g, x1);
  // A finite slope keeps the later products finite, and two vertical lines get equal slopes, so
  // their difference is 0 and they count as parallel.
  if (run.value() == g[kFloatZero]) return Load(g, kSteepSlope);
  return (Load(g, y2) - Load(g, y1)) / run;
}

u32 CameraRow(Env& g, Guest<CameraController> self, u32 out, u32 row) {
  const Vec3 o = g[Guest<Vec3>{out}];
  // Without an engine camera the vector is zeroed, so the caller never reads stale memory; out is
  // returned either way.
  const Guest<Camera> camera = EngineCameraOf(g, self);
  if (!camera) {
    o.x() = 0.0f;
    o.y() = 0.0f;
    o.z() = 0.0f;
    return out;
  }
  const Guest<Frame> frame = g[camera].frame();
  const Vec3 r = g[MatrixRow(g[frame].modelling(), row)];
  o.x() = f32{r.x()};
  o.y() = f32{r.y()};
  o.z() = f32{r.z()};
  return out;
}

}  // namespace

// Negative zero and NaN are not below zero, so both come back unchanged.
f32 AbsoluteValue(const Env& g, f32 v) {
  return v < g[kFloatZero] ? -v : v;
}

// Lets Snap compare a difference without first narrowing it to f32.
Real AbsoluteValue(const Env& g, Real v) {
  return v.value() < g[kFloatZero] ? -v : v;
}

u32 IntersectionOnSegments(Env& g, Guest<CameraController>, f32 x0, f32 y0, f32 x1, f32 y1, f32 x2,
                           f32 y2, f32 x3, f32 y3, f32 px, f32 py) {
  if (!OnSegment(g, x0, y0, x1, y1, px, py)) return 0;
  return OnSegment(g, x2, y2, x3, y3, px, py) ? 1 : 0;
}

f32 ControllerPointDistance(Env& g, Guest<CameraController>, f32 x1, f32 y1, f32 z1, f32 x2, f32 y2,
                            f32 z2) {
  const Vec3Value d = {Load(g, x2) - Load(g, x1), Load(g, y2) - Load(g, y1),
                       Load(g, z2) - Load(g, z1)};
  return static_cast<f32>(math::Sqrt(Dot(d, d).value()));
}

// Each line is taken as y = m * x + b, and equating the two gives x = (b1 - b2) / (m2 - m1). For
// (0, 0)-(1, 1) and (0, 2)-(1, 1) the slopes are 1 and -1, det is -2, k is -0.5, and the crossing
// is (1, 1). The lines are endless, so a caller with segments must still check the ends.
u32 LineIntersect2D(Env& g, Guest<CameraController>, f32 x1, f32 y1, f32 x2, f32 y2, f32 x3, f32 y3,
                    f32 x4, f32 y4, u32 out_x, u32 out_y) {
  const Real m1 = Slope(g, x1, y1, x2, y2);
  const Real m2 = Slope(g, x3, y3, x4, y4);
  const Real b1 = Load(g, y1) - m1 * Load(g, x1);
  const Real b2 = Load(g, y3) - m2 * Load(g, x3);
  const Real det = m2 - m1;
  if (det.value() == g[kFloatZero]) {
    g[Guest<f32>{out_x}] = 0.0f;
    g[Guest<f32>{out_y}] = 0.0f;
    return 0;
  }
  const Real k = Load(g, g[kFloatOne]) / det;
  g[Guest<f32>{out_x}] = (k * (b1 - b2)).Single();
  g[Guest<f32>{out_y}] = (k * (b1 * m2 - b2 * m1)).Single();
  return 1;
}

// For a box from (-2, 0, -2) to (2, 2, 2), no matrix and the point (0, 1, 0), the ray runs from z
// = 0 to 10000. The edge at z = -2 is crossed behind the start, the edge at z = 2 is hit, and the
// two edges along z are parallel to the ray and skipped. One crossing is odd and y = 1 lies within
// 0 to 2, so the result is 1.
u32 PointInBox(Env& g, Guest<CameraController> self, u32 box, u32 matrix, f32 x, f32 y, f32 z) {
  if (box == 0) return 0;
  constexpr u32 kCornerBytes = kCorners * Vec3::kSize;
  constexpr u32 kLocals = kCornerBytes + 8;
  // The corners and the crossing need guest addresses because the transform and LineIntersect2D
  // write through them. The crossing's two floats follow the eight corners.
  GuestFrame locals(g, self.address, kLocals);
  const u32 corners = locals.Local(kLocals + 4, kLocals);
  const u32 crossing = corners + kCornerBytes;
  const Vec3 high_corner = g[Guest<Vec3>{box}];
  const Vec3 low_corner = g[Guest<Vec3>{box + Vec3::kSize}];
  const std::array<f32, 3> high = {high_corner.x(), high_corner.y(), high_corner.z()};
  const std::array<f32, 3> low = {low_corner.x(), low_corner.y(), low_corner.z()};
  auto corner = [&](u32 i) { return g[Guest<Vec3>{corners + Vec3::kSize * i}]; };
  // Bit 0 of the index picks high x, bit 1 high y and bit 2 high z, so corner 5 is high x, low y,
  // high z. kBottomLoop and kTopCorner depend on this numbering.
  for (u32 i = 0; i < kCorners; ++i) {
    const Vec3 c = corner(i);
    c.x() = (i & 1) != 0 ? high[0] : low[0];
    c.y() = (i & 2) != 0 ? high[1] : low[1];
    c.z() = (i & 4) != 0 ? high[2] : low[2];
  }
  if (matrix != 0) g.Call(sym::game::Vec3TransformPoints, corners, corners, kCorners, matrix);
  // The bottom face's loop on the ground plane, as (x, z).
  std::array<std::array<f32, 2>, kBottomLoop.size()> loop{};
  for (u32 h = 0; h < kBottomLoop.size(); ++h) {
    const Vec3 c = corner(kBottomLoop[h]);
    loop[h] = {c.x(), c.z()};
  }
  u32 count = 0;
  for (u32 h = 0; h < loop.size(); ++h) {
    const auto& a = loop[h];
    const auto& b = loop[(h + 1) % loop.size()];
    if (LineIntersect2D(g, self, a[0], a[1], b[0], b[1], x, z, x, kRayEnd, crossing,
                        crossing + 4) == 0) {
      continue;
    }
    if (IntersectionOnSegments(g, self, a[0], a[1], b[0], b[1], x, z, x, kRayEnd,
                               g.Load<f32>(crossing), g.Load<f32>(crossing + 4)) != 0) {
      ++count;
    }
  }
  // The heights are read after the transform from corners 0 and 2 alone, so they describe the
  // whole box only while the matrix keeps its vertical axis upright.
  return (count & 1) != 0 && y >= corner(0).y() && y <= corner(kTopCorner).y() ? 1 : 0;
}

void CameraAddToWorld(Env& g, Guest<CameraController> self) {
  const u32 world = CurrentEngineWorld(g).address;
  const u32 camera = g[self].camera();
  // Both must exist; with no current world or no camera the call is skipped silently.
  if (world != 0 && camera != 0) g.Call(sym::game::CameraSetWorldParameter, world, camera);
}

void CameraRemoveFromWorld(Env& g, Guest<CameraController> self) {
  const u32 world = CurrentEngineWorld(g).address;
  const u32 camera = g[self].camera();
  if (world != 0 && camera != 0) g.Call(sym::game::CameraFreeVisibleSectors, world, camera);
}

u32 CameraGetAtVector(Env& g, Guest<CameraController> self, u32 out) {
  return CameraRow(g, self, out, kAtRow);
}

u32 CameraGetRightVector(Env& g, Guest<CameraController> self, u32 out) {
  return CameraRow(g, self, out, kRightRow);
}

void UnitDirection(Env& g, Guest<Vec3> out, const Vec3Value& from, const Vec3Value& to) {
  StoreVec3(g, out, {to.x - from.x, to.y - from.y, to.z - from.z});
  // The call stays for coincident points too: the error it leaves pending is what the next
  // world load fetches. Only its infinite scale is replaced, so no NaN walks into the point.
  const f64 length = g.Call(sym::game::Vec3Normalize, out.address, out.address);
  // The negated test also catches a NaN length, which a plain "less than or equal" would let
  // through.
  if (!(length > f64{g[kFloatZero]})) {
    const Vec3 v = g[out];
    v.x() = 0.0f;
    v.y() = 0.0f;
    v.z() = 0.0f;
  }
}

namespace {

// Holds the routines that take the controller as their thiscall object; AbsoluteValue and
// UnitDirection take none and have no row.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::IntersectionOnSegments),
    QV_SYMBOL_ROW(Thiscall, game::ControllerPointDistance),
    QV_SYMBOL_ROW(Thiscall, game::LineIntersect2D),
    QV_SYMBOL_ROW(Thiscall, game::PointInBox),
    QV_SYMBOL_ROW(Thiscall, game::CameraAddToWorld),
    QV_SYMBOL_ROW(Thiscall, game::CameraRemoveFromWorld),
    QV_SYMBOL_ROW(Thiscall, game::CameraGetAtVector),
    QV_SYMBOL_ROW(Thiscall, game::CameraGetRightVector),
};

}  // namespace
}  // namespace qv::game
