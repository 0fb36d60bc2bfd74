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
namespace {

constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kStep = 0;
constexpr u32 kTurnOnly = 1;
constexpr u32 kLongStep = 2;
constexpr u32 kEntry = 0;
constexpr u32 kPointTable = 1;
constexpr u32 kCorners = ChildKey::kCorners;
constexpr f32 kLongStepHeight = 21.0f;
constexpr u32 kStepCue = 0x1000000;
constexpr u32 kLongStepCue = 0x1000004;

// What a level's fixed points make of the search.
struct Found {
  u32 node;
  u32 index;
  u32 parameter;  // the float's bits
  bool give_up = false;
};

// The fixed results of levels 30, 15 and 6 for given points.
Found Override(const Env& g, const ActorRecord& a, u32 k, u32 action, Found f) {
  const u32 level = g.Load<u32>(kCurrentLevelNumber);
  const u32 id = a.id();
  const u32 spot = a.spot();
  const bool step_or_long = action == kStep || action == kLongStep;
  if (level == 30) {
    if (id == 0x4000002 && (spot == 120 || spot == 128 || spot == 136) && step_or_long) {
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
  return g.Call(sym::game::ChildListFindById, g[CurrentWorldRoot(g)].child_list_owner(), id);
}

// The point table of a node: its attribute record when the node has one of kind 1 and the
// point lies in it.
u32 PointTableOf(Env& g, u32 node) {
  return node == 0 ? 0 : u32{g[Guest<ChildListNode>{node}].motion()};
}

Vec3Value Unit(Env& g, u32 scratch, const Vec3Value& v) {
  StoreVec3(g, Guest<Vec3>{scratch}, v);
  g.Call(sym::game::Vec3Normalize, scratch, scratch);
  return LoadVec3(g, Guest<Vec3>{scratch});
}

bool Blocked(Env& g, Guest<ActorRecord> self, u32 q) {
  const Vec3 p = g[Guest<Vec3>{q}];
  return g.Call(sym::game::ActorPathBlocked, self.address, f32{p.x()}, f32{p.y()}, f32{p.z()}) != 0;
}

u32 Stay(Env& g, Guest<ActorRecord> self, u32 action) {
  const ActorRecord a = g[self];
  g.Call(sym::game::SetActorPositionAndAct, self.address, f32{a.position()[0]},
         f32{a.position()[1]}, f32{a.position()[2]}, 1u, action);
  return 1;
}

void Cue(Env& g, u32 cue, u32 q) {
  g.Call(sym::game::PlaySoundCue, cue | (g.Call(sym::game::CrtRand) & 1), q);
}

// Turns the actor to corner k of the element's corners turned through the node's matrix
// (the best match of d) with the element's up vector; gives k.
u32 Face(Env& g, Guest<ActorRecord> self, u32 corners, u32 up, u32 element, u32 matrix,
         u32 direction) {
  const ChildKey e = g[Guest<ChildKey>{element}];
  CopyGuest(g, corners, e.directions(), kCorners * Vec3::kSize);
  g.Call(sym::game::Vec3TransformVectors, corners, corners, kCorners, matrix);
  const u32 k = g.Call(sym::game::SelectVectorIndex, self.address, corners, kCorners, direction);
  g.Call(sym::game::Vec3TransformVectors, up, e.normal(), 1u, matrix);
  const Vec3 c = g[Guest<Vec3>{corners + Vec3::kSize * k}];
  const Vec3 u = g[Guest<Vec3>{up}];
  g.Call(sym::game::OrientActorMatrix, self.address, f32{c.x()}, f32{c.y()}, f32{c.z()}, f32{u.x()},
         f32{u.y()}, f32{u.z()});
  return k;
}

}  // namespace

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
  GuestFrame frame(g, self.address, kLocals);
  const u32 corners = frame.Local(kLocals + 4, kCorners * Vec3::kSize);
  const u32 up = frame.Local(kLocals + 4 - 48, Vec3::kSize);
  const u32 scratch = frame.Local(kLocals + 4 - 60, Vec3::kSize);
  const u32 q = frame.Local(kLocals + 4 - 72, Vec3::kSize);
  const u32 point = frame.Local(kLocals + 4 - 84, Vec3::kSize);
  const u32 out_index = frame.Local(12, 4);
  const u32 out_parameter = frame.Local(8, 4);
  const u32 k = Face(g, self, corners, up, element, matrix, direction);
  const u32 o = (k + 2) % kCorners;
  f32 h = 0.0f;
  if (action != kStep && action != kTurnOnly && action != kLongStep) return 0;
  const ChildKey e = g[Guest<ChildKey>{element}];
  // The corners of the action's stride: turned, or for a turn as stored.
  const u32 from = action == kTurnOnly ? e.directions() : corners;
  const Vec3Value ck = Unit(g, scratch, LoadVec3(g, Guest<Vec3>{from + Vec3::kSize * k}));
  const Vec3Value co = Unit(g, scratch, LoadVec3(g, Guest<Vec3>{from + Vec3::kSize * o}));
  const Real half = Load(g, g[kFloatHalf]);
  const Real length = Load(g, action == kLongStep ? g[kCameraTurnDivisor] : g[kPatchWeight10]);
  Vec3Value j = {(ck.x - co.x) * half * length, (ck.y - co.y) * half * length,
                 (ck.z - co.z) * half * length};
  g.Call(sym::game::Vec3TransformPoints, point, e.point(), 1u, matrix);
  const Vec3Value q0 = LoadVec3(g, Guest<Vec3>{point});
  StoreVec3(g, Guest<Vec3>{q}, q0 + j);
  if (action == kStep) {
    if (Blocked(g, self, q)) return Stay(g, self, action);
    Cue(g, kStepCue, q);
  } else if (action == kLongStep) {
    h = kLongStepHeight;
    if (Blocked(g, self, q)) {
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
  if (f.give_up || f.node == kNone || f.node == a.id()) return 0;
  a.next_child() = f.node;
  const u32 node2 = FindNode(g, f.node);
  const u32 attr2 = PointTableOf(g, node2);
  if (attr2 == 0) return 0;
  const ChildMotion kind = g[Guest<ChildMotion>{attr2}];
  if (kind.type() == kEntry) {
    a.placement() = f.parameter;
    g.Call(sym::game::EntryOperationA, g[CurrentWorldRoot(g)].path_list(), u32{kind.count()},
           std::bit_cast<f32>(f.parameter), point);
    const Vec3 p = g[Guest<Vec3>{point}];
    g.Call(sym::game::SetActorPositionAndAct, self.address, f32{p.x()}, f32{p.y()}, f32{p.z()}, 1u,
           action);
    return 1;
  }
  if (kind.type() != kPointTable) return 0;
  a.previous_spot() = u32{a.spot()};
  a.previous_id() = u32{a.id()};
  a.spot() = f.index;
  const u32 element2 = ChildPointElement(g, node2, a.spot());
  if (element2 == 0) return 0;
  const u32 matrix2 = g[Guest<ChildListNode>{node2}].matrix();
  g.Call(sym::game::Vec3TransformPoints, point, g[Guest<ChildKey>{element2}].point(), 1u, matrix2);
  const u32 k2 = Face(g, self, corners, up, element2, matrix2, direction);
  const Vec3Value lead = Unit(g, scratch, LoadVec3(g, Guest<Vec3>{corners + Vec3::kSize * k2})) *
                         Load(g, g[kAboveLastSlot]);
  StoreVec3(g, Guest<Vec3>{point}, LoadVec3(g, Guest<Vec3>{point}) + lead);
  const Vec3 p = g[Guest<Vec3>{point}];
  g.Call(sym::game::SetActorPositionAndAct, self.address, f32{p.x()}, f32{p.y()}, f32{p.z()}, 1u,
         action);
  a.id() = u32{a.next_child()};
  a.next_child() = kNone;
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ActorPathStepA),
};

}  // namespace
}  // namespace qv::game
