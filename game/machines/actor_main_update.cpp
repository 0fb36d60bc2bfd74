/*
 * Runs one update step of an actor: it refreshes a box around the actor, keeps a companion object
 * in step with one action, then either plays a timed tumble or runs effects, contact, movement and
 * arrival in that order. The sections share a Unit, which holds views of the actor and world
 * records, the guest stack frame and the length of the step. Each section that can end the update
 * returns an Exit, and Finish turns it into the model placement or the routine's result. The
 * companion, the effect colours and the previous effect mode live in globals rather than in the
 * actor record, so they carry over between updates.
 */
#include "game/machines/actor_main_update.h"

#include <array>

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/transforms/matrix.h"
#include "game/bodies/body_rings.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_text.h"
#include "game/machines/actor_level_steps.h"
#include "game/machines/actor_main_unit.h"
#include "game/machines/image_data.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace main_update {
namespace {

constexpr u32 kCompanionAction = 18;
constexpr u32 kCompanionId = 0x7F00001;
constexpr u32 kCompanionStartScript = 12;
constexpr u32 kCompanionEndScript = 13;
constexpr u32 kModelTableEntries = 6;
constexpr u32 kCombinePost = 2;
constexpr u32 kNoTumbleLevel = 1;
// The three tumble limits are exclusive upper bounds on the total tumble time in milliseconds, not
// lengths of phases: the drift runs from 100 up to 1199 and the faster spin from 1200 up to 3199.
constexpr u32 kTumbleStill = 100;
constexpr u32 kTumbleDrift = 1200;
constexpr u32 kTumbleSpin = 3200;
constexpr u32 kTumbleSpinDivisor = 5;
constexpr u32 kModeFade = 3;
constexpr u32 kModeTint = 2;
constexpr u32 kModeGlow = 1;
constexpr u32 kFadeWindow = 1999;
constexpr u32 kFadeKind = 0x7F0000E;
constexpr u32 kGlowKind = 0x7F0000A;
constexpr u32 kPartFlag = 4;
constexpr u8 kTintStart = 105;
constexpr u8 kFull = 255;
constexpr u32 kRibbonGrowing = 2;
constexpr u32 kRibbonFinished = 3;
constexpr u32 kRibbonIdle = 0;
constexpr u32 kRestartKind = 1;
constexpr u32 kContactCue = 11;
constexpr u32 kContactObjectId = 0x7F00006;
constexpr u32 kLinkRecord = 16;

// The placement's and the tumble's model switches.
constexpr std::array<u32, 4> kPlacementLabels = {0x104A8A, 0x104A96, 0x104AA2, 0x104AAC};
// Order matters here, because the position of a label in this list is the index used in kModels.
// The second label gives model 35, and the fourth lies past the end of kModels and so gives no
// model.
constexpr std::array<u32, 4> kTumbleLabels = {0x1013FC, 0x101408, 0x101414, 0x10141E};
// The three-model switches give these in the order of their labels; the fourth is none.
constexpr std::array<u32, 3> kModels = {10, 35, 3};

void StoreVector(const Env& g, u32 at, const Vec3Value& v) {
  StoreVec3(g, Guest<Vec3>{at}, v);
}

Vec3Value Vector(const Env& g, u32 at) {
  return LoadVec3(g, Guest<Vec3>{at});
}

}  // namespace

// Each offset is the distance below ebp at which the local begins, and the size reaches up to the
// start of the local before it. With 12-byte vectors, p begins at 88 and its four vectors fill the
// 48 bytes up to s at 40. The last offset, 156, has to agree with kBytes, or kept would fall
// outside the frame.
Locals::Locals(const GuestFrame& f)
    : displacement(f.Local(16, Vec3::kSize)),
      axis(f.Local(28, Vec3::kSize)),
      s(f.Local(40, Vec3::kSize)),
      p(f.Local(88, 4 * Vec3::kSize)),
      v(f.Local(100, Vec3::kSize)),
      index(f.Local(104, 4)),
      parameter(f.Local(108, 4)),
      scratch(f.Local(120, Vec3::kSize)),
      point(f.Local(132, Vec3::kSize)),
      t(f.Local(144, Vec3::kSize)),
      kept(f.Local(156, Vec3::kSize)) {}

// The members are built in their declared order, which this relies on: l needs frame, and d needs
// w. The world must exist before a Unit is made, since its clock is read here. The step is an
// unsigned difference, so it stays right when the clock wraps: 5 minus 0xFFFFFFFB gives 10.
Unit::Unit(Env& env, Guest<ActorRecord> actor)
    : g(env),
      self(actor),
      a(env[actor]),
      w(env[CurrentWorldRoot(env)]),
      frame(env, actor.address, Locals::kBytes),
      l(frame),
      d(u32{w.time()} - u32{w.previous_time()}) {}

u32 Unit::Class(u32 action) const {
  return g.Load<u32>(kActionClassTable + 4 * action) & kClassBits;
}

u32 Unit::FindNode(u32 id) const {
  return g.Call(sym::game::ChildListFindById, w.child_list_owner().Get().address, id);
}

// Node 0 gives attribute 0, so the result of FindNode can be passed straight in and one test for 0
// covers both a missing node and a node without an attribute.
u32 Unit::AttributeOf(u32 node) const {
  return node == 0 ? 0 : u32{g[Guest<ChildListNode>{node}].motion()};
}

// Both the attribute and its table are followed without a test, so the attribute must be nonzero
// and n must lie within its table.
u32 Unit::Element(u32 attribute, u32 n) const {
  return g.Load<u32>(g[Guest<ChildMotion>{attribute}].data()) + ChildKey::kSize * n;
}

u32 Unit::NodeMatrix(u32 node) const {
  return g[Guest<ChildListNode>{node}].matrix();
}

void Unit::Apply(u32 action) const {
  g.Call(sym::game::ApplyObjectAction, self.address, action);
}

void Unit::Script(u32 n) const {
  g.Call(sym::game::AudioCommandScript, n);
}

void Unit::MarkChanged(u32 matrix) const {
  g.Call(sym::game::MatrixMarkChanged, matrix);
}

// Only the "no case" value becomes std::nullopt. kJumpedAway comes back as an ordinary value, so a
// caller has to compare against it before using the result as an index.
std::optional<u32> Unit::ClassCase(u32 table, u32 entries, std::span<const u32> labels,
                                   u32 action) const {
  const u32 label = ActionClassCase(g, action, table, entries, labels);
  if (label == kNoClassCase) return std::nullopt;
  return label;
}

bool Unit::HasOwnModel(u32 action) const {
  return ActionHasObjectName(g, action);
}

// An action with its own object name is its own model index and never reaches the class table.
// Otherwise the case is looked up in kModels: case 0 gives 10, case 2 gives 3, and case 3 gives
// std::nullopt. kJumpedAway has to be passed on before the range test, which would otherwise turn
// it into "no model".
std::optional<u32> Unit::ModelIndex(u32 table, std::span<const u32> labels) const {
  const u32 action = Action();
  if (HasOwnModel(action)) return action;
  const std::optional<u32> label = ClassCase(table, kModelTableEntries, labels, action);
  if (!label || *label == kJumpedAway) return label;
  if (*label >= kModels.size()) return std::nullopt;
  return kModels[*label];
}

bool Unit::Finished(u32 index) const {
  return g.Call(sym::game::HandleIsFlagSet, w.object_table().Get().address, Handle(index)) != 0;
}

Real Unit::Progress(u32 index) const {
  const f64 e =
      g.Call(sym::game::HandleGetAnimationTime, w.object_table().Get().address, Handle(index));
  const f64 length =
      g.Call(sym::game::HandleGetFloatValue, w.object_table().Get().address, Handle(index), 0u);
  return Real(g.ctx, e) / Real(g.ctx, length);
}

// The turned directions are written to the frame's p, so each call overwrites the four vectors of
// the one before.
u32 Unit::PickDirection(u32 element, u32 node, u32 against) const {
  g.Call(sym::game::Vec3TransformVectors, l.p, g[Guest<ChildKey>{element}].directions(), 4u,
         NodeMatrix(node));
  return g.Call(sym::game::SelectVectorIndex, self.address, l.p, 4u, against);
}

void Unit::Orient(u32 direction, u32 up) const {
  const Vec3 dv = g[Guest<Vec3>{direction}];
  const Vec3 uv = g[Guest<Vec3>{up}];
  g.Call(sym::game::OrientActorMatrix, self.address, f32{dv.x()}, f32{dv.y()}, f32{dv.z()},
         f32{uv.x()}, f32{uv.y()}, f32{uv.z()});
}

// An absent next child, an id that finds no node and a node without an attribute all count as not
// blocked. Only an attribute of type 0 blocks.
bool Unit::Blocked() const {
  const u32 next = a.next_child();
  if (next == kNone) return false;
  const u32 attribute = AttributeOf(FindNode(next));
  return attribute != 0 && g[Guest<ChildMotion>{attribute}].type() == 0;
}

u32 Unit::PlaceModel(u32 table, std::span<const u32> labels) {
  const std::optional<u32> index = ModelIndex(table, labels);
  // The result is whatever the jumped-to code left in eax, so it has to be read before another
  // guest call can change it.
  if (index && *index == kJumpedAway) return g.ctx.eax;
  // A class whose handler picks no model leaves the model where it stands.
  if (!index) return 1;
  PlaceHandleObject(g, self, *index);
  return 1;
}

// kGoOn and kHandled both give 1 without placing a model. A caller that wants a placement after
// the last section must therefore change kGoOn to kPlace first, as ActorMainStateMachine does.
u32 Unit::Finish(Exit exit, u32 table, std::span<const u32> labels) {
  switch (exit) {
    case Exit::kPlace:
      return PlaceModel(table, labels);
    case Exit::kFailed:
      return 0;
    case Exit::kJumped:
      return g.ctx.eax;
    case Exit::kGoOn:
    case Exit::kHandled:
      break;
  }
  return 1;
}

u32 Place(Unit& u) {
  return u.PlaceModel(kPlacementModelTable, kPlacementLabels);
}

namespace {

// The box comes from the position at the start of the update, before the tumble or the movement
// can change it. Elements 0 to 2 hold one corner and 3 to 5 the opposite one. In x and z they lie
// 2 units to either side, so x = 10 gives 12 and 8. Each sum is rounded to single precision once,
// when it is stored.
void RefreshBox(Unit& u) {
  const Env& g = u.g;
  const Vec3Value p = Vector(g, u.a.position().Address());
  const Real lift = Load(g, g[kGridPitchMargin]);
  const auto box = u.a.box();
  box[0] = (p.x + 2.0).Single();
  box[1] = (p.y + lift + 4.0).Single();
  box[2] = (p.z + 2.0).Single();
  box[3] = (p.x - 2.0).Single();
  box[4] = (p.y + lift - 4.0 + lift).Single();
  box[5] = (p.z - 2.0).Single();
}

// Compares the current action with the previous one to tell staying in the companion action,
// entering it and leaving it. The previous action is written here only on entering and leaving;
// between two other actions nothing happens.
void KeepCompanion(Unit& u) {
  Env& g = u.g;
  const ActorRecord& a = u.a;
  const u32 manager = u.w.level_objects().Get().address;
  const u32 position = a.position().Address();
  const u32 action = u.Action();
  const u32 previous = a.previous_action();
  if (action == kCompanionAction && previous == kCompanionAction) {
    if (g[kActorBody] != 0) {
      const Vec3Value p = Vector(g, position);
      const Vec3Value last = Vector(g, kCompanionLastPosition);
      StoreVector(g, u.l.displacement, {p.x - last.x, p.y - last.y, p.z - last.z});
      g.Call(sym::game::LevelObjectMove, manager, u32{g[kActorBody]}, u.l.displacement);
    }
    // The position is recorded even when there is no body, so that the next displacement covers
    // one update only.
    CopyGuest(g, kCompanionLastPosition, position, Vec3::kSize);
  } else if (action == kCompanionAction) {
    // A body left from an earlier run is cleared before its word is overwritten with the new
    // clone.
    if (g[kActorBody] != 0) {
      g.Call(sym::game::SimBodyClearElementsThunk, u32{g[kActorBody]});
      g[kActorBody] = 0;
    }
    const u32 companion = g.Call(sym::game::LevelObjectCloneById, manager, kCompanionId);
    g[kActorBody] = companion;
    // The clone is put at the actor's position before it starts emitting, so nothing is emitted
    // from the place where it was cloned.
    if (companion != 0) g.Call(sym::game::LevelObjectSetTransform, manager, companion, position);
    CopyGuest(g, kCompanionLastPosition, position, Vec3::kSize);
    if (companion != 0) g.Call(sym::game::SimBodySetEmittingThunk, companion, 1u);
    // This is set even when the clone failed, so the next update takes the staying branch instead
    // of trying to clone and running the start script again.
    a.previous_action() = kCompanionAction;
    u.Script(kCompanionStartScript);
  } else if (previous == kCompanionAction) {
    a.previous_action() = action;
    if (g[kActorBody] != 0) g.Call(sym::game::SimBodyClearElementsThunk, u32{g[kActorBody]});
    g[kActorBody] = 0;
    u.Script(kCompanionEndScript);
  }
}

// Turns the actor's matrix about its own up row with its position held at the origin.
void Spin(Unit& u, u32 angle) {
  Env& g = u.g;
  const u32 matrix = u.a.transform().Address();
  const u32 position = u.a.position().Address();
  // The position is part of the matrix, and a rotation combined after it would swing the actor
  // around the world origin. It is therefore saved in the frame, zeroed for the turn and put back.
  CopyGuest(g, u.l.kept, position, Vec3::kSize);
  StoreVector(g, position, {Load(g, 0.0f), Load(g, 0.0f), Load(g, 0.0f)});
  u.MarkChanged(matrix);
  g.Call(sym::game::MatrixRotate, matrix, u32{u.a.direction().Address()}, static_cast<f32>(angle),
         kCombinePost);
  // The matrix is not marked as changed after this write, so the caller must call MarkChanged once
  // it has finished with the position.
  CopyGuest(g, position, u.l.kept, Vec3::kSize);
}

}  // namespace

// Ends at once on level 1, without looking at the body flags; on other levels flag A removes the
// models and flag B ends the tumble. Ending returns kHandled, so no model is placed in that
// update. Otherwise the phase is chosen from the time with this step already added: 90 plus a step
// of 16 gives 106, and the whole step counts as drift. From 3200 on, only the model placement
// still happens.
Exit Tumble(Unit& u) {
  Env& g = u.g;
  const ActorRecord& a = u.a;
  bool ended = g.Load<u32>(kCurrentLevelNumber) == kNoTumbleLevel;
  if (!ended) {
    if (GetBodyFlagA(g) != 0) g.Call(sym::game::ActorRemoveAllModels, u.self.address);
    ended = GetBodyFlagB(g) != 0;
  }
  if (ended) {
    a.tumble() = 0;
    a.tumble_time() = 0;
    g.Call(sym::game::StartActorFade, u.self.address);
    return Exit::kHandled;
  }
  const u32 t = a.tumble_time() + u.d;
  a.tumble_time() = t;
  const u32 matrix = a.transform().Address();
  if (t < kTumbleStill) {
    a.flags() = 0;
    g.Call(sym::game::SetSelectionWord, 0u);
  } else if (t < kTumbleDrift) {
    const Vec3Value target = Vector(g, a.position_b().Address());
    const Vec3Value saved = Vector(g, a.position_a().Address());
    const Vec3Value v{target.x - saved.x, target.y - saved.y, target.z - saved.z};
    // The division is between integers, so a step of 16 turns by 3 and a step below 5 does not
    // turn at all. The turn comes before the drift because Spin puts the old position back.
    Spin(u, u.d / kTumbleSpinDivisor);
    const Real drift = Real(g.ctx, static_cast<f64>(u64{u.d})) / Load(g, g[kClockDivisor]);
    const u32 position = a.position().Address();
    // The offset from position_a to position_b acts as a velocity: the actor covers it once per
    // kClockDivisor of time, so the distance moved follows the length of the step.
    StoreVector(g, position, Vector(g, position) + v * drift);
    u.MarkChanged(matrix);
  } else if (t < kTumbleSpin) {
    Spin(u, 2 * u.d);
    u.MarkChanged(matrix);
  }
  return Exit::kPlace;
}

namespace {

void SetColour(Unit& u) {
  u.g.Call(sym::game::HandleSetPartValue, u.w.child_list_owner().Get().address,
           u.g.Call(sym::game::GetTableEntryWithFallback, u.self.address),
           u.g.Load<u32>(kEffectColour));
}

void SetPartFlag(Unit& u, u32 on) {
  u.g.Call(sym::game::HandleSetPartFlags, u.w.child_list_owner().Get().address,
           u.g.Call(sym::game::GetTableEntryWithFallback, u.self.address), kPartFlag, on);
}

// Hands over the address of the tint, whereas SetColour passes the colour word itself, so the tint
// has to be stored before this call.
void TintAllParts(Unit& u) {
  Env& g = u.g;
  const u32 object = g.Call(sym::game::ObjectFromHandle, u.w.object_table().Get().address,
                            g.Call(sym::game::GetTableEntryWithFallback, u.self.address));
  g.Call(sym::game::ObjectForAllParts, u.w.child_list_owner().Get().address, object, kEffectTint);
}

// The byte plus the frame step, its integer part's low 8 bits.
void Fade(Unit& u, u32 byte) {
  // The sum is cut to a byte and wraps instead of stopping at 255: 250 with a step of 16 makes
  // 266, which is stored as 10.
  const Real sum = Load(u.g, u.df) + static_cast<f64>(u.g.Load<u8>(byte));
  u.g.Store<u8>(byte, static_cast<u8>(Ftol(sum.value())));
}

Real TimeLeft(const Unit& u) {
  return Real(u.g.ctx, static_cast<f64>(u64{u32{u.a.effect_time()}}));
}

// Counts the time down, and ends it after a still action.
void CountDown(Unit& u) {
  // Callers have already checked that more time is left than the step, so the result cannot go
  // below zero: 40 left with a step of 16 leaves 24.
  u.a.effect_time() = static_cast<u32>(Ftol((TimeLeft(u) - Load(u.g, u.df)).value()));
}

void EndIfStill(Unit& u) {
  // Only the time is cleared. The mode stays set until the next update, where no time left leads
  // to the ending branch, and that branch restores the colours and stops the sound.
  if (u.Class(u.Action()) == kStillClass) u.a.effect_time() = 0;
}

void Sound(Unit& u, u32 set) {
  u.g.Call(sym::game::SetLoopSoundState, set);
}

}  // namespace

// Each mode starts up only when the previous mode was 0, so a direct change from one nonzero mode
// to another skips the new mode's setup. While a mode runs its time is counted down, and when what
// is left no longer exceeds the step, the mode is ended and its changes are undone.
void Effects(Unit& u) {
  Env& g = u.g;
  const ActorRecord& a = u.a;
  const u32 previous = g[kPreviousEffectMode];
  const u32 component = a.effect_component();
  const u32 position = a.position().Address();
  const u32 mode = a.effect_mode();
  if (mode == kModeFade) {
    if (previous == 0) {
      g.Call(sym::game::SetMember4, component, kFadeKind);
      g.Call(sym::game::ComponentRefCreateAt, component, position, 1u);
      g.Store<u8>(kEffectColour + 2, 0);
      g.Store<u8>(kEffectColour + 1, 0);
      SetPartFlag(u, 0);
      SetColour(u);
      Sound(u, 1);
    }
    // The colour moves only in the last 1999 milliseconds of the effect; before that it keeps the
    // values set at the start.
    if (a.effect_time() <= kFadeWindow) {
      Fade(u, kEffectColour + 1);
      Fade(u, kEffectColour + 2);
      SetColour(u);
    }
    if (!(TimeLeft(u).value() > Load(g, u.df).value())) {
      g.Call(sym::game::ComponentRefDetach, component);
      a.effect_time() = 0;
      a.effect_mode() = 0;
      g.Store<u8>(kEffectColour + 1, kFull);
      g.Store<u8>(kEffectColour + 2, kFull);
      SetPartFlag(u, 1);
      SetColour(u);
      Sound(u, 0);
    } else {
      g.Call(sym::game::ComponentRefBodyToPoint, component, position);
      CountDown(u);
      SetColour(u);
      EndIfStill(u);
    }
  } else if (mode == kModeTint) {
    if (previous == 0) {
      g.Store<u8>(kEffectTint, kTintStart);
      TintAllParts(u);
      Sound(u, 2);
    }
    if (a.effect_time() <= kFadeWindow) {
      Fade(u, kEffectTint);
      TintAllParts(u);
    }
    if (Load(g, u.df).value() < TimeLeft(u).value()) {
      CountDown(u);
      TintAllParts(u);
      EndIfStill(u);
    } else {
      a.effect_time() = 0;
      a.effect_mode() = 0;
      g.Store<u8>(kEffectTint, kFull);
      TintAllParts(u);
      Sound(u, 0);
    }
  } else if (mode == kModeGlow) {
    if (previous == 0) {
      g.Call(sym::game::SetMember4, component, kGlowKind);
      g.Call(sym::game::ComponentRefCreateAt, component, position, 1u);
      Sound(u, 3);
    }
    if (!(Load(g, u.df).value() < TimeLeft(u).value())) {
      a.effect_time() = 0;
      a.effect_mode() = 0;
      g.Call(sym::game::ComponentRefDetach, component);
      Sound(u, 0);
    } else {
      CountDown(u);
      g.Call(sym::game::ComponentRefBodyToPoint, component, position);
      EndIfStill(u);
    }
  }
  // The mode is read again rather than taken from the local, because an ending branch may have
  // zeroed it. The next update then sees 0, and a new effect gets its setup.
  g[kPreviousEffectMode] = u32{a.effect_mode()};
}

// Follows the ribbon's state while the contact flag is set. In the growing state the touched child
// is carried along the curve; in the finished state it is counted and removed. The flag is cleared
// once the ribbon is finished or idle; in the growing state and in other states it stays set, so
// the work goes on in the next update.
void Contact(Unit& u) {
  Env& g = u.g;
  const ActorRecord& a = u.a;
  if (a.contact_flag() == 0) return;
  const u32 ribbon = u.w.ribbon().Get().address;
  const u32 state = GetMember128(g, ribbon);
  if (state == kRibbonGrowing) {
    if (RibbonIsLatePhase(g, Guest<Ribbon>{ribbon}) == 0) return;
    const u32 node = u.FindNode(a.contact_child());
    if (node == 0) return;
    const ChildListNode n = g[Guest<ChildListNode>{node}];
    n.motion_flag() = 0;
    const u32 point = g.Call(sym::game::RibbonCurvePoint, ribbon, u.l.point);
    const u32 matrix =
        g.Call(sym::game::HandleGetMatrix, u.w.object_table().Get().address, u32{n.target()});
    // A handle that names no object has no matrix to carry.
    if (matrix == 0) return;
    // Only the position of the object's matrix is replaced, so its rotation is kept. The whole
    // matrix is then copied to the node, which keeps the two in agreement.
    CopyGuest(g, matrix + Matrix::kPosition, point, Vec3::kSize);
    u.MarkChanged(matrix);
    CopyGuest(g, n.matrix(), matrix, Matrix::kSize);
  } else if (state == kRibbonFinished) {
    const u32 node = u.FindNode(a.contact_child());
    if (node != 0) {
      const ChildListNode n = g[Guest<ChildListNode>{node}];
      const u32 attribute = n.motion();
      // A node without an attribute record counts nothing.
      if (attribute != 0) {
        const ChildMotion m = g[Guest<ChildMotion>{attribute}];
        if (m.type() == kRestartKind) {
          // Both counters are 16 bits wide and wrap: 65535 plus 1 is stored as 0. Type 1 adds to
          // word326 and plays a cue; other types add to collected.
          a.word326() = static_cast<u16>(a.word326() + m.count());
          g.Call(sym::game::PlaySoundCue, kContactCue, 0u);
        } else {
          a.collected() = static_cast<u16>(a.collected() + m.count());
        }
      }
      // A link record at 0 names no linked child.
      const u32 link_table = n.key_table();
      // The word at byte 16 of the key table is the address of the link record, and the first word
      // of that record is the linked child's id.
      const u32 link =
          n.keys_followed() == 0 || link_table == 0 ? 0 : g.Load<u32>(link_table + kLinkRecord);
      if (link != 0) {
        const u32 id = g.Load<u32>(link);
        const u32 linked = u.FindNode(id);
        if (linked != 0) {
          // The linked object is removed before its list entry, because the entry holds the target
          // needed to find it.
          g.Call(sym::game::LevelObjectRemoveById, u.w.level_objects().Get().address,
                 u32{g[Guest<ChildListNode>{linked}].target()});
        }
        if (id != kNone)
          g.Call(sym::game::ChildListRemoveById, u.w.child_list_owner().Get().address, id);
      }
      const u32 object = g.Call(sym::game::LevelObjectCloneById, u.w.level_objects().Get().address,
                                kContactObjectId);
      if (object != 0) {
        g.Call(sym::game::LevelObjectSetTransform, u.w.level_objects().Get().address, object,
               u32{a.position().Address()});
      }
      // The object goes first and the list entry last, since n is a view of that entry and both
      // its target and its id are still read here.
      g.Call(sym::game::ObjectTableRemove, u.w.object_table().Get().address, u32{n.target()});
      g.Call(sym::game::ChildListRemoveById, u.w.child_list_owner().Get().address, u32{n.id()});
    }
    // Reached even when the child was not found, so a child that has already gone does not keep
    // the contact open.
    a.contact_flag() = 0;
  } else if (state == kRibbonIdle) {
    a.contact_flag() = 0;
  }
}

}  // namespace main_update

u32 ActorMainStateMachine(Env& g, Guest<ActorRecord> self) {
  namespace m = main_update;
  const Guest<WorldRoot> world = CurrentWorldRoot(g);
  // Without a world there is no object table either.
  if (world.address == 0 || g[world].object_table().Get().address == 0) return 0;
  m::Unit u(g, self);
  m::RefreshBox(u);
  m::KeepCompanion(u);
  if (u.a.tumble() != 0) {
    // A tumble replaces the rest of the update: effects, contact and movement are skipped, and the
    // model is chosen through the tumble's own table.
    return u.Finish(m::Tumble(u), kTumbleModelTable, m::kTumbleLabels);
  }
  // This has to be set before Effects, whose fades and countdowns read df. Steps up to 16777216
  // milliseconds are held exactly in the float.
  u.df = static_cast<f32>(static_cast<f64>(u64{u.d}));
  m::Effects(u);
  m::Contact(u);
  m::Exit exit = m::HooksAndMovement(u);
  // Arrival runs only if the movement section left the update open; any other exit goes straight
  // to Finish.
  if (exit == m::Exit::kGoOn) exit = m::Arrival(u);
  if (exit == m::Exit::kGoOn) exit = m::Exit::kPlace;
  return u.Finish(exit, kPlacementModelTable, m::kPlacementLabels);
}

// Contact reads the ribbon's state through this.
u32 GetMember128(Env& g, u32 self) {
  return g.Load<u32>(self + 128);
}

u32 GetBodyFlagA(Env& g) {
  return g.Load<u32>(kRingALow);
}

u32 GetBodyFlagB(Env& g) {
  return g.Load<u32>(kRingAEnded);
}

namespace {

// Each row pairs a routine with its calling convention: Thiscall takes self in ecx, while the
// Cdecl pair take no arguments. A changed signature needs its row checked as well.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ActorMainStateMachine),
    QV_SYMBOL_ROW(Thiscall, game::GetMember128),
    QV_SYMBOL_ROW(Cdecl, game::GetBodyFlagA),
    QV_SYMBOL_ROW(Cdecl, game::GetBodyFlagB),
};

}  // namespace
}  // namespace qv::game
