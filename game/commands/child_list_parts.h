#pragma once
// What the child list's routines share: the engine's memory hooks, the routines of other
// changes they reach, the release of one child, and the report of damaged level data.

#include "engine/worlds/memory_functions.h"
#include "game/commands/child_list_owner.h"
#include "game/commands/child_records.h"
#include "runtime/guest.h"
#include "symbols/game/commands.h"

namespace qv::game::child_parts {

inline ChildListNode Node(const Env& g, u32 child) {
  return g[Guest<ChildListNode>{child}];
}
inline u32 Allocate(Env& g, u32 size) {
  return g.Call(EngineMemory(g).allocate(), size);
}
// Pointers a child keeps may be 0 where its flag says the block is there.
inline void Free(Env& g, u32 block) {
  if (block != 0) g.Call(EngineMemory(g).free(), block);
}
// A pool matrix holding the 64 bytes at `from`; 0 when the pool gives none.
u32 PoolMatrixCopy(Env& g, u32 from);
inline bool IsObjectHandle(Env& g, u32 owner, u32 id) {
  return g.Call(sym::game::IsObjectHandle, owner, id) != 0;
}

// The level data's versions from which the list's stream carries the key-table flag, the
// listed objects and the word block: the reader and the writer keep to the same ones.
inline constexpr u32 kVersionKeyTable = 0x1003;
inline constexpr u32 kVersionListed = 0x1006;
inline constexpr u32 kVersionWordBlock = 0x1010;

// Which of the routine's copies of the release runs: each reads its own item table.
enum class ReleaseCopy { kHead, kLater, kFreeAll };
// Frees what the child owns, not the child. False when an item table's word named no
// case and the routine jumped away.
bool ReleaseChild(Env& g, u32 child, ReleaseCopy copy);

// "child list: damaged level data in child %08X (%s)", a limited number of times.
void ReportDamage(u32 id, const char* field);
void ResetDamageLinesForTest();

}  // namespace qv::game::child_parts
