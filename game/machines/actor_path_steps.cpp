/*
 * Moves an actor one stride over the quads of a point table and picks what happens at the edge.
 * Both steps look up the actor's node by id and its quad by spot, then choose the quad corner that
 * best fits the wanted direction. Step A leaves the quad and probes for another node, which it may
 * join. Step B stays within one table, following neighbour links for one or two quads, jumping or
 * falling where a link is absent. The tail entries resume step B's landing from guest registers
 * and share its stack frame layout, so frame offsets and tail code must change together.
 */
#include "game/machines/actor_path_steps.h"

#include <bit>

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "game/commands/child_records.h"
#include "game/common/guest_frame.h"
#include "game/machines/image_data.h"
#include "game/machines/quad_tests.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"
#include "symbols/image.h"

namespace qv::game {
namespace detail {
void StepBTailEntryNotListed();  // not constexpr: an entry missing from the table does not compile
}  // namespace detail
namespace {

// Marks an absent node, neighbour or quad, and is also the cleared value of next_child.
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kStep = 0;
constexpr u32 kTurnOnly = 1;
constexpr u32 kLongStep = 2;
// kEntry and kPointTable are compared with a motion record's type(), not with actions, although
// the values overlap those of the actions.
constexpr u32 kEntry = 0;
constexpr u32 kPointTable = 1;
constexpr u32 kCorners = ChildKey::kCorners;
constexpr f32 kLongStepHeight = 21.0f;
// Cue ORs a random low bit into these, so that bit has to stay clear here: kLongStepCue plays as
// 0x1000004 or 0x1000005.
constexpr u32 kStepCue = 0x1000000;
constexpr u32 kLongStepCue = 0x1000004;

// What a level's fixed points make of the search.
struct Found {
  u32 node;
  u32 index;
  u32 parameter;  // the float's bits
  // Ends step A with 0 even though node may hold a usable id.
  bool give_up = false;
};

// The fixed results of levels 30, 15 and 6 for given points.
Found Override(const Env& g, const ActorRecord& a, u32 k, u32 action, Found f) {
  // Runs after the probe, so the actor has been turned and the stride's cue played before a row
  // here can cancel the step. Input that matches no row passes through unchanged.
  const u32 level = g.Load<u32>(kCurrentLevelNumber);
  const u32 id = a.id();
  const u32 spot = a.spot();
  const bool step_or_long = action == kStep || action == kLongStep;
  if (level == 30) {
    if (id == 0x4000002 && (spot == 120 || spot == 128 || spot == 136) && step_or_long) {
      // Step A treats node kNone as nothing to join and returns 0.
      return {kNone, kNone, 0};
    }
    if (id == 0x4000001 && spot == 22 && k == 3 && action == kLongStep) {
      return {0x4000001, 173, 0};
    }
  } else if (level == 15 && id == 0x4000006 && action == kLongStep) {
    if (spot == 125) return {0x4000006, 110, f.parameter};
    if (spot == 126) return {0x4000006, 109, f.parameter};
    if (spot == 565 && k == 2) return {0x4000144, 0, 0};
  } else if (level == 6) {
    if (id == 0x4000186 && spot == 0 && action == kLongStep) {
      // Keeps the probe's index and swaps only the node and the parameter. The float goes in as
      // bits because placement stores those bits, and they are cast back to a float for the entry
      // operation.
      return {0x40000E3, f.index, std::bit_cast<u32>(0.0044f)};
    }
    if (id == 0x40000DE && spot == 8 && step_or_long) {
      f.give_up = true;
      return f;
    }
  }
  return f;
}

u32 FindNode(Env& g, u32 id) {
  return g.Call(sym::game::ChildListFindById,
                g[CurrentWorldRoot(g)].child_list_owner().Get().address, id);
}

// The point table of a node: its attribute record when the node has one of kind 1 and the
// point lies in it.
u32 PointTableOf(Env& g, u32 node) {
  // Gives 0 for node 0 and otherwise whatever motion() holds, without looking at its type. Callers
  // test type() themselves; step A relies on this to accept a kEntry record at the node it
  // reaches.
  return node == 0 ? 0 : u32{g[Guest<ChildListNode>{node}].motion()};
}

// Normalises in guest memory and returns a copy, so one scratch slot can serve several calls in a
// row. Whatever scratch held before is lost.
Vec3Value Unit(Env& g, u32 scratch, const Vec3Value& v) {
  StoreVec3(g, Guest<Vec3>{scratch}, v);
  g.Call(sym::game::Vec3Normalize, scratch, scratch);
  return LoadVec3(g, Guest<Vec3>{scratch});
}

bool Blocked(Env& g, Guest<ActorRecord> self, u32 q) {
  const Vec3 p = g[Guest<Vec3>{q}];
  return g.Call(sym::game::ActorPathBlocked, self.address, f32{p.x()}, f32{p.y()}, f32{p.z()}) != 0;
}

// Performs the action at the position the actor already has, for a stride that is blocked. The 1
// lets step A return it directly as a handled step; step B discards it.
u32 Stay(Env& g, Guest<ActorRecord> self, u32 action) {
  const ActorRecord a = g[self];
  g.Call(sym::game::SetActorPositionAndAct, self.address, f32{a.position()[0]},
         f32{a.position()[1]}, f32{a.position()[2]}, 1u, action);
  return 1;
}

void Cue(Env& g, u32 cue, u32 q) {
  g.Call(sym::game::PlaySoundCue, cue | (g.Call(sym::game::CrtRand) & 1), q);
}

// The element's corners turned through the node's matrix into `corners`; gives the one that
// best matches d.
u32 Choose(Env& g, Guest<ActorRecord> self, u32 corners, u32 element, u32 matrix, u32 direction) {
  // The copy comes first because the transform works in place; turning the element's own
  // directions would alter the table for later steps. The returned index must lie below kCorners,
  // as callers use it unchecked on corners, edge_blocked and neighbours.
  CopyGuest(g, corners, g[Guest<ChildKey>{element}].directions(), kCorners * Vec3::kSize);
  g.Call(sym::game::Vec3TransformVectors, corners, corners, kCorners, matrix);
  return g.Call(sym::game::SelectVectorIndex, self.address, corners, kCorners, direction);
}

// Turns the actor to corner k of the turned corners with the element's up vector turned.
void Turn(Env& g, Guest<ActorRecord> self, u32 corners, u32 k, u32 up, u32 element, u32 matrix) {
  // Reads the corners that Choose left behind, so Choose must have run last on this same element;
  // otherwise the heading and the up vector would come from different quads.
  g.Call(sym::game::Vec3TransformVectors, up, g[Guest<ChildKey>{element}].normal(), 1u, matrix);
  const Vec3 c = g[Guest<Vec3>{corners + Vec3::kSize * k}];
  const Vec3 u = g[Guest<Vec3>{up}];
  g.Call(sym::game::OrientActorMatrix, self.address, f32{c.x()}, f32{c.y()}, f32{c.z()}, f32{u.x()},
         f32{u.y()}, f32{u.z()});
}

// Turns the actor to the corner of the element that best matches d; gives its index.
u32 Face(Env& g, Guest<ActorRecord> self, u32 corners, u32 up, u32 element, u32 matrix,
         u32 direction) {
  const u32 k = Choose(g, self, corners, element, matrix, direction);
  Turn(g, self, corners, k, up, element, matrix);
  return k;
}

}  // namespace

// Returns 1 when the actor was placed, including in place after a blocked stride, and 0 when no
// step was made. The wanted direction is handed on as the address of the stack arguments, which is
// why the three floats are unnamed.
u32 ActorPathStepA(Env& g, const kernel::Args& args, Guest<ActorRecord> self, f32, f32, f32,
                   u32 action) {
  const ActorRecord a = g[self];
  const u32 direction = args.Address(0);
  const u32 node = FindNode(g, a.id());
  const u32 attr = PointTableOf(g, node);
  if (attr == 0 || g[Guest<ChildMotion>{attr}].type() != kPointTable) return 0;
  const u32 element = ChildPointElement(g, node, a.spot());
  if (element == 0) return 0;
  const u32 matrix = g[Guest<ChildListNode>{node}].matrix();
  // The corners, the up vector, the scratch of the unit vectors, Q, the point and the
  // search's outs.
  constexpr u32 kLocals = 8 * Vec3::kSize + 8;
  // The locals are eight vectors and two words, 104 bytes. Offsets count down from ebp and start
  // at 108 because the word at ebp - 4 comes before them.
  GuestFrame frame(g, self.address, kLocals);
  const u32 corners = frame.Local(kLocals + 4, kCorners * Vec3::kSize);
  const u32 up = frame.Local(kLocals + 4 - 48, Vec3::kSize);
  const u32 scratch = frame.Local(kLocals + 4 - 60, Vec3::kSize);
  const u32 q = frame.Local(kLocals + 4 - 72, Vec3::kSize);
  const u32 point = frame.Local(kLocals + 4 - 84, Vec3::kSize);
  const u32 out_index = frame.Local(12, 4);
  const u32 out_parameter = frame.Local(8, 4);
  // Comes before the action check, so the actor is turned even when an unsupported action makes
  // the step return 0.
  const u32 k = Face(g, self, corners, up, element, matrix, direction);
  // The corner opposite k: 0 pairs with 2, and 3 gives 5 % 4 = 1.
  const u32 o = (k + 2) % kCorners;
  f32 h = 0.0f;
  if (action != kStep && action != kTurnOnly && action != kLongStep) return 0;
  const ChildKey e = g[Guest<ChildKey>{element}];
  // The corners of the action's stride: turned, or for a turn as stored.
  const u32 from = action == kTurnOnly ? e.directions() : corners;
  const Vec3Value ck = Unit(g, scratch, LoadVec3(g, Guest<Vec3>{from + Vec3::kSize * k}));
  const Vec3Value co = Unit(g, scratch, LoadVec3(g, Guest<Vec3>{from + Vec3::kSize * o}));
  // The difference of two opposite unit vectors has length 2, and the half brings it back to 1.
  // With ck = (1,0,0), co = (-1,0,0) and a half of 0.5, j becomes (length,0,0).
  const Real half = Load(g, g[kFloatHalf]);
  // Both loaded values serve here as stride lengths, whatever their names suggest: the first for
  // the long step, the second for the step and the turn.
  const Real length = Load(g, action == kLongStep ? g[kCameraTurnDivisor] : g[kPatchWeight10]);
  Vec3Value j = {(ck.x - co.x) * half * length, (ck.y - co.y) * half * length,
                 (ck.z - co.z) * half * length};
  g.Call(sym::game::Vec3TransformPoints, point, e.point(), 1u, matrix);
  const Vec3Value q0 = LoadVec3(g, Guest<Vec3>{point});
  // The target goes into q while point keeps the quad's own position, which the entry branch below
  // still passes on.
  StoreVec3(g, Guest<Vec3>{q}, q0 + j);
  if (action == kStep) {
    if (Blocked(g, self, q)) return Stay(g, self, action);
    Cue(g, kStepCue, q);
  } else if (action == kLongStep) {
    h = kLongStepHeight;
    if (Blocked(g, self, q)) {
      // A blocked long step gets one more try at half the stride from the same start. q must be
      // rewritten first, since Blocked, the cue and the probe all read it.
      j = j * half;
      StoreVec3(g, Guest<Vec3>{q}, q0 + j);
      if (Blocked(g, self, q)) return Stay(g, self, action);
    }
    Cue(g, kLongStepCue, q);
  }
  const Vec3 target = g[Guest<Vec3>{q}];
  const u32 found_node =
      g.Call(sym::game::ProbePathNodes, self.address, f32{target.x()}, f32{target.y()},
             f32{target.z()}, h, out_index, out_parameter, action, 1u);
  const Found f =
      Override(g, a, k, action, {found_node, g.Load<u32>(out_index), g.Load<u32>(out_parameter)});
  // Finding the node the actor is already on counts as no step, and next_child is left untouched
  // in that case.
  if (f.give_up || f.node == kNone || f.node == a.id()) return 0;
  a.next_child() = f.node;
  const u32 node2 = FindNode(g, f.node);
  const u32 attr2 = PointTableOf(g, node2);
  if (attr2 == 0) return 0;
  const ChildMotion kind = g[Guest<ChildMotion>{attr2}];
  // An entry record takes the actor without a spot: only placement and position change, while id
  // and spot stay and next_child keeps the found node. The position is read back from point after
  // the call, so anything the call writes there is used.
  if (kind.type() == kEntry) {
    a.placement() = f.parameter;
    g.Call(sym::game::EntryOperationA, g[CurrentWorldRoot(g)].path_list().Get().address,
           u32{kind.count()}, std::bit_cast<f32>(f.parameter), point);
    const Vec3 p = g[Guest<Vec3>{point}];
    g.Call(sym::game::SetActorPositionAndAct, self.address, f32{p.x()}, f32{p.y()}, f32{p.z()}, 1u,
           action);
    return 1;
  }
  if (kind.type() != kPointTable) return 0;
  // Both old values are saved before spot is overwritten and before id changes further down.
  a.previous_spot() = u32{a.spot()};
  a.previous_id() = u32{a.id()};
  a.spot() = f.index;
  const u32 element2 = ChildPointElement(g, node2, a.spot());
  if (element2 == 0) return 0;
  const u32 matrix2 = g[Guest<ChildListNode>{node2}].matrix();
  g.Call(sym::game::Vec3TransformPoints, point, g[Guest<ChildKey>{element2}].point(), 1u, matrix2);
  // Chooses again with the same direction, because the new quad has its own corners and matrix.
  // This replaces the contents of corners, so k no longer applies to them.
  const u32 k2 = Face(g, self, corners, up, element2, matrix2, direction);
  // Places the actor slightly past the quad's point, along the corner it now faces.
  const Vec3Value lead = Unit(g, scratch, LoadVec3(g, Guest<Vec3>{corners + Vec3::kSize * k2})) *
                         Load(g, g[kAboveLastSlot]);
  StoreVec3(g, Guest<Vec3>{point}, LoadVec3(g, Guest<Vec3>{point}) + lead);
  const Vec3 p = g[Guest<Vec3>{point}];
  g.Call(sym::game::SetActorPositionAndAct, self.address, f32{p.x()}, f32{p.y()}, f32{p.z()}, 1u,
         action);
  // id takes over next_child before that is cleared; in the reverse order the actor would end up
  // with id kNone.
  a.id() = u32{a.next_child()};
  a.next_child() = kNone;
  return 1;
}

namespace {

constexpr u32 kPointTurns = 1;
constexpr u32 kTurnAction = 33;
constexpr u32 kTurnBackAction = 34;
constexpr u32 kTurnActionObject = 47;
constexpr u32 kTurnBackActionObject = 48;
constexpr u32 kClimbAction = 8;
constexpr u32 kLandAction = 10;
constexpr u32 kFallAction = 22;
constexpr u32 kPointSet = 0x1;
constexpr u32 kOnGround = 0x4;
// Step B's frame as its tail reads it: the point at [ebp - 16], the found index at
// [ebp - 20], the action at [ebp + 20].
constexpr u32 kPointAt = 16;
constexpr u32 kFoundAt = 20;
// Equal to kFoundAt but on the other side of ebp. Above ebp lie the saved ebp (+0), the return
// address (+4), three floats (+8, +12, +16) and then the action (+20).
constexpr u32 kActionAt = 20;
// Point 12, found index 4, corners 48, up 12, scratch 12 and probe 12 make 100 bytes. With the
// actor word at ebp - 4, the probe therefore starts at ebp - 104.
constexpr u32 kStepBLocals = 100;

void Place(Env& g, Guest<ActorRecord> self, const Vec3Value& p, u32 action) {
  g.Call(sym::game::SetActorPositionAndAct, self.address, p.x.Single(), p.y.Single(), p.z.Single(),
         1u, action);
}

// Leaves the result in guest memory as well as returning it. LandOnFound depends on that when out
// is the point slot.
Vec3Value Through(Env& g, u32 out, u32 element, u32 matrix) {
  g.Call(sym::game::Vec3TransformPoints, out, g[Guest<ChildKey>{element}].point(), 1u, matrix);
  return LoadVec3(g, Guest<Vec3>{out});
}

// The actor moved onto point `to` of its own table.
void MoveTo(const ActorRecord& a, u32 to) {
  // The old spot has to be saved before it is overwritten. id itself stays, since the move is
  // within one table.
  a.previous_spot() = u32{a.spot()};
  a.previous_id() = u32{a.id()};
  a.spot() = to;
}

void Fall(Env& g, Guest<ActorRecord> self, const Vec3Value& t, u32 action) {
  // Moves the actor to t but leaves spot alone, so it still names the quad the actor stepped off.
  Place(g, self, t, action);
  const ActorRecord a = g[self];
  a.flags() = a.flags() & ~kOnGround;
  a.pending_action() = kFallAction;
}

// The landing of the jump from a neighbour, on the frame of step B.
void LandOnFound(Env& g, u32 ebp) {
  // Takes all its input from the frame instead of parameters, so step B and the tail entries can
  // share it. The actor, point, found index and action must be in their slots before the call.
  const Guest<ActorRecord> self{g.Load<u32>(ebp - 4)};
  Place(g, self, LoadVec3(g, Guest<Vec3>{ebp - kPointAt}), g.Load<u32>(ebp + kActionAt));
  const ActorRecord a = g[self];
  MoveTo(a, g.Load<u32>(ebp - kFoundAt));
  a.pending_action() = kLandAction;
}

}  // namespace

void ActorPathStepB(Env& g, const kernel::Args& args, Guest<ActorRecord> self, f32, f32, f32,
                    u32 action) {
  const ActorRecord a = g[self];
  const u32 direction = args.Address(0);
  const u32 node = FindNode(g, a.id());
  const u32 attr = PointTableOf(g, node);
  if (attr == 0 || g[Guest<ChildMotion>{attr}].type() != kPointTable) return;
  const u32 element = ChildPointElement(g, node, a.spot());
  if (element == 0) return;
  const u32 count = g[Guest<ChildMotion>{attr}].count();
  // Steps back from the actor's quad to entry 0, so that neighbour indices can be applied
  // directly. For spot 3 this subtracts three elements.
  const u32 table = element - ChildKey::kSize * a.spot();
  const u32 matrix = g[Guest<ChildListNode>{node}].matrix();
  GuestFrame frame(g, self.address, kStepBLocals);
  const u32 point = frame.Local(kPointAt, Vec3::kSize);
  const u32 found = frame.Local(kFoundAt, 4);
  const u32 corners = frame.Local(kFoundAt + kCorners * Vec3::kSize, kCorners * Vec3::kSize);
  const u32 up = frame.Local(80, Vec3::kSize);
  const u32 scratch = frame.Local(92, Vec3::kSize);
  const u32 probe = frame.Local(104, Vec3::kSize);
  // Only chooses the corner; the actor is not turned until a later branch calls Turn or Face.
  u32 k = Choose(g, self, corners, element, matrix, direction);
  // Turn actions change no spot or position: 33 is run as object action 47 and 34 as 48.
  if (action == kTurnAction || action == kTurnBackAction) {
    g.Call(sym::game::ApplyObjectAction, self.address,
           action == kTurnAction ? kTurnActionObject : kTurnBackActionObject);
    a.flags() = a.flags() | kPointSet;
    return;
  }
  const Real reach = Load(g, g[kPatchWeight10]);
  const Real lead = Load(g, g[kAboveLastSlot]);
  const Real rise = Load(g, g[kPathStepRise]);
  // Captures k by reference, so after Face has moved on to another quad it uses that quad's
  // corner. Each call also overwrites probe, the position the next Blocked tests.
  const auto ahead = [&](const Vec3Value& from, Real by) {
    const Vec3Value c = Unit(g, scratch, LoadVec3(g, Guest<Vec3>{corners + Vec3::kSize * k}));
    const Vec3Value t = from + c * by;
    StoreVec3(g, Guest<Vec3>{probe}, t);
    return t;
  };
  Vec3Value p = Through(g, point, element, matrix);
  ahead(p, reach);
  if (Blocked(g, self, probe)) return Place(g, self, p, action);
  const ChildKey e = g[Guest<ChildKey>{element}];
  // An edge of this kind is not crossed. The action runs on the spot and the actor turns to the
  // edge, unless its index() is 0, in which case nothing happens.
  if (e.edge_blocked()[k] == kPointTurns) {
    if (a.index() == 0) return;
    g.Call(sym::game::ApplyObjectAction, self.address, action);
    a.flags() = a.flags() | kPointSet;
    Turn(g, self, corners, k, up, element, matrix);
    return;
  }
  const u32 n = e.neighbours()[k];
  // The quad has no neighbour on this side, so the stride leaves the edge and the code looks for a
  // quad of the same table under the target.
  if (n == kNone) {
    Vec3Value t = p;
    if (action == kStep || action == kTurnOnly) {
      t = ahead(p, reach);
      if (action == kStep && Blocked(g, self, probe)) return void(Stay(g, self, action));
    } else if (action == kLongStep) {
      const Real jump = Load(g, g[kCameraTurnDivisor]);
      t = ahead(p, jump);
      if (Blocked(g, self, probe)) {
        t = ahead(p, jump * Load(g, g[kFloatHalf]));
        if (Blocked(g, self, probe)) return void(Stay(g, self, action));
      }
    } else {
      return;
    }
    const u32 under = g.Call(sym::game::FindQuadUnderPoint, self.address, t.x.Single(),
                             t.y.Single(), t.z.Single(), table, count, matrix);
    const u32 landing = under == kNone ? 0 : ChildPointElement(g, node, under);
    if (landing == 0) return Fall(g, self, t, action);
    const Vec3Value l = Through(g, scratch, landing, matrix);
    // A difference equal to rise still lands; only a quad higher above the target than that makes
    // the actor fall.
    if ((l.y - t.y).value() > rise.value()) return Fall(g, self, t, action);
    a.pending_action() = kLandAction;
    Place(g, self, l, action);
    return MoveTo(a, under);
  }
  if (n >= count) return;
  // Keeps the starting height, since p and the point slot are about to take the neighbour's
  // position. Both height tests below measure from it.
  const Vec3Value p1 = p;
  const u32 element2 = table + ChildKey::kSize * n;
  p = Through(g, point, element2, matrix);
  k = Face(g, self, corners, up, element2, matrix, direction);
  bool step = false;
  if (action == kStep || action == kTurnOnly) {
    const Real limit = action == kTurnOnly ? rise : Load(g, g[kStageLandedWait]);
    // Too high a neighbour starts the climb action and leaves step false. If the way ahead is then
    // clear, the function returns without changing spot; if it is blocked, the actor is still
    // placed on n.
    if ((p.y - p1.y).value() <= limit.value()) {
      step = true;
    } else {
      g.Call(sym::game::ApplyObjectAction, self.address, kClimbAction);
    }
  }
  ahead(p, reach);
  if (Blocked(g, self, probe)) {
    Place(g, self, p, action);
    a.previous_spot() = u32{a.spot()};
    a.spot() = n;
    return;
  }
  const ChildKey e2 = g[Guest<ChildKey>{element2}];
  // A long step also stops on the first neighbour when the edge beyond it is of the turning kind;
  // it then gets the landing action, which a plain step does not.
  if (step || (action == kLongStep && e2.edge_blocked()[k] == kPointTurns)) {
    Place(g, self, ahead(p, lead), action);
    if (!step) a.pending_action() = kLandAction;
    return MoveTo(a, n);
  }
  if (action != kLongStep) return;
  // From here on only a long step is left, and it tries to cross a second quad.
  const u32 m = e2.neighbours()[k];
  if (m == kNone) {
    const Vec3Value t = ahead(p, reach);
    const u32 under = g.Call(sym::game::FindQuadUnderPoint, self.address, t.x.Single(),
                             t.y.Single(), t.z.Single(), table, count, matrix);
    const u32 landing = under == kNone ? 0 : ChildPointElement(g, node, under);
    if (landing == 0) return Fall(g, self, t, action);
    Face(g, self, corners, up, landing, matrix, direction);
    // LandOnFound reads the index from this slot, so the store has to come before the call.
    g.Store<u32>(found, under);
    return LandOnFound(g, frame.Ebp());
  }
  if (m >= count) return;
  const u32 element3 = table + ChildKey::kSize * m;
  // Uses scratch as the output although ahead overwrites it later; p3 is already a copy by then.
  const Vec3Value p3 = Through(g, scratch, element3, matrix);
  // The third quad must rise less than the limit above the starting quad, not above the middle
  // one. An equal height difference stops the step, and so does a NaN because the comparison is
  // negated.
  if (!((p3.y - p1.y).value() < rise.value())) return;
  k = Face(g, self, corners, up, element3, matrix, direction);
  a.pending_action() = kLandAction;
  Place(g, self, ahead(p3, lead), action);
  MoveTo(a, m);
}

namespace {

// The instruction starts of step B's tail, each running the rest of the sequence.
enum class StepBTailFrom {
  kLoadX,
  kStoreX,
  kLoadY,
  kStoreY,
  kLoadZ,
  kStoreZ,
  kActor,
  kTurn,
  kLand
};

// Works directly on the guest registers. On entry eax points to the source vector, ecx to the
// destination and edx carries the word in transit, so each entry expects the registers its
// predecessors would have set. The cases must stay in this order, because each falls through to
// the rest of the sequence.
void RunStepBTail(X86Context& ctx, uint8_t* mem, StepBTailFrom from) {
  Env g{ctx, mem};
  switch (from) {
    case StepBTailFrom::kLoadX:
      ctx.edx = g.Load<u32>(ctx.eax);
      [[fallthrough]];
    case StepBTailFrom::kStoreX:
      g.Store<u32>(ctx.ecx, ctx.edx);
      [[fallthrough]];
    case StepBTailFrom::kLoadY:
      ctx.edx = g.Load<u32>(ctx.eax + 4);
      [[fallthrough]];
    case StepBTailFrom::kStoreY:
      g.Store<u32>(ctx.ecx + 4, ctx.edx);
      [[fallthrough]];
    case StepBTailFrom::kLoadZ:
      ctx.edx = g.Load<u32>(ctx.eax + 8);
      [[fallthrough]];
    case StepBTailFrom::kStoreZ:
      g.Store<u32>(ctx.ecx + 8, ctx.edx);
      [[fallthrough]];
    case StepBTailFrom::kActor:
      ctx.ecx = g.Load<u32>(ctx.ebp - 4);
      [[fallthrough]];
    case StepBTailFrom::kTurn: {
      // The corner and the up vector the body pushed, popped by the callee.
      f32 v[6];
      // The six floats are read before esp moves past them. The 24 bytes are dropped here because
      // the host call receives the values as arguments.
      for (u32 i = 0; i < 6; ++i) v[i] = g.Load<f32>(ctx.esp + 4 * i);
      ctx.esp += 24;
      g.Call(sym::game::OrientActorMatrix, ctx.ecx, v[0], v[1], v[2], v[3], v[4], v[5]);
      [[fallthrough]];
    }
    case StepBTailFrom::kLand:
      LandOnFound(g, ctx.ebp);
      // Unwinds step B's frame: dropping the locals, restoring the caller's ebp, then skipping the
      // 4-byte return address and 16 bytes of arguments, the three floats and the action.
      ctx.esp = ctx.ebp;
      ctx.ebp = cpu::Pop(ctx, mem);
      ctx.esp += 4 + 16;
  }
}

struct StepBTailEntry {
  u32 entry;
  StepBTailFrom from;
};
constexpr StepBTailEntry kStepBTails[] = {
    {0x1000C6, StepBTailFrom::kLoadX}, {0x1000C8, StepBTailFrom::kStoreX},
    {0x1000CA, StepBTailFrom::kLoadY}, {0x1000CD, StepBTailFrom::kStoreY},
    {0x1000D0, StepBTailFrom::kLoadZ}, {0x1000D3, StepBTailFrom::kStoreZ},
    {0x1000D6, StepBTailFrom::kActor}, {0x1000D9, StepBTailFrom::kTurn},
    {0x1000DE, StepBTailFrom::kLand},
};
// Runs at compile time, so an address without a table row stops the build instead of picking a
// wrong starting point at run time.
consteval StepBTailFrom StepBTailFor(u32 entry) {
  for (const StepBTailEntry& t : kStepBTails) {
    if (t.entry == entry) return t.from;
  }
  detail::StepBTailEntryNotListed();
  // Reached by no successful evaluation, as the call above cannot be evaluated at compile time; it
  // only gives the function a return value on this path.
  return StepBTailFrom::kLand;
}

}  // namespace

// Each address registered below needs a row in kStepBTails. The reverse is not checked: a table
// row without a registration still compiles.
template <u32 Entry>
void ActorPathStepBTail(X86Context& ctx, uint8_t* mem) {
  RunStepBTail(ctx, mem, StepBTailFor(Entry));
}

namespace {

// clang-format off
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ActorPathStepA),
    QV_SYMBOL_ROW(Thiscall, game::ActorPathStepB),
    QV_TAIL_ROW(game::ActorPathStepBTail<0x1000C6>),
    QV_TAIL_ROW(game::ActorPathStepBTail<0x1000C8>),
    QV_TAIL_ROW(game::ActorPathStepBTail<0x1000CA>),
    QV_TAIL_ROW(game::ActorPathStepBTail<0x1000CD>),
    QV_TAIL_ROW(game::ActorPathStepBTail<0x1000D0>),
    QV_TAIL_ROW(game::ActorPathStepBTail<0x1000D3>),
    QV_TAIL_ROW(game::ActorPathStepBTail<0x1000D6>),
    QV_TAIL_ROW(game::ActorPathStepBTail<0x1000D9>),
    QV_TAIL_ROW(game::ActorPathStepBTail<0x1000DE>),
};
// clang-format on

}  // namespace
}  // namespace qv::game
