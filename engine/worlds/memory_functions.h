#pragma once
// The engine's memory-function table in the engine globals, the C runtime's allocation
// routines it defaults to, the default zero-filling allocator and the accessor that hands
// game code the table.

#include "engine/core/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

struct FixedPool;

struct MemoryFunctions : GuestRecord<24> {
  auto allocate() const { return Field<GuestFn<u32(u32)>, 0>(); }
  auto free() const { return Field<GuestFn<void(u32)>, 4>(); }
  auto reallocate() const { return Field<GuestFn<u32(u32, u32)>, 8>(); }
  auto zero_allocate() const { return Field<GuestFn<u32(u32, u32)>, 12>(); }
  auto pool_allocate() const { return Field<GuestFn<u32(Guest<FixedPool>)>, 16>(); }
  auto pool_free() const { return Field<GuestFn<u32(Guest<FixedPool>, u32)>, 20>(); }
};

inline MemoryFunctions EngineMemory(const Env& g) {
  return g[Guest<MemoryFunctions>{kMemoryFunctions}];
}

// qsort(base, count, element size, comparator).

// count x size bytes (the product in 32 bits) from the C runtime's malloc, zeroed when
// they were obtained.
u32 EngineZeroAlloc(Env& g, u32 count, u32 size);
Guest<MemoryFunctions> EngineGetMemoryFunctions();

}  // namespace qv::game
