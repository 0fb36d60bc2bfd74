#pragma once
// The children in motion, once a frame and on request: each child's sound and its mover
// along a path of the path list (dragging its keyed children), the timed triggers, the
// children's world boxes and the probes that test boxes for contact.
// A segment index past the mover's three segments reads the first and is not stepped, a mode
// index past the table sends no modes, and a target that names no object or level object moves
// nothing while the child's copy follows.

#include <array>

#include "game/commands/child_list_owner.h"
#include "game/commands/child_records.h"
#include "runtime/guest.h"

namespace qv::game {

// A segment's mode index (0 to 15) turned into the animation mode bits of its target.
inline constexpr std::array<u32, 16> kChildModeTable = {0,  1,  4,  16, 9,  33, 36, 6,
                                                        18, 24, 57, 45, 54, 39, 30, 27};
// The mode bits of a mode index; an index past the table gives none.
inline u32 ChildModeBits(u32 index) {
  return index < kChildModeTable.size() ? kChildModeTable[index] : 0;
}

// The mover's flags beyond those of the reader.
inline constexpr u32 kMoverTurnWithDirection = 0x8;
inline constexpr u32 kMoverTurned = 0x10;
inline constexpr u32 kMoverPositionOnly = 0x20;
inline constexpr u32 kMoverTurnX = 0x40;
inline constexpr u32 kMoverTurnY = 0x80;
inline constexpr u32 kMoverTurnZ = 0x100;
inline constexpr u32 kMoverStopReached = 0x200;
inline constexpr u32 kMoverOutOfView = 0x400;
inline constexpr u32 kMoverEndReached = 0x800;
inline constexpr u32 kMoverInView = 0x1000;
// Any of these keeps the mover part running.
inline constexpr u32 kMoverActive = 0xE01;
inline constexpr u32 kMoverSegments = 3;

// One of the mover's three segments, 20 bytes from +40.
struct MoverSegment : GuestRecord<20> {
  auto start_phase() const { return Field<f32, 0>(); }
  auto end_phase() const { return Field<f32, 4>(); }
  auto speed() const { return Field<f32, 8>(); }
  auto mode_index() const { return Field<u32, 12>(); }
};
static_assert(MoverSegment::kSize == 20);
// The segment an index read from the level selects: one past the three selects the first.
inline MoverSegment MoverSegmentAt(const Env& g, u32 mover, u32 index) {
  return g[Guest<MoverSegment>{mover + 40 + 20 * (index < kMoverSegments ? index : 0)}];
}

// The trigger record a keyed motion points to.
struct ChildTrigger : GuestRecord<52> {
  auto armed() const { return Field<u8, 4>(); }
  auto first_duration() const { return Field<u32, 12>(); }
  auto first_action() const { return Field<u32, 16>(); }
  auto second_duration() const { return Field<u32, 20>(); }
  auto second_action() const { return Field<u32, 24>(); }
  auto third_duration() const { return Field<u32, 28>(); }
  auto stage() const { return Field<u32, 40>(); }
  auto stage_time() const { return Field<u32, 44>(); }
  auto restore_modes() const { return Field<u32, 48>(); }
};

// The movers, on the child-list owner.
u32 UpdateChildMovers(Env& g, Guest<ChildListOwner> self);
void MoveKeyedChildren(Env& g, Guest<ChildListOwner> self, u32 old_matrix, u32 new_matrix,
                       u32 body);
void ResetChildMovers(Env& g, Guest<ChildListOwner> self);
u32 WalkChildren(Env& g, Guest<ChildListOwner> self);
u32 IsObjectHandle(Env& g, Guest<ChildListOwner> self, u32 id);

// The timed triggers, on the child-list owner.
void UpdateChildTriggers(Env& g, Guest<ChildListOwner> self);

// Boxes and probes.
u32 ChildGetBox(Env& g, Guest<ChildListOwner> self, u32 id, u32 out, u32 key);
u32 HandleFindChildAction(Env& g, Guest<ChildListOwner> self, u32 id);
u32 CollisionProbe(Env& g, Guest<ChildListOwner> self, u32 a, u32 unread, u32 b, u32 axes,
                   u32 normal, f32 reach);
u32 SegmentCrossesBox(Env& g, Guest<ChildListOwner> self, u32 box, u32 from, u32 to);
void SweepBoxAlongPath(Env& g, Guest<ChildListOwner> self, u32 id, u32 target_block);

}  // namespace qv::game
