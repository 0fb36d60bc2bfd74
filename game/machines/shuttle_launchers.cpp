/*
 * Fires and steps launcher A, and fires launcher B, for the shuttle controller, with progress kept
 * in the controller's own record. Launcher A's working matrix is changed in place, then handed to
 * the drawn object, and the trail is placed from it. A shot goes from idle through climbing,
 * homing and landed back to idle. Launcher B is only started here; ShuttleControllerUpdate calls
 * LauncherBStep for its flight right after LauncherAStep.
 */
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/machines/image_data.h"
#include "game/machines/launcher_b.h"
#include "game/machines/shuttle_calls.h"
#include "game/machines/shuttle_controller.h"
#include "game/records/actor_record.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

using namespace shuttle;

// The numbers are not the running order: a shot goes 0, 3, 1, 2, 0, or 0, 3, 2, 0 when the climb
// is cut short.
enum : u32 { kIdle = 0, kHoming = 1, kLanded = 2, kClimbing = 3 };

constexpr u32 kTick = 31;
constexpr f32 kClimbStep = 1.5f;
constexpr f32 kShellTimer = 70.0f;

u32 Current(Guest<ShuttleController> self) {
  return self.address + ShuttleController::kAMatrix;
}
u32 CurrentPosition(Guest<ShuttleController> self) {
  return self.address + ShuttleController::kAPosition;
}

// A steering tick: at least 31 ms since the last one, which then starts a new one.
bool SteerTick(Env& g) {
  // With the stamp at 1000, a call at 1030 fails and one at 1031 passes. Time beyond 31 ms is
  // dropped, so 40 ms frames give one tick each.
  if (Now(g) - g[kShuttleSteerStamp] < kTick) return false;
  g[kShuttleSteerStamp] = Now(g);
  return true;
}

// Ends the flight from either climbing or homing: the marker takes over the last flight matrix,
// and the landing component replaces the trail at the same spot.
void Land(Env& g, Guest<ShuttleController> self) {
  const ShuttleController c = g[self];
  const u32 marker = c.a_handles()[1];
  ShowFresh(g, self, marker);
  SetMatrix(g, self, marker, Current(self));
  Hide(g, self, c.a_handles()[0]);
  g.Call(sym::game::ComponentRefDetach, self.address + ShuttleController::kATrailRef);
  g.Call(sym::game::ComponentRefCreateAt, self.address + ShuttleController::kALandingRef,
         CurrentPosition(self), 0u);
  c.a_state() = kLanded;
}

}  // namespace

void LauncherAFire(Env& g, Guest<ShuttleController> self) {
  const ShuttleController c = g[self];
  if (c.a_state() != kIdle) return;
  // The stored matrix is relative to the form, so every shot starts from a fresh copy. Without it
  // the body position would be added to where the last flight ended. Stored y 60 with body y 10
  // starts at 70.
  CopyWords(g, Current(self), self.address + ShuttleController::kAStored, 16);
  for (u32 k = 0; k < 3; ++k) {
    const u32 at = CurrentPosition(self) + 4 * k;
    g.Store<f32>(at,
                 static_cast<f32>(Precise(g, f64{g.Load<f32>(at)} + f64{c.body_position()[k]})));
  }
  g.Call(sym::game::MatrixMarkChanged, Current(self));
  const u32 object = c.a_handles()[0];
  ShowFresh(g, self, object);
  SetMatrix(g, self, object, Current(self));
  g.Call(sym::game::ComponentRefCreateAt, self.address + ShuttleController::kLaunchRef,
         CurrentPosition(self), 0u);
  LauncherAPlaceTrail(g, self, 0);
  c.a_state() = kClimbing;
}

void LauncherAPlaceTrail(Env& g, Guest<ShuttleController> self, u32 flag) {
  PlaceLauncherTrail(g, self.address + ShuttleController::kATrailRef, CurrentPosition(self),
                     Current(self) + 32, g[kHitSpeedStep], flag);
}

void LauncherAStep(Env& g, Guest<ShuttleController> self) {
  const ShuttleController c = g[self];
  switch (u32{c.a_state()}) {
    case kIdle:
      g.Call(sym::game::ComponentRefDetach, self.address + ShuttleController::kATrailRef);
      break;
    case kHoming:
      // The hit test runs on every call, while steering waits for a tick.
      if (ShuttleHitTest(g, self) == 1) {
        Land(g, self);
      } else if (SteerTick(g)) {
        LauncherASteer(g, self, 0.0f);
      }
      break;
    case kLanded: {
      const u32 marker = c.a_handles()[1];
      SetMatrix(g, self, marker, Current(self));
      // The marker stays shown until its flag reads 1; only then can the launcher fire again.
      if (ShuttleHandleFlag(g, self, marker) == 1) {
        Hide(g, self, marker);
        c.a_state() = kIdle;
      }
      break;
    }
    case kClimbing:
      if (g.Call(sym::game::FocusIndexInRange) == 1) {
        Land(g, self);
      } else if (SteerTick(g)) {
        // The limit starts from the stored height, without the body height added on firing, so a
        // higher body shortens the climb.
        const f64 top = Precise(g, f64{c.a_stored()[13]} + g[kEntryHighX]);
        if (f64{c.a_matrix()[13]} >= top) {
          // This tick is spent on the change of state, so homing first steers at the next one.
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

void LauncherASteer(Env& g, Guest<ShuttleController> self, f32 climb) {
  const u32 matrix = Current(self);
  SteerLauncherMatrix(g, matrix, climb, g[kCameraOrbitRootBias.As<f32>()], g[kCameraNearJump]);
  g.Call(sym::game::MatrixMarkChanged, matrix);
  SetMatrix(g, self, g[self].a_handles()[0], matrix);
  LauncherAPlaceTrail(g, self, 1);
}

void LauncherAAimAtFocus(Env& g, Guest<ShuttleController> self) {
  GuestFrame frame(g, self.address, 12);
  // MatrixAimAt takes a guest address, so the point is built in a guest frame.
  const u32 point = frame.Local(16, 12);
  const ActorRecord focus = g[CurrentActor(g)];
  g.Store<f32>(point, focus.position()[0]);
  g.Store<f32>(point + 4,
               static_cast<f32>(Precise(g, f64{focus.position()[1]} + f64{g[kPatchWeight5]})));
  g.Store<f32>(point + 8, focus.position()[2]);
  g.Call(sym::game::MatrixAimAt, Current(self), point);
}

void LauncherBFire(Env& g, Guest<ShuttleController> self) {
  const ShuttleController c = g[self];
  if (c.b_state() != 0) return;
  const u32 shell = c.b_shells()[0];
  ShowFresh(g, self, shell);
  // The stored matrix supplies the rotation, but its position is relative. SetModelPosition must
  // therefore come afterwards to put the shell at body plus stored position.
  SetMatrix(g, self, shell, self.address + ShuttleController::kBStored);
  for (u32 k = 0; k < 3; ++k) {
    c.b_position()[k] =
        static_cast<f32>(Precise(g, f64{c.body_position()[k]} + f64{c.b_stored()[12 + k]}));
  }
  const u32 position = self.address + ShuttleController::kBPosition;
  SetModelPosition(g, self, shell, position);
  for (u32 k = 0; k < 3; ++k) {
    // Velocity is twice the stored third row: a row of (0, 0, 1) gives (0, 0, 2).
    c.b_velocity()[k] = static_cast<f32>(Precise(g, 2.0 * f64{c.b_stored()[8 + k]}));
  }
  g.Call(sym::game::ComponentRefCreateAt, self.address + ShuttleController::kShellRef, position,
         0u);
  g.Call(sym::game::LauncherBPlaceTrail, self.address, 0u);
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
