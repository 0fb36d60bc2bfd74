#pragma once
// A child of the level's child list: the commands folder reads and writes it whole, the
// common accessors walk the list by it and the shadow projections read its floor fields.

#include "runtime/guest.h"

namespace qv::game {

// Its id, its body (from +16, the part the level reader fills and a clone copies whole:
// the target and its placed matrix and position, the floor quads, the box cache, the sound
// name, mover and block), its motion, the next child and its sound handle record.
struct ChildListNode : GuestRecord<288> {
  static constexpr u32 kBodyOffset = 16;
  static constexpr u32 kBodySize = 0xE0;
  auto id() const { return Field<u32, 0>(); }
  auto body_size() const { return Field<u32, 16>(); }
  auto keys_followed() const { return Field<u32, 20>(); }
  auto has_elements() const { return Field<u32, 24>(); }
  auto key_table() const { return Field<u32, 28>(); }
  auto first_element() const { return Field<u32, 32>(); }
  auto target_word() const { return Field<u32, 48>(); }
  // The shadow projections' handle: -1 casts no blob.
  auto target() const { return Field<u32, 52>(); }
  auto model_parameter() const { return Field<u32, 56>(); }
  auto body_word60() const { return Field<u32, 60>(); }
  auto has_mover() const { return Field<u32, 64>(); }
  auto has_block() const { return Field<u32, 68>(); }
  u32 matrix() const { return Address() + 80; }
  auto position() const { return Field<f32[3], 128>(); }
  // The shadow casting flag, then the floor the child's object shadow falls on: its id
  // (-1 for none) and the block of its listed quad indices with their count (the commands'
  // word block).
  auto casting() const { return Field<u32, 144>(); }
  auto body_word148() const { return Field<u32, 148>(); }
  auto floor_id() const { return Field<u32, 152>(); }
  auto floor_count() const { return Field<u32, 156>(); }
  auto floor_quads() const { return Field<u32, 160>(); }
  // The box cache: the box (upper corner, then lower), the margins (y, x, z) it is grown
  // by, and the clock tick it was computed at.
  u32 box() const { return Address() + 164; }
  auto box_max() const { return Field<f32[3], 164>(); }
  auto box_min() const { return Field<f32[3], 176>(); }
  u32 margins() const { return Address() + 188; }
  auto margin_y() const { return Field<f32, 188>(); }
  auto margin_x() const { return Field<f32, 192>(); }
  auto margin_z() const { return Field<f32, 196>(); }
  auto box_parameter() const { return Field<u32, 200>(); }
  auto node_flag() const { return Field<u32, 204>(); }
  auto sound_name() const { return Field<u32, 208>(); }
  auto mover() const { return Field<u32, 212>(); }
  auto block() const { return Field<u32, 216>(); }
  auto box_clock() const { return Field<u32, 220>(); }
  // The shadow projections' active word (the stage update's hold value, cleared to 0.0f),
  // kind and mesh (the collision mesh of a kind 1 child).
  auto motion_flag() const { return Field<u32, 224>(); }
  auto motion_word() const { return Field<u32, 228>(); }
  auto motion_kind() const { return Field<u32, 232>(); }
  auto motion() const { return Field<u32, 236>(); }
  auto next() const { return Field<u32, 240>(); }
  // The audio layer's sound handle record from here: its voice, its start and cue, and the
  // timed trigger's value and fired flag.
  u32 sound_record() const { return Address() + 244; }
  auto voice() const { return Field<u32, 244>(); }
  auto sound_start() const { return Field<u32, 252>(); }
  auto start_cue() const { return Field<u32, 260>(); }
  auto trigger_value() const { return Field<u16, 270>(); }
  auto trigger_fired() const { return Field<u8, 272>(); }
  auto has_sound() const { return Field<u8, 273>(); }
  auto start_delay() const { return Field<u8, 276>(); }
};
static_assert(ChildListNode::kSize == 288);

}  // namespace qv::game
