#include <cmath>

#include "game/common/guest_frame.h"
#include "game/machines/shuttle_calls.h"
#include "game/machines/shuttle_controller.h"

namespace qv::game {
namespace {

using namespace shuttle;

enum : u32 { kIdle = 0, kHoming = 1, kLanded = 2, kClimbing = 3 };

constexpr u32 kTick = 31;
constexpr f32 kTurnFraction = 0.05f;
constexpr f32 kClimbStep = 1.5f;
constexpr f32 kShellTimer = 70.0f;

u32 Current(u32 self) {
  return self + ShuttleController::kAMatrix;
}
u32 CurrentPosition(u32 self) {
  return self + ShuttleController::kAPosition;
}

// A steering tick: at least 31 ms since the last one, which then starts a new one.
bool SteerTick(Env& g) {
  if (Now(g) - g[kShuttleSteerStamp] < kTick) return false;
  g[kShuttleSteerStamp] = Now(g);
  return true;
}

void Land(Env& g, u32 self) {
  const ShuttleController c = Record(g, self);
  const u32 marker = c.a_handles()[1];
  ShowFresh(g, self, marker);
  SetMatrix(g, self, marker, Current(self));
  Hide(g, self, c.a_handles()[0]);
  g.Call(kComponentRefDetach, self + ShuttleController::kATrailRef);
  g.Call(kComponentRefCreateAt, self + ShuttleController::kALandingRef, CurrentPosition(self), 0u);
  c.a_state() = kLanded;
}

void Normalize(Env& g, u32 v) {
  g.Call(stage::kVec3Normalize, v, v);
}

}  // namespace

void LauncherAFire(Env& g, u32 self) {
  const ShuttleController c = Record(g, self);
  if (c.a_state() != kIdle) return;
  CopyWords(g, Current(self), self + ShuttleController::kAStored, 16);
  for (u32 k = 0; k < 3; ++k) {
    const u32 at = CurrentPosition(self) + 4 * k;
    g.Store<f32>(at,
                 static_cast<f32>(Precise(g, f64{g.Load<f32>(at)} + f64{c.body_position()[k]})));
  }
  g.Call(stage::kMatrixMarkChanged, Current(self));
  const u32 object = c.a_handles()[0];
  ShowFresh(g, self, object);
  SetMatrix(g, self, object, Current(self));
  g.Call(kComponentRefCreateAt, self + ShuttleController::kLaunchRef, CurrentPosition(self), 0u);
  LauncherAPlaceTrail(g, self, 0);
  c.a_state() = kClimbing;
}

void LauncherAPlaceTrail(Env& g, u32 self, u32 flag) {
  GuestFrame frame(g, self, 12);
  const u32 t = frame.Local(16);
  const f64 distance = g[kShuttleTrailDistance];
  for (u32 k = 0; k < 3; ++k) {
    const f64 back = Precise(g, f64{g.Load<f32>(Current(self) + 32 + 4 * k)} * distance);
    g.Store<f32>(t + 4 * k, static_cast<f32>(Precise(
                                g, f64{g.Load<f32>(CurrentPosition(self) + 4 * k)} - back)));
  }
  const u32 trail = self + ShuttleController::kATrailRef;
  if (flag != 0) {
    g.Call(kComponentRefBodyToPoint, trail, t);
  } else {
    g.Call(kComponentRefSetPosition, trail, t, 1u);
  }
}

void LauncherAStep(Env& g, u32 self) {
  const ShuttleController c = Record(g, self);
  switch (u32{c.a_state()}) {
    case kIdle:
      g.Call(kComponentRefDetach, self + ShuttleController::kATrailRef);
      break;
    case kHoming:
      if (ShuttleHitTest(g, self) == 1) {
        Land(g, self);
      } else if (SteerTick(g)) {
        LauncherASteer(g, self, 0.0f);
      }
      break;
    case kLanded: {
      const u32 marker = c.a_handles()[1];
      SetMatrix(g, self, marker, Current(self));
      if (ShuttleHandleFlag(g, self, marker) == 1) {
        Hide(g, self, marker);
        c.a_state() = kIdle;
      }
      break;
    }
    case kClimbing:
      if (g.Call(kFocusIndexInRange) == 1) {
        Land(g, self);
      } else if (SteerTick(g)) {
        const f64 top = Precise(g, f64{c.a_stored()[13]} + g[kShuttleClimbHeight]);
        if (f64{c.a_matrix()[13]} >= top) {
          c.a_state() = kHoming;
        } else {
          LauncherASteer(g, self, kClimbStep);
        }
      }
      break;
    default:
      break;
  }
}

void LauncherASteer(Env& g, u32 self, f32 climb) {
  const ShuttleController c = Record(g, self);
  const auto m = c.a_matrix();
  const u32 matrix = Current(self);
  const u32 right = matrix, up = matrix + 16, at = matrix + 32;
  GuestFrame frame(g, self, 12);
  const u32 d = frame.Local(16);
  const ActorRecord focus = Focus(g);
  for (u32 k = 0; k < 3; ++k) g.Store<f32>(d + 4 * k, focus.position()[k] - m[12 + k]);
  if (std::fabs(f64{climb}) < g[kShuttleStraightClimb]) {
    g.Call(stage::kVec3Normalize, at, d);
  } else {
    g.Call(kComputeMotionVectorsC, at, d, at, kTurnFraction);
    Normalize(g, at);
  }
  const f32 ax = m[8], ay = m[9], az = m[10];
  const f32 zero = g[kShuttleZero];
  if (ax == zero && az == zero) {
    m[0] = ay;
    m[1] = 0.0f;
    m[2] = 0.0f;
  } else {
    m[0] = az;
    m[1] = 0.0f;
    m[2] = -ax;
    Normalize(g, right);
  }
  const f32 rx = m[0], ry = m[1], rz = m[2];
  m[4] = ay * rz - az * ry;
  m[5] = az * rx - ax * rz;
  m[6] = ax * ry - ay * rx;
  Normalize(g, up);
  const f32 step = g[kShuttleFlightStep];
  m[12] = m[12] + ax * step;
  m[13] = m[13] + (ay * step + climb);
  m[14] = m[14] + az * step;
  g.Call(stage::kMatrixMarkChanged, matrix);
  SetMatrix(g, self, c.a_handles()[0], matrix);
  LauncherAPlaceTrail(g, self, 1);
}

void LauncherAAimAtFocus(Env& g, u32 self) {
  GuestFrame frame(g, self, 12);
  const u32 point = frame.Local(16);
  const ActorRecord focus = Focus(g);
  g.Store<f32>(point, focus.position()[0]);
  g.Store<f32>(point + 4,
               static_cast<f32>(Precise(g, f64{focus.position()[1]} + f64{g[kShuttleAimLift]})));
  g.Store<f32>(point + 8, focus.position()[2]);
  g.Call(kMatrixAimAt, Current(self), point);
}

void LauncherBFire(Env& g, u32 self) {
  const ShuttleController c = Record(g, self);
  if (c.b_state() != 0) return;
  const u32 shell = c.b_shells()[0];
  ShowFresh(g, self, shell);
  SetMatrix(g, self, shell, self + ShuttleController::kBStored);
  for (u32 k = 0; k < 3; ++k) {
    c.b_position()[k] =
        static_cast<f32>(Precise(g, f64{c.body_position()[k]} + f64{c.b_stored()[12 + k]}));
  }
  const u32 position = self + ShuttleController::kBPosition;
  SetModelPosition(g, self, shell, position);
  for (u32 k = 0; k < 3; ++k) {
    c.b_velocity()[k] = static_cast<f32>(Precise(g, 2.0 * f64{c.b_stored()[8 + k]}));
  }
  g.Call(kComponentRefCreateAt, self + ShuttleController::kShellRef, position, 0u);
  g.Call(kLauncherBPlaceTrail, self, 0u);
  c.b_state() = 1;
  c.b_timer() = kShellTimer;
}

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LauncherAFire),
    QV_SYMBOL_ROW(Thiscall, game::LauncherAStep),
    QV_SYMBOL_ROW(Thiscall, game::LauncherASteer),
    QV_SYMBOL_ROW(Thiscall, game::LauncherAPlaceTrail),
    QV_SYMBOL_ROW(Thiscall, game::LauncherAAimAtFocus),
    QV_SYMBOL_ROW(Thiscall, game::LauncherBFire),
};

}  // namespace qv::game
