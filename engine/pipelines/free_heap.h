#pragma once
// A best-fit heap laid over one block of guest memory the engine already owns: blocks in
// address order, each behind a 32-byte header, sizes in multiples of 32, free neighbours
// merged at once; the search starts at the lowest free block. The resource arena keeps its
// cached blocks in it.

#include "runtime/guest.h"

namespace qv::game {

struct HeapBlock;

// The fields that hold blocks are defined after the block's record, so that their view is
// made of a complete type.
struct Heap : GuestRecord<8> {
  auto first() const;
  auto search_start() const;
};

struct HeapBlock : GuestRecord<32> {
  auto heap() const { return Field<Guest<Heap>, 0x00>(); }
  auto next() const { return Field<Guest<HeapBlock>, 0x04>(); }
  auto previous() const { return Field<Guest<HeapBlock>, 0x08>(); }
  auto size() const { return Field<u32, 0x0C>(); }
  auto flags() const { return Field<u32, 0x10>(); }
};

inline auto Heap::first() const {
  return Field<Guest<HeapBlock>, 0x00>();
}
inline auto Heap::search_start() const {
  return Field<Guest<HeapBlock>, 0x04>();
}

constexpr u32 kHeapBlockInUse = 0x1;
constexpr u32 kHeapGranule = 32;
// A split leaves a free block only when more than this would remain.
constexpr u32 kHeapSplitSlack = 64;

u32 HeapInitBlock(Env& g, u32 memory, u32 length);
u32 HeapAlloc(Env& g, Guest<Heap> heap, u32 size);
u32 HeapCalloc(Env& g, Guest<Heap> heap, u32 count, u32 size);
u32 HeapRealloc(Env& g, u32 data, u32 size);
void HeapFreeBlock(Env& g, u32 data);
Guest<HeapBlock> HeapSplitBlock(Env& g, Guest<HeapBlock> block, u32 keep);
u32 HeapStats(Env& g, Guest<Heap> heap, Out<u32> used, Out<u32> free, Out<u32> largest_used,
              Out<u32> largest_free, Out<u32> smallest_used, Out<u32> smallest_free);

}  // namespace qv::game
