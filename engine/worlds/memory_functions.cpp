/*
 * Supplies a zero-filling allocator and the address of the engine's memory-function table; the
 * allocator calls the C runtime's malloc directly, not through that table.
 */
#include "engine/worlds/memory_functions.h"

#include "runtime/guest_strings.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::game {

u32 EngineZeroAlloc(Env& g, u32 count, u32 size) {
  const u32 bytes = count * size;
  const u32 block = g.Call(sym::game::CrtMalloc, bytes);
  // A failed allocation is returned as 0 and must not be filled.
  if (block != 0) ZeroGuest(g, block, bytes);
  return block;
}

Guest<MemoryFunctions> EngineGetMemoryFunctions() {
  return {kMemoryFunctions};
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::EngineZeroAlloc),
    QV_SYMBOL_ROW(Cdecl, game::EngineGetMemoryFunctions),
};

}  // namespace
}  // namespace qv::game
