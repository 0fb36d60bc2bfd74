#pragma once
// A free-block heap in guest memory behind fakes of the device layer's heap functions,
// until those are built: 32-byte headers {heap, next, previous, data size, flags} tiling
// the area, data sizes in multiples of 32, first fit with the remainder split off, and
// free neighbours merged on free. Tests measure its room rather than assume it.

#include <cstdint>

#include "runtime/guest.h"

namespace qv::testing {

struct TestHeap {
  // The hook fixture installs these at the table addresses of game::HeapInitBlock,
  // game::HeapAlloc and game::HeapFreeBlock.
  static u32 Init(Env& g, u32 memory, u32 length);
  static u32 Alloc(Env& g, u32 heap, u32 size);
  static void Free(Env& g, u32 data);
};

}  // namespace qv::testing
