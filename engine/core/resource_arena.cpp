/*
 * Hands out blocks from one guest heap and, when a request does not fit, frees the longest unused
 * blocks until it does. The state is a guest record found through the offset that
 * ResourceArenaModuleOpen stores, so that call comes before any other that touches the record.
 * Blocks sit on two circular lists: new ones enter at the head of the current list, and eviction
 * takes the tail of the older list before the tail of the current one. ResourceArenaAge joins the
 * lists and swaps their roles. Each release goes through ResourceArenaFree.
 */
#include "engine/core/resource_arena.h"

#include "engine/core/engine_lifecycle.h"
#include "engine/core/errors.h"
#include "engine/core/image_data.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"

namespace qv::game {
namespace {

Guest<ResourceArena> Arena(Env& g) {
  return {kEngineGlobals + g.Load<u32>(kResourceArenaOffset)};
}

ResourceArenaBlock Block(Env& g, u32 header) {
  return g[Guest<ResourceArenaBlock>{header}];
}

ListLink Sentinel(Env& g, u32 address) {
  return g[Guest<ListLink>{address}];
}

// The ring closes on the sentinel, so a linked block never has a next of 0; ResourceArenaFree
// relies on that.
bool Empty(Env& g, u32 sentinel) {
  return Sentinel(g, sentinel).next() == sentinel;
}

void MakeEmpty(Env& g, u32 sentinel) {
  Sentinel(g, sentinel).next() = sentinel;
  Sentinel(g, sentinel).previous() = sentinel;
}

// The neighbours may be blocks or sentinels: both begin with the two link words, so one view can
// write either.
void Unlink(Env& g, const ResourceArenaBlock& b) {
  const u32 next = b.next();
  const u32 previous = b.previous();
  Sentinel(g, previous).next() = next;
  Sentinel(g, next).previous() = previous;
}

// On an empty list the old first is the sentinel itself, and both of its links end up at the new
// header.
void LinkFirst(Env& g, u32 sentinel, u32 header) {
  const u32 first = Sentinel(g, sentinel).next();
  Block(g, header).next() = first;
  Block(g, header).previous() = sentinel;
  Sentinel(g, first).previous() = header;
  Sentinel(g, sentinel).next() = header;
}

// Ends because ResourceArenaFree unlinks the head, which is read afresh on each turn.
void ReleaseList(Env& g, u32 sentinel) {
  while (!Empty(g, sentinel)) {
    ResourceArenaFree(g, {Sentinel(g, sentinel).next()});
  }
}

// Lays a heap of `capacity` bytes for the arena: false after the error when the memory
// or the heap cannot be made, with the arena left without one.
bool MakeHeap(Env& g, const ResourceArena& a, u32 capacity) {
  const MemoryFunctions memory = EngineMemory(g);
  // Cleared first, so both failure paths leave 0. The caller must already have freed an earlier
  // heap, whose address is lost here.
  a.heap() = 0;
  const u32 block = g.Call(memory.allocate(), capacity);
  if (block == 0) {
    RaiseError(g, kBaseModule, kErrorOutOfMemory, {capacity});
    return false;
  }
  if (g.Call(sym::game::HeapInitBlock, block, capacity) == 0) {
    g.Call(memory.free(), block);
    RaiseError(g, kBaseModule, kErrorNoRoom, {0});
    return false;
  }
  a.heap() = block;
  return true;
}

void FreeHeap(Env& g, const ResourceArena& a) {
  if (a.heap() != 0) g.Call(EngineMemory(g).free(), u32{a.heap()});
  a.heap() = 0;
}

}  // namespace

u32 ResourceArenaAlloc(Env& g, u32 user, u32 owner_slot, u32 size, GuestFn<u32(u32)> callback) {
  const ResourceArena a = g[Arena(g)];
  // A request whose header does not fit in 32 bits is larger than any heap.
  const u64 request = u64{size} + ResourceArenaBlock::kSize;
  // Each pass either returns or frees one block, so a large request may evict several before it
  // fits.
  for (;;) {
    u32 header = 0;
    // With size 0xFFFFFFF0 the 24-byte header makes 0x100000008, which a cast would cut to a
    // request for 8 bytes. Such a request never reaches the heap, yet still evicts everything
    // before it fails.
    if (request <= 0xFFFFFFFFu && a.heap() != 0) {
      header = g.Call(sym::game::HeapAlloc, u32{a.heap()}, static_cast<u32>(request));
    }
    if (header != 0) {
      LinkFirst(g, a.current_list(), header);
      const ResourceArenaBlock b = Block(g, header);
      b.size() = size;
      b.user() = user;
      b.owner_slot() = owner_slot;
      b.release_callback() = callback;
      // Counts the bytes asked for, without headers, to match what ResourceArenaFree subtracts.
      a.bytes_in_use() = a.bytes_in_use() + size;
      if (owner_slot != 0) g.Store<u32>(owner_slot, header);
      return header;
    }
    if (!Empty(g, a.older_list())) {
      ResourceArenaFree(g, {Sentinel(g, a.older_list()).previous()});
    } else if (!Empty(g, a.current_list())) {
      const u32 last = Sentinel(g, a.current_list()).previous();
      // Read before the free, while the header still exists. Evictions from the older list are not
      // counted.
      a.frame_evicted() = a.frame_evicted() + Block(g, last).size();
      ResourceArenaFree(g, {last});
    } else {
      if (owner_slot != 0) g.Store<u32>(owner_slot, 0);
      RaiseError(g, kBaseModule, kErrorNoRoom, {size});
      return 0;
    }
  }
}

u32 ResourceArenaFree(Env& g, Guest<ResourceArenaBlock> block) {
  const ResourceArenaBlock b = g[block];
  // The callback runs while the block is still linked and its owner's slot still holds the
  // address.
  if (b.release_callback().Get()) g.Call(b.release_callback(), block.address);
  if (b.owner_slot() != 0) g.Store<u32>(b.owner_slot(), 0);
  if (b.next() != 0) {
    const ResourceArena a = g[Arena(g)];
    Unlink(g, b);
    a.bytes_in_use() = a.bytes_in_use() - b.size();
    g.Call(sym::game::HeapFreeBlock, block.address);
  } else {
    // A block outside the arena laid at an aligned start inside what the allocator gave
    // keeps that address, less than 16 bytes below it, in its tag word.
    const u32 given = b.user();
    // A header at 0x1008 with tag 0x1000 gives back 0x1000; a tag 16 or more bytes below, or not
    // below at all, is a plain tag. The first test keeps the subtraction from wrapping.
    const bool aligned_inside = given < block.address && block.address - given < 16;
    g.Call(EngineMemory(g).free(), aligned_inside ? given : block.address);
  }
  return 1;
}

u32 ResourceArenaFreeAll(Env& g) {
  const ResourceArena a = g[Arena(g)];
  ReleaseList(g, a.older_list());
  ReleaseList(g, a.current_list());
  MakeEmpty(g, a.list_a().Address());
  MakeEmpty(g, a.list_b().Address());
  a.frame_evicted() = 0;
  return 1;
}

u32 ResourceArenaAge(Env& g) {
  const ResourceArena a = g[Arena(g)];
  const u32 older = a.older_list();
  const u32 current = a.current_list();
  if (!Empty(g, older)) {
    // Appends the older blocks behind the current ones: current C2, C1 and older O2, O1 become C2,
    // C1, O2, O1, so the tail stays the longest unused.
    const u32 first = Sentinel(g, older).next();
    const u32 last = Sentinel(g, older).previous();
    const u32 tail = Sentinel(g, current).previous();
    Sentinel(g, tail).next() = first;
    Sentinel(g, first).previous() = tail;
    Sentinel(g, last).next() = current;
    Sentinel(g, current).previous() = last;
    // This sentinel still points at the moved blocks and is about to head the current list.
    MakeEmpty(g, older);
  }
  a.older_list() = current;
  a.current_list() = older;
  a.frame_evicted() = 0;
  return 1;
}

u32 ResourceArenaCapacity(Env& g) {
  return g[Arena(g)].capacity();
}

u32 ResourceArenaFrameBytes(Env& g) {
  const ResourceArena a = g[Arena(g)];
  // The sum can exceed what is in use: 100 bytes evicted plus 203 still listed give 303.
  u32 bytes = a.frame_evicted();
  const u32 current = a.current_list();
  for (u32 at = Sentinel(g, current).next(); at != current; at = Block(g, at).next()) {
    bytes += Block(g, at).size();
  }
  return bytes;
}

u32 ResourceArenaSetCapacity(Env& g, u32 capacity) {
  if (g.Load<u32>(kResourceArenaOpenCount) == 0) {
    g.Store<u32>(kArenaCapacitySetting, capacity);
    return 1;
  }
  const ResourceArena a = g[Arena(g)];
  // The new capacity is recorded even if the heap then cannot be made.
  a.capacity() = capacity;
  // Blocks go before the heap, since freeing them runs callbacks and calls into that heap.
  ResourceArenaFreeAll(g);
  FreeHeap(g, a);
  return MakeHeap(g, a, capacity) ? 1 : 0;
}

u32 ResourceArenaModuleOpen(Env& g, u32 globals, u32 offset, u32 /*size*/) {
  // Arena() reads this offset, so it is stored before the lookup.
  g.Store<u32>(kResourceArenaOffset, offset);
  const ResourceArena a = g[Arena(g)];
  const u32 capacity = g.Load<u32>(kArenaCapacitySetting);
  if (capacity != 0) {
    if (!MakeHeap(g, a, capacity)) return 0;
  } else {
    a.heap() = 0;
  }
  a.capacity() = capacity;
  a.bytes_in_use() = 0;
  a.frame_evicted() = 0;
  MakeEmpty(g, a.list_a().Address());
  MakeEmpty(g, a.list_b().Address());
  a.current_list() = a.list_a().Address();
  a.older_list() = a.list_b().Address();
  g.Store<u32>(kResourceArenaOpenCount, g.Load<u32>(kResourceArenaOpenCount) + 1);
  return globals;
}

u32 ResourceArenaModuleClose(Env& g, u32 globals, u32 /*offset*/, u32 /*size*/) {
  const ResourceArena a = g[Arena(g)];
  ResourceArenaFreeAll(g);
  FreeHeap(g, a);
  g.Store<u32>(kResourceArenaOpenCount, g.Load<u32>(kResourceArenaOpenCount) - 1);
  return globals;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ResourceArenaAlloc),
    QV_SYMBOL_ROW(Cdecl, game::ResourceArenaFree),
    QV_SYMBOL_ROW(Cdecl, game::ResourceArenaFreeAll),
    QV_SYMBOL_ROW(Cdecl, game::ResourceArenaAge),
    QV_SYMBOL_ROW(Cdecl, game::ResourceArenaCapacity),
    QV_SYMBOL_ROW(Cdecl, game::ResourceArenaFrameBytes),
    QV_SYMBOL_ROW(Cdecl, game::ResourceArenaSetCapacity),
    QV_SYMBOL_ROW(Cdecl, game::ResourceArenaModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::ResourceArenaModuleClose),
};

}  // namespace
}  // namespace qv::game
