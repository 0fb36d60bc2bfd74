#pragma once
// The message routine of an owner of attached objects: it places the attached game objects
// (found by id among the object manager's children) at positions the message or the
// attached record carries, stops their sound, changes their model's parts, or hands the
// message to the owner's base routine.

#include "runtime/guest.h"

namespace qv::game {

struct AttachedMessage : GuestRecord<24> {
  auto kind() const { return Field<u32, 8>(); }
  auto data() const { return Field<u32, 20>(); }
};

struct AttachedMessageData : GuestRecord<16> {
  auto id() const { return Field<u32, 0>(); }
  auto x() const { return Field<f32, 4>(); }
  auto y() const { return Field<f32, 8>(); }
  auto value() const { return Field<u32, 8>(); }
  auto z() const { return Field<f32, 12>(); }
};

struct AttachedOwner : GuestRecord<12> {
  auto first() const { return Field<u32, 8>(); }
};

struct AttachedRecord : GuestRecord<40> {
  auto kind() const { return Field<u32, 16>(); }
  auto object() const { return Field<u32, 32>(); }
  auto next() const { return Field<u32, 36>(); }
};

struct AttachedObjectData : GuestRecord<28> {
  auto id() const { return Field<u32, 0>(); }
  auto position() const { return Field<u32[3], 16>(); }
};

struct AttachedChild : GuestRecord<248> {
  auto handle() const { return Field<u32, 52>(); }
  auto value() const { return Field<u32, 56>(); }
  static constexpr u32 kMatrix = 80;
  static constexpr u32 kSound = 244;
};

void AttachedObjectsMessage(Env& g, u32 self, Guest<AttachedMessage> message, u32 second,
                            u32 third);

}  // namespace qv::game
