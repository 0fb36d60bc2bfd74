#pragma once
// The stage controller's record and its lifts, pieces, markers and the spots it reads, with
// the guest globals it keeps beside the record that game/behaviour/image_data.h does not
// name (the two arrays of four sound records, the camera cuts and the audio flag): the sound
// records' size, the stretch word and the pause counter.

#include "game/behaviour/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

struct StageLift : GuestRecord<16> {
  auto handle() const { return Field<u32, 0>(); }
  auto id() const { return Field<u32, 4>(); }
  auto state() const { return Field<u32, 8>(); }
  auto height() const { return Field<f32, 12>(); }
};

struct StagePiece : GuestRecord<88> {
  auto handle() const { return Field<u32, 0>(); }
  auto child() const { return Field<u32, 4>(); }
  auto state() const { return Field<u32, 8>(); }
  auto area() const { return Field<u32, 12>(); }
  auto spot() const { return Field<u32, 16>(); }
  auto clone() const { return Field<u32, 20>(); }
  auto position() const { return Field<f32[3], 24>(); }
  auto target() const { return Field<f32[3], 36>(); }
  auto step() const { return Field<f32[3], 48>(); }
  auto launch_speed() const { return Field<f32, 60>(); }
  auto speed_x() const { return Field<f32, 64>(); }
  auto speed_y() const { return Field<f32, 68>(); }
  auto speed_z() const { return Field<f32, 72>(); }
  auto launch_time() const { return Field<f32, 76>(); }
  auto frame_time() const { return Field<f32, 80>(); }
  auto clip_flag() const { return Field<u32, 84>(); }
};

struct StageMarker : GuestRecord<36> {
  auto spot() const { return Field<u32, 0>(); }
  auto position() const { return Field<f32[3], 4>(); }
  auto handle() const { return Field<u32, 16>(); }
  // 0 idle, 1 waiting, 2 collected, 4 reset requested.
  auto state() const { return Field<u32, 20>(); }
  auto scale() const { return Field<f32[3], 24>(); }
};

// An element of an area child's point list.
struct StageSpot : GuestRecord<172> {
  auto position() const { return Field<f32[3], 64>(); }
  auto words() const { return Field<u32[4], 132>(); }
  auto flags() const { return Field<u8[4], 148>(); }
};

struct StageController : GuestRecord<4980> {
  static constexpr u32 kVariants = 5;
  static constexpr u32 kGroup = 16;
  static constexpr u32 kMarkers = 6;
  static constexpr u32 kLifts = 3;
  static constexpr u32 kPieces = 48;
  static constexpr u32 kMarkerBase = 216;
  static constexpr u32 kLiftBase = 432;
  static constexpr u32 kPieceBase = 704;
  // The three squares of the rotating group, four corners of three floats each.
  static constexpr u32 kSquareA = 496;
  static constexpr u32 kSquareB = 544;
  static constexpr u32 kSquareC = 592;
  static constexpr u32 kSquareBytes = 48;
  static constexpr u32 kHome = 200;
  static constexpr u32 kPartValueBase = 40;

  auto variants() const { return Field<u32[5], 0>(); }
  auto variant_children() const { return Field<u32[5], 20>(); }
  auto part_values() const { return Field<u32[5], 40>(); }
  auto node_a_id() const { return Field<u32, 60>(); }
  auto node_b_id() const { return Field<u32, 64>(); }
  auto group_clone_id() const { return Field<u32, 68>(); }
  auto piece_clone_id() const { return Field<u32, 72>(); }
  auto body_ids() const { return Field<u32[6], 76>(); }
  auto group() const { return Field<u32[16], 100>(); }
  auto bodies() const { return Field<u32[6], 164>(); }
  auto node_a() const { return Field<u32, 188>(); }
  auto node_b() const { return Field<u32, 192>(); }
  auto busy() const { return Field<u32, 196>(); }
  auto home() const { return Field<f32[3], 200>(); }
  auto cycle() const { return Field<s32, 212>(); }
  auto angle() const { return Field<f32, 480>(); }
  auto angle_step() const { return Field<f32, 484>(); }
  auto turn_stamp() const { return Field<u32, 488>(); }
  auto group_state() const { return Field<u32, 492>(); }
  auto squares() const { return Field<f32[36], 496>(); }
  auto lift_stage() const { return Field<u32, 640>(); }
  auto clones() const { return Field<u32[4], 644>(); }
  auto square_scale() const { return Field<f32, 672>(); }
  auto square_unit() const { return Field<f32, 676>(); }
  // The rotating group; the last three are also the objects the lift stage shows.
  auto turners() const { return Field<u32[4], 680>(); }
  auto sequence() const { return Field<u32, 696>(); }
  auto marker_phase() const { return Field<u32, 700>(); }
  auto chosen() const { return Field<u32, 4928>(); }
  auto stage_stamp() const { return Field<u32, 4932>(); }
  auto sequence_stamp() const { return Field<u32, 4936>(); }
  auto frame_factor() const { return Field<f32, 4940>(); }
  auto spin() const { return Field<f32, 4944>(); }
  auto child_owner() const { return Field<u32, 4948>(); }
  auto table() const { return Field<u32, 4952>(); }
  auto holder() const { return Field<u32, 4956>(); }
  // The address of the word that holds the first spot of area A's and area B's lists.
  auto spots_a() const { return Field<u32, 4960>(); }
  auto spots_b() const { return Field<u32, 4964>(); }
  auto spin_target() const { return Field<u32, 4968>(); }
  auto contact_fired() const { return Field<u32, 4972>(); }
  auto stage() const { return Field<u32, 4976>(); }
};

inline StageMarker MarkerOf(Env& g, Guest<StageController> self, u32 i) {
  return g[Guest<StageMarker>{self.address + StageController::kMarkerBase +
                              StageMarker::kSize * i}];
}
inline StageLift LiftOf(Env& g, Guest<StageController> self, u32 i) {
  return g[Guest<StageLift>{self.address + StageController::kLiftBase + StageLift::kSize * i}];
}
inline StagePiece PieceOf(Env& g, Guest<StageController> self, u32 i) {
  return g[Guest<StagePiece>{self.address + StageController::kPieceBase + StagePiece::kSize * i}];
}

inline constexpr u32 kStageSoundBytes = 36;

}  // namespace qv::game
