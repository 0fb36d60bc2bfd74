/*
 * Carries out single actions, chiefly on the children of the current world. A payload in guest
 * memory names a child by id, its list entry gives a target handle, and the target's matrix,
 * animation, mover, motion record or body is changed through engine calls. State that outlives a
 * call sits in guest records, the payload among them. A result of 0 means the action did not take
 * or is not done; whether a missing child gives 0 or 1 differs by action. A fall spans several
 * calls: StartFallAction sets the payload's counter and FallStep counts it down, both moving the
 * object through MoveChildObjectUp.
 */
#include "engine/transforms/matrix.h"
#include "game/commands/action_parts.h"
#include "game/commands/action_queue.h"
#include "game/commands/child_list_owner.h"
#include "game/commands/child_motion.h"
#include "game/commands/child_motion_calls.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/vectors.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "runtime/guest.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

using namespace motion;
using namespace action_parts;

constexpr u32 kRequestValues = 10;
constexpr u32 kControlOperations = 6;
constexpr u32 kMoverOperations = 4;
// Base of the model parameter keys: the payload's signed appearance number is added to it, so 3
// gives 0x1000003 and -2 gives 0xFFFFFE.
constexpr u32 kAppearanceKey = 0x1000000;
constexpr u32 kNoMotionKind = 0xCCCC;
constexpr u32 kMotionRecordBytes = 16;
constexpr u32 kMotionWordFreed = 16;
constexpr u32 kMotionWordCounted = 32;
constexpr f32 kFallStep = -0.7f;
// Steps still to come after the one StartFallAction makes itself, so a whole fall is five moves of
// -0.7, or 3.5 down.
constexpr u32 kFallSteps = 4;
constexpr u32 kMatrixBytes = 64;
constexpr u32 kNoVoice = 0xFFFFFFFF;
// Compared with what JumpTableCase returns, not with the payload's operation; operations 0 to 5
// reach these cases in this order.
enum ControlCase : u32 { kClone, kRemove, kShow, kHide, kMotionSwitch, kAppearance };
enum MoverCase : u32 { kMoverStart, kMoverStop, kMoverJump, kMoverNewPath };

// Guest addresses taken from the world root for the length of one action. Build it again in each
// action instead of storing it, as the root may be another one by the next call.
struct Scene {
  u32 owner, table, levels, trees, paths;
};
Scene SceneOf(Env& g) {
  const WorldRoot r = g[CurrentWorldRoot(g)];
  return {r.child_list_owner().Get().address, r.object_table().Get().address,
          r.level_objects().Get().address, r.model_trees().Get().address,
          r.path_list().Get().address};
}
u32 FindChild(Env& g, const Scene& s, u32 id) {
  return g.Call(sym::game::ChildListFindById, s.owner, id);
}
ChildListNode Node(const Env& g, u32 c) {
  return g[Guest<ChildListNode>{c}];
}
Matrix MatrixAt(const Env& g, u32 m) {
  return g[Guest<Matrix>{m}];
}
Vec3 VectorAt(const Env& g, u32 v) {
  return g[Guest<Vec3>{v}];
}
// Copies a guest row into host floats, so the values stay fixed while guest memory is written
// afterwards.
template <class Row>
void ReadRow(const Row& row, f32 v[3]) {
  for (u32 i = 0; i < 3; ++i) v[i] = row[i];
}
// The matrix handed back to the object and kept as the child's placed matrix.
void CommitMatrix(Env& g, const Scene& s, const ChildListNode& b, u32 m) {
  g.Call(sym::game::MatrixMarkChanged, m);
  g.Call(sym::game::HandleSetMatrix, s.table, u32{b.target()}, m);
  GuestMemcpy(g, b.matrix(), m, kMatrixBytes);
}

// The data block goes first because its address is held in the record itself. With no record it
// returns early and leaves the motion word alone; otherwise the child ends with a null record and
// word 16, so a second call does nothing.
void FreeMotionRecord(Env& g, const ChildListNode& b) {
  const u32 r = b.motion();
  if (r == 0) return;
  const ChildMotion m = g[Guest<ChildMotion>{r}];
  if (m.data() != 0) {
    FreeBlock(g, m.data());
    m.data() = 0;
  }
  FreeBlock(g, r);
  b.motion() = 0;
  b.motion_word() = kMotionWordFreed;
}

// Switch 0 turns motion off and 1 selects kind 3, both giving up the record. Switch 2 needs a
// record and makes one if the child has none, or reuses the present one after dropping its data.
// Other values change nothing.
void MotionSwitch(Env& g, const ChildListNode& b, const ChildControlPayload& p) {
  switch (p.motion_switch()) {
    case 0:
      b.motion_flag() = 0;
      b.motion_kind() = kNoMotionKind;
      FreeMotionRecord(g, b);
      return;
    case 1:
      b.motion_flag() = 1;
      b.motion_kind() = 3;
      FreeMotionRecord(g, b);
      return;
    case 2: {
      u32 r = b.motion();
      if (r == 0) {
        r = g.Call(EngineMemory(g).allocate(), kMotionRecordBytes);
        // Without a record the motion stays as it was.
        if (r == 0) return;
        // The fresh record must be zeroed before use, since its data pointer is tested below and a
        // stray value there would be freed.
        GuestMemset(g, r, 0, kMotionRecordBytes);
        b.motion() = r;
        b.motion_word() = kMotionWordCounted;
      }
      b.motion_flag() = 1;
      b.motion_kind() = 2;
      const ChildMotion m = g[Guest<ChildMotion>{r}];
      m.type() = 2;
      // The payload's value is signed and is widened with its sign, so a byte 0xFD is stored as
      // 0xFFFFFFFD.
      m.count() = static_cast<u32>(s32{p.motion_word()});
      m.word() = 0;
      if (m.data() != 0) FreeBlock(g, m.data());
      m.data() = 0;
      return;
    }
    default:
      return;
  }
}

// The target is either an object handle or a level object's id, and each has its own table for
// getting the model. The child's parameter is stored only once the target is found, so a failed
// lookup leaves both child and model as they were.
void ApplyAppearance(Env& g, const Scene& s, const ChildListNode& b, const ChildControlPayload& p) {
  const u32 key = static_cast<u32>(s32{p.appearance()}) + kAppearanceKey;
  const u32 h = b.target();
  if (IsObjectHandle(g, Guest<ChildListOwner>{s.owner}, h) != 0) {
    if (g.Call(sym::game::HandleExists, s.table, h) != 1) return;
    b.model_parameter() = key;
    g.Call(sym::game::ModelTreeForAllParts, s.trees, g.Call(sym::game::HandleGetModel, s.table, h),
           key);
    return;
  }
  const u32 o = g.Call(sym::game::LevelObjectFindById, s.levels, h);
  if (o == 0) return;
  b.model_parameter() = key;
  g.Call(sym::game::ModelTreeForAllParts, s.trees,
         g.Call(sym::game::LevelObjectGetModel, s.levels, o), key);
}

// The stop phase at the step multiple nearest the next step.
f32 SnappedStop(Env& g, const ChildMover& m, f32 step, f64 length) {
  // w is the present phase (time over path length) plus one step. With length 8, time 1 and step
  // 0.25 it is 0.125 + 0.25 = 0.375, midway between the multiples 0.25 and 0.5, and the <= below
  // then takes the lower, 0.25.
  const f32 w = Store(g, Store(g, m.time() / length) + step);
  const s32 d =
      static_cast<s32>(Ftol(Store(g, Store(g, w + f64{g[kOverlayWidthFraction]}) / step)));
  f32 stop;
  if (d > 0) {
    const f32 hi = Store(g, f64{step} * d);
    const f32 lo = Store(g, f64{step} * (d - 1));
    stop = Store(g, w - f64{lo}) <= Store(g, f64{hi} - w) ? lo : hi;
  } else {
    // With no positive multiple found, the choice is between 0 and one step. For step 1, w 0.6875
    // is nearer to 1 and gives 1, while w 0.25 gives 0.
    stop = Store(g, f64{step} - w) < w ? step : 0.0f;
  }
  // Exactly one is kept as a phase and only a larger one has one taken off: 1.5 becomes 0.5, 1.0
  // stays.
  if (stop > g[kFloatOne]) stop = Store(g, f64{stop} - g[kFloatOne]);
  return stop;
}

// a × b into `out`, each product and difference an x87 step.
void Cross(Env& g, u32 out, const f32 a[3], const f32 b[3]) {
  // Component as a[i] * b[j] - a[j] * b[i]. Rounding each product before the subtraction keeps the
  // result equal to the guest's, so the terms must not be merged into one expression.
  auto term = [&](int i, int j) {
    return Store(g, Round(g, f64{a[i]} * b[j]) - Round(g, f64{a[j]} * b[i]));
  };
  SetRow(VectorAt(g, out).components(), term(1, 2), term(2, 0), term(0, 1));
}

}  // namespace

// The payload holds two sets of settings, and apply selects the applied one. In that set modes and
// loop are written whenever it does not resume; in the ordinary set they are written only if
// set_modes is nonzero. Either way the stop call comes last. The result is 0 only when the child
// is not in the list.
u32 AnimationAction(Env& g, Guest<ActionRunner>, Guest<AnimationPayload> payload, u32 apply) {
  const AnimationPayload p = g[payload];
  const Scene s = SceneOf(g);
  const u32 c = FindChild(g, s, p.child_id());
  if (c == 0) return 0;
  const u32 h = Node(g, c).target();
  if (apply != 0) {
    if (p.resume_applied() == 1) {
      g.Call(sym::game::HandleResumeAnimation, s.table, h, 1u);
    } else {
      g.Call(sym::game::HandleSetAnimationModes, s.table, h, ChildModeBits(p.mode_index_applied()));
      g.Call(sym::game::HandleSetAnimationLoop, s.table, h, u32{p.loop_applied()});
      g.Call(sym::game::HandleStopAnimation, s.table, h);
    }
  } else if (p.resume() == 1) {
    g.Call(sym::game::HandleResumeAnimation, s.table, h, 1u);
  } else {
    if (p.set_modes() != 0) {
      g.Call(sym::game::HandleSetAnimationModes, s.table, h, ChildModeBits(p.mode_index()));
      g.Call(sym::game::HandleSetAnimationLoop, s.table, h, u32{p.loop()});
    }
    g.Call(sym::game::HandleStopAnimation, s.table, h);
  }
  return 1;
}

// Always answers 1, even for an unknown operation or a missing child, so a caller cannot tell from
// the result whether anything changed. The range test comes before the jump table is read and
// keeps the index below six.
u32 ChildControlAction(Env& g, Guest<ActionRunner>, Guest<ChildControlPayload> payload) {
  const ChildControlPayload p = g[payload];
  const u32 op = p.operation();
  if (op >= kControlOperations) return 1;
  const Scene s = SceneOf(g);
  const u32 id = p.child_id();
  const u32 chosen = JumpTableCase(g, kChildControls, op, kChildControlCases);
  // Cloning is given the id alone and needs no node, so it is settled before the lookup.
  if (chosen == kClone) {
    g.Call(sym::game::ChildListClone, s.owner, id);
    return 1;
  }
  const u32 c = FindChild(g, s, id);
  if (chosen == kRemove) {
    if (c != 0) {
      // The target has to be read and removed while the node is still in the list, because the
      // handle is stored in the node.
      const u32 h = Node(g, c).target();
      if (IsObjectHandle(g, Guest<ChildListOwner>{s.owner}, h) != 0) {
        g.Call(sym::game::ObjectTableRemove, s.table, h);
      } else {
        g.Call(sym::game::LevelObjectRemoveById, s.levels, h);
      }
    }
    // Reached for a missing child too, so removal by id is asked for in every case.
    g.Call(sym::game::ChildListRemoveById, s.owner, id);
    return 1;
  }
  // The other cases act on the child, which must be there.
  if (c == 0) return 1;
  const ChildListNode b = Node(g, c);
  switch (chosen) {
    case kShow:
      g.Call(sym::game::HandleSetInWorld, s.table, u32{b.target()}, 1u, 0u);
      break;
    case kHide:
      g.Call(sym::game::HandleSetInWorld, s.table, u32{b.target()}, 0u, 0u);
      break;
    case kMotionSwitch:
      MotionSwitch(g, b, p);
      break;
    case kAppearance:
      ApplyAppearance(g, s, b, p);
      break;
    default:
      break;
  }
  return 1;
}

// With apply set, only the run bit changes: operation 1 sets it and every other one clears it,
// even those past the table's end. Without apply, operations 0 to 3 start, stop, jump or change
// the path. The same payload fields mean different things by operation: value is a stop phase or
// step, a path fraction or a speed, and the bits are direction flags or a path id.
u32 MoverAction(Env& g, Guest<ActionRunner>, Guest<MoverPayload> payload, u32 apply) {
  const MoverPayload p = g[payload];
  const Scene s = SceneOf(g);
  const u32 c = FindChild(g, s, p.child_id());
  if (c == 0) return 0;
  const u32 at = Node(g, c).mover();
  // A child without a mover has nothing to drive.
  if (at == 0) return 1;
  const ChildMover m = g[Guest<ChildMover>{at}];
  // Bits outside the mask are ignored, so 0x8002 counts as operation 2.
  const u32 op = p.operation() & MoverPayload::kOperationMask;
  if (apply != 0) {
    m.flags() = op == 1 ? m.flags() | kMoverRunning : m.flags() & ~kMoverRunning;
    return 1;
  }
  if (op >= kMoverOperations) return 1;
  const bool use_values = p.use_values() != 0;
  const u32 bits = p.direction_bits();
  const f32 value = p.value();
  switch (JumpTableCase(g, kMoverActions, op, kMoverActionCases)) {
    case kMoverStart:
      m.flags() = m.flags() | kMoverRunning;
      // Starting goes back to the first segment even when the payload brings no values; direction
      // and stop phase then keep what they had.
      m.segment() = 0;
      if (use_values) {
        m.initial_direction() = (bits & 1) != 0 ? 0xFFFFFFFF : 1u;
        m.direction() = m.initial_direction();
        // Bit 0 picks backward, stored as 0xFFFFFFFF, over forward, 1. Bit 1 says that value is a
        // step to snap to and not the stop phase itself.
        if ((bits & 2) != 0) {
          const f64 length = Store(g, g.Call(sym::game::EntryGetFloats, s.paths, u32{m.path_id()}));
          m.stop_phase() = SnappedStop(g, m, value, length);
        } else {
          m.stop_phase() = value;
        }
      }
      break;
    case kMoverStop:
      m.flags() = m.flags() & ~kMoverRunning;
      break;
    case kMoverJump:
      if (use_values) {
        const f64 length = g.Call(sym::game::EntryGetFloats, s.paths, u32{m.path_id()});
        // The value is a fraction of the path, so 0.5 on a path of length 8 puts the mover at time
        // 4.
        m.time() = Store(g, f64{value} * length);
        m.stop_phase() = -1.0f;
        // The run bit is set if the mover starts when reset and cleared otherwise. In the second
        // case flags 0x3 become 0x2, and the stop mark added next makes them 0x202.
        m.flags() =
            (m.flags() & kMoverStartWhenReset) != 0 ? m.flags() | kMoverRunning : m.flags() & ~5u;
        m.flags() = m.flags() | kMoverStopReached;
      } else {
        m.time() = 0.0f;
        m.flags() = (m.flags() & ~kMoverRunning) | kMoverEndReached;
      }
      break;
    case kMoverNewPath:
      // Here the direction word is the new path's id in full. Progress and segment go back to zero
      // along with the path, since they were measured on the old one. The run bit is untouched, so
      // a stopped mover stays stopped.
      m.path_id() = bits;
      m.time() = 0.0f;
      m.start_phase() = 0.0f;
      m.initial_segment() = 0;
      m.segment() = 0;
      m.flags() = m.flags() | kMoverFirstPlacement;
      if (use_values) MoverSegmentAt(g, at, 0).speed() = value;
      break;
    default:
      break;
  }
  return 1;
}

u32 NoAction(Env&, Guest<ActionRunner>, u32) {
  return 1;
}

// Values of 10 and above are refused with 0 and nothing is posted.
u32 RequestAction(Env& g, Guest<ActionRunner>, Guest<RequestPayload> payload) {
  const u32 value = g[payload].request();
  if (value >= kRequestValues) return 0;
  g.Call(sym::game::SetPendingRequest, g.Load<u32>(kRequestRecord), value);
  return 1;
}

// Puts the object at a distance from the controlled actor, against the direction the actor faces.
// With at (0,0,2), position (10,0,0) and distance 3, the normalized reverse is (0,0,-1) and the
// target (10,0,-3). Only the object's matrix changes; the child's own placed matrix is left alone,
// which is why CommitMatrix is not used.
u32 PlaceBehindAction(Env& g, Guest<ActionRunner> self, Guest<PlaceBehindPayload> payload) {
  const PlaceBehindPayload p = g[payload];
  if (p.mode() != 1) return 1;
  const Scene s = SceneOf(g);
  const u32 c = FindChild(g, s, p.child_id());
  if (c == 0) return 1;
  const ChildListNode b = Node(g, c);
  const ActorRecord controlled = g[CurrentActor(g)];
  const GuestFrame frame(g, self.address, 12);
  // Vec3Normalize works on guest addresses, so the vector needs room in guest memory.
  const u32 v = frame.Local(16, 12);
  const auto away = VectorAt(g, v).components();
  for (u32 i = 0; i < 3; ++i) away[i] = -f32{controlled.at()[i]};
  g.Call(sym::game::Vec3Normalize, v, v);
  const f32 distance = p.distance();
  f32 target[3];
  for (u32 i = 0; i < 3; ++i) {
    target[i] = Store(g, Round(g, f64{away[i]} * distance) + f32{controlled.position()[i]});
  }
  const u32 m = g.Call(sym::game::HandleGetMatrix, s.table, u32{b.target()});
  if (m == 0) return 1;
  const auto position = MatrixAt(g, m).position();
  // The old position must be saved before SetRow, because position refers to the live matrix.
  for (u32 i = 0; i < 3; ++i) p.saved_position()[i] = f32{position[i]};
  SetRow(position, target[0], target[1], target[2]);
  g.Call(sym::game::MatrixMarkChanged, m);
  g.Call(sym::game::HandleSetMatrix, s.table, u32{b.target()}, m);
  return 1;
}

u32 PlaceChildAction(Env& g, Guest<ActionRunner>, Guest<PlaceChildPayload> payload) {
  const PlaceChildPayload p = g[payload];
  const Scene s = SceneOf(g);
  const u32 c = FindChild(g, s, p.child_id());
  if (c == 0) return 1;
  const ChildListNode b = Node(g, c);
  const u32 m = g.Call(sym::game::HandleGetMatrix, s.table, u32{b.target()});
  if (m == 0) return 1;
  // Only the position row is replaced, so the object keeps its rotation.
  SetRow(MatrixAt(g, m).position(), p.position()[0], p.position()[1], p.position()[2]);
  CommitMatrix(g, s, b, m);
  return 1;
}

// Returns 0 without touching anything while the child is not above the height less the margin.
// Once it is, the counter is set and the first step made at once. The height compared is that of
// the child's placed matrix, not the object's live one.
u32 StartFallAction(Env& g, Guest<ActionRunner> self, Guest<FallPayload> payload) {
  const FallPayload p = g[payload];
  const Scene s = SceneOf(g);
  const u32 c = FindChild(g, s, p.child_id());
  // A child gone has nothing to drop: the fall ends at its first poll.
  if (c == 0) {
    p.fall_counter() = 0;
    return 1;
  }
  const ChildListNode b = Node(g, c);
  const f64 edge = Round(g, f64{p.height()} - g[kActionFallMargin]);
  // Written as a negated less-than, so equality and a NaN both refuse.
  if (!(edge < g[Guest<ChildListNode>{c}].position()[1])) return 0;
  // The child is marked as having a mover while the pointer is null, so the mover actions here
  // find nothing to drive during the fall.
  b.has_mover() = 1;
  b.mover() = 0;
  p.fall_counter() = kFallSteps;
  MoveChildObjectUp(g, self, payload, kFallStep);
  return 1;
}

// Zero is not tested here: the caller has to watch the counter and stop calling once it runs out.
u32 FallStep(Env& g, Guest<ActionRunner> self, Guest<FallPayload> payload) {
  const FallPayload p = g[payload];
  p.fall_counter() = p.fall_counter() - 1;
  MoveChildObjectUp(g, self, payload, kFallStep);
  return 1;
}

// Up is positive, and the fall passes a negative dy. Each call starts from the object's live
// matrix, so steps add up, and CommitMatrix brings the child's placed matrix along.
u32 MoveChildObjectUp(Env& g, Guest<ActionRunner>, Guest<FallPayload> payload, f32 dy) {
  const Scene s = SceneOf(g);
  const u32 c = FindChild(g, s, g[payload].child_id());
  if (c == 0) return 1;
  const ChildListNode b = Node(g, c);
  const u32 m = g.Call(sym::game::HandleGetMatrix, s.table, u32{b.target()});
  if (m == 0) return 1;
  const auto position = MatrixAt(g, m).position();
  SetRow(position, Store(g, f64{position[0]} + 0.0), Store(g, f64{position[1]} + dy),
         Store(g, f64{position[2]} + 0.0));
  CommitMatrix(g, s, b, m);
  return 1;
}

// Only a start (operation 0 after masking) can be reported done here, and it is done when the
// mover no longer runs. Any other operation and a missing child give 0.
u32 MoverActionDone(Env& g, Guest<ActionRunner>, Guest<MoverPayload> payload) {
  const MoverPayload p = g[payload];
  const Scene s = SceneOf(g);
  const u32 c = FindChild(g, s, p.child_id());
  if (c == 0) return 0;
  if ((p.operation() & MoverPayload::kOperationMask) != 0) return 0;
  // A child without a mover has a stopped one.
  const u32 at = Node(g, c).mover();
  return at == 0 || (g[Guest<ChildMover>{at}].flags() & kMoverRunning) == 0 ? 1 : 0;
}

// Moves the object toward the controlled actor by speed times the elapsed clock step, and turns it
// to face the actor. The result is built in a temporary matrix, which has to be destroyed on every
// way out once it exists.
u32 ApproachAction(Env& g, Guest<ActionRunner> self, u32 id, f32 speed) {
  const Scene s = SceneOf(g);
  const u32 c = FindChild(g, s, id);
  if (c == 0) return 1;
  const ChildListNode b = Node(g, c);
  const u32 h = b.target();
  const u32 m = g.Call(sym::game::HandleGetMatrix, s.table, h);
  if (m == 0) return 1;
  const u32 n = g.Call(sym::game::MatrixCreate);
  if (n == 0) return 1;
  const WorldRoot root = g[CurrentWorldRoot(g)];
  const ActorRecord controlled = g[CurrentActor(g)];
  f32 p[3], t[3];
  ReadRow(MatrixAt(g, m).position(), p);
  ReadRow(controlled.position(), t);
  const f64 d = g.Call(sym::game::PointDistanceSse, t[0], t[1], t[2], p[0], p[1], p[2]);
  // At the object's own place there is no way to go.
  if (d == 0.0) {
    g.Call(sym::game::MatrixDestroy, n);
    return 1;
  }
  const f64 step = static_cast<f64>(static_cast<u64>(ClockStep(root.time(), root.previous_time())));
  const f64 covered = Round(g, Round(g, step / g[kClockDivisor]) * speed);
  // The share of the way still left, by which the offset from the target is scaled. With 2 covered
  // out of 5, a is 0.6 and the new z is 5 - 5 * 0.6 = 2.
  const f64 a = Round(g, f64{g[kFloatOne]} - Round(g, covered / d));
  const GuestFrame frame(g, self.address, 24);
  const u32 v = frame.Local(28, 12);
  const u32 cross = frame.Local(16, 12);
  f32 vv[3];
  for (int i = 0; i < 3; ++i) vv[i] = Store(g, f64{t[i]} - p[i]);
  SetRow(VectorAt(g, v).components(), vv[0], vv[1], vv[2]);
  g.Call(sym::game::Vec3Normalize, n + Matrix::kAt, v);
  const Matrix made = MatrixAt(g, n);
  for (int i = 0; i < 3; ++i) made.position()[i] = Store(g, f64{t[i]} - Round(g, f64{vv[i]} * a));
  f32 at[3], up[3] = {0.0f, 1.0f, 0.0f}, right[3];
  ReadRow(made.at(), at);
  // The axes depend on each other in this order: right is world up × at, then up is at × right.
  // For at (0,0,1) that gives (1,0,0) and (0,1,0).
  Cross(g, cross, up, at);
  g.Call(sym::game::Vec3Normalize, n, cross);
  ReadRow(made.right(), right);
  Cross(g, cross, at, right);
  g.Call(sym::game::Vec3Normalize, n + Matrix::kUp, cross);
  CommitMatrix(g, s, b, n);
  const ChildListNode sound = g[Guest<ChildListNode>{c}];
  // Either field being set is enough to move the sound. The call gets an address inside the
  // temporary matrix, so it must come before the destroy below.
  if (sound.voice() != kNoVoice || sound.sound_start() != kNoVoice) {
    sound.voice() =
        g.Call(sym::game::UpdateSoundSource, sound.sound_record(), n + Matrix::kPosition);
  }
  g.Call(sym::game::MatrixDestroy, n);
  return 1;
}

// Flag bit 0 clears the body of an existing level object, bit 1 clones the object and places the
// clone at the child, and neither restarts the body. Bit 0 wins if both are set. Bit 3 is handed
// on as the running argument, so flags 10 mean clone with running 1. Only the clone branch needs
// the child, and it alone returns 0.
u32 LevelObjectBodyAction(Env& g, Guest<ActionRunner> self, Guest<LevelObjectBodyPayload> payload,
                          u32) {
  const LevelObjectBodyPayload p = g[payload];
  const Scene s = SceneOf(g);
  const u32 flags = p.flags();
  const u32 object_id = p.object_id();
  const u32 running = (flags >> 3) & 1;
  if ((flags & 1) != 0) {
    const u32 o = g.Call(sym::game::LevelObjectFindById, s.levels, object_id);
    if (o == 0) return 1;
    g.Call(sym::game::SimBodyClearThunk, o);
    g.Call(sym::game::SimBodyClearIfRunningThunk, o, running);
  } else if ((flags & 2) != 0) {
    const u32 c = FindChild(g, s, p.child_id());
    if (c == 0) return 0;
    const ChildListNode b = g[Guest<ChildListNode>{c}];
    const u32 o = g.Call(sym::game::LevelObjectCloneById, s.levels, object_id);
    if (o == 0) return 1;
    const u32 h = Node(g, c).target();
    const GuestFrame frame(g, self.address, 12);
    u32 point = frame.Local(16, 12);
    if (h != kNoTarget) {
      point = g.Call(sym::game::HandleGetPosition, s.table, h);
      if (point == 0) return 1;
    } else {
      const auto centre = VectorAt(g, point).components();
      for (u32 i = 0; i < 3; ++i) {
        // Used when the child has no target: opposite corners (3,4,5) and (1,2,3) add up to
        // (4,6,8), and the point is (2,3,4).
        centre[i] = Store(g, Round(g, f64{b.box_max()[i]} + b.box_min()[i]) / g[kGridPitchMargin]);
      }
    }
    g.Call(sym::game::TransformThunk, o, point);
    g.Call(sym::game::SimBodyClearIfRunningThunk, o, running);
  } else {
    const u32 o = g.Call(sym::game::LevelObjectFindById, s.levels, object_id);
    if (o != 0) g.Call(sym::game::SimBodyRestartThunk, o);
  }
  return 1;
}

namespace {

// Lists every public function defined above as a thiscall, with the ActionRunner as its object.
// The names match those the tests pass to Run, so a renamed function needs its row and its tests
// changed together.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::AnimationAction),
    QV_SYMBOL_ROW(Thiscall, game::ChildControlAction),
    QV_SYMBOL_ROW(Thiscall, game::MoverAction),
    QV_SYMBOL_ROW(Thiscall, game::NoAction),
    QV_SYMBOL_ROW(Thiscall, game::RequestAction),
    QV_SYMBOL_ROW(Thiscall, game::PlaceBehindAction),
    QV_SYMBOL_ROW(Thiscall, game::PlaceChildAction),
    QV_SYMBOL_ROW(Thiscall, game::StartFallAction),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectBodyAction),
    QV_SYMBOL_ROW(Thiscall, game::MoveChildObjectUp),
    QV_SYMBOL_ROW(Thiscall, game::FallStep),
    QV_SYMBOL_ROW(Thiscall, game::MoverActionDone),
    QV_SYMBOL_ROW(Thiscall, game::ApproachAction),
};

}  // namespace
}  // namespace qv::game
