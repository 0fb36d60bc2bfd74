/*
 * Moves a body back and forth along z, shows one of three forms on it and decides what launcher
 * A's object has struck. ShuttleFormStep turns the stations' states and kinds into a mode, picks
 * the form from it and fires the launcher that belongs to that form. ShuttleHitTest feeds back
 * into this: a station hit raises the kind and starts the bounce, and once both kinds pass 2 the
 * follow word is cleared, after which a hit on the shown form ends it. The routines pass these
 * values to each other through the guest controller record.
 */
#include "engine/core/image_data.h"
#include "game/behaviour/box_hits.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/machines/image_data.h"
#include "game/machines/launcher_b.h"
#include "game/machines/shuttle_calls.h"
#include "game/machines/shuttle_controller.h"
#include "game/records/actor_record.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

using namespace shuttle;

// One past the last form index, so a comparison with it also bounds the index into the form
// arrays. After ShuttleHitTest stores it, ShuttleFormStep returns at once and selects no further
// form.
constexpr u32 kNoForm = 3;
constexpr u32 kBoxBytes = 24;
// Put on the spare object: kPartHit when a station hit starts the bounce, kPartFree when the
// bounce has run down to 0.
constexpr u32 kPartFree = 0x1000007;
constexpr u32 kPartHit = 0x1000008;
constexpr f32 kNear = -345.0f;
constexpr f32 kFar = -420.0f;

u32 Owner(Env& g) {
  return g[CurrentWorldRoot(g)].child_list_owner().Get().address;
}
u32 ModelTreeOwner(Env& g) {
  return g[CurrentWorldRoot(g)].model_trees().Get().address;
}

// The box of the child's first part into `box`; false without the child or its box.
bool ChildBox(Env& g, u32 child, u32 box) {
  // The child's first word is loaded below, so a zero child has to stop here.
  if (child == 0) return false;
  return g.Call(sym::game::ChildGetBox, Owner(g), g.Load<u32>(child), box, 0u) != 0;
}

// A hit on station k: its kind raised, its components placed at its object, and below the
// final kind the camera shaken, the spare bounced and the station ended or made final.
void HitStation(Env& g, Guest<ShuttleController> self, u32 k) {
  const ShuttleController c = g[self];
  const ShuttleStation s = StationOf(g, self, k);
  const u32 object = s.children()[1];
  const f32 x = g.Load<f32>(object + 128);
  const f32 y = g.Load<f32>(object + 132);
  const f32 z = g.Load<f32>(object + 136);
  // Raised before the branches, which therefore see the new value: 0 becomes 1 and the station is
  // deactivated, 2 becomes 3 and it turns final, 3 becomes 4 and nothing but the first component
  // is placed.
  s.kind() = s.kind() + 1;
  const s32 kind = s.kind();
  g.Call(sym::game::ComponentRefCreateAtXyz, s.Address() + ShuttleStation::kRefA, x,
         static_cast<f32>(Precise(g, f64{y} - g[kWaveRiseDivisor])), z, 0u);
  if (kind > 3) return;
  const u32 shake = self.address + ShuttleController::kShake;
  g.Call(sym::game::SetMember1, shake, 150u);
  g.Call(sym::game::ComponentShakeSetTimer, shake, 3000u);
  g.Call(sym::game::ComponentShakeSetMode, shake, 2u);
  g.Call(sym::game::HandleApplyEffectTexture, ModelTreeOwner(g), u32{c.spare()}, kPartHit);
  c.bounce() = 20;
  g[CurrentActor(g)].marker() = -1;
  if (kind < 3) {
    ShuttleStationDeactivate(g, self, k);
    return;
  }
  g.Call(sym::game::ComponentRefCreateAtXyz, s.Address() + ShuttleStation::kRefB, x,
         static_cast<f32>(Precise(g, f64{y} - g[kHitSpeedStep])), z, 1u);
  // State 4 still passes the state check in ShuttleHitTest, so a final station can be struck
  // again.
  s.state() = 4;
}

}  // namespace

// Hides all three forms before showing one, so two are never left visible. The form indexes the
// arrays unchecked and must be 0 to 2.
void ShuttleSelectForm(Env& g, Guest<ShuttleController> self, u32 form) {
  const ShuttleController c = g[self];
  for (u32 f = 0; f < 3; ++f) {
    const u32 child = c.form_children()[f];
    if (child != 0) g.Store<u32>(child + 224, 0);
    Hide(g, self, c.form_handles()[f]);
  }
  const u32 child = c.form_children()[form];
  if (child != 0) g.Store<u32>(child + 224, 1);
  const u32 h = c.form_handles()[form];
  ShowFresh(g, self, h);
  // ShuttleMoveStep places just the shown form, so the newly chosen one still stands where it was
  // last shown and has to be brought to the body.
  SetModelPosition(g, self, h, self.address + ShuttleController::kBodyPosition);
  c.form() = form;
}

void ShuttleFormStep(Env& g, Guest<ShuttleController> self) {
  const ShuttleController c = g[self];
  const u32 form = c.form();
  if (form == kNoForm) return;
  c.mode() = 1;
  for (u32 k = 0; k < ShuttleController::kStationCount; ++k) {
    // Masking out 4 lets states 0 and 4 both count as idle; a station in state 1, 2 or 3 gives
    // mode 2.
    if ((StationOf(g, self, k).state() & ~4u) != 0) c.mode() = 2;
  }
  // With both stations final the spare is dropped, which opens the shown form to the fatal branch
  // of ShuttleHitTest, and mode 2 leaves launcher A as the one to be chosen.
  if (StationOf(g, self, 0).kind() > 2 && StationOf(g, self, 1).kind() > 2) {
    if (c.follow() == 1) c.follow() = 0;
    c.mode() = 2;
  } else if (c.follow() == 0) {
    c.follow() = 1;
  }
  if (form > 2) return;
  const u32 h = c.form_handles()[form];
  // With the flag set, form 1 or 2 goes back to form 0, and form 0 may pick a launcher form,
  // provided that launcher's state is 0. With it clear, the clip's progress decides the firing.
  if (g.Call(sym::game::HandleIsFlagSet, Table(g, self), h) == 1) {
    if (form != 0) {
      ShuttleSelectForm(g, self, 0);
    } else if (ShuttleFormTrigger(g, self) == 1) {
      if (c.mode() == 1 && c.b_state() == 0) ShuttleSelectForm(g, self, 1);
      if (c.mode() == 2 && c.a_state() == 0) ShuttleSelectForm(g, self, 2);
    }
    return;
  }
  // The fire call repeats on each step that finds the progress above the threshold while the flag
  // is clear.
  if (form == 2 && HandleClipProgressAbove(g, self, h, 0.75f) == 1) LauncherAFire(g, self);
  if (form == 1 && HandleClipProgressAbove(g, self, h, static_cast<f32>(0.741216778755188)) == 1) {
    LauncherBFire(g, self);
  }
}

u32 ShuttleFormTrigger(Env& g, Guest<ShuttleController> /*self*/) {
  if (g.Call(sym::game::FocusIndexInRange) == 1) return 0;
  const ActorRecord focus = g[CurrentActor(g)];
  const f64 x = focus.position()[0];
  const f64 z = focus.position()[2];
  return x > g[kShuttleTriggerX1] && x < g[kShuttleTriggerX2] && z > g[kShuttleTriggerZ1] &&
                 z < g[kShuttleTriggerZ2]
             ? 1
             : 0;
}

// The quotient is narrowed to f32 before a strict comparison, so 3 over 4 does not pass a
// threshold of 0.75.
u32 HandleClipProgressAbove(Env& g, Guest<ShuttleController> self, u32 handle, f32 threshold) {
  const u32 table = Table(g, self);
  const f64 extent = g.Call(sym::game::HandleGetAnimationTime, table, handle);
  const f64 length = g.Call(sym::game::HandleGetFloatValue, table, handle, 0u);
  const f32 q = static_cast<f32>(extent / length);
  return q > threshold ? 1 : 0;
}

u32 ShuttleHandleFlag(Env& g, Guest<ShuttleController> self, u32 handle) {
  return g.Call(sym::game::HandleIsFlagSet, Table(g, self), handle);
}

void ShuttleMoveStep(Env& g, Guest<ShuttleController> self) {
  // A tick needs at least 30 ms. The stamp then takes the current time, so a long gap yields one
  // tick and is not caught up.
  if (Now(g) - g[kShuttleMoveStamp] <= 29) return;
  g[kShuttleMoveStamp] = Now(g);
  const ShuttleController c = g[self];
  // This refers to the guest word and is no copy: assigning to z moves the body, and the position
  // address passed on below already holds the new value.
  const auto z = c.body_position()[2];
  const auto advance = [&] { z = static_cast<f32>(Precise(g, f64{z} + f64{c.z_speed()})); };
  if (c.form() == 0 && g.Call(sym::game::FocusOnSpot) == 1) {
    // Measured before the body moves. The speed turns if it points away from a focus record that
    // is far enough ahead or behind, and the extra advance doubles the step for this tick.
    const f64 dz = Precise(g, f64{g[CurrentActor(g)].position()[2]} - f64{z});
    const f64 speed = c.z_speed();
    const f64 turn_speed = g[kPvsSignThreshold];
    if (dz > g[kEntryHighY] && speed < turn_speed) {
      c.z_speed() = -c.z_speed();
    } else if (dz < g[kShuttleTurnBehind] && speed > turn_speed) {
      c.z_speed() = -c.z_speed();
    }
    advance();
  }
  advance();
  // Reaching a bound exactly already turns the body: -346 at speed 1 gives -345, which is not
  // below kNear. The sign is flipped rather than set to a direction.
  if (z < kNear) {
    if (z <= kFar) {
      z = kFar;
      c.z_speed() = -c.z_speed();
    }
  } else {
    z = kNear;
    c.z_speed() = -c.z_speed();
  }
  const u32 position = self.address + ShuttleController::kBodyPosition;
  if (c.form() < kNoForm) SetModelPosition(g, self, c.form_handles()[c.form()], position);
  if (c.follow() == 1) SetModelPosition(g, self, c.spare(), position);
  g.Call(sym::game::ComponentRefSetPositionXyz, self.address + ShuttleController::kCarrierRef,
         f32{c.body_position()[0]},
         static_cast<f32>(Precise(g, f64{c.body_position()[1]} + f64{g[kCameraOffsetDivisor]})),
         static_cast<f32>(Precise(g, f64{z} + f64{g[kPatchFactorThree]})), 1u);
}

// Swings the spare about the body's height with a shrinking offset: 20, -20, 19, -19 and so on to
// 1, -1, 0, which takes 40 steps from 20. An offset already at 0 stays there and does not run the
// ending again.
void ShuttleBounceStep(Env& g, Guest<ShuttleController> self) {
  const ShuttleController c = g[self];
  s32 v = c.bounce();
  if (v > 0) {
    v = static_cast<s32>(0u - static_cast<u32>(v));
  } else if (v < 0) {
    v = static_cast<s32>(0u - (static_cast<u32>(v) + 1u));
    if (v == 0) {
      g.Call(sym::game::HandleApplyEffectTexture, ModelTreeOwner(g), u32{c.spare()}, kPartFree);
      g[CurrentActor(g)].marker() = 0;
    }
  }
  c.bounce() = v;
  c.follow() = 1;
  GuestFrame frame(g, self.address, 12);
  const u32 point = frame.Local(16, 12);
  g.Store<f32>(point, c.body_position()[0]);
  g.Store<f32>(point + 4,
               static_cast<f32>(Precise(g, f64{c.body_position()[1]} + static_cast<f64>(v))));
  g.Store<f32>(point + 8, c.body_position()[2]);
  SetModelPosition(g, self, c.spare(), point);
}

// P gives the corners and Q the box they are tested against, so the two are not interchangeable. A
// missing box on either side counts as no hit.
u32 BoxHitsBox(Env& g, Guest<ShuttleController> self, u32 p, u32 q) {
  const Guest<ActorRecord> focus = CurrentActor(g);
  const u32 r = q != 0 ? q : (focus ? g[focus].box().Address() : 0);
  if (p == 0 || r == 0) return 0;
  return BoxCornersHitBox(g, self.address, p, r, kShuttleBoxTriangles);
}

u32 ShuttleHitTest(Env& g, Guest<ShuttleController> self) {
  const ShuttleController c = g[self];
  if (c.form() == kNoForm) return 1;
  u32 hit = 0;
  GuestFrame frame(g, self.address, 2 * kBoxBytes);
  // Launcher A's box stays in box_a for the whole test, while the second block is overwritten for
  // each object compared with it.
  const u32 box_a = frame.Local(4 + 2 * kBoxBytes, kBoxBytes);
  const u32 other = frame.Local(4 + kBoxBytes, kBoxBytes);
  // Without its own box launcher A's object meets nothing.
  const u32 a = ChildBox(g, c.a_children()[0], box_a) ? box_a : 0;
  if (g.Call(sym::game::FocusIndexInRange) == 1) {
    hit = 1;
  } else if (BoxHitsBox(g, self, a, 0) == 1) {
    FocusKnockBack(g);
    hit = 1;
  }
  if (c.form() < kNoForm && ChildBox(g, c.form_children()[c.form()], other) &&
      BoxHitsBox(g, self, a, other) == 1) {
    // While the spare is carried the form survives and the hit is merely reported.
    if (c.follow() == 0) {
      const u32 focus = CurrentActor(g).address;
      g.Call(sym::game::ApplyObjectAction, focus, 17u);
      const ActorRecord f = g[CurrentActor(g)];
      f.flags() = f.flags() | 1u;
      c.form() = kNoForm;
      g.Call(sym::game::ComponentRefCreateAt, self.address + ShuttleController::kWreckRef,
             self.address + ShuttleController::kBodyPosition, 0u);
      g.Call(sym::game::ComponentRefDetach, self.address + ShuttleController::kCarrierRef);
    }
    hit = 1;
  }
  for (u32 i = 0; i < ShuttleController::kMoverCount; ++i) {
    const ShuttleMover m = MoverOf(g, self, i);
    if (m.state() == 0 || !ChildBox(g, m.child(), other)) continue;
    if (BoxHitsBox(g, self, a, other) == 1) {
      hit = 1;
      break;
    }
  }
  for (u32 k = 0; k < ShuttleController::kStationCount; ++k) {
    const ShuttleStation s = StationOf(g, self, k);
    // Both stations are tried without a break, unlike the movers, so one call can strike the two
    // of them.
    if (s.state() != 2 && s.state() != 4) continue;
    if (!ChildBox(g, s.children()[1], other) || BoxHitsBox(g, self, a, other) != 1) continue;
    HitStation(g, self, k);
    hit = 1;
  }
  return hit;
}

void ShuttleDrawSpare(Env& g, Guest<ShuttleController> self) {
  const ShuttleController c = g[self];
  if (c.follow() != 1) return;
  g.Call(sym::game::ModelRender, g.Call(sym::game::HandleGetModel, Table(g, self), u32{c.spare()}));
}

// The rows are thiscall, so each routine takes the controller first, even ShuttleFormTrigger,
// which does not read it.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ShuttleSelectForm),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleFormStep),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleMoveStep),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleBounceStep),
    QV_SYMBOL_ROW(Thiscall, game::HandleClipProgressAbove),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleHandleFlag),
    QV_SYMBOL_ROW(Thiscall, game::BoxHitsBox),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleHitTest),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleDrawSpare),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleFormTrigger),
};

}  // namespace qv::game
