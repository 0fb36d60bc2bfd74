#pragma once
// The game's world record, the one record of the running level whose address the guest
// global 0x32FE3C holds: the object table every handle command runs on, the owners of the
// child list and the model tree, the world, the camera object (0 when there is none), the
// entry list, the level-object manager and the game clock.

#include "runtime/guest.h"

namespace qv::game {

struct WorldRecord : GuestRecord<64> {
  auto object_table() const { return Field<u32, 12>(); }
  auto child_list_owner() const { return Field<u32, 16>(); }
  auto world() const { return Field<u32, 20>(); }
  auto camera() const { return Field<u32, 24>(); }
  auto entry_list() const { return Field<u32, 32>(); }
  auto level_objects() const { return Field<u32, 36>(); }
  auto model_tree_owner() const { return Field<u32, 40>(); }
  auto clock() const { return Field<u32, 56>(); }
  auto previous_clock() const { return Field<u32, 60>(); }
};

// The guest global that holds the world record's address.
inline constexpr Guest<u32> kWorldRecordPointer{0x32FE3C};

}  // namespace qv::game
