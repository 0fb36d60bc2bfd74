#pragma once
// The records of the level's child list: the child with its body (the part the level
// reader fills and a clone copies whole), its key table naming grouped children, its
// mover, its motion record with keys, and its trigger elements with their items.

#include "game/records/child_list_node.h"
#include "runtime/guest.h"

namespace qv::game {

// A trigger element: its kind's payload and a list of items.
struct ChildElement : GuestRecord<40> {
  auto word0() const { return Field<u32, 0>(); }
  auto section_left() const { return Field<u32, 4>(); }
  auto kind() const { return Field<u32, 8>(); }
  auto state() const { return Field<u32, 12>(); }
  auto after_firing() const { return Field<u32, 16>(); }
  auto counters() const { return Field<u32, 20>(); }
  auto payload() const { return Field<u32, 24>(); }
  auto first_item() const { return Field<u32, 28>(); }
  auto item_count() const { return Field<u32, 32>(); }
  auto next() const { return Field<u32, 36>(); }
};
static_assert(ChildElement::kSize == 40);

// An action an element hands to the action queue.
struct ChildItem : GuestRecord<28> {
  auto word0() const { return Field<u32, 0>(); }
  auto word4() const { return Field<u32, 4>(); }
  auto kind() const { return Field<u32, 8>(); }
  auto word12() const { return Field<u32, 12>(); }
  auto delay() const { return Field<u32, 16>(); }
  auto payload() const { return Field<u32, 20>(); }
  auto next() const { return Field<u32, 24>(); }
};
static_assert(ChildItem::kSize == 28);

struct ChildMotion : GuestRecord<16> {
  auto type() const { return Field<u32, 0>(); }
  auto count() const { return Field<u32, 4>(); }
  auto word() const { return Field<u32, 8>(); }
  auto data() const { return Field<u32, 12>(); }
};
static_assert(ChildMotion::kSize == 16);

// A point of a walkable child (a quad patch): its own index, its four corners (an outline
// in x and z), its normal, its point, four direction vectors, four neighbour indices (-1
// none), four edge bytes (nonzero: the edge from corner k to k + 1 is blocked), the index
// of the direction an actor moving on along it follows and its speed factor.
struct ChildKey : GuestRecord<172> {
  static constexpr u32 kCorners = 4;
  auto own_index() const { return Field<u32, 0>(); }
  u32 corners() const { return Address() + 4; }
  u32 normal() const { return Address() + 52; }
  u32 point() const { return Address() + 64; }
  u32 directions() const { return Address() + 76; }
  auto matrix() const { return Field<u32, 128>(); }
  auto neighbours() const { return Field<u32[4], 132>(); }
  auto edge_blocked() const { return Field<u8[4], 148>(); }
  auto edge() const { return Field<u8, 152>(); }
  auto speed() const { return Field<s32, 156>(); }
};
static_assert(ChildKey::kSize == 172);

// The block a keyed motion record points to: the array of its points first, and the saved
// animation words (+48 the mode bits) its children are reset from.
struct ChildKeyBlock : GuestRecord<168> {
  auto keys() const { return Field<u32, 0>(); }
  // 0 where an actor stepping off a path onto its own node takes action 22, else 39.
  auto step_kind() const { return Field<u32, 16>(); }
  auto animation_word40() const { return Field<u32, 40>(); }
  auto animation_word44() const { return Field<u32, 44>(); }
  auto animation_modes() const { return Field<u32, 48>(); }
};
static_assert(ChildKeyBlock::kSize == 168);

// Entries of 16 bytes: a child id and its offset from the owning child's position.
struct ChildKeyTable : GuestRecord<20> {
  auto word0() const { return Field<u32, 0>(); }
  auto word4() const { return Field<u16, 4>(); }
  auto word8() const { return Field<u32, 8>(); }
  auto count() const { return Field<u8, 12>(); }
  auto entries() const { return Field<u32, 16>(); }
};
static_assert(ChildKeyTable::kSize == 20);
inline constexpr u32 kChildKeyEntrySize = 16;

// The mover along a path entry.
struct ChildMover : GuestRecord<144> {
  auto path_id() const { return Field<u32, 0>(); }
  auto flags() const { return Field<u32, 4>(); }
  auto end_behaviour() const { return Field<u32, 8>(); }
  auto initial_direction() const { return Field<u32, 12>(); }
  auto direction() const { return Field<u32, 16>(); }
  auto start_phase() const { return Field<f32, 20>(); }
  auto stop_phase() const { return Field<f32, 24>(); }
  auto time() const { return Field<f32, 28>(); }
  auto initial_segment() const { return Field<u32, 32>(); }
  auto segment() const { return Field<u32, 36>(); }
  // The position the mover last placed its child at.
  auto last_position() const { return Field<f32[3], 100>(); }
  auto path_entry() const { return Field<u32, 140>(); }
};
static_assert(ChildMover::kSize == 144);
inline constexpr u32 kMoverRunning = 0x1;
inline constexpr u32 kMoverFirstPlacement = 0x2;
inline constexpr u32 kMoverStartWhenReset = 0x4;

inline constexpr u32 kChildBlockSize = 24;
inline constexpr u32 kChildListChunk = 0x26AA60D;
inline constexpr u32 kNoTarget = 0xFFFFFFFF;

// Motion kinds and record types with records of their own layout.
inline constexpr u32 kMotionKeyed = 1;
inline constexpr u32 kMotionNone = 3;
inline constexpr u32 kMotionTyped = 4;
inline constexpr u32 kMotionTriple = 0;
inline constexpr u32 kMotionTypeKeys = 1;
inline constexpr u32 kMotionTypeWords = 0;
inline constexpr u32 kMotionTypePair = 7;
inline constexpr u32 kMotionTypeSingle = 4;
inline constexpr u32 kKeyedBlockSize = 168;
inline constexpr u32 kWordsBlockSize = 144;
inline constexpr u32 kPairBlockSize = 8;
inline constexpr u32 kSingleBlockSize = 4;
inline constexpr u32 kTripleBlockSize = 12;

}  // namespace qv::game
