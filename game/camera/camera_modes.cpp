/*
 * Moves a camera orbit of yaw, pitch and distance held in guest memory. The start routines write
 * the goal, path or rate into one shared state record and choose the mode; the per-frame handlers
 * read that record, step the current frame and finish by placing the camera through LookAt. While
 * mode 5 runs, the path, orbit and zoom starts write the resume mode and leave the mode alone.
 * CameraYawSnap serves the follow and subject handlers and may overwrite the yaw itself, so it has
 * to run before they add the pending turn. Arithmetic is narrowed with Single at fixed points, and
 * regrouping it changes the result bits.
 */
#include "game/camera/camera_modes.h"

#include <array>

#include "engine/transforms/cameras.h"
#include "game/camera/camera_angles.h"
#include "game/camera/camera_state.h"
#include "game/common/float_helpers.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "runtime/math/math.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"

namespace qv::game {
namespace {

// The position of a block here is the case number CameraYawSnap switches on, so the order of these
// entries and the case labels must change together.
constexpr std::array<u32, 5> kSelectionBlocks = {0x5F698, 0x5F6A4, 0x5FAC6, 0x5FADE, 0x5FAF6};
// Bounds the index into the selection table, and also the mode number in
// CameraStateStartOrbitMove, where modes run from 0 to 5 as well.
constexpr u32 kLastSelection = 5;
constexpr u32 kSlideAlongAt = 1;
constexpr u32 kSlideAlongRight = 2;
constexpr u32 kRightRow = 0;
constexpr u32 kAtRow = 2;
constexpr u32 kPositionRow = 3;
constexpr u32 kPitchFollowSelection = 3;
constexpr u32 kSubjectFollowSelection = 1;
// Larger than any folded angle difference, which is at most 180, so the first candidate in
// QuarterTurnSnap replaces it.
constexpr f32 kNoBestDistance = 360.0f;
constexpr f32 kPathPitch = 60.0f;
constexpr f32 kPathDistance = 110.0f;
constexpr f32 kUnitDistance = 1.0f;
constexpr u32 kFlagGroupHeld = 0;
constexpr u32 kLockedYawLevel = 26;
// The modes an orbit move may start from: 0, 1, 3 and 5.
constexpr u32 kOrbitMoveModes = 0x2B;

Real Abs(const Env& g, f32 v) {
  return game::Abs(Load(g, v));
}

// The negated comparison makes the limit inclusive and lets a NaN difference count as within.
// Closer is the strict form, where NaN does not pass, so the two are not interchangeable.
bool Within(const Env& g, f32 a, f32 b, f32 tolerance) {
  return !(game::Abs(Load(g, a) - Load(g, b)).value() > tolerance);
}

bool Closer(const Env& g, f32 a, f32 b, f32 tolerance) {
  return game::Abs(Load(g, a) - Load(g, b)).value() < tolerance;
}

// The rate spread over the frame delta against the reference frame time, or the capped
// step once the delta reaches the cap.
f32 EaseStep(const Env& g, f32 rate, f32 dt) {
  // With a clock divisor of 1000, a rate of 40 and a delta of 50 give 40 / (1000 / 50) = 2.
  // Multiplying rate by dt first can round differently. Callers return on a delta that is not
  // above zero, which keeps the inner division valid.
  if (dt < g[kCameraFrameDeltaCap]) {
    return (Load(g, rate) / (Load(g, g[kClockDivisor]) / Load(g, dt))).Single();
  }
  return (Load(g, rate) / Load(g, g[kCameraCappedDivisor])).Single();
}

// step scaled by |numerator / denominator|.
f32 Scaled(const Env& g, f32 step, f32 numerator, f32 denominator) {
  // The sign of the ratio is dropped because MoveToward picks the direction from the values
  // themselves. Callers pass a denominator they have found to be nonzero.
  return (Load(g, step) * game::Abs(Load(g, numerator) / Load(g, denominator))).Single();
}

// Gives the guest address of the current frame's yaw, which lets AngleWrap rewrite it in place.
Guest<f32> YawOf(const Env& g, const CameraState& s) {
  return {g[s.frame()].yaw().Address()};
}

void Normalize(Env& g, Guest<Vec3> v) {
  g.Call(sym::game::Vec3Normalize, v.address, v.address);
}

// The point is passed as a guest address, not by value, so a computed point must first be stored
// in guest locals.
void LookAt(Env& g, u32 point) {
  g.Call(sym::game::CameraLookAt, point, u32{0});
}

bool HasCamera(const CameraState& s) {
  return s.camera() != 0;
}

// The goal's nearest quarter turn about the heading, as the signed shortest turn from the
// yaw the pending change will leave.
f32 QuarterTurnSnap(Env& g, const CameraState& s, f32 heading) {
  // Both angles live in guest locals because AngleWrap works through a guest address: the current
  // yaw first, the candidate four bytes after it.
  constexpr u32 kLocals = 8;
  GuestFrame locals(g, 0, kLocals);
  const Guest<f32> current{locals.Local(kLocals + 4, kLocals)};
  const Guest<f32> candidate{current.address + 4};
  const CameraFrame f = g[s.frame()];
  // Measuring from yaw plus pending keeps a turn that is already queued from being counted again
  // when the caller adds the result to the pending yaw.
  g[current] = (Load(g, f.yaw()) + Load(g, s.pending_yaw())).Single();
  AngleWrap(g, current);
  g[candidate] = heading;
  AngleWrap(g, candidate);
  const f32 turn = g[kYawFullTurn];
  const f32 c = g[current];
  f32 best = kNoBestDistance;
  f32 best_angle = g[candidate];
  // Tries the heading and then the three angles 90, 180 and 270 further on. The strict comparison
  // keeps the earlier of a tie: from yaw 45 with heading 0, both 0 and 90 are 45 away, so 0 wins
  // and the turn is -45.
  for (u32 pass = 0; pass < 4; ++pass) {
    f32 delta = Abs(g, (Load(g, c) - Load(g, g[candidate])).Single()).Single();
    // Folds the difference across the wrap, so 350 against 0 counts as 10 and not 350.
    const f32 other = Abs(g, (Load(g, turn) - Load(g, delta)).Single()).Single();
    if (other < delta) delta = other;
    if (delta < best) {
      best = delta;
      best_angle = g[candidate];
    }
    g[candidate] = (Load(g, g[candidate]) + Load(g, g[kPatchWeight90])).Single();
    AngleWrap(g, candidate);
  }
  // The way across the wrap has the opposite sign to the plain difference. From 350 to 0 the plain
  // distance is 350 and the way across is 10, giving +10; from 5 to 350 it gives -15.
  const f32 v = Abs(g, (Load(g, best_angle) - Load(g, c)).Single()).Single();
  const f32 across = Abs(g, (Load(g, turn) - Load(g, v)).Single()).Single();
  if (across < v) return best_angle < c ? across : -across;
  return best_angle < c ? -v : v;
}

// The pitch eased toward the base less the subject direction's elevation.
void FollowElevation(const Env& g, const CameraState& s, const CameraSubject& r) {
  // The elevation is the arctangent of y over the horizontal length. With a base of 10, direction
  // (1, 1, 0) rises 45 degrees, so the target is -35; a pitch of 0 with a divisor of 10 then moves
  // to -3.5.
  const Real x = Load(g, r.direction_x());
  const Real z = Load(g, r.direction_z());
  const Real root = Sqrt(x * x + z * z);
  const Real radians = root.Constant(math::Atan((Load(g, r.direction_y()) / root).value()));
  const Real degrees =
      radians / Load(g, g[kCameraRadiansPerHalfTurn]) * Load(g, g[kCameraHalfTurn]);
  const f32 target = (Load(g, g[kCameraElevationBase]) - degrees).Single();
  const CameraFrame f = g[s.frame()];
  // Once inside the tolerance the pitch takes the target exactly, since dividing the remainder
  // each frame would otherwise only creep closer.
  if (Within(g, f.pitch(), target, g[kFrameReadTolerance])) {
    f.pitch() = target;
    return;
  }
  const Real p = Load(g, f.pitch());
  f.pitch() = (p + (Load(g, target) - p) / Load(g, g[kCameraTurnDivisor])).Single();
}

// The subject's movement along the slide axis moves the tracked point; the look-at point is
// then drawn toward it.
void SlideTrackedPoint(Env& g, const CameraState& s, Guest<Vec3> axis, Guest<Vec3> motion) {
  // Height is left out of the motion, and the chosen matrix row is flattened and normalised below,
  // so the slide is measured in the horizontal plane.
  const CameraSubject r = g[Guest<CameraSubject>{s.subject()}];
  const Vec3 w = g[motion];
  w.x() = (Load(g, r.position_x()) - Load(g, r.previous_x())).Single();
  w.y() = 0.0f;
  w.z() = (Load(g, r.position_z()) - Load(g, r.previous_z())).Single();
  const u8 option = s.option_byte();
  const Vec3 a = g[axis];
  if (option == kSlideAlongRight || option == kSlideAlongAt) {
    const Guest<Frame> frame = g[Guest<Camera>{s.camera()}].frame();
    const Guest<Matrix> m = g[frame].modelling();
    const Vec3 row = g[MatrixRow(m, option == kSlideAlongRight ? kRightRow : kAtRow)];
    a.x() = f32{row.x()};
    a.y() = 0.0f;
    a.z() = f32{row.z()};
    Normalize(g, axis);
  } else {
    // With any other option the zero axis makes the dot product zero, and the tracked point stays
    // where it is, height included.
    a.x() = 0.0f;
    a.y() = 0.0f;
    a.z() = 0.0f;
  }
  // The dot product must be taken before the motion is normalised in place, or the distance
  // travelled would be lost. Axis (0.6, 0, 0.8) with motion (2.5, 0, -3.25) gives 1.5 - 2.6 =
  // -1.1.
  const f32 k = Dot(LoadVec3(g, axis), LoadVec3(g, motion)).Single();
  Normalize(g, motion);
  // No movement along the axis returns before the height is touched, so a subject that moves
  // straight up or across the axis does not lift the tracked point.
  if (!(Abs(g, k).value() > g[kFloatZero])) return;
  const Real along = Load(g, k);
  s.tracked_x() = (Load(g, s.tracked_x()) + Load(g, a.x()) * along).Single();
  s.tracked_y() = (Load(g, s.tracked_y()) + Load(g, a.y()) * along).Single();
  s.tracked_z() = (Load(g, s.tracked_z()) + Load(g, a.z()) * along).Single();
  // The height follows the subject outright and replaces the sum above.
  s.tracked_y() = f32{r.position_y()};
}

}  // namespace

// The second test also runs after an upward step, but the clamp has already brought the value down
// to the goal, so it does not step back. From 100 toward 99.9 with a step of 4.5 the result is
// 99.9. A NaN value or goal returns the value unchanged.
f32 MoveToward(const Env& g, f32 value, f32 goal, f32 step) {
  if (value < goal) {
    value = (Load(g, value) + Load(g, step)).Single();
    if (value > goal) value = goal;
  }
  if (value > goal) {
    value = (Load(g, value) - Load(g, step)).Single();
    if (value < goal) value = goal;
  }
  return value;
}

void CameraModeFollow(Env& g) {
  const CameraState s = CameraStateRecord(g);
  // A nonzero hold, set by CameraStateStartFree, freezes the follow completely: no easing, no
  // pending turn and no placement.
  if (!HasCamera(s) || s.hold() != 0) return;
  const CameraFrame f = g[s.frame()];
  const CameraFrame goal = g[s.goal()];
  const f32 tolerance = g[kFrameReadTolerance];
  f32 y = f.yaw();
  f32 p = f.pitch();
  f32 d = f.distance();
  // When all three values are within tolerance the easing and its delta test are skipped, so the
  // pending turn and the placement below still run at a zero delta.
  if (!Within(g, y, goal.yaw(), tolerance) || !Within(g, p, goal.pitch(), tolerance) ||
      !Within(g, d, goal.distance(), tolerance)) {
    const f32 dt = g[kCameraFrameDelta];
    // A zero, negative or NaN delta ends the whole frame here, leaving the pending yaw and the
    // look-at point as they were.
    if (!(dt > g[kFloatZero])) return;
    const f32 step = EaseStep(g, s.rate(), dt);
    y = MoveToward(g, y, goal.yaw(), step);
    const f32 dy = GuestDifference(g, goal.yaw(), f.yaw());
    const f32 dp = GuestDifference(g, goal.pitch(), f.pitch());
    // Pitch is scaled to arrive together with yaw, unless the yaw has one degree or less to go.
    // With a step of 2, yaw 10 away and pitch 5 away, pitch moves by 2 * 5 / 10 = 1.
    const f32 pitch_step = Abs(g, dy).value() > g[kFloatOne] ? Scaled(g, step, dp, dy) : step;
    p = MoveToward(g, p, goal.pitch(), pitch_step);
    const f32 dd = GuestDifference(g, goal.distance(), f.distance());
    const f32 zero = g[kFloatZero];
    f32 distance_step = pitch_step;
    // Distance keeps pace with yaw, or with pitch when yaw has no difference. A tiny divisor can
    // make this step very large; MoveToward clamps it at the goal.
    if (dy != zero) {
      distance_step = Scaled(g, step, dd, dy);
    } else if (dp != zero) {
      distance_step = Scaled(g, step, dd, dp);
    }
    d = MoveToward(g, d, goal.distance(), distance_step);
    // The frame is written only now because the differences above are measured from the values at
    // the start of the step.
    f.yaw() = y;
    f.pitch() = p;
    f.distance() = d;
  }

  // Runs after the new yaw is stored, since the snap reads that yaw and in some cases replaces it.
  const f32 turn = CameraYawSnap(g);
  s.pending_yaw() = (Load(g, s.pending_yaw()) + Load(g, turn)).Single();
  const f32 pending = s.pending_yaw();
  // A remainder within tolerance is applied whole; a larger one is spent one share at a time. With
  // a divisor of 10, a pending 5 turns the yaw by 0.5 and leaves 4.5.
  if (!(Abs(g, pending).value() > tolerance)) {
    f.yaw() = (Load(g, f.yaw()) + Load(g, pending)).Single();
    s.pending_yaw() = 0.0f;
  } else {
    const f32 part = (Load(g, pending) / Load(g, g[kCameraTurnDivisor])).Single();
    f.yaw() = (Load(g, f.yaw()) + Load(g, part)).Single();
    s.pending_yaw() = (Load(g, pending) - Load(g, part)).Single();
  }
  AngleWrap(g, YawOf(g, s));

  // Room for four vectors in guest memory, needed because the normalising and look-at routines
  // take addresses.
  constexpr u32 kLocals = 4 * Vec3::kSize;
  GuestFrame locals(g, 0, kLocals);
  const Guest<Vec3> axis{locals.Local(kLocals + 4, kLocals)};
  const Guest<Vec3> motion{axis.address + Vec3::kSize};
  const Guest<Vec3> direction{motion.address + Vec3::kSize};
  const Guest<Vec3> target{direction.address + Vec3::kSize};
  // Without a subject record there is no movement to slide by.
  if (s.subject() != 0) SlideTrackedPoint(g, s, axis, motion);

  const Guest<Vec3> tracked = s.tracked();
  const Vec3Value to = LoadVec3(g, tracked);
  const Vec3Value from{Load(g, f.look_x()), Load(g, f.look_y()), Load(g, f.look_z())};
  const f32 e = g.Call(sym::game::PointDistance, f32{f.look_x()}, f32{f.look_y()}, f32{f.look_z()},
                       f32{g[tracked].x()}, f32{g[tracked].y()}, f32{g[tracked].z()});
  StoreVec3(g, direction, {to.x - from.x, to.y - from.y, to.z - from.z});
  Normalize(g, direction);
  // Close to the tracked point the camera looks straight at it, and the direction just computed
  // goes unused.
  if (static_cast<f64>(e) < g[kCameraNearJump]) {
    LookAt(g, tracked.address);
    return;
  }
  // A tenth of the remaining distance each call: from the origin toward (5, 0, 0) the look-at
  // point becomes (0.5, 0, 0).
  const Real share = Load(g, e) / Load(g, g[kPatchWeight10]);
  StoreVec3(g, target, from + LoadVec3(g, direction) * share);
  LookAt(g, target.address);
}

// Either returns a turn for the caller to ease in, or writes the yaw directly and returns 0.
// Without a subject, or with a selection beyond the last, it returns 0 and changes nothing.
f32 CameraYawSnap(Env& g) {
  const CameraState s = CameraStateRecord(g);
  if (s.subject() == 0) return g[kFloatZero];
  const CameraSubject r = g[Guest<CameraSubject>{s.subject()}];
  const f32 heading =
      g.Call(sym::game::PlanarAngleBetween, 1.0f, 0.0f, f32{r.direction_x()}, f32{r.direction_z()});
  f32 turn = 0.0f;
  const u32 selection = s.selection();
  // Must come before the table lookup, which uses the selection as its index. The unsigned type
  // also stops a word such as 0xFFFFFFFF here.
  if (selection > kLastSelection) return g[kFloatZero];
  const CameraFrame f = g[s.frame()];
  switch (JumpTableCase(g, kCameraSelectionTable, selection, kSelectionBlocks)) {
    case 0:
      break;
    case 1:
      // A set configured flag suppresses one snap and is cleared by it; the next call turns as
      // usual.
      if (s.configured() != 0) {
        s.configured() = 0;
        break;
      }
      turn = QuarterTurnSnap(g, s, heading);
      // The snap case can serve more than one selection through the table, so the pitch follow
      // tests the selection word again.
      if (s.selection() == kPitchFollowSelection) FollowElevation(g, s, r);
      break;
    case 2:
      f.yaw() = (Load(g, heading) - Load(g, g[kPatchWeight90])).Single();
      break;
    case 3:
      f.yaw() = (Load(g, g[kCameraHalfTurn]) + Load(g, heading)).Single();
      break;
    case 4:
      f.yaw() = heading;
      break;
    default:
      return turn;
  }
  // Selection 0 leaves the yaw exactly as found, even when it lies out of range; the other cases
  // wrap it.
  if (s.selection() != 0) AngleWrap(g, YawOf(g, s));
  return turn;
}

void CameraModeSubject(Env& g) {
  const CameraState s = CameraStateRecord(g);
  if (!HasCamera(s) || s.mode() != 1 || s.subject() == 0 || s.orbit() == 0) return;
  const f32 turn = CameraYawSnap(g);
  // The snap already allowed for the pending yaw, so the sum is the whole turn left. From yaw 80
  // with heading 0 the turn is 10: the yaw moves to 81 and 9 stays pending.
  const f32 e = (Load(g, s.pending_yaw()) + Load(g, turn)).Single();
  const CameraFrame f = g[s.frame()];
  if (!(Abs(g, e).value() > g[kOverlayWidthFraction])) {
    f.yaw() = (Load(g, f.yaw()) + Load(g, e)).Single();
    s.pending_yaw() = 0.0f;
  } else {
    const f32 part = (Load(g, e) / Load(g, g[kPatchWeight10])).Single();
    f.yaw() = (Load(g, f.yaw()) + Load(g, part)).Single();
    s.pending_yaw() = (Load(g, e) - Load(g, part)).Single();
  }
  AngleWrap(g, YawOf(g, s));
  // The record begins with its point x, y, z, so its own address serves as the look-at address.
  LookAt(g, s.subject());
}

void CameraModeSubjectCopy(Env& g) {
  CameraModeSubject(g);
}

void CameraModePath(Env& g) {
  const CameraState s = CameraStateRecord(g);
  if (!HasCamera(s) || s.mode() != 2 || s.path_id() == 0) return;
  // The parameter wraps here and not after the step below, so it can stay at or above 1 between
  // calls. The negated test also resets a NaN.
  if (!(s.path_parameter() < g[kFloatOne])) s.path_parameter() = 0.0f;
  const Guest<Matrix> m = s.path_matrix();
  const Vec3 at = g[MatrixRow(m, kAtRow)];
  const f32 heading = g.Call(sym::game::PlanarAngleBetween, 1.0f, 0.0f, f32{at.x()}, f32{at.z()});
  const CameraFrame f = g[s.frame()];
  // Places the orbit half a turn from the heading of the matrix's at row.
  f.yaw() = (Load(g, g[kCameraHalfTurn]) + Load(g, heading)).Single();
  AngleWrap(g, YawOf(g, s));
  LookAt(g, MatrixRow(m, kPositionRow).address);
  // The advance is the bare rate for each call, with no scaling by the frame delta.
  s.path_parameter() = (Load(g, s.path_parameter()) + Load(g, s.rate())).Single();
}

void CameraModeOrbitMove(Env& g) {
  const CameraState s = CameraStateRecord(g);
  if (!HasCamera(s) || s.mode() != 3) return;
  // Without a subject the move looks at the point CameraStateStartOrbitMove saved in the goal
  // frame.
  const u32 look = s.subject() != 0 ? u32{s.subject()} : s.goal().address + CameraFrame::kLookAt;
  const f32 dt = g[kCameraFrameDelta];
  if (!(dt > g[kFloatZero])) return;
  const f32 step = EaseStep(g, s.rate(), dt);
  const CameraFrame f = g[s.frame()];
  const CameraFrame goal = g[s.goal()];
  const f32 tolerance = g[kFrameReadTolerance];
  const f32 y = MoveToward(g, f.yaw(), goal.yaw(), step);
  const f32 dy = GuestDifference(g, goal.yaw(), f.yaw());
  const f32 dp = GuestDifference(g, goal.pitch(), f.pitch());
  const f32 pitch_step = Abs(g, dy).value() > g[kFloatOne] ? Scaled(g, step, dp, dy) : step;
  const f32 p = MoveToward(g, f.pitch(), goal.pitch(), pitch_step);
  f32 over = dy;
  f32 distance_step = pitch_step;
  // A yaw difference within tolerance is passed over here, where the follow tests for exactly
  // zero. With yaw 0.005 away, pitch 4 away, distance 5 away and a step of 0.15, distance moves by
  // 0.15 * 5 / 4 = 0.1875.
  if (!(Abs(g, over).value() > tolerance)) over = dp;
  if (over != g[kFloatZero]) {
    distance_step = Scaled(g, step, GuestDifference(g, goal.distance(), f.distance()), over);
  }
  const f32 d = MoveToward(g, f.distance(), goal.distance(), distance_step);
  if (Closer(g, y, goal.yaw(), tolerance) && Closer(g, p, goal.pitch(), tolerance) &&
      Closer(g, d, goal.distance(), tolerance)) {
    // One eight-byte store sets both the resume mode and the mode word behind it to 1, which ends
    // the move.
    g.Store<u64>(s.resume_mode().Address(), u64{0x100000001});
    f.yaw() = y;
  } else if (s.mode() == 3 && s.selection() == kSubjectFollowSelection &&
             Closer(g, y, goal.yaw(), tolerance)) {
    // CameraModeSubject returns unless the mode is 1, so the mode is switched for the call and
    // restored. Copying the turned yaw into the goal keeps the yaw arrived while pitch and
    // distance finish.
    s.mode() = 1;
    CameraModeSubject(g);
    s.mode() = 3;
    goal.yaw() = f32{f.yaw()};
  } else {
    f.yaw() = y;
  }
  f.pitch() = p;
  f.distance() = d;
  // Placement comes last so that it uses the new pitch and distance, even after the subject
  // handler has placed the camera once.
  LookAt(g, look);
}

void CameraModeZoom(Env& g) {
  const CameraState s = CameraStateRecord(g);
  if (!HasCamera(s) || s.mode() != 4) return;
  const f32 dt = g[kCameraFrameDelta];
  if (!(dt > g[kFloatZero])) return;
  // The step grows with the delta without the cap that EaseStep applies.
  const f32 step = (Load(g, s.rate()) / (Load(g, g[kClockDivisor]) / Load(g, dt))).Single();
  const CameraFrame f = g[s.frame()];
  const f32 d = f.distance();
  const f32 w = g[s.goal()].distance();
  f32 n = d;
  if (d > w) {
    n = (Load(g, d) - Load(g, step)).Single();
    if (n < w) n = w;
  } else if (d < w) {
    n = (Load(g, d) + Load(g, step)).Single();
    if (n > w) n = w;
  }
  // Tests the stepped distance, so the frame that reaches the goal also hands over to mode 1 and
  // is still placed.
  if (Closer(g, n, w, g[kFrameReadTolerance])) {
    s.resume_mode() = 1;
    s.mode() = 1;
  }
  f.distance() = n;
  LookAt(g, s.goal().address + CameraFrame::kLookAt);
}

u32 CameraStateStartFree(Env& g, u32 option, s32 hold) {
  const CameraState s = CameraStateRecord(g);
  if (!HasCamera(s)) return 0;
  const CameraFrame f = g[s.frame()];
  const CameraFrame goal = g[s.goal()];
  if (s.mode() != 3) {
    // Copies eight bytes, which carries the pitch along with the yaw. A running orbit move skips
    // this and keeps its own goal, so the follow goes on easing toward it.
    g.Store<u64>(goal.yaw().Address(), g.Load<u64>(f.yaw().Address()));
    goal.distance() = f32{f.distance()};
  }
  if (s.mode() == 5) {
    // Mode 5 is left in place with its amplitude and period cleared; the resume mode is not
    // changed.
    s.shake_amplitude() = 0.0f;
    s.shake_period() = 0.0f;
  } else {
    s.mode() = 0;
  }
  s.option_byte() = static_cast<u8>(option);
  // Without a subject record the tracked point stays where it is.
  if (hold == 0 && s.subject() != 0) {
    const CameraSubject r = g[Guest<CameraSubject>{s.subject()}];
    // Starts from the previous position because the next follow adds the movement since then; the
    // current position would count that movement twice.
    s.tracked_x() = f32{r.previous_x()};
    s.tracked_y() = f32{r.previous_y()};
    s.tracked_z() = f32{r.previous_z()};
  }
  s.hold() = hold;
  return 1;
}

u32 CameraStateStartPath(Env& g, u32 id, f32 rate) {
  const CameraState s = CameraStateRecord(g);
  if (!HasCamera(s)) return 0;
  // Accepts rates between 0 and 1, both ends excluded, since the path parameter itself runs from 0
  // to 1.
  if (rate <= g[kFloatZero] || rate >= g[kFloatOne]) return 0;
  const s32 mode = s.mode();
  if (mode != 0 && mode != 1 && mode != 5) return 1;
  s.path_id() = id;
  s.rate() = rate;
  if (mode == 5) {
    s.resume_mode() = 2;
  } else {
    s.mode() = 2;
  }
  s.path_parameter() = 0.0f;
  const CameraFrame f = g[s.frame()];
  f.pitch() = kPathPitch;
  f.distance() = kPathDistance;
  return 1;
}

u32 CameraStateStartOrbitMove(Env& g, f32 yaw, f32 pitch, f32 distance, f32 rate) {
  const CameraState s = CameraStateRecord(g);
  if (!HasCamera(s)) return 0;
  // The unsigned cast turns a negative mode into a large number, so the range test also keeps the
  // shift below within the width of the mask. For mode 2, 0x2B >> 2 is 0xA, whose low bit is 0, so
  // no move starts.
  const u32 mode = static_cast<u32>(s32{s.mode()});
  if (mode > kLastSelection || ((kOrbitMoveModes >> mode) & 1) == 0) return 1;
  const CameraFrame f = g[s.frame()];
  const CameraFrame goal = g[s.goal()];
  // The goal yaw is deliberately left unwrapped: 350 plus 20 stays 370 and is reached by turning
  // up by 20, where 10 would send MoveToward back through 340 degrees.
  goal.yaw() = (Load(g, f.yaw()) + Load(g, yaw)).Single();
  goal.pitch() = (Load(g, f.pitch()) + Load(g, pitch)).Single();
  goal.distance() = (Load(g, f.distance()) + Load(g, distance)).Single();
  if (goal.distance() < g[kFloatOne]) goal.distance() = kUnitDistance;
  // The look-at point has to be in the goal before the eye is computed from it.
  goal.look_x() = f32{f.look_x()};
  goal.look_y() = f32{f.look_y()};
  goal.look_z() = f32{f.look_z()};
  g.Call(sym::game::OrbitPoint, goal.Address() + CameraFrame::kEye, f32{goal.look_x()},
         f32{goal.look_y()}, f32{goal.look_z()}, f32{goal.yaw()}, f32{goal.pitch()},
         f32{goal.distance()});
  if (mode == 5) {
    s.resume_mode() = 3;
  } else {
    s.mode() = 3;
  }
  s.rate() = rate;
  return 1;
}

u32 CameraStateStartZoom(Env& g, f32 distance, f32 rate) {
  const CameraState s = CameraStateRecord(g);
  if (!HasCamera(s)) return 0;
  if (rate <= g[kFloatZero]) return 0;
  const s32 mode = s.mode();
  if (mode != 0 && mode != 1 && mode != 5) return 1;
  // The zoom handler looks at the goal's look-at point, so the whole current frame is copied
  // before the distance is changed.
  GuestMemcpy(g, s.goal().address, s.frame().address, CameraFrame::kSize);
  const CameraFrame goal = g[s.goal()];
  goal.distance() = (Load(g, goal.distance()) + Load(g, distance)).Single();
  s.rate() = rate;
  if (mode == 5) {
    s.resume_mode() = 4;
  } else {
    s.mode() = 4;
  }
  return 1;
}

namespace {

// Runs ahead of the start and does not depend on its result, so the flag is set even when the
// start then returns 0.
void HoldTrackedObject(Env& g, Guest<CameraController> self) {
  if (g[self].hold() == 0) return;
  g.Call(sym::game::SetFlagGroup, CurrentActor(g).address, kFlagGroupHeld, u32{1});
}

}  // namespace

u32 ApplyFlagGroupB(Env& g, Guest<CameraController> self, u32 option, s32 hold) {
  HoldTrackedObject(g, self);
  return CameraStateStartFree(g, option, hold);
}

u32 ApplyFlagGroupC(Env& g, Guest<CameraController> self, u32 id, f32 rate) {
  HoldTrackedObject(g, self);
  return CameraStateStartPath(g, id, rate);
}

u32 ApplyFlagGroupA(Env& g, Guest<CameraController> self, f32 yaw, f32 pitch, f32 distance,
                    f32 rate) {
  HoldTrackedObject(g, self);
  // With selection 1 the yaw change is dropped in this one level; pitch and distance still move.
  if (g.Call(sym::game::CameraGetSelectionWord) == kSubjectFollowSelection &&
      g.Load<u32>(kCurrentLevelNumber) == kLockedYawLevel) {
    yaw = 0.0f;
  }
  return CameraStateStartOrbitMove(g, yaw, pitch, distance, rate);
}

u32 ApplyFlagGroupD(Env& g, Guest<CameraController> self, f32 distance, f32 rate) {
  HoldTrackedObject(g, self);
  return CameraStateStartZoom(g, distance, rate);
}

namespace {

// Binds the guest entry points to these functions. The controller methods take self and use
// thiscall; the rest are cdecl. Signature changes must keep to these conventions.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::CameraModeFollow),
    QV_SYMBOL_ROW(Cdecl, game::CameraYawSnap),
    QV_SYMBOL_ROW(Cdecl, game::CameraModeSubject),
    QV_SYMBOL_ROW(Cdecl, game::CameraModeSubjectCopy),
    QV_SYMBOL_ROW(Cdecl, game::CameraModePath),
    QV_SYMBOL_ROW(Cdecl, game::CameraModeOrbitMove),
    QV_SYMBOL_ROW(Cdecl, game::CameraModeZoom),
    QV_SYMBOL_ROW(Cdecl, game::CameraStateStartFree),
    QV_SYMBOL_ROW(Cdecl, game::CameraStateStartPath),
    QV_SYMBOL_ROW(Cdecl, game::CameraStateStartOrbitMove),
    QV_SYMBOL_ROW(Cdecl, game::CameraStateStartZoom),
    QV_SYMBOL_ROW(Thiscall, game::ApplyFlagGroupB),
    QV_SYMBOL_ROW(Thiscall, game::ApplyFlagGroupC),
    QV_SYMBOL_ROW(Thiscall, game::ApplyFlagGroupA),
    QV_SYMBOL_ROW(Thiscall, game::ApplyFlagGroupD),
};

}  // namespace
}  // namespace qv::game
