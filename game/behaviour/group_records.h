#pragma once
// The group controller's record: thirteen main objects, the slot, pad, bouncer, runner,
// spinner and lift tables, three arrays of pieces each embedding a reference component,
// three level objects, the anchor and the stage and state words; the guest globals beside
// it, and the image's values and jump table it reads.

#include "game/behaviour/image_data.h"
#include "game/common/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

struct GroupSlot : GuestRecord<36> {
  auto handle() const { return Field<u32, 0>(); }
  auto scale_base() const { return Field<f32, 28>(); }
  auto growth() const { return Field<f32, 32>(); }
};

struct GroupPad : GuestRecord<24> {
  auto handle() const { return Field<u32, 0>(); }
  auto parameter() const { return Field<s32, 4>(); }
  auto position() const { return Field<f32[3], 8>(); }
  // 0 hidden, 1 armed, 2 releasing, 3 pressed, 4 held, 5 scrambled.
  auto word() const { return Field<u32, 20>(); }
};

struct GroupBouncer : GuestRecord<40> {
  auto handle() const { return Field<u32, 0>(); }
  // 0 idle, 1 ready, 2 launched.
  auto state() const { return Field<u32, 4>(); }
  auto position() const { return Field<f32[3], 8>(); }
  auto velocity() const { return Field<f32[3], 20>(); }
  auto acceleration() const { return Field<f32, 32>(); }
  auto turn() const { return Field<u32, 36>(); }
};

struct GroupRunner : GuestRecord<44> {
  auto handle() const { return Field<u32, 0>(); }
  // 0 idle, 1 held, 2 launching, 3 running, 4 silenced, 5 inert.
  auto state() const { return Field<u32, 4>(); }
  auto position() const { return Field<f32[3], 8>(); }
  auto step() const { return Field<f32[3], 20>(); }
  auto drop() const { return Field<f32, 32>(); }
  auto divisor() const { return Field<s32, 36>(); }
  auto launched() const { return Field<u32, 40>(); }
};

struct GroupSpinner : GuestRecord<16> {
  auto object_b() const { return Field<u32, 0>(); }
  auto object_c() const { return Field<u32, 4>(); }
  auto flags() const { return Field<u32, 8>(); }
  auto node() const { return Field<u32, 12>(); }
};

struct GroupLift : GuestRecord<20> {
  auto handle() const { return Field<u32, 0>(); }
  auto state() const { return Field<u32, 4>(); }
  auto position() const { return Field<f32[3], 8>(); }
};

// The pieces: a reference component embedded, and the piece's state word.
struct GroupPieceA : GuestRecord<144> {
  static constexpr u32 kComponent = 0;
  auto current() const { return Field<f32[3], 96>(); }
  auto target() const { return Field<f32[3], 108>(); }
  auto step() const { return Field<f32[3], 120>(); }
};
struct GroupPieceB : GuestRecord<160> {
  static constexpr u32 kComponent = 16;
  auto handle() const { return Field<u32, 0>(); }
  auto second() const { return Field<u32, 4>(); }
  // B and C pieces: 0 idle, 1 parked, 2 starting, 3 moving, 4 landed, 5 ending.
  auto state() const { return Field<u32, 112>(); }
  auto position() const { return Field<f32[3], 116>(); }
  auto target() const { return Field<f32[3], 128>(); }
  auto step() const { return Field<f32[3], 140>(); }
  auto landed() const { return Field<u32, 152>(); }
};
struct GroupPieceC : GuestRecord<144> {
  static constexpr u32 kComponent = 0;
  auto state() const { return Field<u32, 96>(); }
  auto position() const { return Field<f32[3], 100>(); }
  auto target() const { return Field<f32[3], 112>(); }
  auto step() const { return Field<f32[3], 124>(); }
  auto arrived() const { return Field<u32, 136>(); }
};

struct GroupController : GuestRecord<16528> {
  static constexpr u32 kMains = 13;
  static constexpr u32 kSlots = 8;
  static constexpr u32 kBouncerCount = 21;
  static constexpr u32 kPiecesA = 30;
  static constexpr u32 kPiecesB = 21;
  static constexpr u32 kPiecesC = 42;
  static constexpr u32 kSlotBase = 148;
  static constexpr u32 kPadBase = 436;
  static constexpr u32 kBouncerBase = 628;
  static constexpr u32 kPieceABase = 1472;
  static constexpr u32 kRunnerBase = 5800;
  static constexpr u32 kPieceBBase = 6736;
  static constexpr u32 kPieceCBase = 10112;
  static constexpr u32 kSpinnerBase = 16164;
  static constexpr u32 kLiftBase = 16292;
  static constexpr u32 kAnchorPosition = 16480;

  auto mains() const { return Field<u32[13], 0>(); }
  auto part_ids() const { return Field<u32[3], 52>(); }
  auto level_ids() const { return Field<u32[7], 64>(); }
  auto anchor_id() const { return Field<u32, 92>(); }
  auto clip_handle() const { return Field<u32, 96>(); }
  auto carried_a() const { return Field<u32, 104>(); }
  auto carried_a_child() const { return Field<u32, 108>(); }
  auto carried_b() const { return Field<u32, 112>(); }
  auto carried_b_child() const { return Field<u32, 116>(); }
  auto carried() const { return Field<s32, 120>(); }
  auto chosen() const { return Field<u32[5], 124>(); }
  auto frame_scale() const { return Field<f32, 144>(); }
  auto launch_first() const { return Field<u32, 5792>(); }
  auto launch_second() const { return Field<u32, 5796>(); }
  auto marked_runner() const { return Field<u32, 6724>(); }
  auto escalation() const { return Field<s32, 16160>(); }
  auto level_objects() const { return Field<u32[3], 16452>(); }
  auto state() const { return Field<u32, 16464>(); }
  auto cycle() const { return Field<u32, 16468>(); }
  auto anchor() const { return Field<u32, 16472>(); }
  auto anchor_matrix() const { return Field<u32, 16476>(); }
  auto anchor_position() const { return Field<f32[3], kAnchorPosition>(); }
  auto armed() const { return Field<u32, 16492>(); }
  auto stage_time() const { return Field<u32, 16496>(); }
  auto state_time() const { return Field<u32, 16500>(); }
  auto child_owner() const { return Field<u32, 16504>(); }
  auto table() const { return Field<u32, 16508>(); }
  auto level_manager() const { return Field<u32, 16512>(); }
  auto stage() const { return Field<u32, 16516>(); }
};

inline GroupSlot GroupSlotOf(Env& g, Guest<GroupController> self, u32 i) {
  return g[Guest<GroupSlot>{self.address + GroupController::kSlotBase + GroupSlot::kSize * i}];
}
inline GroupPad GroupPadOf(Env& g, Guest<GroupController> self, u32 i) {
  return g[Guest<GroupPad>{self.address + GroupController::kPadBase + GroupPad::kSize * i}];
}
inline GroupBouncer GroupBouncerOf(Env& g, Guest<GroupController> self, u32 i) {
  return g[Guest<GroupBouncer>{self.address + GroupController::kBouncerBase +
                               GroupBouncer::kSize * i}];
}
inline GroupRunner GroupRunnerOf(Env& g, Guest<GroupController> self, u32 i) {
  return g[Guest<GroupRunner>{self.address + GroupController::kRunnerBase +
                              GroupRunner::kSize * i}];
}
inline GroupSpinner GroupSpinnerOf(Env& g, Guest<GroupController> self, u32 i) {
  return g[Guest<GroupSpinner>{self.address + GroupController::kSpinnerBase +
                               GroupSpinner::kSize * i}];
}
inline GroupLift GroupLiftOf(Env& g, Guest<GroupController> self, u32 i) {
  return g[Guest<GroupLift>{self.address + GroupController::kLiftBase + GroupLift::kSize * i}];
}
inline GroupPieceA GroupPieceAOf(Env& g, Guest<GroupController> self, u32 i) {
  return g[Guest<GroupPieceA>{self.address + GroupController::kPieceABase +
                              GroupPieceA::kSize * i}];
}
inline GroupPieceB GroupPieceBOf(Env& g, Guest<GroupController> self, u32 i) {
  return g[Guest<GroupPieceB>{self.address + GroupController::kPieceBBase +
                              GroupPieceB::kSize * i}];
}
inline GroupPieceC GroupPieceCOf(Env& g, Guest<GroupController> self, u32 i) {
  return g[Guest<GroupPieceC>{self.address + GroupController::kPieceCBase +
                              GroupPieceC::kSize * i}];
}
inline u32 GroupPieceAAt(Guest<GroupController> self, u32 i) {
  return self.address + GroupController::kPieceABase + GroupPieceA::kSize * i;
}
inline u32 GroupPieceBAt(Guest<GroupController> self, u32 i) {
  return self.address + GroupController::kPieceBBase + GroupPieceB::kSize * i;
}
inline u32 GroupPieceCAt(Guest<GroupController> self, u32 i) {
  return self.address + GroupController::kPieceCBase + GroupPieceC::kSize * i;
}

inline constexpr u32 kGroupSoundCount = 21;
inline constexpr u32 kGroupSoundBytes = 36;
inline constexpr u32 GroupSound(u32 i) {
  return kGroupSounds + kGroupSoundBytes * i;
}

}  // namespace qv::game
