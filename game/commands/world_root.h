#pragma once
// The level's root record, which the guest word at 0x32FE3C points to (0 while no level is
// set up), and the child-list owner it holds: the child list and the listed objects.

#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

// The scene record of the game objects with the members the object commands, the child
// list and the camera reach: +12 the object table, +20 the world holder (its word +4 is the
// current engine world), +24 the camera controller, +56 and +60 the clocks of this and the
// previous frame.
struct WorldRoot : SceneRecord {
  auto child_list_owner() const { return Field<u32, 16>(); }
  auto light_list() const { return Field<u32, 28>(); }
  auto path_list() const { return Field<u32, 32>(); }
  auto level_objects() const { return Field<u32, 36>(); }
  auto model_trees() const { return Field<u32, 40>(); }
  auto action_runner() const { return Field<u32, 44>(); }
  auto data_version() const { return Field<u32, 64>(); }
};
static_assert(WorldRoot::kSize == 68);

// The child-list owner: the listed objects (taken out of the world, drawn by the level
// while in view) with the child ids the level named them by, and the child list.
struct ChildListOwner : GuestRecord<428> {
  static constexpr u32 kListedSlots = 100;
  auto vtable() const { return Field<u32, 0>(); }
  auto listed_ids() const { return Field<u32, 4>(); }
  auto listed_count() const { return Field<u16, 8>(); }
  auto register_parts() const { return Field<u32, 12>(); }
  auto listed() const { return Field<u32[kListedSlots], 16>(); }
  auto first_child() const { return Field<u32, 416>(); }
  auto child_count() const { return Field<u32, 420>(); }
  auto next_child_id() const { return Field<u32, 424>(); }
};
static_assert(ChildListOwner::kSize == 428);
// The id the first child of a list receives.
inline constexpr u32 kFirstChildId = 0x4000000;

// The root record, 0 while no level is set up.
inline Guest<WorldRoot> CurrentWorldRoot(Env& g) {
  return {g.Load<u32>(kScenePointer)};
}

}  // namespace qv::game
