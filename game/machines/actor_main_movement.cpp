// The level hooks, the movement along the point tables, the arrival at a node, the end of an
// animation and the entry rides of the actor's main update.

#include <array>

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/transforms/matrix.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_text.h"
#include "game/machines/actor_main_unit.h"
#include "game/machines/actor_main_update.h"
#include "game/machines/image_data.h"
#include "runtime/math/math.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"

namespace qv::game::main_update {
namespace {

constexpr u32 kRailLevel = 12;
constexpr u32 kStepLevelA = 30;
constexpr u32 kStepLevelB = 6;
// kRailKind, kContinuous and kOnPoints are compared with an attribute's word(), while kEntryPath
// and kPointTable are compared with its type(). kOnPoints and kEntryPath are both 0, so swapping
// them would compile and still test the wrong field.
constexpr u32 kRailKind = 3;
constexpr u32 kContinuous = 2;
constexpr u32 kOnPoints = 0;
constexpr u32 kEntryPath = 0;
constexpr u32 kPointTable = 1;
// Bits of the actor's flags(). kWaiting sends a frame to the arrival code, kTargetNext lets the
// point of the current spot be used, and kProbed remembers that a fall has already been tested
// against the points.
constexpr u32 kWaiting = 0x1;
constexpr u32 kTargetNext = 0x4;
constexpr u32 kProbed = 0x8;
// Covers the three named bits and also 0x2. EnterNext clears the four together when the actor
// changes node.
constexpr u32 kNodeBits = 0xF;
constexpr u32 kAhead = 4;
constexpr u32 kAllActions = 53;
constexpr f32 kProbeRadius = 5.0f;
constexpr u32 kRibbonGrowing = 2;
constexpr u32 kStandAction = 10;
constexpr u32 kEntryAction = 0;
constexpr u32 kMissAction = 22;
constexpr u32 kRideAction = 18;
constexpr u32 kTurnAction = 35;
constexpr u32 kFallAction = 21;
constexpr u32 kFadeAction = 17;
constexpr u32 kLiftAction = 16;
constexpr u32 kArcAction = 0;
constexpr u32 kRiseActionA = 1;
constexpr u32 kRiseActionB = 2;
constexpr u32 kRibbonAction = 9;
constexpr u32 kNextEdgeAction = 47;
constexpr u32 kPreviousEdgeAction = 48;
// Both ends belong to the range, so actions 11, 12, 13, 14 and 15 are counted.
constexpr u32 kFirstCounted = 11;
constexpr u32 kLastCounted = 15;
constexpr u32 kCountedTimer = 14000;
constexpr u32 kNodeScript = 8;
constexpr u32 kEntryScript = 1;
constexpr u32 kTurnScript = 7;
constexpr u32 kFallObjectId = 0x7F00007;
constexpr u32 kRumbleStrength = 100;
constexpr u32 kRumbleTime = 50;
constexpr u32 kCombinePost = 2;
constexpr u32 kModelTableEntries = 6;
constexpr u32 kEndTableEntries = 4;

// The position of a label is its ArrivalCase value, so the array and the enum must keep the same
// order. kArriveNone is the last label and also stands in when the switch gives no label.
constexpr std::array<u32, 5> kArrivalLabels = {0x10319A, 0x1031A9, 0x103224, 0x103230, 0x10323A};
enum ArrivalCase : u32 { kArriveStand, kArriveStandSignal, kArriveTurn, kArriveStart, kArriveNone };
constexpr std::array<u32, 4> kEndLabels = {0x1038B4, 0x1038C0, 0x1038CC, 0x1038D8};
constexpr std::array<u32, 4> kInterpolationLabels = {0x103E53, 0x103E5F, 0x103E6B, 0x103E75};
constexpr std::array<u32, 4> kEntryLabels = {0x104182, 0x10418E, 0x10419A, 0x1041A4};
constexpr std::array<u32, 6> kEntryEndLabels = {0x104228, 0x104234, 0x104240,
                                                0x10424C, 0x10425E, 0x104268};
constexpr std::array<u32, 4> kEntryInterpolationLabels = {0x1043D1, 0x1043DD, 0x1043E9, 0x1043F3};
// What the end switches give, in the order of their labels: an action, or the restart.
constexpr u32 kRestart = 0xFFFFFFFE;
// Indexed by the position of the label in kEndLabels: the second label gives action 18, the fourth
// the restart. Both arrays need the same length and order.
constexpr std::array<u32, 4> kEndActions = {10, 18, 3, kRestart};
// Extends the table above by two: the fifth label turns the actor with action 35, the sixth picks
// kNone and so applies nothing.
constexpr std::array<u32, 6> kEntryEndActions = {10, 18, 3, kRestart, 35, kNone};

void StoreVector(const Env& g, u32 at, const Vec3Value& v) {
  StoreVec3(g, Guest<Vec3>{at}, v);
}

Vec3Value Vector(const Env& g, u32 at) {
  return LoadVec3(g, Guest<Vec3>{at});
}

// The address must not be 0. The callers here test the result of AttributeOf before they come to
// this.
ChildMotion Attribute(const Unit& u, u32 attribute) {
  return u.g[Guest<ChildMotion>{attribute}];
}

// The node of +48 and its attribute record; 0 for the record when either is missing.
u32 CurrentAttribute(const Unit& u, u32* node) {
  *node = u.FindNode(u.a.id());
  return u.AttributeOf(*node);
}

// Makes both stored matrices equal to the current one after a direct move. The positions that
// Interpolate blends lie inside these copies, so without this a later animation would start from,
// or head for, an outdated place.
void CopyMatrices(const Unit& u) {
  CopyGuest(u.g, u.a.matrix_b().Address(), u.a.transform().Address(), Matrix::kSize);
  CopyGuest(u.g, u.a.matrix_a().Address(), u.a.transform().Address(), Matrix::kSize);
}

// Runs after the path movement, and works on the position that movement left. It needs action 9
// and a ribbon in state 2; in state 1, for example, neither the actor nor the ribbon's model is
// moved.
void RibbonStep(Unit& u) {
  Env& g = u.g;
  const u32 ribbon = u.w.ribbon().Get().address;
  if (u.Action() != kRibbonAction || GetMember128(g, ribbon) != kRibbonGrowing) return;
  const u32 point = g.Call(sym::game::RibbonCurvePoint, ribbon, u.l.point);
  g.Call(sym::game::GetMoveDirection, u.self.address, u.l.t, kAhead);
  RibbonPlaceAt(g, Guest<Ribbon>{ribbon}, u.a.position().Address(), u.l.t, point);
}

// Turns the element's normal by the node's matrix into v.
void TurnedNormal(const Unit& u, u32 element, u32 node) {
  u.g.Call(sym::game::Vec3TransformVectors, u.l.v, u32{u.g[Guest<ChildKey>{element}].normal()}, 1u,
           u.NodeMatrix(node));
}

// Puts the actor directly on the point of its current spot. A missing kTargetNext, a blocked
// actor, another type or another movement word leaves it where it stands and lets the frame go on;
// a spot outside the table fails the frame.
Exit OnPoints(Unit& u, u32 node, u32 attribute) {
  Env& g = u.g;
  const ActorRecord& a = u.a;
  if ((a.flags() & kTargetNext) == 0) return Exit::kGoOn;
  const bool blocked = u.Blocked();
  const ChildMotion m = Attribute(u, attribute);
  if (m.type() != kPointTable || blocked) return Exit::kGoOn;
  // The spot is an index, so it must lie below the count: with 3 points, spot 2 is the last one
  // accepted and 3 fails. The test has to come before Element uses the index.
  if (a.spot() >= m.count()) return Exit::kFailed;
  const u32 element = u.Element(attribute, a.spot());
  // Only a target of 0 holds the actor back. The value 0xFFFFFFFF is not 0, so a node with that
  // target still places it.
  if (g[Guest<ChildListNode>{node}].target() == 0 || m.word() != kOnPoints) return Exit::kGoOn;
  g.Call(sym::game::GetMoveDirection, u.self.address, u.l.s, kAhead);
  const u32 k = u.PickDirection(element, node, u.l.s);
  TurnedNormal(u, element, node);
  // The picked index selects one of the vectors in u.l.p, and the turned normal in u.l.v goes with
  // it. TurnedNormal therefore has to run before this call.
  u.Orient(u.l.p + Vec3::kSize * k, u.l.v);
  g.Call(sym::game::Vec3TransformPoints, u32{a.position().Address()},
         u32{g[Guest<ChildKey>{element}].point()}, 1u, u.NodeMatrix(node));
  u.MarkChanged(a.transform().Address());
  CopyMatrices(u);
  return Exit::kGoOn;
}

// Moves the actor one step along the edge of its current spot, then probes a fixed distance
// further on to decide what comes next: stay on the path, change the spot, enter another node,
// stop at the edge or leave the path with action 22.
Exit Continuous(Unit& u, u32 node, u32 attribute) {
  Env& g = u.g;
  const ActorRecord& a = u.a;
  if (a.spot() >= Attribute(u, attribute).count()) return Exit::kFailed;
  const u32 element = u.Element(attribute, a.spot());
  const ChildKey e = g[Guest<ChildKey>{element}];
  const u32 b = e.edge();
  const s32 speed = e.speed();
  const u32 matrix = u.NodeMatrix(node);
  const u32 dir = u.l.scratch;
  const u32 w = u.l.v;
  g.Call(sym::game::Vec3TransformVectors, dir, e.directions() + Vec3::kSize * b, 1u, matrix);
  g.Call(sym::game::Vec3TransformVectors, w, u32{e.normal()}, 1u, matrix);
  // The node's matrix can change the length of the direction. Normalizing after the transform
  // makes the step depend on the speed and the frame time alone.
  g.Call(sym::game::Vec3Normalize, dir, dir);
  // Step length = frame time / kPvsPercentScale x speed. With 16, 16 and 4 that is 4 units, so z
  // goes from 30 to 34. A frame time of 0 gives a step of 0, and the probe below still runs.
  const Real scale = Real(g.ctx, static_cast<f64>(u64{u.d})) / Load(g, g[kPvsPercentScale]) *
                     static_cast<f64>(speed);
  StoreVector(g, dir, Vector(g, dir) * scale);
  const u32 position = a.position().Address();
  StoreVector(g, position, Vector(g, position) + Vector(g, dir));
  u.MarkChanged(a.transform().Address());
  g.Call(sym::game::GetMoveDirection, u.self.address, u.l.s, kAhead);
  const u32 k = u.PickDirection(element, node, a.transform().Address());
  u.Orient(u.l.p + Vec3::kSize * k, w);
  // HooksAndMovement hands this to SetAmbientLoop at the end, so the loop follows whether a
  // continuous step ran this frame.
  u.moved = 1;
  g.Call(sym::game::Vec3Normalize, dir, dir);
  // The direction is brought back to unit length and then scaled by kNegatingFactor, which makes
  // the look-ahead independent of the speed. With a factor of 3, an actor that has stepped to z 34
  // probes at z 37.
  StoreVector(g, dir, Vector(g, dir) * Load(g, g[kNegatingFactor]));
  const u32 ahead = u.l.t;
  StoreVector(g, ahead, Vector(g, position) + Vector(g, dir));
  const Vec3 l = g[Guest<Vec3>{ahead}];
  const u32 found = g.Call(sym::game::ProbePathNodes, u.self.address, f32{l.x()}, f32{l.y()},
                           f32{l.z()}, kProbeRadius, u.l.index, u.l.parameter, kAllActions, 1u);
  // The probe answers twice: its result is the id of the node found, and the index of the point is
  // written to u.l.index. An index of kNone means that nothing lies ahead.
  const u32 i = g.Load<u32>(u.l.index);
  if (i == kNone) {
    if (e.edge_blocked()[b] == 1) {
      // A closed edge undoes the step and the new orientation by taking back the saved matrix,
      // which still holds the state before this frame's move. It must therefore be read before
      // CopyMatrices overwrites it below.
      CopyGuest(g, a.transform().Address(), a.matrix_a().Address(), Matrix::kSize);
    } else {
      // An open edge lets the actor leave the path. It is put at the probed point, not at the
      // stepped position, and gets action 22.
      g.Call(sym::game::SetActorPositionAndAct, u.self.address, f32{l.x()}, f32{l.y()}, f32{l.z()},
             1u, kMissAction);
    }
  } else if (found == a.id()) {
    // The old spot has to be kept before the new one is stored. If the probe answers the same
    // point in the next frame too, previous_spot() becomes equal to spot(): 0 then 1 on reaching
    // point 1, and 1 then 1 one frame later.
    a.previous_spot() = u32{a.spot()};
    a.previous_id() = u32{a.id()};
    a.spot() = i;
    a.pending_action() = kStandAction;
  } else {
    const u32 other = u.AttributeOf(u.FindNode(found));
    if (other == 0) return Exit::kFailed;
    const ChildMotion m = Attribute(u, other);
    if (m.type() == kEntryPath) {
      u.Orient(dir, a.direction().Address());
      const u32 t = g.Load<u32>(u.l.parameter);
      // The parameter travels as raw bits from the probe to placement(), without a numeric
      // conversion. The entry ride later reads the same word as a float, so 0.25 found here is
      // where the ride starts.
      a.placement() = t;
      g.Call(sym::game::EntryOperationA, u.w.path_list().Get().address, u32{m.count()},
             std::bit_cast<f32>(t), u.l.point);
      const Vec3 q = g[Guest<Vec3>{u.l.point}];
      g.Call(sym::game::SetActorPositionAndAct, u.self.address, f32{q.x()}, f32{q.y()}, f32{q.z()},
             1u, kEntryAction);
      u.Script(kEntryScript);
      // Ends the frame at once, which skips the matrix copies, the ribbon step and the ambient
      // loop even though u.moved is already 1.
      return Exit::kHandled;
    }
    if (m.type() == kPointTable) {
      g.Call(sym::game::PlaceActorAtChildPoint, u.self.address, found, i);
    }
  }
  // Reached after the restored, the stepped and the newly placed outcomes, so the saved and the
  // target matrix agree with the actor in each of them.
  CopyMatrices(u);
  return Exit::kGoOn;
}

// Sets where a waiting actor is heading. The point goes to position_b() and the current position
// stays untouched; Interpolate carries the actor there while the animation plays.
Exit Target(Unit& u) {
  Env& g = u.g;
  const ActorRecord& a = u.a;
  u32 node = 0;
  const u32 attribute = CurrentAttribute(u, &node);
  if (attribute == 0) return Exit::kFailed;
  const bool blocked = u.Blocked();
  const ChildMotion m = Attribute(u, attribute);
  if (m.type() != kPointTable || blocked) return Exit::kGoOn;
  if (a.spot() >= m.count()) return Exit::kFailed;
  const u32 element = u.Element(attribute, a.spot());
  g.Call(sym::game::Vec3TransformPoints, u32{a.position_b().Address()},
         u32{g[Guest<ChildKey>{element}].point()}, 1u, u.NodeMatrix(node));
  u.MarkChanged(a.matrix_b().Address());
  // On a continuous node the actor also turns at once, in its current matrix. On other nodes the
  // orientation is left alone here.
  if (m.word() == kContinuous) {
    g.Call(sym::game::GetMoveDirection, u.self.address, u.l.s, kAhead);
    const u32 k = u.PickDirection(element, node, a.transform().Address());
    TurnedNormal(u, element, node);
    u.Orient(u.l.p + Vec3::kSize * k, u.l.v);
  }
  return Exit::kGoOn;
}

// Chooses between moving directly and only setting a target. A still action does neither. Actions
// 9, 47 and 48 take the direct branch even while kWaiting is set; other waiting actions need
// kTargetNext to get a target.
Exit Movement(Unit& u) {
  const ActorRecord& a = u.a;
  if (u.Class(u.Action()) == kStillClass) return Exit::kGoOn;
  const u32 f = a.flags();
  const u32 action = u.Action();
  if ((f & kWaiting) == 0 || action == kRibbonAction || action == kNextEdgeAction ||
      action == kPreviousEdgeAction) {
    u32 node = 0;
    const u32 attribute = CurrentAttribute(u, &node);
    if (attribute == 0) return Exit::kFailed;
    const Exit exit = Attribute(u, attribute).word() != kContinuous
                          ? OnPoints(u, node, attribute)
                          : Continuous(u, node, attribute);
    if (exit != Exit::kGoOn) return exit;
    RibbonStep(u);
    return Exit::kGoOn;
  }
  if ((f & kTargetNext) != 0) return Target(u);
  return Exit::kGoOn;
}

}  // namespace

// Runs the level's own step first and the general movement after it. A hook that takes over the
// frame returns kHandled, and then neither the movement nor the ambient loop is reached.
Exit HooksAndMovement(Unit& u) {
  Env& g = u.g;
  const u32 level = g.Load<u32>(kCurrentLevelNumber);
  if (level == kRailLevel) {
    u32 node = 0;
    const u32 attribute = CurrentAttribute(u, &node);
    if (attribute == 0) return Exit::kFailed;
    if (Attribute(u, attribute).word() == kRailKind) {
      g.Call(sym::game::RideRail, u.self.address);
      return Exit::kHandled;
    }
    u.a.respawned() = 1;
  } else if (level == kStepLevelA || level == kStepLevelB) {
    u32 node = 0;
    const u32 attribute = CurrentAttribute(u, &node);
    if (attribute == 0) return Exit::kFailed;
    if (Attribute(u, attribute).type() == kEntryPath) {
      g.Call(sym::game::ActorLevel30Step, u.self.address);
      return Exit::kHandled;
    }
    // On these two levels a node that is not an entry path plays script 8 and then moves like on
    // other levels.
    u.Script(kNodeScript);
  }
  const Exit exit = Movement(u);
  if (exit != Exit::kGoOn) return exit;
  g.Call(sym::game::SetAmbientLoop, u.moved);
  return Exit::kGoOn;
}

namespace {

// Counts how often the animation of actions 11 to 15 has ended, and returns to action 10 at the
// limit: 10 times for 11, 40 for 13, twice for 15, once for 12 and 14. An animation that is still
// playing adds nothing.
void CountRepetitions(Unit& u) {
  Env& g = u.g;
  const ActorRecord& a = u.a;
  const u32 action = u.Action();
  if (action < kFirstCounted || action > kLastCounted) return;
  const u32 handle = g.Call(sym::game::GetTableEntryWithFallback, u.self.address);
  if (g.Call(sym::game::HandleIsFlagSet, u.w.object_table().Get().address, handle) == 0) return;
  a.completions() = static_cast<u8>(a.completions() + 1);
  const u32 n = a.completions();
  const bool limit = action == 11   ? n >= 10
                     : action == 13 ? n >= 40
                     : action == 15 ? n >= 2
                                    : n != 0;
  if (!limit) return;
  // The body's elements are cleared while its address is still known; the field is then set to 0,
  // so a later limit does not clear the same body again.
  if (g[kActorCompanion] != 0) {
    g.Call(sym::game::SimBodyClearElementsThunk, u32{g[kActorCompanion]});
    g[kActorCompanion] = 0;
  }
  u.Apply(kStandAction);
  a.timer() = kCountedTimer;
  a.completions() = 0;
}

// Moves the actor between its saved and its target position by the model's progress.
void Interpolate(Unit& u, u32 index) {
  // Linear in the progress r: 0 gives the saved position, 1 the target. From (0, 0, 0) to (4, 8,
  // 12), r = 0.25 gives (1, 2, 3). r is not clamped here.
  Env& g = u.g;
  const ActorRecord& a = u.a;
  const Real r = u.Progress(index);
  const Vec3Value saved = Vector(g, a.position_a().Address());
  const Vec3Value target = Vector(g, a.position_b().Address());
  StoreVector(g, a.position().Address(),
              {saved.x + (target.x - saved.x) * r, saved.y + (target.y - saved.y) * r,
               saved.z + (target.z - saved.z) * r});
  u.MarkChanged(a.transform().Address());
}

// Raises the box by its two y values, entries 1 and 4, and leaves x and z alone. The amount is
// added to what the box already holds, so calling this twice in a frame lifts it twice.
void Lift(const Unit& u, const Real& by) {
  const auto box = u.a.box();
  box[4] = (Load(u.g, box[4]) + by).Single();
  box[1] = (Load(u.g, box[1]) + by).Single();
}

void LiftJump(Unit& u, u32 index) {
  Env& g = u.g;
  const Real r = u.Progress(index);
  const Real peak = Load(g, g[kJumpLiftPeak]);
  const Real end = Load(g, g[kJumpLiftEnd]);
  const Real h = Load(g, g[kTrackFreePullCap]);
  if (r.value() < peak.value()) {
    Lift(u, h * r / peak);
  } else if (r.value() > peak.value() && r.value() < end.value()) {
    Lift(u, h);
  } else {
    Lift(u, h * (Load(g, g[kFloatOne]) - r) / peak);
  }
}

// Adds a sine of the progress, scaled by kStageLandHeight, to both y values of the box. The
// product is added before the rounding to single, so the result is rounded once.
void LiftArc(Unit& u, u32 index) {
  Env& g = u.g;
  const Real q = u.Progress(index);
  const auto box = u.a.box();
  for (const u32 k : {4u, 1u}) {
    const Real angle = Load(g, g[kLightRadiansPerHalfTurn]) * q;
    const Real sine = angle.Step(math::Sin(angle.value()));
    box[k] = (Load(g, box[k]) + sine * f64{g[kStageLandHeight]}).Single();
  }
}

// The follow-up action a class switch gives: an action, kRestart, or kNone.
std::optional<u32> EndAction(Unit& u, u32 table, u32 entries, std::span<const u32> labels,
                             std::span<const u32> actions) {
  // Three outcomes must be kept apart: no label gives kNone, a jump out of the switch gives
  // nullopt, which the callers turn into kJumped, and a label is looked up in `actions`, which
  // must be as long as `labels`.
  const std::optional<u32> label = u.ClassCase(table, entries, labels, u.Action());
  if (!label) return kNone;
  if (*label == kJumpedAway) return std::nullopt;
  return actions[*label];
}

// Makes the next node current when it is an entry path.
Exit EnterNext(Unit& u, bool with_script) {
  // A next node without an attribute, such as kNone, ends the frame without placing the model. Any
  // type but an entry path is only placed, and next_child() stays set.
  Env& g = u.g;
  const ActorRecord& a = u.a;
  const u32 attribute = u.AttributeOf(u.FindNode(a.next_child()));
  if (attribute == 0) return Exit::kHandled;
  const ChildMotion m = Attribute(u, attribute);
  if (m.type() != kEntryPath) return Exit::kPlace;
  // The id has to be taken before next_child() is cleared in the following line.
  a.id() = u32{a.next_child()};
  a.next_child() = kNone;
  // A point table without its header turns no way.
  const u32 header = m.data();
  const bool turn = header != 0 && g[Guest<ChildKeyBlock>{header}].step_kind() != 0;
  if (turn) {
    if (with_script) u.Script(kTurnScript);
    u.Apply(kTurnAction);
  } else {
    u.Apply(kRideAction);
  }
  // Drops the state that belonged to the old node: flags of 0xB become 0, so the next frame starts
  // the ride instead of the arrival.
  a.flags() = a.flags() & ~kNodeBits;
  return Exit::kPlace;
}

// Finishes a move exactly on its target, whatever the last progress was, and makes that place the
// start of the next interpolation too.
void TakeTarget(const Unit& u) {
  const ActorRecord& a = u.a;
  CopyGuest(u.g, a.position().Address(), a.position_b().Address(), Vec3::kSize);
  CopyGuest(u.g, a.position_a().Address(), a.position_b().Address(), Vec3::kSize);
  u.MarkChanged(a.transform().Address());
  u.MarkChanged(a.matrix_a().Address());
}

// Handles the end of an animation in two ways. A pending action of the still class is applied
// directly; otherwise the class of the current action chooses the follow-up, and an entry path
// waiting as next node is entered.
Exit Queued(Unit& u) {
  Env& g = u.g;
  const ActorRecord& a = u.a;
  u32 q = a.pending_action();
  if (u.Class(q) == kStillClass) {
    // A fall is tried against the points once. If one lies under the actor, it is moved there with
    // action 0 and kProbed is set, while action 21 stays pending; the next time round the set bit
    // skips the probe and the fall is applied. With no point there, action 22 takes its place.
    if (q == kFallAction && (a.flags() & kProbed) == 0) {
      const Vec3 p = g[Guest<Vec3>{a.position().Address()}];
      const u32 r = g.Call(sym::game::ProbePathNodes, u.self.address, f32{p.x()}, f32{p.y()},
                           f32{p.z()}, 0.0f, u.l.index, u.l.parameter, kAllActions, 1u);
      if (r != kNone) {
        g.Call(sym::game::GetChildPointPosition, u.self.address, u.l.point, r,
               g.Load<u32>(u.l.index), 1u);
        const Vec3 at = g[Guest<Vec3>{u.l.point}];
        g.Call(sym::game::SetActorPositionAndAct, u.self.address, f32{at.x()}, f32{at.y()},
               f32{at.z()}, 1u, 0u);
        a.flags() = a.flags() | kProbed;
        return Exit::kHandled;
      }
      q = kMissAction;
      a.pending_action() = kMissAction;
    }
    a.flags() = a.flags() & ~kProbed;
    u.Apply(q);
    a.pending_action() = kStandAction;
    a.flags() = a.flags() & ~kTargetNext;
    TakeTarget(u);
    // Asks for the action after Apply, so a fall that was replaced by 22 clones nothing. The
    // object takes the actor's position, which TakeTarget has to set first.
    if (u.Action() == kFallAction) {
      const u32 manager = u.w.level_objects().Get().address;
      const u32 object = g.Call(sym::game::LevelObjectCloneById, manager, kFallObjectId);
      if (object != 0) {
        g.Call(sym::game::LevelObjectSetTransform, manager, object, u32{a.position().Address()});
      }
    }
    return Exit::kHandled;
  }
  const std::optional<u32> follow =
      EndAction(u, kAnimationEndTable, kEndTableEntries, kEndLabels, kEndActions);
  if (!follow) return Exit::kJumped;
  if (*follow == kRestart) {
    g.Call(sym::game::ActorRestart, u.self.address);
    return Exit::kHandled;
  }
  // Must come before Apply below, because it tests the action whose animation has just ended.
  if (u.Action() == kFadeAction) g.Call(sym::game::StartActorFade, u.self.address);
  TakeTarget(u);
  u32 node = 0;
  const u32 attribute = CurrentAttribute(u, &node);
  if (attribute == 0) return Exit::kFailed;
  const ChildMotion m = Attribute(u, attribute);
  if (m.type() == kPointTable) {
    if (a.spot() >= m.count()) return Exit::kFailed;
    const u32 element = u.Element(attribute, a.spot());
    g.Call(sym::game::GetMoveDirection, u.self.address, u.l.s, kAhead);
    const u32 k = u.PickDirection(element, node, u.l.s);
    // The element's normal as the level stores it, not turned by the node's matrix.
    u.Orient(u.l.p + Vec3::kSize * k, g[Guest<ChildKey>{element}].normal());
  }
  if (*follow != kNone) u.Apply(*follow);
  // Removes the waiting bit alone, so 0xB becomes 0xA. The other bits go only if EnterNext changes
  // the node.
  a.flags() = a.flags() & ~kWaiting;
  return EnterNext(u, true);
}

Exit AtNodeEnd(Unit& u) {
  Env& g = u.g;
  const ActorRecord& a = u.a;
  const u32 action = u.Action();
  // Only actions 9, 47 and 48 end with the turn below, and only on a point table; the rest goes
  // through Queued.
  if (action != kRibbonAction && action != kNextEdgeAction && action != kPreviousEdgeAction) {
    return Queued(u);
  }
  u32 node = 0;
  const u32 attribute = CurrentAttribute(u, &node);
  if (attribute == 0) return Exit::kFailed;
  const ChildMotion m = Attribute(u, attribute);
  if (m.type() != kPointTable) return Queued(u);
  if (a.spot() >= m.count()) return Exit::kFailed;
  const u32 element = u.Element(attribute, a.spot());
  g.Call(sym::game::Vec3TransformVectors, u.l.p, u32{g[Guest<ChildKey>{element}].directions()}, 4u,
         u.NodeMatrix(node));
  g.Call(sym::game::GetMoveDirection, u.self.address, u.l.s, kAhead);
  const u32 k = g.Call(sym::game::SelectVectorIndex, u.self.address, u.l.p, 4u, u.l.s);
  u.Apply(kStandAction);
  if (action != kRibbonAction) {
    // Steps to the neighbouring one of four directions, and the mask closes the circle: from 0 the
    // previous is 3, from 3 the next is 0. With k = 1, action 47 takes 2 and action 48 takes 0.
    // `action` was read before Apply replaced it.
    const u32 edge = action == kPreviousEdgeAction ? (k - 1) & 3 : (k + 1) & 3;
    TurnedNormal(u, element, node);
    u.Orient(u.l.p + Vec3::kSize * edge, u.l.v);
  }
  a.flags() = a.flags() & ~kWaiting;
  return Exit::kHandled;
}

// Rumbles on each call, but fades only when the previous action is not of the still class.
void Signal(Unit& u, u32 index) {
  Env& g = u.g;
  const ActorRecord& a = u.a;
  g.Call(sym::game::StartRumble, kRumbleStrength, kRumbleTime, 0u);
  if (u.Class(a.previous_action()) == kStillClass) return;
  const f64 value =
      g.Call(sym::game::HandleGetFloatValue, u.w.object_table().Get().address, u.Handle(index), 0u);
  // kPvsPercentScale + kClockDivisor x the model's float value: 16 + 4 x 1.5 gives a fade of 22,
  // converted to an integer for the call.
  const Real duration =
      Load(g, g[kPvsPercentScale]) + Load(g, g[kClockDivisor]) * Real(g.ctx, value);
  g.Call(sym::game::ScreenFadeStartMode1, static_cast<s32>(Ftol(duration.value())), 0);
  a.previous_action() = u.Action();
}

// Picks the model whose animation decides whether the wait is over: the action's own if it has
// one, otherwise one chosen by class. Until it has finished, the actor is moved towards its target
// and its box is lifted.
Exit AtNode(Unit& u) {
  Env& g = u.g;
  const u32 action = u.Action();
  std::optional<u32> x;
  if (u.HasOwnModel(action)) {
    x = action;
    Signal(u, action);
  } else {
    const std::optional<u32> label =
        u.ClassCase(kArrivalModelTable, kModelTableEntries, kArrivalLabels, action);
    if (label && *label == kJumpedAway) return Exit::kJumped;
    switch (label.value_or(kArriveNone)) {
      case kArriveStand:
        x = kStandAction;
        break;
      case kArriveStandSignal:
        x = kStandAction;
        Signal(u, kStandAction);
        break;
      case kArriveTurn:
        x = kTurnAction;
        break;
      case kArriveStart:
        x = 3;
        break;
      default:
        break;
    }
  }
  // Without an arrival model the animation counts as playing.
  if (x && u.Finished(*x)) {
    g.Call(sym::game::StopAllRumble);
    return AtNodeEnd(u);
  }
  if (action == kLiftAction && x) LiftJump(u, *x);
  if (action == kNextEdgeAction || action == kPreviousEdgeAction) return Exit::kPlace;
  // A second class switch chooses the model that supplies the progress, and it need not be the one
  // tested above. Without a model here the actor is placed where it stands.
  const std::optional<u32> y = u.ModelIndex(kInterpolationModelTable, kInterpolationLabels);
  if (y && *y == kJumpedAway) return Exit::kJumped;
  if (!y) return Exit::kPlace;
  Interpolate(u, *y);
  if (action == kArcAction) LiftArc(u, *y);
  if (action == kRiseActionA || action == kRiseActionB) Lift(u, Load(g, g[kCameraOffsetDivisor]));
  return Exit::kPlace;
}

// Evaluates the entry path at +72 into the actor's matrix, turned by the base matrix and a
// half turn about the vertical.
void EvaluateEntry(Unit& u, u32 entry) {
  Env& g = u.g;
  const ActorRecord& a = u.a;
  const u32 matrix = a.transform().Address();
  const u32 position = a.position().Address();
  g.Call(sym::game::EntryOperationB, u.w.path_list().Get().address, entry,
         g.Load<f32>(a.placement().Address()), matrix);
  // The position is set aside and zeroed so that the multiplication and the half turn affect the
  // orientation only. Left in the matrix, it would be swung around the base's origin.
  CopyGuest(g, u.l.kept, position, Vec3::kSize);
  StoreVector(g, position, {Load(g, 0.0f), Load(g, 0.0f), Load(g, 0.0f)});
  u.MarkChanged(matrix);
  g.Call(sym::game::MatrixMultiply, matrix, matrix, u32{a.base_matrix().Address()});
  StoreVector(g, u.l.axis, {Load(g, 0.0f), Load(g, 1.0f), Load(g, 0.0f)});
  g.Call(sym::game::MatrixRotate, matrix, u.l.axis, 180.0f, kCombinePost);
  CopyGuest(g, position, u.l.kept, Vec3::kSize);
  u.MarkChanged(matrix);
}

// +72 grows by (rate / L) x d / divisor, L the entry's length.
void Advance(Unit& u, u32 entry, Real rate, Real divisor) {
  Env& g = u.g;
  const u32 at = u.a.placement().Address();
  const Real length =
      Real(g.ctx, g.Call(sym::game::EntryGetFloats, u.w.path_list().Get().address, entry));
  // Starting at 0.5 with rate 1, length 2, frame time 16 and divisor 4, the parameter becomes 0.5
  // + 1 / 2 x 16 / 4 = 2.5. It is not held at 1; EntryPath deals with a value past the end in a
  // later frame.
  g.Store<f32>(at, (Load(g, g.Load<f32>(at)) + rate / length * Load(g, u.df) / divisor).Single());
}

Exit EntryPath(Unit& u, u32 attribute) {
  Env& g = u.g;
  const ActorRecord& a = u.a;
  const u32 action = u.Action();
  // For an entry path, count() holds the number of the entry in the path list, not a number of
  // points.
  const u32 entry = Attribute(u, attribute).count();
  const std::optional<u32> z = u.ModelIndex(kEntryModelTable, kEntryLabels);
  if (z && *z == kJumpedAway) return Exit::kJumped;
  if ((a.flags() & kWaiting) != 0) {
    // Without an entry model the animation counts as playing.
    if (z && u.Finished(*z)) {
      const std::optional<u32> follow =
          EndAction(u, kEntryEndTable, kModelTableEntries, kEntryEndLabels, kEntryEndActions);
      if (!follow) return Exit::kJumped;
      if (*follow == kRestart) {
        g.Call(sym::game::ActorRestart, u.self.address);
        return Exit::kHandled;
      }
      if (*follow != kNone) u.Apply(*follow);
      a.flags() = a.flags() & ~kWaiting;
      // With no next node the actor stays on this path and is still placed; EnterNext would end
      // the frame without placing it.
      if (a.next_child() == kNone) return Exit::kPlace;
      return EnterNext(u, false);
    }
    if (a.next_child() != kNone) {
      const std::optional<u32> y =
          u.ModelIndex(kEntryInterpolationModelTable, kEntryInterpolationLabels);
      if (y && *y == kJumpedAway) return Exit::kJumped;
      if (y) Interpolate(u, *y);
      if (action == kRiseActionA || action == kRiseActionB) {
        Lift(u, Load(g, g[kCameraOffsetDivisor]));
      }
      return Exit::kPlace;
    }
    // Actions 39 and 40 hold the parameter while waiting. Other actions keep riding, at the rate
    // kJumpSpeedSplit over kRoamTimeScale.
    if (action != 39 && action != 40) {
      EvaluateEntry(u, entry);
      Advance(u, entry, Real(g.ctx, g[kJumpSpeedSplit]), Real(g.ctx, g[kRoamTimeScale]));
    }
    return Exit::kPlace;
  }
  const Real p = Load(g, g.Load<f32>(a.placement().Address()));
  const Real end = Load(g, g[kFloatOne]);
  // Below 1 the ride goes on, above 1 the actor leaves the path unless its action is still, and at
  // exactly 1 neither happens.
  if (p.value() < end.value()) {
    EvaluateEntry(u, entry);
    const Real rate =
        Load(g, action == kRideAction ? g[kSplitBucketNumerator] : g[kRingEffectColumnRate]);
    Advance(u, entry, rate, Load(g, g[kClockDivisor]));
  } else if (p.value() > end.value()) {
    if (u.Class(action) != kStillClass) g.Call(sym::game::ActorOffPathStep, u.self.address, 0u);
  }
  return Exit::kPlace;
}

}  // namespace

// The repetitions are counted before the node's type is looked at, so the limit also applies on
// entry paths. The action is read again afterwards, which means that an actor just sent back to
// action 10 arrives with that action.
Exit Arrival(Unit& u) {
  u32 node = 0;
  const u32 attribute = CurrentAttribute(u, &node);
  if (attribute == 0) return Exit::kFailed;
  CountRepetitions(u);
  const u32 kind = Attribute(u, attribute).type();
  if (kind == kEntryPath) return EntryPath(u, attribute);
  if (kind != kPointTable || (u.a.flags() & kWaiting) == 0) return Exit::kPlace;
  return AtNode(u);
}

}  // namespace qv::game::main_update
