/*
 * Deals the lanes their points on a level reset, steps them around rings of points and raises or
 * lowers their targets. LevelResetLanes hides the rewards, stops the sounds, gives each lane a
 * point for the current mode and ties it to that point's ring. LaneStepRing then moves one lane a
 * group at a time, turning it back when the actor is close ahead, and relies on the ring fields
 * the reset filled. LevelUpdateLaneLifts works apart from the rings, driven by each lane's lift
 * state. The handle helpers carry positions between guest frames, object matrices and child nodes.
 */
#include "game/levels/level_lanes.h"

#include <array>

#include "engine/transforms/matrix.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/levels/image_data.h"
#include "game/levels/level_sequence.h"
#include "game/records/actor_record.h"
#include "game/records/child_list_node.h"
#include "game/records/world_root.h"
#include "runtime/cpu.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/audio.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/levels.h"

namespace qv::game {
namespace {

constexpr u32 kSoundRows = 3;
constexpr u32 kSoundColumns = 4;
constexpr u32 kSoundRecordBytes = 36;
// One row is 4 records of 36 bytes, so this must change with either of them.
constexpr u32 kSoundRowBytes = 144;
// Also the divisor of the random draw, so it must match the rows of kDeals. Each row is a
// permutation of 0 to 3, which keeps two lanes from getting the same point.
constexpr u32 kPermutations = 12;
// The points of lanes 0 to 3 by row; mode 0 deals lane k point k.
constexpr std::array<std::array<u32, 4>, kPermutations> kDeals = {{
    {0, 1, 3, 2},
    {1, 2, 0, 3},
    {2, 3, 1, 0},
    {3, 1, 0, 2},
    {0, 3, 1, 2},
    {1, 0, 2, 3},
    {2, 1, 3, 0},
    {3, 0, 1, 2},
    {0, 2, 3, 1},
    {1, 2, 3, 0},
    {2, 0, 3, 1},
    {3, 2, 0, 1},
}};
// The ring of each point number: its group count and its group array.
constexpr std::array<s32, 4> kRingCounts = {14, 12, 12, 17};
// Indexed like kRingCounts, so the two change together: point 3 has 17 groups, held in
// kLaneRingGroups3.
constexpr std::array<u32, 4> kRingGroups = {kLaneRingGroups0, kLaneRingGroups1, kLaneRingGroups2,
                                            kLaneRingGroups3};
// A group is a count word followed by its point numbers, with room for four: 4 + 4 * 4 bytes.
// Group 3 starts at byte 60 and its first point is at 64.
constexpr u32 kGroupBytes = 20;
constexpr u32 kPointBytes = 12;
// Four points of 12 bytes for each mode.
constexpr u32 kModePointBytes = 48;
constexpr f32 kHiddenHeight = 2000.0f;
constexpr s32 kStageEleven = 11;
constexpr u32 kRingNode = 0x40000AC;
// Stands in for the actor's point when it is not on the ring node; it works as long as no group
// lists this number.
constexpr u32 kNoPoint = 0xFFFF;
constexpr s32 kRingMode = 2;
constexpr s32 kRingVariant = 2;
constexpr s32 kTurnReach = 2;
constexpr s32 kTurnSpan = 3;
constexpr u32 kPointLocal = 16;
// Follows the point's 12 bytes at 16, so a frame used by Lift needs room for two Vec3s.
constexpr u32 kStepLocal = 28;
constexpr s32 kRising = 1;
constexpr s32 kLowering = 2;
constexpr f32 kLiftStep = 0.5f;
// The lifts' low and high heights by mode.
constexpr std::array<std::array<f32, 2>, 3> kLiftHeights = {
    {{2.0f, 5.0f}, {137.0f, 140.0f}, {267.0f, 270.0f}}};

u32 Table(const Env& g, Guest<LevelRecord> self) {
  return g[self].object_table();
}
u32 GroupAddress(u32 groups, s32 group) {
  return groups + kGroupBytes * static_cast<u32>(group);
}

void HideRewards(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  for (u32 k = 0; k < LevelRecord::kLanes; ++k) {
    const LaneEntry lane = g[r.lane(k)];
    const u32 reward = g.Load<u32>(lane.by_mode(LaneEntry::kReward, r.mode()));
    g.Call(sym::game::HandleSetInWorld, Table(g, self), reward, 0u, 0u);
    SetHandleHeight(g, self, reward, kHiddenHeight);
    lane.done() = 0;
    lane.matched() = 0;
    lane.look() = 0;
    lane.ring_time() = 0;
  }
}

void StopLevelSounds(Env& g) {
  for (u32 i = 0; i < kSoundRows; ++i) {
    for (u32 j = 0; j < kSoundColumns; ++j) {
      const u32 sound = kLevelSoundRecords + kSoundRowBytes * i + kSoundRecordBytes * j;
      // The record's first word takes whatever the stop call returns, so the old handle is not
      // kept.
      g.Store<u32>(sound, g.Call(sym::game::StopSoundHandle, sound, 0u));
    }
  }
}

// Mode 2 with selector 2: the first lane whose ring point lies at the actor in x and z
// moves on a group, unwrapped; then every lane moves to its point.
void MoveLanesOffActor(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  GuestFrame frame(g, self.address, Vec3::kSize);
  const u32 point = frame.Local(kPointLocal, Vec3::kSize);
  const ActorRecord a = g[CurrentActor(g)];
  const double tolerance = g[kRetreatNear];
  for (u32 k = 0; k < LevelRecord::kLanes; ++k) {
    const LaneEntry lane = g[r.lane(k)];
    g.Call(sym::game::GetObjectNodePosition, self.address, u32{lane.ring_node()},
           static_cast<u32>(s32{lane.group()}), point);
    if (DifferenceBelow(g, g.Load<f32>(point), a.position()[0], tolerance) &&
        DifferenceBelow(g, g.Load<f32>(point + 8), a.position()[2], tolerance)) {
      lane.group() = lane.group() + 1;
      break;
    }
  }
  for (u32 k = 0; k < LevelRecord::kLanes; ++k) {
    g.Call(sym::game::StageActorSlotBurst, self.address, k);
  }
}

// Whether a lane moving forward (or backward) turns, the actor at group `at`, close by.
bool Turns(bool forward, s32 cur, s32 at) {
  // The caller has found the actor within 2 groups around the ring, so a plain gap above 3 means
  // the ring's end lies between them. On 14 groups, a forward lane at 12 and an actor at 0 are 12
  // apart by number, so the actor is ahead and the lane turns. A lane on the actor's own group
  // does not turn.
  if (forward) {
    return (cur < at && at - cur <= kTurnSpan) || (at < cur && cur - at > kTurnSpan);
  }
  return (cur < at && at - cur > kTurnSpan) || (at < cur && cur - at <= kTurnSpan);
}

// One lift step of a lane's target: 0.5 toward `bound` while it has not passed it, else
// set at the bound and stopped.
void Lift(Env& g, Guest<LevelRecord> self, const GuestFrame& frame, const LaneEntry& lane,
          f32 bound, bool rising) {
  const s32 mode = g[self].mode();
  const u32 target = g.Load<u32>(lane.by_mode(LaneEntry::kTarget, mode));
  const u32 node = g.Load<u32>(lane.by_mode(LaneEntry::kNode, mode));
  const u32 p = frame.Local(kPointLocal, Vec3::kSize);
  // LevelGetHandlePosition leaves the buffer alone when the handle has no matrix; zeroing it first
  // makes the height read 0 then, not leftover frame contents.
  for (u32 i = 0; i < 3; ++i) g.Store<f32>(p + 4 * i, 0.0f);
  LevelGetHandlePosition(g, self, target, p);
  const f32 y = g.Load<f32>(p + 4);
  // The bound itself still passes the test: a target rising to 5.0 goes on to 5.5, and the next
  // call sets it back to 5.0 and ends the lift.
  if (rising ? y <= bound : y >= bound) {
    const u32 step = frame.Local(kStepLocal, Vec3::kSize);
    for (u32 i = 0; i < 3; ++i) g.Store<f32>(step + 4 * i, 0.0f);
    g.Store<f32>(step + 4, rising ? kLiftStep : -kLiftStep);
    g.Call(sym::game::StageActorMoveObject, self.address, target, step);
    // Copied after the move, so that the child node follows the target's new place.
    LevelCopyHandleMatrixToChild(g, self, node, target);
    return;
  }
  // Only the height is replaced; x and z stay as read above.
  g.Store<f32>(p + 4, bound);
  LevelSetHandlePosition(g, self, target, p);
  LevelCopyHandleMatrixToChild(g, self, node, target);
  lane.lift() = 0;
}

}  // namespace

void LevelUpdateLaneLifts(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  // The cast turns a negative mode into a large number, so one comparison rejects both ends.
  const u32 mode = static_cast<u32>(s32{r.mode()});
  if (mode >= kLiftHeights.size()) return;
  GuestFrame frame(g, self.address, 2 * Vec3::kSize);
  for (u32 k = 0; k < LevelRecord::kLanes; ++k) {
    const LaneEntry lane = g[r.lane(k)];
    if (lane.lift() == kRising) {
      Lift(g, self, frame, lane, kLiftHeights[mode][1], true);
    } else if (lane.lift() == kLowering) {
      Lift(g, self, frame, lane, kLiftHeights[mode][0], false);
    }
  }
}

// Copies out the position part of the handle's matrix. Without a matrix the buffer stays as it
// was, so callers must fill it beforehand if they read it regardless.
void LevelGetHandlePosition(Env& g, Guest<LevelRecord> self, u32 handle, u32 position) {
  const u32 matrix = g.Call(sym::game::HandleGetMatrix, Table(g, self), handle);
  if (matrix == 0) return;
  GuestMemcpy(g, position, matrix + Matrix::kPosition, Vec3::kSize);
}

// Writes the position into the handle's own matrix, leaving the rest of it as it was, then marks
// it changed before handing it back through HandleSetMatrix. A handle without a matrix is skipped.
void LevelSetHandlePosition(Env& g, Guest<LevelRecord> self, u32 handle, u32 position) {
  const u32 matrix = g.Call(sym::game::HandleGetMatrix, Table(g, self), handle);
  if (matrix == 0) return;
  GuestMemcpy(g, matrix + Matrix::kPosition, position, Vec3::kSize);
  g.Call(sym::game::MatrixMarkChanged, matrix);
  g.Call(sym::game::HandleSetMatrix, Table(g, self), handle, matrix);
}

// Copies the whole matrix, not just the position, to the child found by id in the current world
// root's list. Nothing is written if either the child or the matrix is missing. The node id comes
// before the handle.
void LevelCopyHandleMatrixToChild(Env& g, Guest<LevelRecord> self, u32 node_id, u32 handle) {
  const u32 node = g.Call(sym::game::ChildListFindById,
                          g[CurrentWorldRoot(g)].child_list_owner().Get().address, node_id);
  const u32 matrix = g.Call(sym::game::HandleGetMatrix, Table(g, self), handle);
  if (node == 0 || matrix == 0) return;
  GuestMemcpy(g, g[Guest<ChildListNode>{node}].matrix(), matrix, Matrix::kSize);
}

// Compares the size of the difference: 1.0 and 3.0 give -2, negated to 2. The test is strict, so a
// gap equal to the tolerance does not count.
bool DifferenceBelow(const Env& g, f32 a, f32 b, double tolerance) {
  const Real d = Load(g, a) - Load(g, b);
  const Real magnitude = d.value() > Load(g, g[kFloatZero]).value() ? d : -d;
  return magnitude.value() < tolerance;
}

void LevelResetLanes(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  HideRewards(g, self);
  StopLevelSounds(g);
  // Drawn in every mode, though mode 0 does not use the row, so this step always takes one random
  // number.
  const u32 row = g.Call(sym::game::Random) % kPermutations;
  // Only this stage puts direction, ring node, lift and group back to their starting values; at
  // other stages the lanes carry them over. The points set here for the current mode are replaced
  // by the deal below.
  if (r.stage() == kStageEleven) {
    for (u32 k = 0; k < LevelRecord::kLanes; ++k) {
      const LaneEntry lane = g[r.lane(k)];
      for (u32 m = 0; m < LevelRecord::kModes; ++m) lane.point()[m] = static_cast<s32>(k);
      lane.forward() = 1;
      lane.ring_node() = kRingNode;
      lane.lift() = 0;
      lane.group() = 0;
    }
  }
  const s32 mode = r.mode();
  const u32 points = kLanePoints + kModePointBytes * static_cast<u32>(mode);
  for (u32 k = 0; k < LevelRecord::kLanes; ++k) {
    const LaneEntry lane = g[r.lane(k)];
    // Row 0 deals lanes 2 and 3 the points 3 and 2. In mode 1, point 3 lies 48 + 36 = 84 bytes
    // into kLanePoints.
    const u32 t = mode != 0 ? kDeals[row][k] : k;
    g.Store<s32>(lane.by_mode(LaneEntry::kPoint, mode), static_cast<s32>(t));
    const u32 target = g.Load<u32>(lane.by_mode(LaneEntry::kTarget, mode));
    LevelSetHandlePosition(g, self, target, points + kPointBytes * t);
    LevelSetHandlePosition(g, self, g.Load<u32>(lane.by_mode(LaneEntry::kCompanion, mode)),
                           points + kPointBytes * t);
    // Comes after the target has been placed, since the node takes over the target's matrix.
    LevelCopyHandleMatrixToChild(g, self, g.Load<u32>(lane.by_mode(LaneEntry::kNode, mode)),
                                 target);
  }
  for (u32 k = 0; k < LevelRecord::kLanes; ++k) {
    const LaneEntry lane = g[r.lane(k)];
    const u32 t = static_cast<u32>(g.Load<s32>(lane.by_mode(LaneEntry::kPoint, mode)));
    lane.groups() = kRingCounts[t];
    lane.ring_groups() = kRingGroups[t];
    // Starts on the first point of the lane's group, where LaneStepRing draws one of the group's
    // points at random.
    lane.value() = g.Load<s32>(GroupAddress(kRingGroups[t], lane.group()) + 4);
  }
  // Goes last because it reads the lanes' ring nodes and groups and then moves the lanes.
  if (mode == kRingMode && r.variant() == kRingVariant) MoveLanesOffActor(g, self);
}

u32 LaneStepRing(Env& g, Guest<LevelRecord> self, u32 k) {
  const LaneEntry lane = g[g[self].lane(k)];
  const ActorRecord a = g[CurrentActor(g)];
  // The actor's spot counts as a ring point only while its id is the ring node's.
  const u32 actor_point = a.id() == kRingNode ? u32{a.spot()} : kNoPoint;
  const s32 groups = lane.groups();
  const u32 ring = lane.ring_groups();
  s32 cur = lane.group();
  for (s32 at = 0; at < groups; ++at) {
    const u32 group = GroupAddress(ring, at);
    const s32 count = g.Load<s32>(group);
    s32 d = 0;
    while (d < count && g.Load<u32>(group + 4 + 4 * static_cast<u32>(d)) != actor_point) ++d;
    // The point is not in this group. The first group that holds it decides the turn, and the
    // search stops there.
    if (d == count) continue;
    s32 dist = at > cur ? at - cur : cur - at;
    const s32 half =
        cpu::Divide<s32>(g.ctx, g.mem, s64{groups}, 2, sym::game::LaneStepRing.address).quotient;
    // Takes the shorter way around: on 14 groups, 12 apart becomes 2, and on 17, where half is 8,
    // 9 becomes 8.
    if (dist > half) dist = groups - dist;
    if (dist <= kTurnReach && Turns(lane.forward() != 0, cur, at)) {
      lane.forward() = lane.forward() != 0 ? 0 : 1;
    }
    break;
  }
  // Uses the direction after any turn, so a lane that turns already moves away on this step. On 14
  // groups, forward from 13 wraps to 0 and backward from 0 to 13.
  cur = lane.forward() != 0 ? cur + 1 : cur - 1;
  if (cur >= groups) cur = 0;
  if (cur < 0) cur = groups - 1;
  lane.group() = cur;
  const u32 group = GroupAddress(ring, cur);
  // The count is the divisor, so every group needs at least one point.
  const s32 pick = cpu::Divide<s32>(g.ctx, g.mem, s64{static_cast<s32>(g.Call(sym::game::Random))},
                                    g.Load<s32>(group), sym::game::LaneStepRing.address)
                       .remainder;
  lane.value() = g.Load<s32>(group + 4 + 4 * static_cast<u32>(pick));
  return static_cast<u32>(s32{lane.value()});
}

namespace {

// Each routine listed takes the level record as its this pointer; DifferenceBelow takes no record
// and has no row.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LevelResetLanes),
    QV_SYMBOL_ROW(Thiscall, game::LaneStepRing),
    QV_SYMBOL_ROW(Thiscall, game::LevelUpdateLaneLifts),
    QV_SYMBOL_ROW(Thiscall, game::LevelGetHandlePosition),
    QV_SYMBOL_ROW(Thiscall, game::LevelSetHandlePosition),
    QV_SYMBOL_ROW(Thiscall, game::LevelCopyHandleMatrixToChild),
};

}  // namespace
}  // namespace qv::game
