#pragma once
// What the delta-target and morph-sequence modules call of the engine at table entries: the
// plugin registrations, the stream reads and writes, and allocations sized in 64 bits.

#include <cstdint>

#include "engine/core/errors.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/guest.h"

namespace qv::game {

// A block of `size` bytes from the engine's allocator, 0 when it fails or the size does not
// fit 32 bits.
inline u32 MorphingAllocate(Env& g, u64 size) {
  if (size > UINT32_MAX) return 0;
  return g.Call(EngineMemory(g).allocate(), static_cast<u32>(size));
}
inline void MorphingFree(Env& g, u32 block) {
  if (block != 0) g.Call(EngineMemory(g).free(), block);
}
// The allocation error of a module with the byte count asked for.
inline void MorphingNoMemory(Env& g, u32 module, u64 size) {
  RaiseError(g, module, kErrorOutOfMemory, {static_cast<u32>(size)});
}

}  // namespace qv::game
