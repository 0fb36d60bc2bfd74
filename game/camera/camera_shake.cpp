/*
 * Turns the camera's frame about its own position by a random angle, holds the turn for a counted
 * number of frames, then takes it back before choosing the next. Three working words carry a turn
 * from frame to frame: the fraction decides the axis, the undo angle reverses the turn, and the
 * counter says when. A frame that undoes a turn also runs the interrupted mode on the unturned
 * frame before the new turn is applied. The dispatch first moves the view offset towards its
 * wanted value, then lets the mode word choose among six handlers, the shake being one.
 */
#include "game/camera/camera_shake.h"

#include <array>

#include "engine/transforms/cameras.h"
#include "game/camera/camera_modes.h"
#include "game/camera/camera_state.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "runtime/math/math.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/camera.h"

namespace qv::game {
namespace {

// An entry's place is the case number the switch works with, so the order must follow the case
// labels: entry 0 leads to the subject handler.
constexpr std::array<u32, 4> kResumeBlocks = {0x62513, 0x6251A, 0x62521, 0x62528};
constexpr std::array<u32, 6> kModeBlocks = {0x63524, 0x6352B, 0x63532, 0x63539, 0x63540, 0x63547};
constexpr u32 kRightRow = 0;
constexpr u32 kAtRow = 2;
constexpr u32 kPositionRow = 3;
constexpr u32 kLastMode = 5;
constexpr s32 kShakeMode = 5;

Real Double(const Env& g, Guest<f64> at) {
  return {g.ctx, g[at]};
}

// The shake's working words after the mode's two parameters.
struct ShakeWork : GuestRecord<12> {
  auto fraction() const { return Field<f32, 0>(); }
  auto undo() const { return Field<f32, 4>(); }
  auto counter() const { return Field<s32, 8>(); }
};

ShakeWork Work(const Env& g, const CameraState& s) {
  return g[Guest<ShakeWork>{s.shake_work().Address()}];
}

void Scale(const Env& g, Guest<Vec3> v) {
  StoreVec3(g, v, LoadVec3(g, v) * Load(g, g[kNegatingFactor]));
}

// The at row turns when the fraction lies below the double, the right row otherwise.
bool AboutAt(const Env& g, f32 fraction) {
  // A fraction equal to the double picks the right row. The undo asks again with the stored
  // fraction and so finds the axis its turn used.
  return static_cast<f64>(fraction) < g[kCameraShakeAtFraction];
}

// False when the table word named no case and was called instead.
bool RunResumedMode(Env& g, s32 mode) {
  // Modes 1 to 4 become 0 to 3. Mode 0 wraps to 0xFFFFFFFF and mode 5 becomes 4, so both run
  // nothing, and a shake resumed into itself cannot recurse.
  const u32 index = static_cast<u32>(mode) - 1;
  if (index > 3) return true;
  switch (JumpTableCase(g, kCameraResumeTable, index, kResumeBlocks)) {
    case 0:
      CameraModeSubject(g);
      break;
    case 1:
      CameraModePath(g);
      break;
    case 2:
      CameraModeOrbitMove(g);
      break;
    case 3:
      CameraModeZoom(g);
      break;
    default:
      return false;
  }
  return true;
}

}  // namespace

void CameraModeShake(Env& g) {
  const CameraState s = CameraStateRecord(g);
  // Mode 5 outlives the camera's end, which clears only the camera word.
  if (s.camera() == 0) return;
  const ShakeWork w = Work(g, s);
  const Guest<Frame> frame = g[Guest<Camera>{s.camera()}].frame();
  const Guest<Matrix> m = g[frame].modelling();
  GuestFrame locals(g, 0, Vec3::kSize);
  const Guest<Vec3> v{locals.Local(Vec3::kSize + 4, Vec3::kSize)};
  // v starts as minus the position, and Scale flips its sign. The same words thus carry the frame
  // to the origin for a rotation and back again.
  StoreVec3(g, v, LoadVec3(g, MatrixRow(m, kPositionRow)) * Load(g, g[kNegatingFactor]));
  auto translate = [&] {
    g.Call(sym::game::FrameTranslate, frame.address, v.address, u32{kCombinePost});
  };
  s32 n = w.counter();
  if (n == 0) {
    translate();
    Scale(g, v);
    if (w.undo() != 0.0f) {
      const u32 axis = MatrixRow(m, AboutAt(g, w.fraction()) ? kAtRow : kRightRow).address;
      // Rotating about one of the matrix's own rows leaves that row unchanged, so it still serves
      // as the axis for the opposite angle.
      g.Call(sym::game::MatrixRotate, m.address, axis, f32{w.undo()}, u32{kCombinePost});
      translate();
      s.mode() = s32{s.resume_mode()};
      if (!RunResumedMode(g, s.resume_mode())) return;
      s.mode() = kShakeMode;
      Scale(g, v);
      translate();
      Scale(g, v);
    }
    // Both magnitudes must be small to end the shake. The old turn is already undone here, so
    // moving back leaves the frame unturned.
    const f32 threshold = g[kPvsVisibleArea];
    if (Abs(Load(g, s.shake_amplitude())).value() < threshold &&
        Abs(Load(g, s.shake_period())).value() < threshold) {
      s.mode() = s32{s.resume_mode()};
      translate();
      w.undo() = 0.0f;
      w.fraction() = 0.0f;
      w.counter() = 0;
      return;
    }
    // A draw of 0x40000000 gives a fraction of about 0.5.
    const Real range = Real(g.ctx, math::Pow(2.0, 31.0)) - Double(g, kCameraOrbitRootBias);
    w.fraction() = (Real(g.ctx, static_cast<f64>(g.Call(sym::game::Random))) / range).Single();
    const bool about_at = AboutAt(g, w.fraction());
    const Real centre = Double(g, about_at ? kCameraShakeAtCentre : kCameraShakeRightCentre);
    const Real angle = Double(g, kCameraShakeAngleScale) * (Load(g, w.fraction()) - centre) *
                       Load(g, s.shake_amplitude());
    w.undo() = angle.Single();
    const u32 axis = MatrixRow(m, about_at ? kAtRow : kRightRow).address;
    g.Call(sym::game::MatrixRotate, m.address, axis, f32{w.undo()}, u32{kCombinePost});
    w.undo() = -f32{w.undo()};
    // Truncated, so 3.9 holds like 3: the counter is stored as 2, 1, 0, and the fourth frame turns
    // again. A period of 0.5 gives 0, stored as -1.
    w.counter() = static_cast<s32>(Ftol(s.shake_period()));
    translate();
    n = w.counter();
  }
  w.counter() = static_cast<s32>(static_cast<u32>(n) - 1);
}

void CameraModeDispatch(Env& g) {
  const CameraState s = CameraStateRecord(g);
  const u32 camera = s.camera();
  if (camera != 0) {
    const Camera c = g[Guest<Camera>{camera}];
    const f32 cx = c.offset_x();
    const f32 cy = c.offset_y();
    const f32 wx = s.view_offset_x();
    const f32 wy = s.view_offset_y();
    if (cx != wx || cy != wy) {
      const Real divisor = Load(g, g[kCameraOffsetDivisor]);
      const f32 threshold = g[kPvsVisibleArea];
      const Real dx = Load(g, wx) - Load(g, cx);
      const Real dy = Load(g, wy) - Load(g, cy);
      const Real sx = dx / divisor;
      const Real sy = dy / divisor;
      GuestFrame locals(g, 0, 8);
      const u32 pair = locals.Local(8 + 4, 8);
      // A component further off than the threshold moves by its difference over the divisor; a
      // nearer one lands on the wanted value. The two tests differ for NaN: x takes the eased sum,
      // y the wanted value.
      g.Store<f32>(pair, !(Abs(dx).value() <= threshold) ? (Load(g, cx) + sx).Single() : wx);
      g.Store<f32>(pair + 4, !(Abs(dy).value() > threshold) ? wy : (Load(g, cy) + sy).Single());
      g.Call(sym::game::CameraSetViewOffset, camera, pair);
    }
  }
  // A negative mode becomes a large unsigned number and is turned away by the same test as 6.
  const u32 mode = static_cast<u32>(s32{s.mode()});
  if (mode > kLastMode) return;
  switch (JumpTableCase(g, kCameraModeTable, mode, kModeBlocks)) {
    case 0:
      CameraModeFollow(g);
      break;
    case 1:
      CameraModeSubject(g);
      break;
    case 2:
      CameraModePath(g);
      break;
    case 3:
      CameraModeOrbitMove(g);
      break;
    case 4:
      CameraModeZoom(g);
      break;
    case 5:
      CameraModeShake(g);
      break;
    // A table word outside the six blocks has already been called by the lookup, so nothing is
    // left to run.
    default:
      break;
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::CameraModeShake),
    QV_SYMBOL_ROW(Cdecl, game::CameraModeDispatch),
};

}  // namespace
}  // namespace qv::game
