#pragma once
// The running level's root record, which the guest word kWorldRootPointer points to (0
// while no level is set up): the one view of it that every folder of the game reads.

#include "game/common/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// The record of the running game's managers (level control names it the world record, the
// front end the level run): its virtual table, whether it keeps a copy of the level's path
// and that copy (its own block of the engine's allocator), its object table, the owner of its child
// list, the holders of its engine world (whose word +4 is the world) and of its camera (the camera
// controller), its light and path lists, the level-object manager, the model-tree owner (the table
// the texture effects and the model-part visitor run on), the action runner, the shadow caster, the
// ribbon, the scene clock of this and of the previous frame in milliseconds, and the level format
// version (0x1000 at construction).
struct WorldRoot : GuestRecord<68> {
  auto vtable() const { return Field<u32, 0>(); }
  auto path_held() const { return Field<u32, 4>(); }
  auto name() const { return Field<u32, 8>(); }
  auto object_table() const { return Field<u32, 12>(); }
  auto child_list_owner() const { return Field<u32, 16>(); }
  auto world_holder() const { return Field<u32, 20>(); }
  auto camera_holder() const { return Field<u32, 24>(); }
  auto light_list() const { return Field<u32, 28>(); }
  auto path_list() const { return Field<u32, 32>(); }
  auto level_objects() const { return Field<u32, 36>(); }
  auto model_trees() const { return Field<u32, 40>(); }
  auto action_runner() const { return Field<u32, 44>(); }
  auto shadow_caster() const { return Field<u32, 48>(); }
  auto ribbon() const { return Field<u32, 52>(); }
  auto time() const { return Field<u32, 56>(); }
  auto previous_time() const { return Field<u32, 60>(); }
  auto level_version() const { return Field<u32, 64>(); }
};

// The root record's address, 0 while no level is set up.
inline Guest<WorldRoot> CurrentWorldRoot(const Env& g) {
  return g[kWorldRootPointer];
}

}  // namespace qv::game
