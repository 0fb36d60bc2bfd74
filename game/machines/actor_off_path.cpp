/*
 * Turns a pad word into a direction selector and an action, probes for a node in that direction
 * and moves the actor there. The control step picks the pair and hands it to Move, which works out
 * the probe point and asks ProbePathNodes. No node, or the actor's own, goes to StayOnNode for a
 * fallback; another node goes to StepOnto, which places the actor on its curve or point. They
 * share the actor record, where next_child holds the node aimed at until id takes it over, and one
 * guest frame for the vectors passed by guest address.
 */
#include "game/machines/actor_off_path.h"

#include <array>
#include <bit>

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/commands/child_records.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/machines/image_data.h"
#include "game/machines/quad_tests.h"
#include "game/records/world_root.h"
#include "game/shell/shell.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

constexpr u32 kNone = 0xFFFFFFFF;
constexpr s32 kBlockedAction = 18;
constexpr u32 kTurnClass = 6;
constexpr u32 kClassBits = 0x7;
constexpr u32 kOwnLaunchBit = 0x80;
constexpr u32 kNoSelector = 0;
constexpr u32 kAhead = 4;
constexpr u32 kStepLeftAction = 37;
constexpr u32 kStepRightAction = 36;
constexpr u32 kTurnAction = 35;
constexpr u32 kIdleAction = 10;
constexpr u32 kHangAction = 38;
constexpr u32 kMissAction = 40;
constexpr u32 kOwnNodeAction = 22;
constexpr u32 kOwnNodeOtherAction = 39;
constexpr u32 kStandAction = 0;
constexpr u32 kCurveEntry = 0;
constexpr u32 kPointTable = 1;
constexpr u32 kAllActions = 53;
constexpr u32 kPointSet = 0x1;
constexpr u32 kProbeSlots = 2;
enum MoveCase : u32 { kLeft, kRight, kFarAhead, kHere };
// A label's place here is the MoveCase value that the switch in Move receives, so both lists must
// keep the same order.
constexpr std::array<u32, 4> kMoveLabels = {0xFCF7C, 0xFCFC0, 0xFCFEF, 0xFD01E};

u32 ClassOf(const Env& g, s32 action) {
  return g.Load<u32>(kActionClassTable + 4 * static_cast<u32>(action)) & kClassBits;
}

void Apply(Env& g, Guest<ActorRecord> self, u32 action) {
  g.Call(sym::game::ApplyObjectAction, self.address, action);
}

void Script(Env& g, u32 n) {
  g.Call(sym::game::AudioCommandScript, n);
}

// Gives 0 when no child has the id; callers test for that before they read the record.
u32 FindNode(Env& g, u32 id) {
  return g.Call(sym::game::ChildListFindById,
                g[CurrentWorldRoot(g)].child_list_owner().Get().address, id);
}

void CopyMatrices(Env& g, const ActorRecord& a) {
  CopyGuest(g, a.matrix_a().Address(), a.transform().Address(), Matrix::kSize);
  CopyGuest(g, a.matrix_b().Address(), a.transform().Address(), Matrix::kSize);
}

// Nothing found beside the actor, or only its own node.
void StayOnNode(Env& g, Guest<ActorRecord> self, u32 found, u32 m) {
  const ActorRecord a = g[self];
  // The placement word holds float bits. On its own node and below the limit the actor just starts
  // the action: its matrices and next_child stay as they are.
  if (found == a.id() &&
      Load(g, g.Load<f32>(a.placement().Address())).value() < Load(g, g[kFloatOne]).value()) {
    Apply(g, self, m);
  } else {
    if (found == kNone) {
      if (ClassOf(g, a.index()) == kTurnClass) {
        // A side step with nothing found still plays, with the actor's own node as target; a turn
        // or idle in the same class becomes the miss action. Outside class 6 no action starts, yet
        // the matrices and the flag below are still set.
        if (m == kStepRightAction || m == kStepLeftAction) {
          a.next_child() = u32{a.id()};
          Apply(g, self, m);
        } else {
          Apply(g, self, kMissAction);
        }
      }
    } else {
      // Here the actor is on its own node with the placement at or past the limit. A missing
      // record returns with next_child already set, but without the matrix copies or the flag.
      a.next_child() = found;
      const u32 node = FindNode(g, found);
      const u32 attr = node == 0 ? 0 : u32{g[Guest<ChildListNode>{node}].motion()};
      const u32 header = attr == 0 ? 0 : u32{g[Guest<ChildMotion>{attr}].data()};
      // A child, attribute record or header the level does not have ends the step.
      if (header == 0) return;
      Apply(
          g, self,
          g[Guest<ChildKeyBlock>{header}].step_kind() == 0 ? kOwnNodeAction : kOwnNodeOtherAction);
    }
    CopyMatrices(g, a);
  }
  a.flags() = a.flags() | kPointSet;
}

void StepOnto(Env& g, Guest<ActorRecord> self, const GuestFrame& frame, u32 found, u32 s, u32 m,
              u32 index, u32 parameter) {
  const ActorRecord a = g[self];
  // Set before the lookups, so a node without a record returns with next_child changed and id as
  // it was.
  a.next_child() = found;
  const u32 node = FindNode(g, found);
  const u32 attr = node == 0 ? 0 : u32{g[Guest<ChildListNode>{node}].motion()};
  if (attr == 0) return;
  const ChildMotion kind = g[Guest<ChildMotion>{attr}];
  const u32 matrix = g[Guest<ChildListNode>{node}].matrix();
  // The locals lie end to end, each offset being the next lower one plus its own size: p at 16, d
  // at 28, u at 40 and the four corners at 40 + 48 = 88. Move's own locals follow from 92 on, so
  // nothing overlaps.
  const u32 p = frame.Local(16, Vec3::kSize);
  if (kind.type() == kCurveEntry) {
    // The parameter travels as raw bits: stored unchanged in placement, where StayOnNode reads it
    // as a float, and cast for the call below.
    a.placement() = parameter;
    a.id() = u32{a.next_child()};
    g.Call(sym::game::EntryOperationA, g[CurrentWorldRoot(g)].path_list().Get().address,
           u32{kind.count()}, std::bit_cast<f32>(parameter), p);
    const Vec3 at = g[Guest<Vec3>{p}];
    g.Call(sym::game::SetActorPositionAndAct, self.address, f32{at.x()}, f32{at.y()}, f32{at.z()},
           1u, m);
    return;
  }
  if (kind.type() != kPointTable) return;
  // Saved first, as the next line overwrites spot with the new point.
  a.previous_spot() = u32{a.spot()};
  a.spot() = index;
  const u32 element = ChildPointElement(g, node, a.spot());
  if (element == 0) return;
  const ChildKey e = g[Guest<ChildKey>{element}];
  const u32 d = frame.Local(28, Vec3::kSize);
  const u32 u = frame.Local(40, Vec3::kSize);
  const u32 corners = frame.Local(88, 4 * Vec3::kSize);
  // Asks for the ahead direction even after a side step; it decides which of the four corners,
  // moved by the node's matrix, the actor is oriented to.
  g.Call(sym::game::GetMoveDirection, self.address, d, kAhead);
  g.Call(sym::game::Vec3TransformPoints, corners, e.corners(), ChildKey::kCorners, matrix);
  const u32 k = g.Call(sym::game::SelectVectorIndex, self.address, corners, ChildKey::kCorners, d);
  g.Call(sym::game::Vec3TransformVectors, u, e.normal(), 1u, matrix);
  const Vec3 corner = g[Guest<Vec3>{corners + Vec3::kSize * k}];
  const Vec3 up = g[Guest<Vec3>{u}];
  g.Call(sym::game::OrientActorMatrix, self.address, f32{corner.x()}, f32{corner.y()},
         f32{corner.z()}, f32{up.x()}, f32{up.y()}, f32{up.z()});
  g.Call(sym::game::Vec3TransformPoints, p, e.point(), 1u, matrix);
  // The step's own action gives way on arrival: ahead ends in idle, even where the control step
  // chose the turn, and a side step ends in action 0 with a script.
  if (s == kAhead) {
    m = kIdleAction;
  } else if (m == kStepRightAction || m == kStepLeftAction || m == kHangAction) {
    m = kStandAction;
    Script(g, 8);
  }
  const Vec3 at = g[Guest<Vec3>{p}];
  g.Call(sym::game::SetActorPositionAndAct, self.address, f32{at.x()}, f32{at.y()}, f32{at.z()}, 0u,
         m);
  // The order matters: id has to read next_child before that is cleared.
  a.id() = u32{a.next_child()};
  a.next_child() = kNone;
}

void Move(Env& g, Guest<ActorRecord> self, u32 s, u32 m) {
  const ActorRecord a = g[self];
  const Matrix matrix = a.transform();
  Vec3Value v{Load(g, 0.0f), Load(g, 0.0f), Load(g, 0.0f)};
  f32 reach = 0;
  f32 height = 0;
  const Vec3Value right = LoadVec3(g, Guest<Vec3>{matrix.right().Address()});
  const Vec3Value at = LoadVec3(g, Guest<Vec3>{matrix.at().Address()});
  switch (JumpTableCase(g, kOffPathMoveTable, s - 1, kMoveLabels)) {
    case kLeft:
      v = {-right.x, -right.y, -right.z};
      reach = 3.0f;
      height = 7.0f;
      break;
    case kRight:
      v = right;
      reach = 3.0f;
      height = 7.0f;
      break;
    case kFarAhead:
      v = at;
      reach = 10.0f;
      height = 14.0f;
      break;
    case kHere:
      v = at;
      // With a reach of 0 the probe point is the actor's own position, whatever the vector.
      reach = 0.0f;
      height = 7.0f;
      break;
    default:
      return;
  }
  // The probe's vector, point and outs, then the step's point, direction, up vector and
  // corners.
  constexpr u32 kLocals = 8 * Vec3::kSize + 4 * kProbeSlots + 12;
  // kLocals is 96 + 8 + 12 = 116 bytes: nine vectors of 12, the corners counting as four, and the
  // two out words.
  GuestFrame frame(g, self.address, kLocals);
  const u32 vector = frame.Local(120, Vec3::kSize);
  const u32 target = frame.Local(108, Vec3::kSize);
  const u32 out_index = frame.Local(96, 4);
  const u32 out_parameter = frame.Local(92, 4);
  StoreVec3(g, Guest<Vec3>{vector}, v);
  // Normalised so that reach is a plain distance, whatever the length of the matrix row. From (10,
  // 0, 5) with right (1, 0, 0), a left step of 3 probes at (7, 0, 5).
  g.Call(sym::game::Vec3Normalize, vector, vector);
  const Vec3Value unit = LoadVec3(g, Guest<Vec3>{vector});
  StoreVec3(g, Guest<Vec3>{target},
            LoadVec3(g, Guest<Vec3>{a.position().Address()}) + unit * Load(g, reach));
  const Vec3 t = g[Guest<Vec3>{target}];
  const u32 found = g.Call(sym::game::ProbePathNodes, self.address, f32{t.x()}, f32{t.y()},
                           f32{t.z()}, height, out_index, out_parameter, kAllActions, 0u);
  if (found == kNone || found == a.id()) {
    StayOnNode(g, self, found, m);
    return;
  }
  StepOnto(g, self, frame, found, s, m, g.Load<u32>(out_index), g.Load<u32>(out_parameter));
}

}  // namespace

void ActorOffPathStep(Env& g, Guest<ActorRecord> self, u32 a) {
  g.Call(sym::game::PadManagerHeldButtons, g[CurrentShell(g)].pad_manager().Get().address);
  const ActorRecord actor = g[self];
  // Action 18 holds back the side steps and the hang action; an empty pad word still goes on to
  // Move.
  const bool blocked = actor.index() == kBlockedAction;
  const auto has = [&](u32 mask) { return (a & g.Load<u32>(mask)) != 0; };
  u32 s = kNoSelector;
  u32 m = 0;
  // The first matching mask decides: a word with a right or left bit ends here even if down is set
  // too.
  if (has(kStepRightMask) || has(kStepLeftMask)) return;
  if (has(kStepDownMask)) {
    if (blocked) return;
    s = 1;
    m = kStepLeftAction;
    Script(g, 11);
  } else if (has(kStepUpMask)) {
    if (blocked) return;
    s = 2;
    m = kStepRightAction;
    Script(g, 11);
  } else if (has(kAction16Mask)) {
    // The selector stays unset.
  } else if (has(kAction2Mask)) {
    if (blocked) return;
    Script(g, 9);
    Apply(g, self, kHangAction);
    return;
  } else if (has(kLaunchMask) || (a & kOwnLaunchBit) != 0 || has(kAction33Mask) ||
             has(kAction34Mask)) {
    return;
  } else if (a == 0) {
    s = kAhead;
    if (ClassOf(g, actor.index()) == kTurnClass) {
      Script(g, 10);
      m = kTurnAction;
    } else {
      m = kIdleAction;
    }
  }
  // Keeps the table index s - 1 in Move from wrapping below 0 when the selector was left unset.
  if (s < 1 || s > kAhead) return;
  Move(g, self, s, m);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ActorOffPathStep),
};

}  // namespace
}  // namespace qv::game
