#pragma once
// The assembly controller's record: section A (the rig's flags, home matrix, current part,
// move words and the handles and nodes of parts 0..7, three reference components), sections
// B and C (two flying slots each and two reference components), the step words, the shake,
// the flight direction and the re-arm byte; and the guest globals beside it.

#include "game/behaviour/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// A flying slot of section B or C: its object's handle, matrix and child node.
struct AssemblySlot : GuestRecord<96> {
  auto active() const { return Field<u8, 0>(); }
  auto handle() const { return Field<u32, 4>(); }
  auto word() const { return Field<u32, 8>(); }
  static constexpr u32 kMatrix = 16;
  // The matrix's at and position rows.
  static constexpr u32 kAt = kMatrix + 32;
  static constexpr u32 kPosition = kMatrix + 48;
  auto node() const { return Field<u32, 80>(); }
};

struct AssemblyController : GuestRecord<1472> {
  static constexpr u32 kParts = 8;
  static constexpr u32 kHome = 32;
  static constexpr u32 kSectionB = 496;
  static constexpr u32 kSectionC = 960;
  static constexpr u32 kSlotsB = 576;
  static constexpr u32 kSlotsC = 1008;
  static constexpr u32 kShake = 1424;
  // The reference components in construction order: section A's three, B's two, C's two.
  static constexpr u32 kRefs[] = {208, 304, 400, 768, 864, 1200, 1296};

  auto vtable() const { return Field<u32, 0>(); }
  auto finished() const { return Field<u8, 16>(); }
  auto idle() const { return Field<u32, 20>(); }
  auto home() const { return Field<f32[16], 32>(); }
  auto current() const { return Field<u32, 96>(); }
  // 0 not engaged, 1..7 the part to select next, 99 once finished.
  auto next_move() const { return Field<u32, 100>(); }
  auto next_time() const { return Field<u32, 104>(); }
  auto moves() const { return Field<u32, 108>(); }
  auto part_words() const { return Field<u32[8], 112>(); }
  auto handles() const { return Field<u32[8], 144>(); }
  auto nodes() const { return Field<u32[8], 176>(); }

  auto b_forward() const { return Field<f32, 496>(); }
  auto b_height() const { return Field<f32, 500>(); }
  // Section B's slot 0 in flight: the scale growth per step, its scale, the launch limits per
  // move, the launches of this move, the velocity and steps left, the time of the last step.
  auto b_growth() const { return Field<f32, 504>(); }
  auto b_values() const { return Field<f32[3], 508>(); }
  static constexpr u32 kScaleB = 508;
  auto b_limits() const { return Field<u32[5], 520>(); }
  auto b_launches() const { return Field<u32, 540>(); }
  auto b_velocity() const { return Field<f32[3], 544>(); }
  auto b_steps() const { return Field<u32, 556>(); }
  auto b_step_time() const { return Field<u32, 560>(); }
  static constexpr u32 kVelocityB = 544;
  static constexpr u32 kStepsB = 556;

  auto c_forward() const { return Field<f32, 960>(); }
  auto c_height() const { return Field<f32, 964>(); }
  auto c_step_length() const { return Field<f32, 968>(); }
  auto c_velocity() const { return Field<f32[3], 972>(); }
  static constexpr u32 kVelocityC = 972;
  static constexpr u32 kStepsC = 984;
  auto c_steps() const { return Field<u32, 984>(); }
  auto c_launch_time() const { return Field<u32, 988>(); }
  auto c_launch_end() const { return Field<u32, 992>(); }

  auto stepping() const { return Field<u8, 1392>(); }
  auto step_count() const { return Field<u32, 1396>(); }
  auto steps_done() const { return Field<s32, 1400>(); }
  auto step_time() const { return Field<u32, 1404>(); }
  auto step_vector() const { return Field<f32[3], 1408>(); }
  auto slot_flags() const { return Field<u8[4], 1420>(); }
  auto direction() const { return Field<f32[3], 1448>(); }
  auto rearm() const { return Field<u8, 1460>(); }
};

inline AssemblySlot SlotOf(Env& g, Guest<AssemblyController> self, u32 section_slots, u32 i) {
  return g[Guest<AssemblySlot>{self.address + section_slots + AssemblySlot::kSize * i}];
}

}  // namespace qv::game
