#pragma once
// The child-list owner the level's root record holds: the child list and the listed
// objects.

#include "game/records/world_root.h"
#include "runtime/guest.h"

namespace qv::game {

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

}  // namespace qv::game
