/*
 * Converts between points in space and yaw, pitch and distance, with most thresholds and factors
 * read from guest memory. CameraOrbitFromFrame derives eye, look-at, distance and angles from a
 * camera's matrix, while OrbitPointInSlots turns angles in degrees into a point around a centre.
 * Both first or finally run their angles through AngleWrap and ClampPitch, which edit a guest slot
 * in place. Intermediates stay in Real, and each Single() marks a rounding to 32 bits, so moving
 * one can change results.
 */
#include "game/camera/camera_angles.h"

#include <bit>
#include <cmath>

#include "engine/transforms/cameras.h"
#include "game/camera/camera_state.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "runtime/math/math.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/camera.h"

namespace qv::game {
namespace {

constexpr f32 kRightAngle = 90.0f;
constexpr f32 kPitchHigh = 89.0f;
constexpr f32 kPitchLow = -89.0f;
constexpr f32 kReadBackDistance = 100.0f;

Real Double(const Env& g, Guest<f64> at) {
  return {g.ctx, g[at]};
}

Real Math(Real x, double (*fn)(double)) {
  return x.Constant(fn(x.value()));
}

Real Fabs(Real x) {
  return x.Constant(std::fabs(x.value()));
}

// The absolute value the way the routines form it: a value below zero negated.
f32 Magnitude(const Env& g, f32 v) {
  return v < g[kFloatZero] ? -v : v;
}

// Compares bits, so 0.0 and -0.0 differ, while two NaNs match whatever their payload. That match
// is what lets the wrap stop on a NaN.
bool SameValue(f32 a, f32 b) {
  return std::bit_cast<u32>(a) == std::bit_cast<u32>(b) || (std::isnan(a) && std::isnan(b));
}

// One step of the wrap; false when it changed nothing, after which the wrap ends at zero.
bool WrapStep(Env& g, Guest<f32> angle, bool add) {
  const Real w = Load(g, g[kYawFullTurn]);
  const f32 before = g[angle];
  const f32 after = (add ? Load(g, before) + w : Load(g, before) - w).Single();
  g[angle] = after;
  if (!SameValue(before, after)) return true;
  g[angle] = f32{g[kFloatZero]};
  return false;
}

// The unsigned angle of (x, y) from the x axis in degrees, 90 for a small x.
f32 HalfPlaneAngle(Env& g, f32 x, f32 y) {
  if (Magnitude(g, x) < g[kPvsVisibleArea]) return kRightAngle;
  const Real radians = Math(Load(g, y) / Load(g, x), math::Atan);
  const Real degrees = radians / Double(g, kCameraRadiansDivisor) * Double(g, kCameraDegreesFactor);
  return Fabs(degrees).Single();
}

// Restores the quadrant from the signs. Starting from 45, (1, -1) gives -45, (-1, -1) gives 225
// and (-1, 1) gives 135, so results run from -90 to 270 and not from 0 to 360.
f32 InQuadrant(Env& g, f32 angle, f32 x, f32 y) {
  const f32 z = g[kFloatZero];
  const Real half = Load(g, g[kCameraHalfTurn]);
  if (x >= z && y < z) angle = -angle;
  if (x < z && y <= z) angle = (Load(g, angle) + half).Single();
  if (x < z && y > z) angle = (half - Load(g, angle)).Single();
  return angle;
}

Real SumOfSquares(Env& g, f32 x1, f32 y1, f32 z1, f32 x2, f32 y2, f32 z2) {
  const Real dx = Load(g, x2) - Load(g, x1);
  const Real dy = Load(g, y2) - Load(g, y1);
  const Real dz = Load(g, z2) - Load(g, z1);
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// With a turn of 360, 725 steps down through 365 to 5, and -370 steps up to -10, which the last
// line makes 350. The negated comparisons send a NaN into the first loop, where WrapStep sets it
// to zero.
void AngleWrap(Env& g, Guest<f32> angle) {
  const f32 z = g[kFloatZero];
  const Real w = Load(g, g[kYawFullTurn]);
  while (!((Load(g, g[angle]) - w).value() < z)) {
    if (!WrapStep(g, angle, false)) return;
  }
  while (!((Load(g, g[angle]) + w).value() > z)) {
    if (!WrapStep(g, angle, true)) return;
  }
  if (g[angle] < z) g[angle] = (Load(g, g[angle]) + w).Single();
}

// Limits come from guest data but the replacements are fixed: with an upper limit of 90, 89.5 is
// kept and 90 becomes 89. A NaN fails the first test and also becomes 89.
void ClampPitch(Env& g, Guest<f32> pitch) {
  if (!(g[pitch] < g[kPatchWeight90])) g[pitch] = kPitchHigh;
  if (!(g[pitch] > g[kCameraPitchLower])) g[pitch] = kPitchLow;
}

// Angle of b minus angle of a, in degrees and not wrapped, so it can be negative: from (1, 0) to
// (0, -1) gives -90. If either vector is small in both components the result is zero.
f32 PlanarAngleBetween(Env& g, f32 ax, f32 ay, f32 bx, f32 by) {
  const f32 small = g[kPvsVisibleArea];
  if (Magnitude(g, ax) < small && Magnitude(g, ay) < small) return g[kFloatZero];
  if (Magnitude(g, bx) < small && Magnitude(g, by) < small) return g[kFloatZero];
  const f32 alpha = InQuadrant(g, HalfPlaneAngle(g, ax, ay), ax, ay);
  const f32 beta = InQuadrant(g, HalfPlaneAngle(g, bx, by), bx, by);
  return (Load(g, beta) - Load(g, alpha)).Single();
}

f32 PointDistance(Env& g, f32 x1, f32 y1, f32 z1, f32 x2, f32 y2, f32 z2) {
  return static_cast<f32>(math::Sqrt(SumOfSquares(g, x1, y1, z1, x2, y2, z2).value()));
}

f32 PointDistanceSse(Env& g, f32 x1, f32 y1, f32 z1, f32 x2, f32 y2, f32 z2) {
  // The sum is rounded before the root here, whereas PointDistance rounds only the root, so the
  // two should not be merged.
  const f32 sum = SumOfSquares(g, x1, y1, z1, x2, y2, z2).Single();
  if (sum < 0.0f) return static_cast<f32>(math::Sqrt(sum));
  return std::sqrt(sum);
}

u32 FramedObjectSetPosition(Env& g, u32 object, u32 point) {
  if (object == 0 || point == 0) return 0;
  const Guest<Frame> frame = g[Guest<FramedObject>{object}].frame();
  // Row 3 of the modelling matrix holds the position; the other rows, and so the orientation, are
  // untouched.
  GuestMemcpy(g, MatrixRow(g[frame].modelling(), 3).address, point, Vec3::kSize);
  g.Call(sym::game::FrameMarkDirty, frame.address);
  return 1;
}

void CameraOrbitFromFrame(Env& g) {
  const CameraState s = CameraStateRecord(g);
  if (s.camera() == 0) return;
  const Guest<Frame> frame = g[Guest<Camera>{s.camera()}].frame();
  constexpr u32 kLocals = Matrix::kSize + Vec3::kSize;
  GuestFrame locals(g, 0, kLocals);
  const Guest<Matrix> m{locals.Local(kLocals + 4, kLocals)};
  const Guest<Vec3> v{m.address + Matrix::kSize};
  // Works on a scratch copy, since the translate below changes the matrix it is given and the
  // camera's own frame must keep its place.
  GuestMemcpy(g, m.address, g[frame].modelling().address, Matrix::kSize);
  const MatrixValue copy = LoadMatrix(g, m);

  const CameraFrame f = g[s.frame()];
  StoreVec3(g, Guest<Vec3>{s.frame().address + CameraFrame::kEye}, copy.position);
  const Real k = Load(g, g[kPvsPercentScale]);
  const Vec3Value look = copy.position + copy.at * k;
  f.distance() = kReadBackDistance;
  const Guest<Vec3> look_at{s.frame().address + CameraFrame::kLookAt};
  StoreVec3(g, look_at, look);
  // With a factor of -1 the translate leaves eye minus look-at in row 3, so the angles describe
  // the eye as seen from the look-at point. An eye at the origin facing +x gets yaw 180.
  StoreVec3(g, v, LoadVec3(g, look_at) * Load(g, g[kNegatingFactor]));
  g.Call(sym::game::MatrixTranslate, m.address, v.address, u32{kCombinePost});
  const auto [x, y, z] = LoadVec3(g, MatrixRow(m, 3));

  f.yaw() = PlanarAngleBetween(g, 1.0f, 0.0f, x.Single(), z.Single());
  const Real root = Math(x * x + z * z, math::Sqrt);
  // The slope is taken from |y| and the sign is put back below: an eye 100 above and 100 out from
  // the look-at point gives 45, and one 100 below gives -45.
  const Real slope = Fabs(y) / root;
  const Real p =
      Math(slope, math::Atan) / Load(g, g[kCameraRadiansPerHalfTurn]) * Load(g, g[kCameraHalfTurn]);
  f.pitch() = p.Single();
  if (y.Single() < g[kFloatZero]) f.pitch() = (-p).Single();
  AngleWrap(g, Guest<f32>{f.yaw().Address()});
  ClampPitch(g, Guest<f32>{f.pitch().Address()});
}

// Takes both angles in degrees but leaves them in radians in their slots, so a caller must not
// read the slots back as degrees or pass them in again.
u32 OrbitPointInSlots(Env& g, u32 out, f32 cx, f32 cy, f32 cz, Guest<f32> yaw, Guest<f32> pitch,
                      f32 distance) {
  AngleWrap(g, yaw);
  ClampPitch(g, pitch);
  const Real half = Load(g, g[kCameraHalfTurn]);
  const Real per_half = Load(g, g[kCameraRadiansPerHalfTurn]);
  g[yaw] = (Load(g, g[yaw]) / half * per_half).Single();
  g[pitch] = (Load(g, g[pitch]) / half * per_half).Single();

  const Real d = Load(g, distance);
  const Real p = Load(g, g[pitch]);
  const Real y = Load(g, g[yaw]);
  const f32 dy = (d * Math(p, math::Sin)).Single();
  const f32 h = Fabs(d * Math(p, math::Cos)).Single();
  const Real t1 = Math(y, math::Tan);
  const Real t2 = Math(y, math::Tan);
  // With a bias of 1 the root is 1 / |cos yaw|, so dx becomes h times |cos yaw| and dz becomes h
  // times |sin yaw|.
  const Real root = Math(t1 * t2 + Double(g, kCameraOrbitRootBias), math::Sqrt);
  f32 dx = (Load(g, h) / root).Single();
  f32 dz = Fabs(Math(y, math::Tan) * Load(g, dx)).Single();

  // Both offsets are magnitudes so far, and the quadrant supplies their signs. A yaw of 225 with h
  // = 10 gives about 7.07 for each, and both are negated.
  const f32 radians = g[yaw];
  if (radians > g[kCameraQuarterTurn]) {
    if (!(radians > g[kCameraRadiansPerHalfTurn])) {
      dx = -dx;
    } else if (!(radians > g[kCameraThreeQuarterTurn])) {
      dx = -dx;
      dz = -dz;
    } else {
      dz = -dz;
    }
  }
  const Guest<Vec3> point{out};
  StoreVec3(g, point,
            {Load(g, cx) + Load(g, dx), Load(g, cy) + Load(g, dy), Load(g, cz) + Load(g, dz)});
  return out;
}

// Hands on the addresses of argument slots 4 and 5 in place of the by-value angles, so the
// wrapped, clamped radians are written over the caller's pushed arguments.
u32 OrbitPoint(Env& g, const kernel::Args& args, u32 out, f32 cx, f32 cy, f32 cz, f32 /*yaw*/,
               f32 /*pitch*/, f32 distance) {
  return OrbitPointInSlots(g, out, cx, cy, cz, Guest<f32>{args.Address(4)},
                           Guest<f32>{args.Address(5)}, distance);
}

// Direction from the current eye to the goal eye, scaled to unit length: from (0, 0, 0) to (3, 0,
// 4) the distance is 5 and the result (0.6, 0, 0.8). Look-at points and stored angles play no
// part.
u32 CameraViewDirection(Env& g, u32 out) {
  const CameraState s = CameraStateRecord(g);
  const CameraFrame goal = g[s.goal()];
  const CameraFrame now = g[s.frame()];
  const Real d = Load(g, PointDistance(g, goal.eye_x(), goal.eye_y(), goal.eye_z(), now.eye_x(),
                                       now.eye_y(), now.eye_z()));
  const Vec3Value a = LoadVec3(g, Guest<Vec3>{s.goal().address + CameraFrame::kEye});
  const Vec3Value b = LoadVec3(g, Guest<Vec3>{s.frame().address + CameraFrame::kEye});
  StoreVec3(g, Guest<Vec3>{out}, {(a.x - b.x) / d, (a.y - b.y) / d, (a.z - b.z) / d});
  return out;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PlanarAngleBetween),
    QV_SYMBOL_ROW(Cdecl, game::PointDistance),
    QV_SYMBOL_ROW(Cdecl, game::PointDistanceSse),
    QV_SYMBOL_ROW(Cdecl, game::FramedObjectSetPosition),
    QV_SYMBOL_ROW(Cdecl, game::CameraOrbitFromFrame),
    QV_SYMBOL_ROW(Cdecl, game::OrbitPoint),
    QV_SYMBOL_ROW(Cdecl, game::CameraViewDirection),
};

}  // namespace
}  // namespace qv::game
