#pragma once
// What the elements and the queue share.

#include "engine/worlds/memory_functions.h"
#include "game/commands/child_list_owner.h"
#include "game/commands/child_records.h"
#include "game/records/world_root.h"
#include "runtime/guest.h"

namespace qv::game::action_parts {

inline constexpr u32 kElementSwitchedOff = 0x100000;
inline constexpr u32 kElementRestoreFlags = 0x1000000;

// The counters of a switch that has all its actions done and is switched off.
inline u32 SwitchedOffCounters(const ChildElement& e) {
  const u32 c = e.counters();
  if ((c & kElementRestoreFlags) != 0) {
    return e.item_count() | kElementSwitchedOff | kElementRestoreFlags;
  }
  return c | e.item_count() | kElementSwitchedOff;
}
inline void CountOne(const ChildElement& e) {
  e.counters() = e.counters() + 1;
}
inline u32 OwnerOf(Env& g) {
  return g[CurrentWorldRoot(g)].child_list_owner().Get().address;
}
inline u32 FreeBlock(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
  return 1;
}

}  // namespace qv::game::action_parts
