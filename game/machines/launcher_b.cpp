/*
 * Runs launcher B of the shuttle controller and of the global manager through one state machine: a
 * shell climbs while homing on the current actor, bursts, and scatters five fragments that fall
 * until they hit. Each entry point builds a short-lived Launcher over the controller's guest
 * record, so everything that lasts between calls lives in guest memory. Firing fills in position,
 * velocity and target before it enters flight, and repeated calls of Step then carry the launcher
 * back to idle. The trail and matrix helpers at the end work on plain guest addresses and need no
 * Launcher.
 */
#include "game/machines/launcher_b.h"

#include <cmath>

#include "engine/core/image_data.h"
#include "engine/transforms/matrix.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/machines/image_data.h"
#include "game/machines/manager.h"
#include "game/machines/manager_calls.h"
#include "game/machines/shuttle_calls.h"
#include "game/machines/shuttle_controller.h"
#include "game/records/actor_record.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

using shuttle::Now;
using shuttle::Precise;

// Step moves from flight to burst to fragments and back to idle; ManagerLauncherBFire makes the
// move from idle to flight.
enum : s32 { kIdle = 0, kFlight = 1, kBurst = 2, kFragments = 3 };
constexpr u32 kFragmentCount = 5;
// The least clock difference between two homing steps, itself excluded: a difference of 30 still
// waits, 31 steps.
constexpr u32 kTick = 30;
// The target's y, and so the height at which the climbing shell bursts. It does not follow the
// actor's own height.
constexpr f32 kBurstHeight = 70.0f;
constexpr f32 kTurnFraction = 0.2f;
constexpr f32 kSteerFraction = 0.05f;
constexpr u32 kCueFired = 0x2000022;
constexpr u32 kCueBurst = 0x2000023;
constexpr u32 kCueImpact = 0x2000024;
constexpr u32 kImpactVolume = 90;

// Where a controller keeps its launcher B and what differs between the two.
struct Points {
  // Byte offset of the launcher record from the start of its controller.
  u32 launcher;
  // Byte offset of the word that holds the address of the controller's handle table.
  u32 table;
  // A global word, not a field of the record. Flight uses it to space the homing steps, and the
  // fragments use it to measure their fall.
  Guest<u32> stamp;
  bool manager;
};
constexpr Points kShuttlePoints{ShuttleController::kLauncherB, 4168, kShuttleLauncherBStamp, false};
constexpr Points kManagerPoints{GlobalManager::kLauncherB, 3256, kManagerLauncherBStamp, true};

// Holds addresses only, and its methods are const because they change guest memory, not the
// object. Points is kept by reference, so it must outlive the Launcher; the two constants above
// do.
class Launcher {
 public:
  Launcher(Env& g, u32 self, const Points& points)
      : g_(g), self_(self), points_(points), at_(self + points.launcher) {}

  // The result is a view of guest memory. A field read again after a call shows what that call
  // wrote, which Step and Homing rely on.
  ShuttleLauncherB Record() const { return g_[Guest<ShuttleLauncherB>{at_}]; }
  // Slot 0 is the shell and slots 1 to 5 the fragments, three floats each: slot 0 lies at +28 and
  // slot 2 at +52. The velocity at +16 ends right where slot 0 begins.
  u32 Position(u32 k) const { return at_ + 28 + 12 * k; }
  u32 Velocity() const { return at_ + 16; }
  u32 Flying(u32 k) const { return Record().flying()[k]; }
  u32 Impact(u32 k) const { return Record().impacts()[k]; }
  u32 Table() const { return g_.Load<u32>(self_ + points_.table); }

  void SetInWorld(u32 h, u32 on) const { g_.Call(sym::game::HandleSetInWorld, Table(), h, on, 0u); }
  void SetFlag4(u32 h, u32 on) const { g_.Call(sym::game::HandleSetFlag4, Table(), h, on); }
  void StopAnimation(u32 h) const { g_.Call(sym::game::HandleStopAnimation, Table(), h); }
  void SetModelPosition(u32 h, u32 p) const {
    g_.Call(sym::game::HandleSetModelPosition, Table(), h, p);
  }
  void Show(u32 h) const {
    SetFlag4(h, 1);
    SetInWorld(h, 1);
  }
  void Hide(u32 h) const {
    SetFlag4(h, 0);
    SetInWorld(h, 0);
  }
  u32 Ended(u32 h) const { return g_.Call(sym::game::HandleIsFlagSet, Table(), h); }
  u32 Live(u32 h) const { return g_.Call(sym::game::HandleRefreshInWorld, Table(), h, 0u); }

  void PlaceTrail(u32 flag) const {
    PlaceLauncherTrail(g_, at_ + ShuttleLauncherB::kTrailRef, Position(0), Velocity(),
                       g_[kCameraOrbitRootBias], flag);
  }
  u32 FragmentHit(u32 k) const {
    return points_.manager ? ManagerFragmentHit(g_, Guest<GlobalManager>{self_}, k)
                           : LauncherBFragmentHit(g_, Guest<ShuttleController>{self_}, k);
  }
  // Renews the stamp only when it grants a step. Time beyond the limit is dropped, so a long pause
  // gives one homing step and not several.
  bool Tick() const {
    if (Now(g_) - g_[points_.stamp] <= kTick) return false;
    g_[points_.stamp] = Now(g_);
    return true;
  }

  void Step() const {
    const ShuttleLauncherB b = Record();
    switch (s32{b.state()}) {
      case kFlight:
        if (b.positions()[1] < b.target()[1]) {
          if (g_.Call(sym::game::FocusIndexInRange) == 1) {
            Burst();
          } else if (Tick()) {
            Homing();
          }
        }
        // Homing may just have lifted the shell, so the height is read again and the burst follows
        // in the same call: a shell at 69 that rises by 1.8 bursts at once. The state test keeps a
        // shell that burst above from bursting twice.
        if (!(b.positions()[1] < b.target()[1]) && s32{b.state()} == kFlight) Burst();
        break;
      case kBurst:
        if (Ended(Impact(0)) == 1) Scatter();
        break;
      case kFragments:
        Fall();
        break;
      default:
        break;
    }
  }

  void Burst() const {
    const ShuttleLauncherB b = Record();
    Hide(Flying(0));
    Show(Impact(0));
    StopAnimation(Impact(0));
    SetModelPosition(Impact(0), Position(0));
    const u32 trail = at_ + ShuttleLauncherB::kTrailRef;
    // The two controllers end the trail differently, and only the manager plays a cue at the
    // burst.
    if (points_.manager) {
      g_.Call(sym::game::ComponentRefClearElements, trail);
      g_.Call(sym::game::PlaySoundCue, kCueBurst, 0u);
    } else {
      g_.Call(sym::game::ComponentRefDetach, trail);
    }
    b.state() = kBurst;
  }

  // The five fragments in a plus around the burst point, a drop below it.
  void Scatter() const {
    const ShuttleLauncherB b = Record();
    Hide(Impact(0));
    const auto p = b.positions();
    const f64 w = g_[kWaveRiseDivisor];
    const f32 x = p[0], z = p[2];
    const f32 less_x = static_cast<f32>(Precise(g_, f64{x} - w));
    const f32 more_x = static_cast<f32>(Precise(g_, f64{x} + w));
    const f32 less_z = static_cast<f32>(Precise(g_, f64{z} - w));
    const f32 more_z = static_cast<f32>(Precise(g_, f64{z} + w));
    // Row k - 1 belongs to fragment k. Fragment 2, for example, gets x and z - w, written to p[6]
    // and p[8]. Slot 0 keeps the burst point.
    const f32 plus[kFragmentCount][2] = {
        {x, z}, {x, less_z}, {x, more_z}, {less_x, z}, {more_x, z}};
    const f32 y = static_cast<f32>(Precise(g_, f64{p[1]} - g_[kEntryHighY]));
    for (u32 k = 1; k <= kFragmentCount; ++k) {
      p[3 * k] = plus[k - 1][0];
      p[3 * k + 1] = y;
      p[3 * k + 2] = plus[k - 1][1];
      Show(Flying(k));
      SetModelPosition(Flying(k), Position(k));
      StopAnimation(Flying(k));
    }
    b.state() = kFragments;
    // Fall measures from this stamp. Without it the first fall would cover the whole time since
    // the last homing step.
    g_[points_.stamp] = Now(g_);
  }

  // No phase is stored per fragment; its two objects tell it. A flying object in the world means
  // falling, an impact object in the world means the impact is showing, and neither means the
  // fragment is gone.
  void Fall() const {
    const ShuttleLauncherB b = Record();
    u32 gone = 0;
    for (u32 k = 1; k <= kFragmentCount; ++k) {
      if (Live(Flying(k)) != 0) {
        if (FragmentHit(k) == 1) {
          Hide(Flying(k));
          Show(Impact(k));
          StopAnimation(Impact(k));
          SetModelPosition(Impact(k), Position(k));
          // The references are 96 bytes apart and indexed by k itself, so fragment 1 uses the one
          // at +96.
          g_.Call(sym::game::ComponentRefCreateAt, at_ + ShuttleLauncherB::kFragmentRefs + 96 * k,
                  Position(k), 0u);
          if (points_.manager) {
            g_.Call(sym::game::PostSoundPosition, kCueImpact, Position(0), kImpactVolume);
          }
        } else {
          // The difference is taken as a 64-bit count, so a clock that wrapped reads large.
          const u64 elapsed = Now(g_) - g_[points_.stamp];
          const auto y = b.positions()[3 * k + 1];
          const f64 fall = Precise(g_, static_cast<f64>(elapsed) / g_[kHitSpeedStep]);
          y = static_cast<f32>(Precise(g_, f64{y} - fall));
          // The clamp only holds the fragment at height 0. It stays a flying one until FragmentHit
          // answers 1.
          if (f64{y} < g_[kPvsSignThreshold]) y = 0.0f;
          SetModelPosition(Flying(k), Position(k));
        }
      } else if (Live(Impact(k)) != 0) {
        if (Ended(Impact(k)) == 1) Hide(Impact(k));
      } else {
        ++gone;
      }
    }
    // All five must be gone. An impact hidden in this pass is not counted yet, so idle comes in a
    // later call at the earliest.
    if (gone > 4) b.state() = kIdle;
    // Renewed on every call after the loop, so all fragments share one starting stamp and each
    // call adds only the time since the previous one. The fall speed thus does not depend on how
    // often Step runs.
    g_[points_.stamp] = Now(g_);
  }

  void Homing() const {
    const ShuttleLauncherB b = Record();
    const auto p = b.positions();
    // Leaving here keeps position, velocity, target and trail as they were.
    if (!(f64{p[1]} < g_[kEntryHighX])) return;
    const ActorRecord focus = g_[CurrentActor(g_)];
    const auto t = b.target();
    // The target is taken anew from the actor at each step, so the shell follows an actor that
    // moves after the shot.
    t[0] = focus.position()[0];
    t[2] = focus.position()[2];
    t[1] = kBurstHeight;
    GuestFrame frame(g_, self_, 12 + 64);
    const u32 d = frame.Local(4 + 12, 12);
    const u32 m = frame.Local(4 + 12 + 64, 64);
    const Vec3 direction = g_[Guest<Vec3>{d}];
    for (u32 k = 0; k < 3; ++k) direction.components()[k] = t[k] - p[k];
    const u32 v = Velocity();
    const f64 c = g_.Call(sym::game::ComputeMotionVectorsE, d, v);
    if (c < g_[kAssemblySteerTime]) {
      g_.Call(sym::game::ComputeMotionVectorsC, v, d, v, kTurnFraction);
    } else {
      shuttle::CopyWords(g_, v, d, 3);
    }
    // The unit vector goes to d, whichever branch filled v. The axes and the speed below need
    // length 1, and the raw difference copied above can be much longer.
    g_.Call(sym::game::Vec3Normalize, d, v);
    const f32 dx = direction.x(), dy = direction.y(), dz = direction.z();
    const Matrix mx = g_[Guest<Matrix>{m}];
    // The fourth word of each row, the flag word after right among them.
    for (u32 row = 0; row < 4; ++row) mx.words()[4 * row + 3] = 0;
    mx.at()[0] = dx;
    mx.at()[1] = dy;
    mx.at()[2] = dz;
    const f32 zero = g_[kFloatZero];
    const auto right = mx.right();
    // With the direction straight up or down, (dz, 0, -dx) would be a null vector that cannot be
    // normalized, so the x axis serves instead, with the sign of dy.
    if (dx == zero && dz == zero) {
      right[0] = dy;
      right[1] = 0.0f;
      right[2] = 0.0f;
    } else {
      right[0] = dz;
      right[1] = 0.0f;
      right[2] = -dx;
      g_.Call(sym::game::Vec3Normalize, m, m);
    }
    const f32 rx = right[0], ry = right[1], rz = right[2];
    // Up is the cross product of direction and right. A direction of (0, 0, 1) gives right (1, 0,
    // 0) and up (0, 1, 0).
    mx.up()[0] = dy * rz - dz * ry;
    mx.up()[1] = dz * rx - dx * rz;
    mx.up()[2] = dx * ry - dy * rx;
    g_.Call(sym::game::Vec3Normalize, m + Matrix::kUp, m + Matrix::kUp);
    // This is still the position before the move; SetModelPosition below brings the model to the
    // new one.
    for (u32 k = 0; k < 3; ++k) mx.position()[k] = p[k];
    g_.Call(sym::game::MatrixMarkChanged, m);
    g_.Call(sym::game::HandleSetMatrix, Table(), Flying(0), m);
    const auto vel = b.velocity();
    // The shell covers two units per homing step, whatever its distance from the target.
    vel[0] = 2.0f * dx;
    vel[1] = 2.0f * dy;
    vel[2] = 2.0f * dz;
    for (u32 k = 0; k < 3; ++k) p[k] = p[k] + vel[k];
    SetModelPosition(Flying(0), Position(0));
    PlaceTrail(1);
  }

 private:
  Env& g_;
  u32 self_;
  const Points& points_;
  u32 at_;
};

}  // namespace

void LauncherBStep(Env& g, Guest<ShuttleController> self) {
  Launcher(g, self.address, kShuttlePoints).Step();
}
void LauncherBHoming(Env& g, Guest<ShuttleController> self) {
  Launcher(g, self.address, kShuttlePoints).Homing();
}
void LauncherBPlaceTrail(Env& g, Guest<ShuttleController> self, u32 flag) {
  Launcher(g, self.address, kShuttlePoints).PlaceTrail(flag & 0xFF);
}
void ManagerLauncherBStep(Env& g, Guest<GlobalManager> self) {
  Launcher(g, self.address, kManagerPoints).Step();
}
void ManagerLauncherBHoming(Env& g, Guest<GlobalManager> self) {
  Launcher(g, self.address, kManagerPoints).Homing();
}
void ManagerLauncherBPlaceTrail(Env& g, Guest<GlobalManager> self, u32 flag) {
  Launcher(g, self.address, kManagerPoints).PlaceTrail(flag & 0xFF);
}

// Does nothing unless the launcher is idle, so a shell or fragments still under way are not
// disturbed.
void ManagerLauncherBFire(Env& g, Guest<GlobalManager> self) {
  const Launcher l(g, self.address, kManagerPoints);
  const ShuttleLauncherB b = l.Record();
  if (s32{b.state()} != kIdle) return;
  const u32 shell = l.Flying(0);
  l.Show(shell);
  l.StopAnimation(shell);
  const GlobalManager m = g[self];
  const auto stored = b.stored();
  // The stored matrix's offset from the base matrix is carried over to the anchor: the z
  // difference runs along the anchor's facing, the y difference is added as it is. With s = 3, an
  // anchor at x 10, z 20 facing (1, 0, 0) puts the shell at x 13, z 20.
  const f32 s = stored[14] - m.base()[14];
  const f32 dy = stored[13] - m.base()[13];
  const auto anchor = m.anchor();
  const auto p = b.positions();
  p[0] = anchor[12] + anchor[8] * s;
  p[1] = anchor[13] + dy;
  p[2] = anchor[14] + anchor[10] * s;
  l.SetModelPosition(shell, l.Position(0));
  const ActorRecord focus = g[CurrentActor(g)];
  b.target()[0] = focus.position()[0];
  b.target()[1] = kBurstHeight;
  b.target()[2] = focus.position()[2];
  for (u32 k = 0; k < 3; ++k) b.velocity()[k] = 2.0f * stored[8 + k];
  g.Call(sym::game::ComponentRefCreateAt, self.address + GlobalManager::kBodyRefs[1], l.Position(0),
         0u);
  // The trail is worked out from position and velocity, so both must be set by now. Flag 0 sets
  // the position directly; homing steps pass 1.
  l.PlaceTrail(0);
  g.Call(sym::game::PlaySoundCue, kCueFired, 0u);
  b.state() = kFlight;
}

// Puts the trail behind the point, against the direction. The direction is not normalized, so its
// length scales the gap: point 10, direction 2 and distance 1.5 give 7 on that axis.
void PlaceLauncherTrail(Env& g, u32 trail, u32 point, u32 direction, f64 distance, u32 flag) {
  GuestFrame frame(g, trail, 12);
  const u32 t = frame.Local(16, 12);
  for (u32 k = 0; k < 3; ++k) {
    const f64 back = Precise(g, f64{g.Load<f32>(direction + 4 * k)} * distance);
    g.Store<f32>(t + 4 * k, static_cast<f32>(Precise(g, f64{g.Load<f32>(point + 4 * k)} - back)));
  }
  if (flag != 0) {
    g.Call(sym::game::ComponentRefBodyToPoint, trail, t);
  } else {
    g.Call(sym::game::ComponentRefSetPosition, trail, t, 1u);
  }
}

// Turns the matrix towards the current actor and moves it one step, in place. A climb smaller in
// size than `straight` aims directly at the actor; otherwise the facing turns by a twentieth per
// call.
void SteerLauncherMatrix(Env& g, u32 matrix, f32 climb, f32 step, f64 straight) {
  const Matrix m = g[Guest<Matrix>{matrix}];
  const u32 right = matrix + Matrix::kRight, up = matrix + Matrix::kUp, at = matrix + Matrix::kAt;
  GuestFrame frame(g, matrix, 12);
  const u32 d = frame.Local(16, 12);
  const ActorRecord focus = g[CurrentActor(g)];
  for (u32 k = 0; k < 3; ++k) g.Store<f32>(d + 4 * k, focus.position()[k] - m.position()[k]);
  if (std::fabs(f64{climb}) < straight) {
    g.Call(sym::game::Vec3Normalize, at, d);
  } else {
    g.Call(sym::game::ComputeMotionVectorsC, at, d, at, kSteerFraction);
    // The blend does not promise length 1, which the axes and the step length below depend on.
    g.Call(sym::game::Vec3Normalize, at, at);
  }
  const f32 ax = m.at()[0], ay = m.at()[1], az = m.at()[2];
  const f32 zero = g[kFloatZero];
  if (ax == zero && az == zero) {
    m.right()[0] = ay;
    m.right()[1] = 0.0f;
    m.right()[2] = 0.0f;
  } else {
    m.right()[0] = az;
    m.right()[1] = 0.0f;
    m.right()[2] = -ax;
    g.Call(sym::game::Vec3Normalize, right, right);
  }
  const f32 rx = m.right()[0], ry = m.right()[1], rz = m.right()[2];
  m.up()[0] = ay * rz - az * ry;
  m.up()[1] = az * rx - ax * rz;
  m.up()[2] = ax * ry - ay * rx;
  g.Call(sym::game::Vec3Normalize, up, up);
  m.position()[0] = m.position()[0] + ax * step;
  // The climb comes on top of the forward step: facing (0, 0, 1) with step 3 and climb 0.5 moves
  // by (0, 0.5, 3).
  m.position()[1] = m.position()[1] + (ay * step + climb);
  m.position()[2] = m.position()[2] + az * step;
}

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LauncherBStep),
    QV_SYMBOL_ROW(Thiscall, game::LauncherBHoming),
    QV_SYMBOL_ROW(Thiscall, game::LauncherBPlaceTrail),
    QV_SYMBOL_ROW(Thiscall, game::ManagerLauncherBStep),
    QV_SYMBOL_ROW(Thiscall, game::ManagerLauncherBHoming),
    QV_SYMBOL_ROW(Thiscall, game::ManagerLauncherBPlaceTrail),
    QV_SYMBOL_ROW(Thiscall, game::ManagerLauncherBFire),
};

}  // namespace qv::game
