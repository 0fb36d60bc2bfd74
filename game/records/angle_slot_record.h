#pragma once
// The angle-slot level's record (the group challenge of the level's main step): a ring of
// nine slots of chained objects turning about a main object, eight stations of base, plate
// and marker objects around it, two moving heights and a stage counter. Level control
// builds and runs it; the camera's track reads its state word.

#include "runtime/guest.h"

namespace qv::game {

struct AngleSlotRecord : GuestRecord<632> {
  static constexpr u32 kSlots = 9;
  static constexpr u32 kStations = 8;
  static constexpr u32 kStageParts = 4;
  static constexpr u32 kComponent = 600;

  // Two handles a slot (+0 and +36 both the main object) and the id of its child node.
  auto handles_a() const { return Field<u32[kSlots], 0>(); }
  auto handles_b() const { return Field<u32[kSlots], 36>(); }
  auto slot_ids() const { return Field<u32[kSlots], 72>(); }
  // The model-part value of each stage.
  auto stage_parts() const { return Field<u32[kStageParts], 108>(); }
  // A station's base, plate and marker objects and their nodes.
  auto base_handles() const { return Field<u32[kStations], 124>(); }
  auto base_ids() const { return Field<u32[kStations], 160>(); }
  auto plate_handles() const { return Field<u32[kStations], 196>(); }
  auto plate_ids() const { return Field<u32[kStations], 232>(); }
  auto marker_handles() const { return Field<u32[kStations], 268>(); }
  auto marker_ids() const { return Field<u32[kStations], 304>(); }
  // The floor object lowered to the level height, and its child node.
  auto floor_handle() const { return Field<u32, 340>(); }
  auto floor_id() const { return Field<u32, 344>(); }
  // The simulated body placed where a station resolves, found by its level-object id.
  auto body_id() const { return Field<u32, 348>(); }
  auto body() const { return Field<u32, 352>(); }
  // The level-object templates spawned at chain nodes (+356 and +364).
  auto template_ids() const { return Field<u32[3], 356>(); }
  auto count() const { return Field<u32, 368>(); }
  auto stage() const { return Field<s32, 372>(); }
  auto stages() const { return Field<s32, 376>(); }
  auto station() const { return Field<s32, 380>(); }
  // The animation mode given to each slot at stage set-up (1 or 4).
  auto slot_modes() const { return Field<s32[kSlots], 384>(); }
  auto angles() const { return Field<f32[kSlots], 420>(); }
  // 0 inactive, 1 armed, 2 resolved.
  auto activity() const { return Field<s32[kStations], 456>(); }
  auto hits() const { return Field<u32[kSlots], 492>(); }
  // The frame step's state word: less 2, it selects the step's branch through its table.
  auto phase_code() const { return Field<s32, 528>(); }
  // 3 once a cycle of the frame step has ended.
  auto phase() const { return Field<s32, 532>(); }
  auto plate_state() const { return Field<s32, 536>(); }
  auto station_state() const { return Field<s32, 540>(); }
  auto level_height() const { return Field<f32, 544>(); }
  auto station_height() const { return Field<f32, 548>(); }
  auto phase_stamp() const { return Field<u32, 552>(); }
  auto station_stamp() const { return Field<u32, 556>(); }
  // The spin speed of the waves and of the turn (0.2 at construction); its sign is the
  // direction.
  auto spin_speed() const { return Field<f32, 560>(); }
  // The spin speed of the pattern holds.
  auto hold_speed() const { return Field<f32, 564>(); }
  // When the waves' timer or the turn last chose a direction.
  auto wave_stamp() const { return Field<u32, 568>(); }
  auto child_owner() const { return Field<u32, 572>(); }
  auto table() const { return Field<u32, 576>(); }
  auto level_objects() const { return Field<u32, 580>(); }
  auto word584() const { return Field<f32, 584>(); }
  auto body_position() const { return Field<f32[3], 588>(); }
  auto turn_factor() const { return Field<f32, 624>(); }
  // 0 idle, 1 to 6 the update's states.
  auto state() const { return Field<s32, 628>(); }
};

}  // namespace qv::game
