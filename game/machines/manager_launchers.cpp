/*
 * Flies launcher A from firing to landing. Firing places its matrix relative to the anchor and
 * starts the climb; the step routine then raises it, homes it on the focus record, shows a landing
 * marker and returns it to idle. The matrix at kAMatrix is the shared state: steering changes it,
 * then hands it to the visible object, the sound and the trail. Movement is limited to ticks,
 * while contact is checked on every homing step.
 */
#include <array>

#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/machines/image_data.h"
#include "game/machines/launcher_b.h"
#include "game/machines/manager.h"
#include "game/machines/manager_calls.h"
#include "game/records/actor_record.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

using namespace manager;
using shuttle::Now;
using shuttle::Precise;

// The numbers do not follow the flight, which runs 0, 3, 1, 2 and back to 0. A climb can also go
// straight from 3 to 2.
enum : u32 { kIdle = 0, kHoming = 1, kLanded = 2, kClimbing = 3 };
enum StepBody : u32 { kIdleBody, kHomingBody, kLandedBody, kClimbingBody };
// Must stay in the order of StepBody, since the position found in this list is what the switch
// uses as its case.
constexpr std::array<u32, 4> kStepBodies = {0x9B4FC, 0x9B50F, 0x9B67A, 0x9B70E};

constexpr u32 kTick = 31;
constexpr f32 kClimbStep = 1.5f;
constexpr f32 kStartSpeed = 1.0f;
constexpr f32 kHomingSpeed = 0.5f;
constexpr f32 kFocusHeight = 5.0f;
constexpr u32 kCueFired = 0x200001F;
constexpr u32 kCueContact = 0x2000021;

constexpr u32 kCurrentPosition = GlobalManager::kAMatrix + 48;

u32 Current(Guest<GlobalManager> self) {
  return self.address + GlobalManager::kAMatrix;
}

// A true result uses up the tick, so ask once per step. With the stamp at 1000, time 1030 gives
// false and 1031 true; the stamp then takes the current time, so late time is not carried over.
bool SteerTick(Env& g) {
  if (Now(g) - g[kManagerSteerStamp] < kTick) return false;
  g[kManagerSteerStamp] = Now(g);
  return true;
}

// Swaps the flying object for the marker at the same matrix. The contact cue is left to the
// caller, because a landing out of the climb plays none.
void Land(Env& g, Guest<GlobalManager> self) {
  const GlobalManager m = g[self];
  const u32 marker = m.a_handles()[1];
  SetFlag4(g, self, marker, 1);
  SetInWorld(g, self, marker, 1);
  StopAnimation(g, self, marker);
  SetMatrix(g, self, marker, Current(self));
  SetFlag4(g, self, m.a_handles()[0], 0);
  SetInWorld(g, self, m.a_handles()[0], 0);
  g.Call(sym::game::ComponentRefClearElements, self.address + GlobalManager::kATrailRef);
  g.Call(sym::game::ComponentRefCreateAt, self.address + GlobalManager::kALandingRef,
         self.address + kCurrentPosition, 0u);
  m.a_state() = kLanded;
}

}  // namespace

void ManagerLauncherAFire(Env& g, Guest<GlobalManager> self) {
  const GlobalManager m = g[self];
  // Firing is ignored until the previous flight, including its landing marker, is over.
  if (m.a_state() != kIdle) return;
  shuttle::CopyWords(g, Current(self), self.address + GlobalManager::kAStored, 16);
  const auto a = m.a_matrix();
  for (u32 k = 0; k < 3; ++k) {
    // Keeps the stored rotation but moves the position by the anchor's offset from the base. With
    // anchor (10, 0, -400), stored (1, 3, 3) and base (0, 1, 0), the start is (11, 2, -397).
    a[12 + k] =
        m.anchor()[12 + k] +
        (g.Load<f32>(self.address + GlobalManager::kAStored + 48 + 4 * k) - m.base()[12 + k]);
  }
  const u32 object = m.a_handles()[0];
  SetFlag4(g, self, object, 1);
  SetInWorld(g, self, object, 1);
  StopAnimation(g, self, object);
  SetMatrix(g, self, object, Current(self));
  g.Call(sym::game::ComponentRefCreateAt, self.address + GlobalManager::kBodyRefs[2],
         self.address + kCurrentPosition, 0u);
  ManagerLauncherAPlaceTrail(g, self, 0);
  m.a_state() = kClimbing;
  m.a_speed() = kStartSpeed;
  g.Call(sym::game::PlaySoundCue, kCueFired, 0u);
}

void ManagerLauncherAStep(Env& g, Guest<GlobalManager> self) {
  const GlobalManager m = g[self];
  const u32 state = m.a_state();
  // Keeps the table lookup within its four entries.
  if (state > kClimbing) return;
  switch (JumpTableCase(g, kLauncherStepTable, state, kStepBodies)) {
    case kIdleBody:
      g.Call(sym::game::ComponentRefClearElements, self.address + GlobalManager::kATrailRef);
      break;
    case kHomingBody:
      // Runs before the tick test, so a touch between ticks lands at once. The check has effects
      // of its own, such as closing the mode or knocking the focus record back.
      if (GlobalManagerCheckContact(g, self) == 1) {
        Land(g, self);
        g.Call(sym::game::PlaySoundCue, kCueContact, 0u);
      } else if (SteerTick(g)) {
        ManagerLauncherASteer(g, self, 0.0f);
        // Steering has already used the old speed. The limit is compared before the step is added,
        // so the speed can reach it and falls back one tick later: 0.5, 0.75, 1.0, 0.5.
        if (f64{m.a_speed()} < g[kStageLaunchScale]) {
          m.a_speed() = static_cast<f32>(Precise(g, f64{m.a_speed()} + g[kLauncherSpeedStep]));
        } else {
          m.a_speed() = kHomingSpeed;
        }
      }
      break;
    case kLandedBody: {
      const u32 marker = m.a_handles()[1];
      SetMatrix(g, self, marker, Current(self));
      // The marker stays in the world until its handle's flag reads 1; until then the launcher
      // cannot fire again.
      if (GlobalManagerHandleFlag(g, self, marker) == 1) {
        SetFlag4(g, self, marker, 0);
        SetInWorld(g, self, marker, 0);
        m.a_state() = kIdle;
        StopSound(g, kManagerSound1);
      }
      break;
    }
    case kClimbingBody:
      if (g.Call(sym::game::FocusIndexInRange) == 1) {
        Land(g, self);
      } else if (SteerTick(g)) {
        // The climb ends relative to the stored height, not the anchor's. The tick that finds the
        // launcher high enough only changes state and speed; it does not move it.
        const f64 top = Precise(g, f64{g.Load<f32>(self.address + GlobalManager::kAStored + 52)} +
                                       g[kManagerAnchorDrop]);
        if (top <= f64{m.a_matrix()[13]}) {
          m.a_state() = kHoming;
          m.a_speed() = kHomingSpeed;
        } else {
          ManagerLauncherASteer(g, self, kClimbStep);
        }
      }
      break;
    default:
      break;
  }
}

void ManagerLauncherASteer(Env& g, Guest<GlobalManager> self, f32 climb) {
  const GlobalManager m = g[self];
  // This writes the focus record itself, not a copy: each steering tick sets its height to 5, so a
  // record at 30 drops to 5.
  g[CurrentActor(g)].position()[1] = kFocusHeight;
  const u32 matrix = Current(self);
  SteerLauncherMatrix(g, matrix, climb, m.a_speed(), g[kCameraNearJump]);
  g.Call(sym::game::MatrixMarkChanged, matrix);
  SetMatrix(g, self, m.a_handles()[0], matrix);
  g.Store<u32>(kManagerSound1, g.Call(sym::game::UpdateSoundSource, kManagerSound1,
                                      self.address + kCurrentPosition));
  // Comes after the steering so that the trail follows the new position; firing passes 0 here for
  // a new flight.
  ManagerLauncherAPlaceTrail(g, self, 1);
}

void ManagerLauncherAPlaceTrail(Env& g, Guest<GlobalManager> self, u32 flag) {
  // Current + 32 is the matrix's at row, along which the trail is set back. At height 2 with an at
  // row of (0, 1, 0), the trail lands at height 0.
  PlaceLauncherTrail(g, self.address + GlobalManager::kATrailRef, self.address + kCurrentPosition,
                     Current(self) + 32, g[kLauncherTrailDistance], flag & 0xFF);
}

void ManagerLauncherAAimAtFocus(Env& g, Guest<GlobalManager> self) {
  GuestFrame frame(g, self.address, 12);
  const u32 point = frame.Local(16, 12);
  const ActorRecord focus = g[CurrentActor(g)];
  // The lifted point is built in the guest frame, so the focus record keeps its height. With a
  // lift of 1, a launcher at (4, 1, 3) and a focus at (4, 4, 6) differ by (0, 4, 3), giving the at
  // row (0, 0.8, 0.6).
  g.Store<f32>(point, focus.position()[0]);
  g.Store<f32>(point + 4,
               static_cast<f32>(Precise(g, f64{focus.position()[1]} + f64{g[kPatchWeight5]})));
  g.Store<f32>(point + 8, focus.position()[2]);
  MatrixAimAt(g, Current(self), point);
}

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ManagerLauncherAFire),
    QV_SYMBOL_ROW(Thiscall, game::ManagerLauncherAStep),
    QV_SYMBOL_ROW(Thiscall, game::ManagerLauncherASteer),
    QV_SYMBOL_ROW(Thiscall, game::ManagerLauncherAPlaceTrail),
    QV_SYMBOL_ROW(Thiscall, game::ManagerLauncherAAimAtFocus),
};

}  // namespace qv::game
