#include "game/machines/actor_level_steps.h"

#include <array>
#include <bit>
#include <optional>

#include "engine/core/guest_locals.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/commands/child_records.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/machines/actor_swings.h"
#include "game/machines/image_data.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

constexpr u32 kClassBits = 7;
constexpr u32 kNameSize = 40;
constexpr u32 kNoChild = 0xFFFFFFFF;
constexpr u32 kPlainChild = 0;
constexpr u32 kTargetSet = 1;
constexpr u32 kLandingCleared = 0xF;
constexpr u32 kFallClass = 4;
constexpr f32 kQuarterTurn = 90.0f;

constexpr u32 kStandAction = 10;
constexpr u32 kCompanionAction = 18;
constexpr u32 kReadyAction = 35;
constexpr u32 kLastSwingAction = 38;
constexpr u32 kHighJumpAction = 38;
constexpr u32 kCurveHeldFrom = 39;
constexpr u32 kCurveHeldTo = 40;
constexpr u32 kJumpEndScript = 7;
constexpr u32 kLandingScript = 10;

// The step's class tables cover classes 1 to 6.
constexpr u32 kStepClasses = 6;
// The indices the animation tables give, by case; their last case gives none.
constexpr std::array<u32, 3> kTableIndices = {kStandAction, kReadyAction, 3};
constexpr u32 kScriptedCase = 1;
struct IndexTable {
  u32 table;
  std::array<u32, 4> labels;
};
constexpr IndexTable kEndIndex = {kJumpEndIndexTable, {0x10CDAB, 0x10CDB4, 0x10CDC7, 0x10CDCE}};
constexpr IndexTable kJumpAnimation = {kJumpAnimationTable,
                                       {0x10CFF2, 0x10CFFB, 0x10D004, 0x10D00B}};
constexpr IndexTable kAction38Animation = {kAction38AnimationTable,
                                           {0x10D452, 0x10D45B, 0x10D464, 0x10D46B}};
constexpr IndexTable kPlacedIndex = {kStepPlacedTable, {0x10DEA8, 0x10DEB4, 0x10DEC0, 0x10DECA}};
// The action a jump ends in, by the class alone.
enum EndCase : u32 { kEnd10, kEnd18, kEnd3, kEndRestart, kEnd35, kEndNone };
constexpr std::array<u32, 6> kEndActionLabels = {0x10CE4C, 0x10CE55, 0x10CE5E,
                                                 0x10CE67, 0x10CE74, 0x10CE7B};
constexpr std::array<u32, 6> kEndActions = {kStandAction, kCompanionAction, 3, 0, kReadyAction, 0};

// What an index lookup gives besides an index.
constexpr u32 kNoIndex = kNoClassCase;

u32 Action(const ActorRecord& a) {
  return static_cast<u32>(s32{a.index()});
}

// idx(action, table): the action when it has a name, else its class's default; the second
// case of the jump-end table also starts a script.
u32 AnimationIndex(Env& g, u32 action, const IndexTable& t, bool scripted = false) {
  if (ActionHasObjectName(g, action)) return action;
  const u32 c = ActionClassCase(g, action, t.table, kStepClasses, t.labels);
  if (c == kNoClassCase || c == kJumpedAway) return c;
  if (c >= kTableIndices.size()) return kNoIndex;
  if (scripted && c == kScriptedCase) g.Call(sym::game::AudioCommandScript, kJumpEndScript);
  return kTableIndices[c];
}

u32 RootObjectTable(const Env& g) {
  return g[CurrentWorldRoot(g)].object_table().Get().address;
}

u32 HandleAt(const ActorRecord& a, u32 index) {
  return a.handles()[index];
}

// The handle's animation progress: its extent over its float value.
Real Progress(Env& g, u32 handle) {
  const u32 table = RootObjectTable(g);
  const f64 extent = g.Call(sym::game::HandleGetAnimationTime, table, handle);
  const f64 length = g.Call(sym::game::HandleGetFloatValue, table, handle, 0u);
  return Real{g.ctx, extent} / Real{g.ctx, length};
}

// The box's upper y and lower y both move up by the amount.
void LiftBox(Env& g, const ActorRecord& a, Guest<f32> amount) {
  const Real lift = Load(g, g[amount]);
  a.box()[4] = (Load(g, a.box()[4]) + lift).Single();
  a.box()[1] = (Load(g, a.box()[1]) + lift).Single();
}

// The lift of a jump's frame by its action and progress: actions 1 and 2 by the second
// amount; action 38 by the first, then the second, then none.
std::optional<Guest<f32>> JumpLift(const Env& g, u32 action, Real r) {
  if (action == 1 || action == 2) return kCameraOffsetDivisor;
  if (action != kHighJumpAction) return std::nullopt;
  if (r.value() < g[kTargetWindowHalfWidth]) return kPatchWeight5;
  if (r.value() < g[kJumpSecondLiftEnd]) return kCameraOffsetDivisor;
  return std::nullopt;
}

void WidenBox(Env& g, const ActorRecord& a) {
  const Real w = Load(g, g[Action(a) == kCompanionAction ? kGridPitchMargin : kPatchFactorThree]);
  a.box()[0] = (Load(g, a.box()[0]) + w).Single();
  a.box()[2] = (Load(g, a.box()[2]) + w).Single();
  a.box()[3] = (Load(g, a.box()[3]) - w).Single();
  a.box()[5] = (Load(g, a.box()[5]) - w).Single();
  a.box()[1] = (Load(g, a.box()[1]) + Load(g, g[kPatchWeight5])).Single();
}

// The end of a jump: the class's end action, then the landing on the child the jump was
// headed for. False where the call ends here.
bool EndJump(Env& g, Guest<ActorRecord> self) {
  const ActorRecord a = g[self];
  const u32 c = ActionClassCase(g, Action(a), kJumpEndActionTable, kStepClasses, kEndActionLabels);
  if (c == kJumpedAway) return false;
  if (c == kEndRestart) {
    g.Call(sym::game::ActorRestart, self.address);
    return false;
  }
  // A class without an end action skips only the action.
  if (c != kNoClassCase && c != kEndNone) {
    g.Call(sym::game::ApplyObjectAction, self.address, kEndActions[c]);
  }
  a.flags() = a.flags() & ~kTargetSet;
  const u32 next = a.next_child();
  if (next == kNoChild) return true;
  const u32 node = g.Call(sym::game::ChildListFindById, RootChildListOwner(g), next);
  if (node == 0) return false;
  const u32 attribute = g[Guest<ChildListNode>{node}].motion();
  if (attribute == 0) return false;
  const ChildMotion attr = g[Guest<ChildMotion>{attribute}];
  if (attr.type() != kPlainChild) return true;
  a.id() = next;
  a.next_child() = kNoChild;
  if (g[Guest<ChildKeyBlock>{attr.data()}].step_kind() != 0) {
    g.Call(sym::game::AudioCommandScript, kLandingScript);
    g.Call(sym::game::ApplyObjectAction, self.address, kReadyAction);
  } else {
    g.Call(sym::game::ApplyObjectAction, self.address, kCompanionAction);
  }
  a.flags() = a.flags() & ~kLandingCleared;
  return true;
}

// A frame of a jump in flight: the position between the start and the target by the jump
// animation's progress, unclamped, and the box's lift. False where the call ends here.
bool JumpFrame(Env& g, Guest<ActorRecord> self) {
  const ActorRecord a = g[self];
  const u32 action = Action(a);
  const u32 index = AnimationIndex(g, action, kJumpAnimation);
  if (index == kJumpedAway) return false;
  if (index == kNoIndex) return true;
  const Real r = Progress(g, HandleAt(a, index));
  for (u32 k = 0; k < 3; ++k) {
    const Real start = Load(g, a.position_a()[k]);
    a.position()[k] = (start + (Load(g, a.position_b()[k]) - start) * r).Single();
  }
  g.Call(sym::game::MatrixMarkChanged, a.transform().Address());
  if (const auto lift = JumpLift(g, action, r)) LiftBox(g, a, *lift);
  return true;
}

// Action 38 without a jump target: the box's lift by the animation's progress, and action
// 35 at its end. False where the call ends here.
bool HighJumpFrame(Env& g, Guest<ActorRecord> self) {
  const ActorRecord a = g[self];
  const u32 index = AnimationIndex(g, kHighJumpAction, kAction38Animation);
  if (index == kJumpedAway) return false;
  if (index == kNoIndex) return true;
  const u32 handle = HandleAt(a, index);
  const Real r = Progress(g, handle);
  if (const auto lift = JumpLift(g, kHighJumpAction, r)) LiftBox(g, a, *lift);
  if (g.Call(sym::game::HandleIsFlagSet, RootObjectTable(g), handle) != 0) {
    g.Call(sym::game::ApplyObjectAction, self.address, kReadyAction);
    g.Call(sym::game::AudioCommandScript, kLandingScript);
  }
  return true;
}

// The step along the child's curve entry while its parameter is below the end: the matrix
// set on the curve and turned upright, the parameter advanced by the rate over the curve's
// length.
void CurveStep(Env& g, Guest<ActorRecord> self, const ChildMotion& attr, Real numerator,
               Real divisor) {
  const ActorRecord a = g[self];
  const u32 parameter = a.placement().Address();
  const u32 entries = g[CurrentWorldRoot(g)].path_list().Get().address;
  const u32 curve = attr.count();  // the curve entry's id on a plain child
  const u32 matrix = a.transform().Address();
  g.Call(sym::game::EntryOperationB, entries, curve, g.Load<f32>(parameter), matrix);
  {
    GuestFrame locals(g, self.address, 36);
    const u32 kept = locals.Local(16, 12);
    const u32 up = locals.Local(28, 12);
    const u32 scale = locals.Local(40, 12);
    const Matrix m = g[Guest<Matrix>{matrix}];
    CopyGuest(g, kept, m.position().Address(), Vec3::kSize);
    StoreVec3(g, Guest<Vec3>{m.position().Address()},
              {Load(g, 0.0f), Load(g, 0.0f), Load(g, 0.0f)});
    g.Call(sym::game::MatrixMarkChanged, matrix);
    g.Call(sym::game::Vec3Normalize, up, u32{m.up().Address()});
    StoreVec3(g, Guest<Vec3>{scale}, {Load(g, 2.0f), Load(g, 2.0f), Load(g, 2.0f)});
    g.Call(sym::game::MatrixScale, matrix, scale, u32{kCombinePost});
    g.Call(sym::game::MatrixRotate, matrix, up, -kQuarterTurn, u32{kCombinePost});
    CopyGuest(g, m.position().Address(), kept, Vec3::kSize);
    g.Call(sym::game::MatrixMarkChanged, matrix);
  }
  const f64 length = g.Call(sym::game::EntryGetFloats, entries, curve);
  const Real step = numerator / Real{g.ctx, length} * FrameMilliseconds(g) / divisor;
  const Real t = Load(g, g.Load<f32>(parameter)) + step;
  g.Store<f32>(parameter, t.Single());
}

// The curve step below the end and, with `end_test`, the step off the path on every frame the
// parameter is past the end, so that a step off that found no path is tried again.
void CurveFollow(Env& g, Guest<ActorRecord> self, const ChildMotion& attr, Real numerator,
                 Real divisor, bool end_test) {
  const ActorRecord a = g[self];
  const u32 parameter = a.placement().Address();
  const Real end = Load(g, g[kFloatOne]);
  if (Load(g, g.Load<f32>(parameter)).value() < end.value()) {
    CurveStep(g, self, attr, numerator, divisor);
  }
  if (!end_test) return;
  const bool falling = (g.Load<u32>(kActionClassTable + 4 * Action(a)) & kClassBits) == kFallClass;
  if (Load(g, g.Load<f32>(parameter)).value() > end.value() && !falling) {
    g.Call(sym::game::ActorOffPathStep, self.address, std::bit_cast<u32>(0.0f));
  }
}

// The moves on a plain child: a jump's end or flight, action 38's lift, the swings and the
// curve. False where the call ends before the placement.
bool MoveOnPlainChild(Env& g, Guest<ActorRecord> self, const ChildMotion& attr) {
  const ActorRecord a = g[self];
  const u32 end = AnimationIndex(g, Action(a), kEndIndex, true);
  if (end == kJumpedAway) return false;
  // An action whose class gives no end index has no end to test.
  const std::optional<u32> end_index = end == kNoIndex ? std::nullopt : std::optional(end);
  if ((a.flags() & kTargetSet) != 0) {
    if (end_index &&
        g.Call(sym::game::HandleIsFlagSet, RootObjectTable(g), HandleAt(a, *end_index)) != 0) {
      return EndJump(g, self);
    }
    if (a.next_child() == kNoChild) {
      const u32 action = Action(a);
      if (action != kCurveHeldFrom && action != kCurveHeldTo) {
        CurveFollow(g, self, attr, Real{g.ctx, g[kJumpSpeedSplit]}, Real{g.ctx, g[kRoamTimeScale]},
                    false);
      }
      return true;
    }
    const u32 action = Action(a);
    if (action < kReadyAction || action > kLastSwingAction) return JumpFrame(g, self);
  } else if (Action(a) == kHighJumpAction) {
    if (!HighJumpFrame(g, self)) return false;
  }
  if (!ActorSwingStep(g, self, end_index)) return false;
  const Guest<f32> numerator =
      Action(a) == kCompanionAction ? kSplitBucketNumerator : kRingEffectColumnRate;
  CurveFollow(g, self, attr, Load(g, g[numerator]), Load(g, g[kClockDivisor]), true);
  return true;
}

}  // namespace

Real FrameMilliseconds(const Env& g) {
  const WorldRoot w = g[CurrentWorldRoot(g)];
  return Real{g.ctx, static_cast<f64>(u32{w.time()} - u32{w.previous_time()})};
}

u32 RootChildListOwner(const Env& g) {
  return g[CurrentWorldRoot(g)].child_list_owner().Get().address;
}

u32 ActionClassCase(Env& g, u32 action, u32 table, u32 classes, std::span<const u32> labels) {
  const u32 c = g.Load<u32>(kActionClassTable + 4 * action) & kClassBits;
  if (c == 0 || c > classes) return kNoClassCase;
  return JumpTableCase(g, table, c - 1, labels);
}

bool ActionHasObjectName(const Env& g, u32 action) {
  return GuestStrlen(g, kActionObjectNames + kNameSize * action) != 0;
}

void PlaceHandleObject(Env& g, Guest<ActorRecord> self, u32 index) {
  const ActorRecord a = g[self];
  GuestFrame locals(g, self.address, 152);
  const u32 placed = locals.Local(68, Matrix::kSize);
  const u32 turn = locals.Local(132, Matrix::kSize);
  const u32 offset = locals.Local(144, Vec3::kSize);
  const u32 axis = locals.Local(156, Vec3::kSize);
  CopyGuest(g, placed, a.transform().Address(), Matrix::kSize);
  const Matrix m = g[Guest<Matrix>{placed}];
  g.Call(sym::game::Vec3Normalize, offset, u32{m.at().Address()});
  StoreVec3(g, Guest<Vec3>{offset}, LoadVec3(g, Guest<Vec3>{offset}) * Load(g, g[kAboveLastSlot]));
  StoreMatrix(g, Guest<Matrix>{turn}, IdentityValue(g));
  g[Guest<Matrix>{turn}].flags() = kMatrixTypeBits;
  StoreVec3(g, Guest<Vec3>{axis}, {Load(g, 0.0f), Load(g, 1.0f), Load(g, 0.0f)});
  g.Call(sym::game::MatrixRotate, turn, axis, kQuarterTurn, u32{kCombinePost});
  g.Call(sym::game::Vec3TransformVectors, offset, offset, 1u, turn);
  const Guest<Vec3> position{m.position().Address()};
  StoreVec3(g, position, LoadVec3(g, position) + LoadVec3(g, Guest<Vec3>{offset}));
  g.Call(sym::game::MatrixMarkChanged, placed);
  for (u32 k = 0; k < 3; ++k) a.model_position()[k] = f32{m.position()[k]};
  g.Call(sym::game::HandleSetMatrix, RootObjectTable(g), HandleAt(a, index), placed);
}

void ActorLevel30Step(Env& g, Guest<ActorRecord> self) {
  const ActorRecord a = g[self];
  const u32 node = g.Call(sym::game::ChildListFindById, RootChildListOwner(g), u32{a.id()});
  if (node == 0) return;
  const u32 attribute = g[Guest<ChildListNode>{node}].motion();
  if (attribute == 0) return;
  WidenBox(g, a);
  const ChildMotion attr = g[Guest<ChildMotion>{attribute}];
  if (attr.type() == kPlainChild && !MoveOnPlainChild(g, self, attr)) return;
  const u32 index = AnimationIndex(g, Action(a), kPlacedIndex);
  if (index == kJumpedAway || index == kNoIndex) return;
  PlaceHandleObject(g, self, index);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ActorLevel30Step),
};

}  // namespace
}  // namespace qv::game
