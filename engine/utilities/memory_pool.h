#pragma once
// The engine's variable-size memory pool: 32-byte granular blocks with 32-byte headers
// carved from a few large regions taken through the memory hooks, an unordered array of
// free entries scanned from the newest end, and a reset that empties the whole pool at
// once. The cluster heap of the pipelines is one such pool.

#include "runtime/guest.h"

namespace qv::game {

struct Pool : GuestRecord<28> {
  auto grow_size() const { return Field<u32, 0>(); }
  auto regions() const { return Field<u32, 4>(); }
  auto first_header() const { return Field<u32, 8>(); }
  auto entries() const { return Field<u32, 12>(); }
  auto capacity() const { return Field<u32, 16>(); }
  auto count() const { return Field<u32, 20>(); }
  auto dirty() const { return Field<u32, 24>(); }
};

// The first 12 bytes of a region block.
struct PoolRegion : GuestRecord<12> {
  auto start() const { return Field<u32, 0>(); }
  auto length() const { return Field<u32, 4>(); }
  auto next() const { return Field<u32, 8>(); }
};

struct PoolBlock : GuestRecord<32> {
  auto prev() const { return Field<u32, 0>(); }
  auto next() const { return Field<u32, 4>(); }
  auto size() const { return Field<u32, 8>(); }
  auto entry() const { return Field<u32, 12>(); }
};

struct PoolFreeEntry : GuestRecord<8> {
  auto size() const { return Field<u32, 0>(); }
  auto header() const { return Field<u32, 4>(); }
};

constexpr u32 kPoolMinimumSize = 1024;
// A region block holds its descriptor and room to align the region's start to 128.
constexpr u32 kPoolRegionOverhead = 139;
constexpr u32 kPoolRegionAlignment = 128;
constexpr u32 kPoolHeaderSize = 32;
// Three headers: the two sentinels and the free block.
constexpr u32 kPoolRegionHeaders = 96;
constexpr u32 kPoolSplitThreshold = 256;
constexpr u32 kPoolEntryGrowth = 32;

u32 PoolCreate(Env& g, u32 size);
u32 PoolAlloc(Env& g, Guest<Pool> pool, u32 size);
void PoolFree(Env& g, Guest<Pool> pool, u32 payload);
u32 PoolRealloc(Env& g, Guest<Pool> pool, u32 payload, u32 size, u32 unused);
u32 PoolReset(Env& g, Guest<Pool> pool);
void PoolDestroy(Env& g, Guest<Pool> pool);

u32 PoolAppendFreeEntry(Env& g, Guest<Pool> pool);
void PoolRemoveFreeEntry(Env& g, Guest<Pool> pool, u32 entry);
u32 PoolFormatRegion(Env& g, Guest<Pool> pool, Guest<PoolRegion> region,
                     Guest<PoolRegion> previous);
u32 PoolGrow(Env& g, Guest<Pool> pool, u32 rounded);
u32 PoolTakeBlock(Env& g, Guest<Pool> pool, u32 entry, u32 rounded);
u32 PoolResizeBlock(Env& g, Guest<Pool> pool, u32 payload, u32 size);
u32 PoolGrowBlock(Env& g, Guest<Pool> pool, u32 header, u32 rounded, u32 extra);
void PoolSplitTail(Env& g, Guest<Pool> pool, u32 header, u32 rounded);
// A region block of size + 139 bytes with its descriptor filled (next 0), or 0.
u32 PoolNewRegion(Env& g, u32 size);
void PoolFreeIfSet(Env& g, u32 address);

}  // namespace qv::game
