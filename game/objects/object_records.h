#pragma once
// The records all game logic reaches objects through: the object list and its nodes, the
// resource record of one animation, the 992-byte game object with its 56-byte clip
// entries and the 848-byte state record it is saved in, the id allocator and the object
// table that holds them all.

#include "game/records/id_allocator.h"
#include "runtime/guest.h"

namespace qv::game {

struct ObjectListNode : GuestRecord<16> {
  auto vtable() const { return Field<u32, 0>(); }
  auto next() const { return Field<u32, 4>(); }
  auto prev() const { return Field<u32, 8>(); }
  auto element() const { return Field<u32, 12>(); }
};

// A doubly linked list of element pointers with an end node embedded at +4.
struct ObjectList : GuestRecord<32> {
  auto vtable() const { return Field<u32, 0>(); }
  auto end_node() const { return Field<ObjectListNode, 4>(); }
  auto count() const { return Field<u32, 20>(); }
  auto end() const { return Field<u32, 24>(); }
  auto first() const { return Field<u32, 28>(); }
};

// The base of every list payload: its virtual table alone.
struct ResourceBase : GuestRecord<4> {
  auto vtable() const { return Field<u32, 0>(); }
};

// A hierarchy animation of the engine, as far as the clips read it: its duration in seconds.
struct HierarchyAnimation : GuestRecord<16> {
  auto duration() const { return Field<f32, 12>(); }
};

// A resource record: one animation resource of the level and the engine object loaded
// for it (kind 2 or kind 16).
struct Resource : GuestRecord<92> {
  auto vtable() const { return Field<u32, 0>(); }
  auto flags() const { return Field<u32, 4>(); }
  auto name() const { return Field<u8[32], 8>(); }
  auto kind() const { return Field<u32, 40>(); }
  auto kind16_object() const { return Field<u32, 44>(); }
  auto use_count() const { return Field<u32, 48>(); }
  auto second_name() const { return Field<u8[32], 52>(); }
  auto kind2_object() const { return Field<u32, 84>(); }
  auto id() const { return Field<u32, 88>(); }
};
// Flag bit 0: the engine object is borrowed from another record and not freed.
inline constexpr u32 kResourceBorrowed = 1;
inline constexpr u32 kResourceKind2 = 2;
inline constexpr u32 kResourceKind16 = 16;

// A resource as a level stream holds it.
struct ResourceStreamRecord : GuestRecord<68> {
  auto name() const { return Field<u8[32], 0>(); }
  auto second_name() const { return Field<u8[32], 32>(); }
  auto id() const { return Field<u32, 64>(); }
};

// A clip entry: the clip's resource and its play record (the 32-byte timing record at +8,
// holding the flags, speed and repeat words).
struct ClipEntry : GuestRecord<56> {
  auto resource() const { return Field<u32, 0>(); }
  auto word4() const { return Field<u32, 4>(); }
  auto timing() const { return Field<u8[32], 8>(); }
  auto clip_flags() const { return Field<u32, 12>(); }
  auto speed() const { return Field<f32, 20>(); }
  auto repeat_count() const { return Field<s32, 24>(); }
  auto passes() const { return Field<s32, 28>(); }
  auto start_time() const { return Field<f32, 32>(); }
  auto word40() const { return Field<u32, 40>(); }
  auto float44() const { return Field<f32, 44>(); }
  auto word48() const { return Field<u32, 48>(); }
  auto float52() const { return Field<f32, 52>(); }
};
// Clip flag tested on the current clip.
inline constexpr u32 kClipFlag200 = 0x200;

// The animation state record of an object's model.
struct AnimState : GuestRecord<16> {
  auto record_word() const { return Field<u32, 8>(); }
  auto time() const { return Field<f32, 12>(); }
};

// A texture-coordinate channel: flags, the last frame time and the two steps per second.
struct ChannelRecord : GuestRecord<16> {
  auto flags() const { return Field<u32, 0>(); }
  auto last_dt() const { return Field<f32, 4>(); }
  auto step_a() const { return Field<f32, 8>(); }
  auto step_b() const { return Field<f32, 12>(); }
};
inline constexpr u32 kChannelEnabled = 1u << 0;
inline constexpr u32 kChannelTimed = 1u << 2;

struct Object : GuestRecord<992> {
  auto vtable() const { return Field<u32, 0>(); }
  auto part_box_count() const { return Field<u32, 4>(); }
  auto sphere_a() const { return Field<u8[16], 8>(); }
  auto sphere_b() const { return Field<u8[16], 24>(); }
  auto word40() const { return Field<u32, 40>(); }
  auto part_boxes() const { return Field<u32, 44>(); }
  auto flags() const { return Field<u32, 48>(); }
  auto box52() const { return Field<u8[24], 52>(); }
  auto box76() const { return Field<u8[24], 76>(); }
  auto box100() const { return Field<u8[24], 100>(); }
  auto timing_records() const { return Field<u8[280], 124>(); }
  auto builtin_clip() const { return Field<ClipEntry, 404>(); }
  auto channels() const { return Field<ChannelRecord[2], 460>(); }
  auto end_mark() const { return Field<u32, 492>(); }
  auto box496() const { return Field<u8[24], 496>(); }
  auto play_state() const { return Field<u32, 520>(); }
  auto play_flags() const { return Field<u32, 524>(); }
  auto slot_modes() const { return Field<u32[3], 528>(); }
  auto current_clip() const { return Field<u32, 540>(); }
  auto model_name() const { return Field<u8[32], 544>(); }
  auto kind() const { return Field<u32, 576>(); }
  auto clip_record_a() const { return Field<u8[56], 580>(); }
  auto clip_record_b() const { return Field<u8[56], 636>(); }
  auto second_name() const { return Field<u8[32], 692>(); }
  auto in_world() const { return Field<u32, 724>(); }
  auto anim_state() const { return Field<u32, 728>(); }
  auto clips() const { return Field<ClipEntry[3], 732>(); }
  auto model() const { return Field<u32, 900>(); }
  auto world_link() const { return Field<u32, 904>(); }
  auto block908() const { return Field<u8[40], 908>(); }
  auto block948() const { return Field<u8[40], 948>(); }
  auto handle() const { return Field<u32, 988>(); }
};
// Bit 0 of the flag word +48: waiting to enter the world.
inline constexpr u32 kObjectPending = 1u << 0;
// Clip flags: a repeat count is set, the clip plays backwards, and the two reported bits.
inline constexpr u32 kClipRepeatSet = 1u << 0;
inline constexpr u32 kClipBackwards = 1u << 3;
inline constexpr u32 kClipFlagBit4 = 1u << 4;
inline constexpr u32 kClipFlagBit5 = 1u << 5;
// The play states of +520.
inline constexpr u32 kPlayHalted = 1;
inline constexpr u32 kPlayRunning = 2;

// The 848-byte record a level saves an object in: everything but pointers, resource ids
// in the clip table's words 0, the current slot as a number.
struct ObjectState : GuestRecord<848> {
  auto timing_records() const { return Field<u8[280], 0>(); }
  auto builtin_clip() const { return Field<ClipEntry, 280>(); }
  auto channels() const { return Field<u8[32], 336>(); }
  auto model_name() const { return Field<u8[32], 368>(); }
  auto spare_clip_a() const { return Field<ClipEntry, 400>(); }
  auto spare_clip_b() const { return Field<ClipEntry, 456>(); }
  auto second_name() const { return Field<u8[32], 512>(); }
  auto in_world() const { return Field<u32, 544>(); }
  auto clips() const { return Field<ClipEntry[3], 548>(); }
  auto box() const { return Field<u8[24], 716>(); }
  auto play_state() const { return Field<u32, 740>(); }
  auto play_flags() const { return Field<u32, 744>(); }
  auto slot_modes() const { return Field<u32[3], 748>(); }
  auto current_slot() const { return Field<s32, 760>(); }
  auto block_a() const { return Field<u8[40], 764>(); }
  auto block_b() const { return Field<u8[40], 804>(); }
  auto handle() const { return Field<u32, 844>(); }
};
// Bits of the kind word +576.
inline constexpr u32 kObjectKind2Clips = 1u << 1;
inline constexpr u32 kObjectSingleClip = 1u << 3;
inline constexpr u32 kObjectKind16Clips = 1u << 4;
// The handle that stands for no object.
inline constexpr u32 kNoHandle = 0xFFFFFFFF;

// The object's two transforms: axis, angle, position and scale.
struct Transform : GuestRecord<40> {
  auto axis() const { return Field<f32[3], 0>(); }
  auto angle() const { return Field<f32, 12>(); }
  auto position() const { return Field<f32[3], 16>(); }
  auto scale() const { return Field<f32[3], 28>(); }
};

// The object's seven named slots: an id (-1 when empty), a name and a value.
struct NamedSlot : GuestRecord<40> {
  auto id() const { return Field<u32, 0>(); }
  auto name() const { return Field<u8[32], 4>(); }
  auto value() const { return Field<u32, 36>(); }
};

// A word pair a constructor sets to 0 and 1.
struct Pair : GuestRecord<8> {
  auto first() const { return Field<u32, 0>(); }
  auto second() const { return Field<u32, 4>(); }
};

// A texture-coordinate scroll layer as far as its reset clears it: the two offsets.
struct ScrollLayer : GuestRecord<16> {
  auto offset_a() const { return Field<u32, 8>(); }
  auto offset_b() const { return Field<u32, 12>(); }
};

// The record a part position is asked with when no animation record takes part.
struct PartPositionQuery : GuestRecord<16> {
  auto query() const { return Field<u32, 0>(); }
  auto position() const { return Field<f32[3], 4>(); }
};

// The level's objects and resources, the handle cache and the two id allocators.
struct ObjectTable : GuestRecord<4216> {
  static constexpr u32 kCacheSlots = 1024;
  auto vtable() const { return Field<u32, 0>(); }
  auto cache() const { return Field<u32[kCacheSlots], 4>(); }
  auto load_state() const { return Field<u32, 4100>(); }
  auto resource_ids() const { return Field<IdAllocator, 4104>(); }
  auto handles() const { return Field<IdAllocator, 4128>(); }
  auto resources() const { return Field<ObjectList, 4152>(); }
  auto objects() const { return Field<ObjectList, 4184>(); }
};
// The cache slot of handle h is (h - kFirstHandle) >> 1.
inline constexpr u32 kFirstHandle = 0x2000000;

}  // namespace qv::game
