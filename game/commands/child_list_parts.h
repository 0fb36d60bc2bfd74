#pragma once
// What the child list's routines share: the engine's memory hooks, the routines of other
// changes they reach, the release of one child, and the report of damaged level data.

#include "engine/symbols.h"
#include "engine/worlds/memory_functions.h"
#include "game/commands/child_records.h"
#include "game/commands/world_root.h"
#include "runtime/guest.h"

namespace qv::game::child_parts {

using Method1 = GuestFn<u32(u32, u32), Convention::kThiscall>;
using Method2 = GuestFn<u32(u32, u32, u32), Convention::kThiscall>;

inline constexpr Method1 kIsObjectHandle{SymbolAddress("game::IsObjectHandle")};
inline constexpr Method1 kChildListFindById{SymbolAddress("game::ChildListFindById")};
inline constexpr Method2 kHandleSetMatrix{SymbolAddress("game::HandleSetMatrix")};
inline constexpr GuestFn<u32()> kMatrixCreate{SymbolAddress("game::MatrixCreate")};
inline constexpr GuestFn<u32(u32)> kMatrixDestroy{SymbolAddress("game::MatrixDestroy")};
inline constexpr GuestFn<u32(u32)> kMatrixMarkChanged{SymbolAddress("game::MatrixMarkChanged")};
inline constexpr GuestFn<f64(u32, u32), Convention::kThiscall> kEntryGetFloats{
    SymbolAddress("game::EntryGetFloats")};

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
  return g.Call(kIsObjectHandle, owner, id) != 0;
}

// Which of the routine's copies of the release runs: each reads its own item table.
enum class ReleaseCopy { kHead, kLater, kFreeAll };
// Frees what the child owns, not the child. False when an item table's word named no
// case and the routine jumped away.
bool ReleaseChild(Env& g, u32 child, ReleaseCopy copy);

// "child list: damaged level data in child %08X (%s)", a limited number of times.
void ReportDamage(u32 id, const char* field);
void ResetDamageLinesForTest();

}  // namespace qv::game::child_parts
