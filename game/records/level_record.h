#pragma once
// The record of the lane level being played, reached through the one guest word that holds
// it: its five launched entries, the dropping object, the four lanes, the finale's glide,
// its state words and clocks, the per-mode display slot table and the display matrix that
// the camera and the level routines follow.

#include "game/records/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// One of the five entries the record launches: its level-object id and the object spawned
// for it, a copy of the display matrix, the clock at launch, its per-step motion toward its
// target point, the steps left, its state and whether it is active.
struct LevelEntry : GuestRecord<128> {
  auto id() const { return Field<u32, 0>(); }
  auto object() const { return Field<u32, 4>(); }
  u32 matrix() const { return Address() + 16; }
  auto launched() const { return Field<u32, 80>(); }
  auto strength() const { return Field<s32, 84>(); }
  auto step() const { return Field<f32[3], 88>(); }
  auto target() const { return Field<f32[3], 100>(); }
  auto steps() const { return Field<s8, 112>(); }
  auto state() const { return Field<u32, 116>(); }
  auto active() const { return Field<u32, 120>(); }
};

// One of the four lanes; the words by mode are indexed by the record's mode.
struct LaneEntry : GuestRecord<112> {
  static constexpr u32 kPoint = 0;
  static constexpr u32 kReward = 12;
  static constexpr u32 kTarget = 24;
  static constexpr u32 kCompanion = 36;
  static constexpr u32 kNode = 48;
  auto point() const { return Field<s32[3], kPoint>(); }
  auto reward() const { return Field<u32[3], kReward>(); }
  auto target() const { return Field<u32[3], kTarget>(); }
  auto companion() const { return Field<u32[3], kCompanion>(); }
  auto node() const { return Field<u32[3], kNode>(); }
  // The address of the word by mode of the three-word group at `group`, lane + group +
  // 4 mode as the routines compute it, also for a mode past the group.
  u32 by_mode(u32 group, s32 mode) const { return Address() + group + 4 * static_cast<u32>(mode); }
  auto done() const { return Field<s32, 60>(); }
  auto matched() const { return Field<s32, 64>(); }
  auto hit_time() const { return Field<u32, 68>(); }
  auto lift() const { return Field<s32, 72>(); }
  auto look() const { return Field<s32, 76>(); }
  auto ring_time() const { return Field<u32, 80>(); }
  auto blink_time() const { return Field<u32, 84>(); }
  auto groups() const { return Field<s32, 88>(); }
  auto group() const { return Field<s32, 92>(); }
  auto forward() const { return Field<s32, 96>(); }
  auto value() const { return Field<s32, 100>(); }
  auto ring_node() const { return Field<u32, 104>(); }
  auto ring_groups() const { return Field<u32, 108>(); }
};

// Other texts call it the stage actor; their role names are in the closing note of the
// change that built it.
struct LevelRecord : GuestRecord<1872> {
  static constexpr u32 kEntries = 5;
  static constexpr u32 kLanes = 4;
  static constexpr u32 kModes = 3;
  static constexpr u32 kSlots = 9;
  static constexpr u32 kDropMatrix = 656;
  static constexpr u32 kComponent = 1624;
  static constexpr u32 kDisplayMatrix = 1760;
  static constexpr u32 kDisplayPosition = 1808;

  Guest<LevelEntry> entry(u32 e) const { return {Address() + LevelEntry::kSize * e}; }
  Guest<LaneEntry> lane(u32 k) const { return {Address() + 768 + LaneEntry::kSize * k}; }
  // The dropping object's handles: while it falls, once it has landed (by its state).
  auto drop_handles() const { return Field<u32[2], 640>(); }
  u32 drop_matrix() const { return Address() + kDropMatrix; }
  auto drop_position() const { return Field<f32[3], 704>(); }
  auto wait_ended() const { return Field<u32, 720>(); }
  auto drop_velocity() const { return Field<f32[3], 724>(); }
  auto drop_target() const { return Field<f32[3], 736>(); }
  auto drop_steps() const { return Field<s8, 748>(); }
  auto drop_state() const { return Field<s32, 752>(); }
  auto drop_active() const { return Field<s32, 756>(); }
  auto spawn_template() const { return Field<u32, 1216>(); }
  auto finale_objects() const { return Field<u32[4], 1220>(); }
  u32 glide_matrices() const { return Address() + 1248; }
  auto glide_steps() const { return Field<f32[12], 1504>(); }
  auto glide_phase() const { return Field<s32, 1552>(); }
  auto glide_active() const { return Field<s32, 1556>(); }
  auto glide_left() const { return Field<s8, 1560>(); }
  auto state() const { return Field<s32, 1568>(); }
  auto state_time() const { return Field<u32, 1572>(); }
  auto variant() const { return Field<s32, 1576>(); }
  auto camera_handles() const { return Field<u32[2], 1580>(); }
  auto camera_step() const { return Field<s32, 1588>(); }
  auto camera_step_time() const { return Field<u32, 1592>(); }
  auto mode() const { return Field<s32, 1596>(); }
  auto launches() const { return Field<u32, 1600>(); }
  auto clock() const { return Field<u32, 1604>(); }
  auto previous_clock() const { return Field<u32, 1608>(); }
  auto level_objects() const { return Field<u32, 1612>(); }
  auto model_parts() const { return Field<u32, 1616>(); }
  auto object_table() const { return Field<u32, 1620>(); }
  u32 component() const { return Address() + kComponent; }
  // The display object of each mode (row) and display slot (column).
  auto display_handles() const { return Field<u32[kModes * kSlots], 1648>(); }
  u32 display_matrix() const { return Address() + kDisplayMatrix; }
  auto display_position() const { return Field<f32[3], kDisplayPosition>(); }
  auto stamp() const { return Field<u32, 1824>(); }
  auto slot() const { return Field<s32, 1828>(); }
  auto stage() const { return Field<s32, 1832>(); }
  auto patrol_direction() const { return Field<s32, 1836>(); }
  auto signalled() const { return Field<s32, 1840>(); }
  auto drop_ready() const { return Field<s32, 1844>(); }
  auto restart_object() const { return Field<u32, 1848>(); }
  auto stage_object() const { return Field<u32, 1852>(); }
  auto mover_object() const { return Field<u32, 1856>(); }
};
static_assert(LevelRecord::kSize == 1872);

inline Guest<LevelRecord> CurrentLevelRecord(const Env& g) {
  return g[kTrackFlaggedObject];
}

}  // namespace qv::game
