/*
 * Moves the stage's lifts up and down by a small state machine, and switches the turner objects,
 * spot flags and markers to match the height reached. In StageControllerRunLifts, state 2 lowers,
 * 3 raises, 4 snaps to the top and 5 hides the turner objects; states 0 and 1 are the resting ends
 * and do nothing. Other code starts a move by writing a lift's state, and the move then advances
 * by one step per pass. Lowering lift 2 also hands control back to the marker code through
 * marker_phase.
 */
#include <array>

#include "game/behaviour/stage_calls.h"
#include "game/behaviour/stage_controller.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"

namespace qv::game {
namespace {

using namespace stage;

constexpr std::array<u32, 4> kLiftBlocks = {0x7AFDC, 0x7B307, 0x7B47A, 0x7B697};
// The enumerators follow the order of kLiftBlocks, and a lift's state minus kFirstBlockState
// selects among them, so state 2 is kLower and state 5 is kHidden.
enum LiftBlock : u32 { kLower, kRaise, kTop, kHidden };
constexpr u32 kFirstBlockState = 2;
constexpr u32 kBlockCount = 4;
constexpr f32 kTopHeight = 13.0f;

// The rotating group's objects the lift stage switches between.
u32 StageObject(Env& g, Guest<StageController> self, u32 stage_number) {
  return g[self].turners()[stage_number];
}

// The lift's object moved to the height, its x and z kept; gives the height as placed.
f32 MoveLift(Env& g, Guest<StageController> self, u32 lift, f32 h) {
  const StageLift l = LiftOf(g, self, lift);
  // The height is recorded even when the lift has no object, so a lift without one still runs
  // through its states.
  l.height() = h;
  const u32 position = GetPosition(g, self, l.handle());
  if (position != 0) {
    GuestFrame frame(g, self.address, 12);
    const u32 copy = frame.Local(16, 12);
    for (u32 k = 0; k < 3; ++k) g.Store<u32>(copy + 4 * k, g.Load<u32>(position + 4 * k));
    g.Store<f32>(copy + 4, h);
    SetModelPosition(g, self, l.handle(), copy);
  }
  return h;
}

// Both limits are exclusive: a height equal to either one is outside the window.
bool InWindow(Env& g, f32 y) {
  return f64{y} < f64{g[kStageWindowTop]} && f64{y} > f64{g[kStageWindowBottom]};
}

void ParkLiftAreas(Env& g, Guest<StageController> self, u32 value) {
  for (const u32 lift : {1u, 2u}) {
    const u32 child = FindChild(g, self, LiftOf(g, self, lift).id());
    if (child != 0) g[Guest<AreaChild>{child}].parked() = value;
  }
}

void ResetAllMarkers(Env& g, Guest<StageController> self) {
  for (u32 i = 0; i < StageController::kMarkers; ++i) MarkerOf(g, self, i).state() = 4;
}

void Lower(Env& g, Guest<StageController> self, u32 lift) {
  const StageController c = g[self];
  const StageLift l = LiftOf(g, self, lift);
  const f32 h = static_cast<f32>(Precise(g, f64{f32{l.height()}} - f64{g[kStageLowerRate]}));
  const f32 y = MoveLift(g, self, lift, h);
  if (InWindow(g, y)) {
    if (lift == 1) {
      // Throughout this file lift_stage takes the index of the turner object that is passed first
      // to Show or put in the world; here that is 2.
      Show(g, self, StageObject(g, self, 2), StageObject(g, self, 1));
      c.lift_stage() = 2;
    } else if (lift == 2) {
      Show(g, self, StageObject(g, self, 3), StageObject(g, self, 2));
      c.lift_stage() = 3;
      // Phase 5 makes the next StageControllerRunMarkers call finish area B and then go idle.
      c.marker_phase() = 5;
      c.sequence() = 7;
      Cue(g, kCueLiftDown);
    }
  }
  if (f64{y} < f64{g[kStageLowered]}) {
    // State 1 falls outside the handled range, so the lift stops here until another state is
    // written.
    l.state() = 1;
    if (lift == 1) {
      SetSpotFlags(g, self, 0);
      ParkLiftAreas(g, self, 1);
      ResetAllMarkers(g, self);
    } else if (lift == 2) {
      ResetAllMarkers(g, self);
    }
  }
  // Runs on every lowering step for any lift, not just on the one that ends the move.
  for (u32 j = 0; j < 6; ++j) {
    g.Call(sym::game::SimBodyClearThunk, u32{c.bodies()[j]});
    g.Call(sym::game::SimBodyClearIfRunningThunk, u32{c.bodies()[j]}, 0u);
  }
}

void Raise(Env& g, Guest<StageController> self, u32 lift) {
  const StageController c = g[self];
  const StageLift l = LiftOf(g, self, lift);
  const f32 h = static_cast<f32>(Precise(g, f64{f32{l.height()}} + f64{g[kCameraShakeAtFraction]}));
  const f32 y = MoveLift(g, self, lift, h);
  if (InWindow(g, y)) {
    if (lift == 1) {
      Show(g, self, StageObject(g, self, 1), StageObject(g, self, 2));
      c.lift_stage() = 1;
    } else if (lift == 2) {
      Show(g, self, StageObject(g, self, 2), StageObject(g, self, 3));
      c.lift_stage() = 2;
    }
  }
  // The last step may overshoot, so the lift is not left here: state 4 makes the next pass set it
  // to exactly kTopHeight.
  if (y > f32{g[kStageRaiseTop]}) l.state() = 4;
}

void Top(Env& g, Guest<StageController> self, u32 lift) {
  const StageController c = g[self];
  MoveLift(g, self, lift, kTopHeight);
  if (lift == 1) {
    // Undoes what Lower did to the spot flags and parked areas when lift 1 reached the bottom.
    SetSpotFlags(g, self, 1);
    ParkLiftAreas(g, self, 0);
    Show(g, self, StageObject(g, self, 1), StageObject(g, self, 2));
    c.lift_stage() = 1;
  } else if (lift == 2) {
    SetInWorld(g, self, StageObject(g, self, 1), 0);
    SetInWorld(g, self, StageObject(g, self, 2), 1);
    SetInWorld(g, self, StageObject(g, self, 3), 0);
    c.lift_stage() = 2;
  }
  LiftOf(g, self, lift).state() = 0;
}

// The state stays 5, so the objects are hidden again on each pass until another state is written.
void Hidden(Env& g, Guest<StageController> self) {
  for (u32 i = 1; i <= 3; ++i) SetInWorld(g, self, StageObject(g, self, i), 0);
}

}  // namespace

void StageControllerRunLifts(Env& g, Guest<StageController> self) {
  const ActorRecord focus = g[CurrentActor(g)];
  // An actor assigned to lift 2's area is reassigned to lift 1's before any lift is processed.
  if (focus.id() == LiftOf(g, self, 2).id()) focus.id() = u32{LiftOf(g, self, 1).id()};
  for (u32 n = 0; n < StageController::kLifts; ++n) {
    // The order runs from the last lift to the first and matters when several finish together.
    // After a restart, lifts 2 and 1 are both in state 4: lift 2 leaves lift_stage at 2, then lift
    // 1 shows object 1 and sets it to 1, which is the result that stands.
    const u32 lift = StageController::kLifts - 1 - n;
    // Unsigned subtraction: states 0 and 1 wrap to huge values and fail the range test below, as
    // do states above 5.
    const u32 index = LiftOf(g, self, lift).state() - kFirstBlockState;
    if (index >= kBlockCount) continue;
    switch (JumpTableCase(g, kStageLiftTable, index, kLiftBlocks)) {
      case kLower:
        Lower(g, self, lift);
        break;
      case kRaise:
        Raise(g, self, lift);
        break;
      case kTop:
        Top(g, self, lift);
        break;
      case kHidden:
        Hidden(g, self);
        break;
      default:
        // Leaves the whole function, so the lower-numbered lifts are skipped for this pass too.
        return;
    }
  }
}

namespace {

const dispatch::RegisterRows kRows{QV_SYMBOL_ROW(Thiscall, game::StageControllerRunLifts)};

}  // namespace
}  // namespace qv::game
