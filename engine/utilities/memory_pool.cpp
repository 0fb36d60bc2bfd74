/*
 * Carves payloads out of regions in which each block's header links to its neighbours. A free
 * block also points at an entry in a separate array, and that entry points back, so code that
 * moves either end has to update the other. A zero entry field means not free; the sentinels at
 * both ends of a region keep it at zero, which stops merges at the region's edges. PoolReset turns
 * every region back into one free block, so payloads handed out before it are no longer valid.
 */
#include "engine/utilities/memory_pool.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "engine/core/errors.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/utilities.h"

namespace qv::game {
namespace {

// Sizes are rounded and grown in 64 bits: one that does not fit 32 bits is refused.
std::optional<u32> Fit(uint64_t value) {
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<u32>(value);
}
// 33 becomes 64, while 32 and 0 stay as they are. 0xFFFFFFE1 would become 2^32, so it gives no
// value.
std::optional<u32> Rounded(u32 size) {
  return Fit((uint64_t{size} + 31) & ~uint64_t{31});
}

PoolBlock Block(const Env& g, u32 header) {
  return g[Guest<PoolBlock>{header}];
}
PoolFreeEntry Entry(const Env& g, u32 entry) {
  return g[Guest<PoolFreeEntry>{entry}];
}
bool IsFree(const Env& g, u32 header) {
  return header != 0 && Block(g, header).entry() != 0;
}
void RaiseOutOfMemory(Env& g) {
  RaiseError(g, kBaseModule, kErrorOutOfMemory);
}
// Links the block after `header` to point back at it.
void FixBackLink(const Env& g, u32 header) {
  const u32 next = Block(g, header).next();
  if (next != 0) Block(g, next).prev() = header;
}

}  // namespace

u32 PoolNewRegion(Env& g, u32 size) {
  const std::optional<u32> bytes = Fit(uint64_t{size} + kPoolRegionOverhead);
  if (!bytes) return 0;
  const u32 block = g.Call(EngineMemory(g).allocate(), *bytes);
  if (block == 0) return 0;
  const PoolRegion region = g[Guest<PoolRegion>{block}];
  // Rounding down from block + 139 lands between block + 12 and block + 139, so the 12-byte
  // descriptor fits in front and size bytes fit behind. A block at 0x1000 gives start 0x1080.
  region.start() = (block + kPoolRegionOverhead) & ~(kPoolRegionAlignment - 1);
  region.length() = size;
  region.next() = 0;
  return block;
}

void PoolFreeIfSet(Env& g, u32 address) {
  if (address != 0) g.Call(EngineMemory(g).free(), address);
}

u32 PoolCreate(Env& g, u32 size) {
  const u32 s = std::max(size, kPoolMinimumSize);
  const u32 record = g.Call(EngineMemory(g).allocate(), Pool::kSize);
  if (record == 0) return 0;
  const std::optional<u32> length = Rounded(s);
  const u32 region = length ? PoolNewRegion(g, *length) : 0;
  if (region == 0) {
    g.Call(EngineMemory(g).free(), record);
    return 0;
  }
  const Guest<Pool> pool{record};
  const Pool p = g[pool];
  p.grow_size() = *length;
  p.regions() = region;
  p.first_header() = 0;
  p.entries() = 0;
  p.capacity() = 0;
  p.count() = 0;
  p.dirty() = 1;
  // With a single region, formatting fails only if the entry array could not be allocated, so the
  // region and the record are all there is to free.
  if (PoolReset(g, pool) != 0) return record;
  g.Call(EngineMemory(g).free(), region);
  g.Call(EngineMemory(g).free(), record);
  return 0;
}

// Reserves the next entry but does not fill it; the caller sets its size and header and points the
// block at it.
u32 PoolAppendFreeEntry(Env& g, Guest<Pool> pool) {
  const Pool p = g[pool];
  if (p.count() >= p.capacity()) {
    const u32 old_entries = p.entries();
    const u32 capacity = p.capacity() + kPoolEntryGrowth;
    const u32 moved = g.Call(EngineMemory(g).reallocate(), old_entries, capacity * 8);
    if (moved == 0) {
      RaiseOutOfMemory(g);
      return 0;
    }
    p.capacity() = capacity;
    p.entries() = moved;
    // The array may move as it grows, and each free block holds its entry's address, so all of
    // them are pointed at the new place.
    if (moved != old_entries) {
      for (u32 i = 0; i < p.count(); ++i) {
        const u32 entry = moved + 8 * i;
        Block(g, Entry(g, entry).header()).entry() = entry;
      }
    }
  }
  const u32 entry = p.entries() + 8 * p.count();
  p.count() += 1;
  return entry;
}

// Fills the gap with the last entry, so removal takes constant time but does not keep the order,
// and an entry address read earlier may go stale. The removed block's own entry field is left to
// the caller.
void PoolRemoveFreeEntry(Env& g, Guest<Pool> pool, u32 entry) {
  const Pool p = g[pool];
  const u32 last = p.entries() + 8 * (p.count() - 1);
  if (entry != last) {
    const PoolFreeEntry from = Entry(g, last);
    const PoolFreeEntry to = Entry(g, entry);
    to.size() = u32{from.size()};
    to.header() = u32{from.header()};
    Block(g, to.header()).entry() = entry;
  }
  p.count() -= 1;
}

// Lays a region out as start sentinel, one free block and end sentinel. For length 1024 the free
// block's header is at start + 32, its size is 1024 - 96 = 928 and the end sentinel is at start +
// 992. The entry is taken first, so a failure leaves the region untouched.
u32 PoolFormatRegion(Env& g, Guest<Pool> pool, Guest<PoolRegion> region,
                     Guest<PoolRegion> previous) {
  const u32 entry = PoolAppendFreeEntry(g, pool);
  if (entry == 0) return 0;
  const PoolRegion r = g[region];
  const u32 start = r.start();
  const u32 end = start + r.length() - kPoolHeaderSize;
  const u32 free_block = start + kPoolHeaderSize;
  for (u32 i = 0; i < 4; ++i) g.Store<u32>(start + 4 * i, 0);
  for (u32 i = 0; i < kPoolHeaderSize; i += 4) g.Store<u32>(end + i, g.Load<u32>(start + i));
  Block(g, end).prev() = free_block;
  Block(g, start).next() = free_block;
  const PoolBlock b = Block(g, free_block);
  b.prev() = start;
  b.next() = end;
  b.size() = r.length() - kPoolRegionHeaders;
  b.entry() = entry;
  Entry(g, entry).size() = r.length() - kPoolRegionHeaders;
  Entry(g, entry).header() = free_block;
  if (previous) {
    const PoolRegion p = g[previous];
    const u32 previous_end = p.start() + p.length() - kPoolHeaderSize;
    Block(g, previous_end).next() = start;
    Block(g, start).prev() = previous_end;
  }
  return 1;
}

// Takes grow_size() bytes, or more for a large request: with grow size 1024, a rounded 4096 takes
// 4192, whose free block is exactly 4096. The region joins the list only after formatting, so on
// failure it can be freed without unlinking.
u32 PoolGrow(Env& g, Guest<Pool> pool, u32 rounded) {
  const Pool p = g[pool];
  const std::optional<u32> length =
      Fit(std::max<uint64_t>(uint64_t{rounded} + kPoolRegionHeaders, p.grow_size()));
  const u32 region = length ? PoolNewRegion(g, *length) : 0;
  if (region == 0) return 0;
  if (PoolFormatRegion(g, pool, {region}, {p.regions()}) == 0) {
    g.Call(EngineMemory(g).free(), region);
    return 0;
  }
  g[Guest<PoolRegion>{region}].next() = u32{p.regions()};
  p.regions() = region;
  return g[Guest<PoolRegion>{region}].start() + kPoolHeaderSize;
}

// The entry's size must be at least rounded, or the subtraction wraps. A remainder under 256 bytes
// stays with the block. A larger one becomes a free block that reuses the entry, so this step
// cannot fail: 64 out of 928 puts the new header at header + 96 with size 832.
u32 PoolTakeBlock(Env& g, Guest<Pool> pool, u32 entry, u32 rounded) {
  const u32 header = Entry(g, entry).header();
  const PoolBlock h = Block(g, header);
  const u32 size = h.size();
  if (size - rounded < kPoolSplitThreshold) {
    PoolRemoveFreeEntry(g, pool, entry);
  } else {
    const u32 split = header + kPoolHeaderSize + rounded;
    const PoolBlock n = Block(g, split);
    n.size() = size - rounded - kPoolHeaderSize;
    n.prev() = header;
    n.next() = u32{h.next()};
    n.entry() = entry;
    Entry(g, entry).header() = split;
    Entry(g, entry).size() = u32{n.size()};
    FixBackLink(g, split);
    h.size() = rounded;
    h.next() = split;
  }
  h.entry() = 0;
  return header + kPoolHeaderSize;
}

u32 PoolAlloc(Env& g, Guest<Pool> pool, u32 size) {
  const Pool p = g[pool];
  const std::optional<u32> rounded = Rounded(size);
  u32 entry = 0;
  if (rounded) {
    for (u32 i = p.count(); i-- > 0;) {
      const u32 candidate = p.entries() + 8 * i;
      if (Entry(g, candidate).size() >= *rounded) {
        entry = candidate;
        break;
      }
    }
    if (entry == 0) {
      const u32 header = PoolGrow(g, pool, *rounded);
      if (header != 0) entry = Block(g, header).entry();
    }
  }
  if (entry == 0) {
    RaiseOutOfMemory(g);
    return 0;
  }
  p.dirty() = 1;
  return PoolTakeBlock(g, pool, entry, *rounded);
}

void PoolFree(Env& g, Guest<Pool> pool, u32 payload) {
  // Freeing 0 would write below guest address 0: nothing is done.
  if (payload == 0) return;
  const u32 header = payload - kPoolHeaderSize;
  const PoolBlock h = Block(g, header);
  const u32 prev = h.prev();
  const u32 next = h.next();
  const bool prev_free = IsFree(g, prev);
  const bool next_free = IsFree(g, next);
  if (next_free && !prev_free) {
    const PoolBlock n = Block(g, next);
    const u32 entry = n.entry();
    h.size() += n.size() + kPoolHeaderSize;
    Entry(g, entry).header() = header;
    Entry(g, entry).size() = u32{h.size()};
    h.entry() = entry;
    h.next() = u32{n.next()};
    FixBackLink(g, header);
  } else if (next_free && prev_free) {
    const PoolBlock n = Block(g, next);
    const PoolBlock p = Block(g, prev);
    // Removal may move p's entry into the vacated place, so p.entry() is read only afterwards.
    // Sizes 64, 32 and 96 join to 192 + 2 * 32 = 256, as two headers become payload.
    PoolRemoveFreeEntry(g, pool, n.entry());
    p.size() += h.size() + n.size() + 2 * kPoolHeaderSize;
    Entry(g, p.entry()).size() = u32{p.size()};
    p.next() = u32{n.next()};
    FixBackLink(g, prev);
  } else if (prev_free) {
    const PoolBlock p = Block(g, prev);
    p.size() += h.size() + kPoolHeaderSize;
    Entry(g, p.entry()).size() = u32{p.size()};
    p.next() = next;
    FixBackLink(g, prev);
  } else {
    const u32 entry = PoolAppendFreeEntry(g, pool);
    if (entry == 0) return;
    Entry(g, entry).size() = u32{h.size()};
    Entry(g, entry).header() = header;
    h.entry() = entry;
  }
}

// Shrinks in place. From 512 to 128 the tail is 384: the new header sits at header + 160 and 352
// bytes are left after it. With a tail under 256, or no entry to be had, the block keeps its full
// size.
void PoolSplitTail(Env& g, Guest<Pool> pool, u32 header, u32 rounded) {
  const PoolBlock h = Block(g, header);
  const u32 tail = h.size() - rounded;
  if (tail < kPoolSplitThreshold) return;
  const u32 entry = PoolAppendFreeEntry(g, pool);
  if (entry == 0) return;
  const u32 split = header + kPoolHeaderSize + rounded;
  const PoolBlock n = Block(g, split);
  n.size() = tail - kPoolHeaderSize;
  n.prev() = header;
  n.next() = u32{h.next()};
  n.entry() = entry;
  FixBackLink(g, split);
  h.size() = rounded;
  h.next() = split;
  Entry(g, entry).size() = tail - kPoolHeaderSize;
  Entry(g, entry).header() = split;
}

// Prefers to take room from a free block right behind, so that the payload stays where it is.
// extra is rounded minus the old size: for 64 grown to 128 with a free 512 behind, extra is 64 and
// the split leaves 448 free at header + 160.
u32 PoolGrowBlock(Env& g, Guest<Pool> pool, u32 header, u32 rounded, u32 extra) {
  const PoolBlock h = Block(g, header);
  const u32 old = h.size();
  const u32 next = h.next();
  if (IsFree(g, next) && uint64_t{Block(g, next).size()} + kPoolHeaderSize >= extra) {
    const PoolBlock n = Block(g, next);
    const u32 next_size = n.size();
    const u32 entry = n.entry();
    const u32 after = n.next();
    const u32 total = old + kPoolHeaderSize + next_size;
    if (total - rounded < kPoolSplitThreshold) {
      PoolRemoveFreeEntry(g, pool, entry);
      h.size() = total;
      h.next() = after;
      FixBackLink(g, header);
    } else {
      // The new header may overlap the old one: its fields were read first.
      const u32 split = header + kPoolHeaderSize + rounded;
      const PoolBlock s = Block(g, split);
      s.size() = next_size - extra;
      s.prev() = header;
      s.next() = after;
      s.entry() = entry;
      Entry(g, entry).header() = split;
      Entry(g, entry).size() = next_size - extra;
      FixBackLink(g, split);
      h.size() = rounded;
      h.next() = split;
    }
    return header + kPoolHeaderSize;
  }
  // The old block is freed only after its bytes are copied; if the allocation fails, the old
  // payload is still intact and in use.
  const u32 moved = PoolAlloc(g, pool, rounded);
  if (moved == 0) return 0;
  const u32 payload = header + kPoolHeaderSize;
  for (u32 i = 0; i < old; i += 4) g.Store<u32>(moved + i, g.Load<u32>(payload + i));
  PoolFree(g, pool, payload);
  return moved;
}

// payload must not be 0 here; PoolRealloc sends that case to PoolAlloc. Growing may move the
// block, shrinking does not.
u32 PoolResizeBlock(Env& g, Guest<Pool> pool, u32 payload, u32 size) {
  const u32 header = payload - kPoolHeaderSize;
  const u32 old = Block(g, header).size();
  const std::optional<u32> rounded = Rounded(size);
  if (!rounded) {
    RaiseOutOfMemory(g);
    return 0;
  }
  if (*rounded > old) return PoolGrowBlock(g, pool, header, *rounded, *rounded - old);
  PoolSplitTail(g, pool, header, *rounded);
  return payload;
}

u32 PoolRealloc(Env& g, Guest<Pool> pool, u32 payload, u32 size, u32 /*unused*/) {
  // A NULL block has no header to read: it is a fresh allocation.
  if (payload == 0) return PoolAlloc(g, pool, size);
  return PoolResizeBlock(g, pool, payload, size);
}

// The region list runs newest first, but PoolGrow links a new region to the end sentinel of the
// list's head, so the head must come last in the block chain. Regions C, B, A from newest to
// oldest are formatted as B, A, C, and first_header() is B's start.
u32 PoolReset(Env& g, Guest<Pool> pool) {
  const Pool p = g[pool];
  p.count() = 0;
  const u32 newest = p.regions();
  u32 previous = 0;
  auto format = [&](u32 region) {
    if (PoolFormatRegion(g, pool, {region}, {previous}) == 0) return false;
    if (previous == 0) p.first_header() = g[Guest<PoolRegion>{region}].start();
    previous = region;
    return true;
  };
  for (u32 region = newest != 0 ? g[Guest<PoolRegion>{newest}].next() : 0; region != 0;
       region = g[Guest<PoolRegion>{region}].next()) {
    if (!format(region)) return 0;
  }
  if (newest != 0 && !format(newest)) return 0;
  p.dirty() = 0;
  return 1;
}

void PoolDestroy(Env& g, Guest<Pool> pool) {
  if (!pool) return;
  const Pool p = g[pool];
  PoolFreeIfSet(g, p.entries());
  p.entries() = 0;
  for (u32 region = p.regions(); region != 0;) {
    // Read before the region that holds it is freed.
    const u32 next = g[Guest<PoolRegion>{region}].next();
    g.Call(EngineMemory(g).free(), region);
    region = next;
  }
  g.Call(EngineMemory(g).free(), pool.address);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PoolCreate),
    QV_SYMBOL_ROW(Cdecl, game::PoolAlloc),
    QV_SYMBOL_ROW(Cdecl, game::PoolFree),
    QV_SYMBOL_ROW(Cdecl, game::PoolRealloc),
    QV_SYMBOL_ROW(Cdecl, game::PoolReset),
    QV_SYMBOL_ROW(Cdecl, game::PoolDestroy),
    QV_SYMBOL_ROW(Cdecl, game::PoolAppendFreeEntry),
    QV_SYMBOL_ROW(Cdecl, game::PoolRemoveFreeEntry),
    QV_SYMBOL_ROW(Cdecl, game::PoolFormatRegion),
    QV_SYMBOL_ROW(Cdecl, game::PoolGrow),
    QV_SYMBOL_ROW(Cdecl, game::PoolTakeBlock),
    QV_SYMBOL_ROW(Cdecl, game::PoolResizeBlock),
    QV_SYMBOL_ROW(Cdecl, game::PoolGrowBlock),
    QV_SYMBOL_ROW(Cdecl, game::PoolSplitTail),
    QV_SYMBOL_ROW(Cdecl, game::PoolNewRegion),
    QV_SYMBOL_ROW(Cdecl, game::PoolFreeIfSet),
};

}  // namespace
}  // namespace qv::game
