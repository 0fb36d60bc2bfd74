/*
 * Places and turns the game camera by writing its frame's modelling matrix and the shared camera
 * state together. In the orbit case yaw, pitch and distance are the source: CameraSetOrbit stores
 * them and CameraLookAt derives the eye and the matrix rows. In the free case the matrix is moved
 * or rotated first and CameraOrbitFromFrame runs afterwards. The controller functions at the end
 * test the mode, prepare a value or a point, and pass it to the state functions.
 */
#include "game/camera/camera_placement.h"

#include "engine/transforms/cameras.h"
#include "game/camera/camera_angles.h"
#include "game/camera/camera_state.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/camera.h"

namespace qv::game {
namespace {

constexpr u32 kRightRow = 0;
constexpr u32 kUpRow = 1;
constexpr u32 kAtRow = 2;
constexpr u32 kPositionRow = 3;
constexpr u32 kAboutRight = 0;
constexpr u32 kAboutVertical = 1;
constexpr u32 kAboutAt = 2;
constexpr f32 kUnitDistance = 1.0f;

void StoreVertical(const Env& g, Guest<Vec3> v) {
  const Vec3 r = g[v];
  r.x() = 0.0f;
  r.y() = 1.0f;
  r.z() = 0.0f;
}

Guest<Frame> CameraFrameOf(const Env& g, u32 camera) {
  return g[Guest<Camera>{camera}].frame();
}

// Yields an address inside the state's own frame, not a copy, so a GuestMemcpy to it updates the
// state directly.
Guest<Vec3> EyeOf(const CameraState& s) {
  return {s.frame().address + CameraFrame::kEye};
}

Guest<Vec3> LookAtOf(const CameraState& s) {
  return {s.frame().address + CameraFrame::kLookAt};
}

// Input and output are the same address, so the vector is replaced in place.
void Normalize(Env& g, Guest<Vec3> v) {
  g.Call(sym::game::Vec3Normalize, v.address, v.address);
}

bool FollowsOrSubject(s32 mode) {
  return mode == 0 || mode == 1;
}

}  // namespace

// Returns 0 without moving anything if there is no camera or no point, else 1. An up of 0 selects
// the vertical (0, 1, 0). A supplied up must not be parallel to the view direction, since their
// cross product would be zero and leave the right row without a direction.
u32 CameraLookAt(Env& g, u32 point, u32 up) {
  constexpr u32 kLocals = 2 * Vec3::kSize + 8;
  GuestFrame locals(g, 0, kLocals);
  const Guest<Vec3> local_up{locals.Local(kLocals + 4, kLocals)};
  const Guest<Vec3> eye{local_up.address + Vec3::kSize};
  const Guest<f32> yaw{eye.address + Vec3::kSize};
  const Guest<f32> pitch{yaw.address + 4};
  StoreVertical(g, local_up);
  const CameraState s = CameraStateRecord(g);
  const u32 camera = s.camera();
  if (camera == 0 || point == 0) return 0;
  if (up != 0) {
    // The caller's vector is copied first, so normalizing does not alter the caller's memory.
    GuestMemcpy(g, local_up.address, up, Vec3::kSize);
    Normalize(g, local_up);
  }
  const CameraFrame f = g[s.frame()];
  g[yaw] = f32{f.yaw()};
  g[pitch] = f32{f.pitch()};
  const Vec3 p = g[Guest<Vec3>{point}];
  // The eye comes from the point and the stored angles and distance, so the camera's previous
  // position has no influence on it.
  OrbitPointInSlots(g, eye.address, p.x(), p.y(), p.z(), yaw, pitch, f.distance());
  FramedObjectSetPosition(g, camera, eye.address);
  GuestMemcpy(g, LookAtOf(s).address, point, Vec3::kSize);
  GuestMemcpy(g, EyeOf(s).address, eye.address, Vec3::kSize);

  const Guest<Matrix> m = g[CameraFrameOf(g, camera)].modelling();
  const Guest<Vec3> at = MatrixRow(m, kAtRow);
  const Guest<Vec3> right = MatrixRow(m, kRightRow);
  const Guest<Vec3> up_row = MatrixRow(m, kUpRow);
  const Vec3Value target = LoadVec3(g, Guest<Vec3>{point});
  // Read back from the matrix after FramedObjectSetPosition, so the view direction starts from the
  // position the frame now holds.
  const Vec3Value position = LoadVec3(g, MatrixRow(m, kPositionRow));
  StoreVec3(g, at, {target.x - position.x, target.y - position.y, target.z - position.z});
  Normalize(g, at);
  // The order of the operands sets the handedness: up (0, 1, 0) with at (0, 0, 1) gives right (1,
  // 0, 0), and at with right then gives (0, 1, 0) again. Swapping them would mirror the view.
  StoreVec3(g, right, Cross(LoadVec3(g, local_up), LoadVec3(g, at)));
  Normalize(g, right);
  // Up is rebuilt from at and right because the requested up need not be perpendicular to at.
  StoreVec3(g, up_row, Cross(LoadVec3(g, at), LoadVec3(g, right)));
  Normalize(g, up_row);
  // The rows were written directly in memory, so the matrix has to be told that it changed.
  g.Call(sym::game::MatrixMarkChanged, m.address);
  return 1;
}

u32 CameraSetOrbit(Env& g, f32 yaw, f32 pitch, f32 distance) {
  const CameraState s = CameraStateRecord(g);
  const CameraFrame f = g[s.frame()];
  // The wrap and the limits run in the state's own words, where the values end.
  f.yaw() = yaw;
  AngleWrap(g, Guest<f32>{f.yaw().Address()});
  f.pitch() = pitch;
  ClampPitch(g, Guest<f32>{f.pitch().Address()});
  // A distance that is not above the zero constant, NaN included, becomes 1, so the eye does not
  // land on the look-at point.
  f.distance() = distance > g[kFloatZero] ? distance : kUnitDistance;
  // The stored look-at point is kept, so only the eye moves around it.
  return CameraLookAt(g, LookAtOf(s).address, 0);
}

// Moves the camera without turning it. The orbit update must follow the move, as it works from the
// frame.
u32 CameraStatePlaceAt(Env& g, u32 point) {
  const u32 camera = CameraStateRecord(g).camera();
  if (camera == 0 || point == 0) return 0;
  FramedObjectSetPosition(g, camera, point);
  CameraOrbitFromFrame(g);
  return 1;
}

// Needs a camera; the turn functions test for one before calling. The frame is shifted to the
// origin, rotated and shifted back, so the rotation leaves its position alone. An axis other than
// the three constants gives no rotation.
void CameraRotateInPlace(Env& g, f32 angle, u32 axis) {
  const Guest<Frame> frame = CameraFrameOf(g, CameraStateRecord(g).camera());
  const Guest<Matrix> m = g[frame].modelling();
  constexpr u32 kLocals = 3 * Vec3::kSize;
  GuestFrame locals(g, 0, kLocals);
  const Guest<Vec3> position{locals.Local(kLocals + 4, kLocals)};
  const Guest<Vec3> to_origin{position.address + Vec3::kSize};
  const Guest<Vec3> vertical{to_origin.address + Vec3::kSize};
  // Saved before the first translation, which overwrites the position row that the last one needs.
  GuestMemcpy(g, position.address, MatrixRow(m, kPositionRow).address, Vec3::kSize);
  StoreVec3(g, to_origin, LoadVec3(g, position) * Load(g, g[kNegatingFactor]));
  g.Call(sym::game::FrameTranslate, frame.address, to_origin.address, u32{kCombinePost});
  if (axis == kAboutRight) {
    g.Call(sym::game::MatrixRotate, m.address, MatrixRow(m, kRightRow).address, angle,
           u32{kCombinePost});
  } else if (axis == kAboutVertical) {
    StoreVertical(g, vertical);
    g.Call(sym::game::MatrixRotate, m.address, vertical.address, angle, u32{kCombinePost});
  } else if (axis == kAboutAt) {
    g.Call(sym::game::MatrixRotate, m.address, MatrixRow(m, kAtRow).address, angle,
           u32{kCombinePost});
  }
  g.Call(sym::game::FrameTranslate, frame.address, position.address, u32{kCombinePost});
}

// The value is the new absolute pitch when orbiting, but an angle to add to the current rotation
// otherwise. TurnValue prepares it accordingly.
u32 CameraStateTurnPitch(Env& g, f32 value) {
  const CameraState s = CameraStateRecord(g);
  if (s.camera() == 0) return 0;
  if (s.orbit() != 0) {
    const CameraFrame f = g[s.frame()];
    CameraSetOrbit(g, f.yaw(), value, f.distance());
  } else {
    CameraRotateInPlace(g, value, kAboutRight);
    CameraOrbitFromFrame(g);
  }
  return 1;
}

u32 CameraStateTurnYaw(Env& g, f32 value) {
  const CameraState s = CameraStateRecord(g);
  if (s.camera() == 0) return 0;
  if (s.orbit() != 0) {
    const CameraFrame f = g[s.frame()];
    CameraSetOrbit(g, value, f.pitch(), f.distance());
  } else {
    CameraRotateInPlace(g, value, kAboutVertical);
    CameraOrbitFromFrame(g);
  }
  return 1;
}

u32 CameraStateZoom(Env& g, f32 amount) {
  const CameraState s = CameraStateRecord(g);
  const u32 camera = s.camera();
  if (camera == 0) return 0;
  const Real a = Load(g, amount);
  if (s.projection() == kPerspectiveLens) {
    const CameraFrame f = g[s.frame()];
    if (s.orbit() != 0) {
      // A positive amount lengthens the orbit, whereas in the free case below it steps along the
      // at row. Distance 3 with amount -5 gives -2, which CameraSetOrbit turns into 1.
      CameraSetOrbit(g, f.yaw(), f.pitch(), (Load(g, f.distance()) + a).Single());
    } else {
      const Guest<Frame> frame = CameraFrameOf(g, camera);
      const Guest<Matrix> m = g[frame].modelling();
      GuestFrame locals(g, 0, Vec3::kSize);
      const Guest<Vec3> step{locals.Local(Vec3::kSize + 4, Vec3::kSize)};
      StoreVec3(g, step, LoadVec3(g, MatrixRow(m, kAtRow)) * a);
      g.Call(sym::game::FrameTranslate, frame.address, step.address, u32{kCombinePost});
      GuestMemcpy(g, EyeOf(s).address, MatrixRow(m, kPositionRow).address, Vec3::kSize);
      CameraOrbitFromFrame(g);
    }
    return 1;
  }
  const Camera c = g[Guest<Camera>{camera}];
  const Real w = Load(g, c.window_x());
  const Real h = Load(g, c.window_y());
  const f32 width = (w + a).Single();
  // Height grows in proportion to width to keep the aspect ratio: a 4 by 3 window with amount 1
  // becomes 5 by 3.75.
  const f32 height = (h + a * h / w).Single();
  GuestFrame locals(g, 0, 8);
  const u32 window = locals.Local(8 + 4, 8);
  g.Store<f32>(window, width);
  g.Store<f32>(window + 4, height);
  g.Call(sym::game::CameraSetViewWindow, camera, window);
  s.window_width() = width;
  s.window_height() = height;
  return 1;
}

u32 CameraStep(Env& g, const kernel::Args& args, Guest<CameraController> self, f32 /*x*/, f32 /*y*/,
               f32 /*z*/) {
  const s32 mode = CameraGetMode(g, self);
  // For other modes the mode itself is the result, so a nonzero return does not prove that the
  // camera moved.
  if (!FollowsOrSubject(mode)) return static_cast<u32>(mode);
  // The point passed by value is read where it lies.
  const u32 point = args.Address(0);
  if (CameraGetTarget(g, self) != 0) return CameraLookAt(g, point, 0);
  return CameraStatePlaceAt(g, point);
}

namespace {

// d, or in the orbit case d plus the frame's angle read through the frame getter.
template <auto kAngle>
f32 TurnValue(Env& g, Guest<CameraController> self, f32 d) {
  // With a target, d = 5 and a stored angle of 10 give 15; without one, 5 is passed on unchanged.
  // The turn functions choose their case by s.orbit(), so both tests must agree for the value to
  // be read correctly.
  if (CameraGetTarget(g, self) == 0) return d;
  GuestFrame locals(g, self.address, CameraFrame::kSize);
  const u32 copy = locals.Local(CameraFrame::kSize + 4, CameraFrame::kSize);
  CameraGetFrame(g, self, copy);
  const CameraFrame f = g[Guest<CameraFrame>{copy}];
  return (Load(g, d) + Load(g, (f.*kAngle)())).Single();
}

}  // namespace

u32 CameraApplyValueA(Env& g, Guest<CameraController> self, f32 d) {
  const s32 mode = CameraGetMode(g, self);
  if (!FollowsOrSubject(mode)) return static_cast<u32>(mode);
  return CameraStateTurnPitch(g, TurnValue<&CameraFrame::pitch>(g, self, d));
}

u32 CameraApplyValueB(Env& g, Guest<CameraController> self, f32 d) {
  const s32 mode = CameraGetMode(g, self);
  if (!FollowsOrSubject(mode)) return static_cast<u32>(mode);
  return CameraStateTurnYaw(g, TurnValue<&CameraFrame::yaw>(g, self, d));
}

u32 CameraControllerZoom(Env& g, Guest<CameraController> /*self*/, f32 amount) {
  return CameraStateZoom(g, amount);
}

namespace {

// Functions that take the controller as self are listed as Thiscall, the others as Cdecl. A
// changed signature must keep its row in step.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::CameraLookAt),
    QV_SYMBOL_ROW(Cdecl, game::CameraSetOrbit),
    QV_SYMBOL_ROW(Cdecl, game::CameraStatePlaceAt),
    QV_SYMBOL_ROW(Cdecl, game::CameraRotateInPlace),
    QV_SYMBOL_ROW(Cdecl, game::CameraStateTurnPitch),
    QV_SYMBOL_ROW(Cdecl, game::CameraStateTurnYaw),
    QV_SYMBOL_ROW(Cdecl, game::CameraStateZoom),
    QV_SYMBOL_ROW(Thiscall, game::CameraStep),
    QV_SYMBOL_ROW(Thiscall, game::CameraApplyValueA),
    QV_SYMBOL_ROW(Thiscall, game::CameraApplyValueB),
    QV_SYMBOL_ROW(Thiscall, game::CameraControllerZoom),
};

}  // namespace
}  // namespace qv::game
