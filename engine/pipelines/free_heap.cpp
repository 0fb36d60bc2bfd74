/*
 * Hands out, resizes and releases blocks by editing a doubly linked list of headers that lies in
 * the guest memory itself. HeapInitBlock must run first: it writes the heap record and one free
 * block, and calls given only a data address find that record again through the block's header.
 * Allocation and shrinking cut blocks with HeapSplitBlock, and freeing joins them with Absorb.
 * HeapAlloc relies on search_start never lying above the lowest free block, so its callers and
 * siblings move it whenever a lower block becomes free.
 */
#include "engine/pipelines/free_heap.h"

#include <optional>

#include "engine/core/guest_locals.h"
#include "symbols/engine/pipelines.h"

namespace qv::game {
namespace {

// (size + 31) AND NOT 31 in 64 bits: a request near 4 GB has no block rather than a tiny one.
std::optional<u32> Rounded(u64 size) {
  const u64 s = (size + (kHeapGranule - 1)) & ~u64{kHeapGranule - 1};
  // 0xFFFFFFE0 is the largest request that still fits; one byte more rounds up to 0x100000000.
  if (s > 0xFFFFFFFF) return std::nullopt;
  return static_cast<u32>(s);
}

bool InUse(const HeapBlock& b) {
  return (b.flags() & kHeapBlockInUse) != 0;
}

// The header ends where the data begins, so `data` must be the exact address an allocation
// returned.
Guest<HeapBlock> HeaderOf(u32 data) {
  return {data - HeapBlock::kSize};
}

// The first block from `from` on that is not in use, or NULL.
Guest<HeapBlock> FirstFree(Env& g, Guest<HeapBlock> from) {
  while (from.address != 0 && InUse(g[from])) from = g[from].next();
  return from;
}

// `into` takes in its next block, header and all.
void Absorb(Env& g, const HeapBlock& into, const HeapBlock& next) {
  into.next() = next.next().Get();
  if (next.next().Get().address != 0) g[next.next()].previous() = PointerTo(into);
  // The absorbed header turns into data too: 64 and 96 merge into 64 + 96 + 32 = 192.
  into.size() = into.size() + next.size() + HeapBlock::kSize;
}

}  // namespace

u32 HeapInitBlock(Env& g, u32 memory, u32 length) {
  // Rounds memory + 8 up to a multiple of 32, which leaves room for the heap record: 0x1010 gives
  // 0x1020.
  const u64 first = (u64{memory} + 39) & ~u64{kHeapGranule - 1};
  const u64 end = (u64{memory} + length) & ~u64{kHeapGranule - 1};
  // Tested before the first store, so a refused area is left as it was.
  if (end > 0xFFFFFFFF || end < first + HeapBlock::kSize + kHeapGranule) return 0;
  const HeapBlock b = g[Guest<HeapBlock>{static_cast<u32>(first)}];
  b.heap() = Guest<Heap>{memory};
  b.next() = Guest<HeapBlock>{};
  b.previous() = Guest<HeapBlock>{};
  b.size() = static_cast<u32>(end - first - HeapBlock::kSize);
  b.flags() = 0;
  const Heap h = g[Guest<Heap>{memory}];
  h.first() = PointerTo(b);
  h.search_start() = PointerTo(b);
  return 1;
}

// `block` keeps `keep` data bytes and the rest becomes a free block. `keep` must be a multiple of
// 32 and leave at least 32 bytes for the new header. The flags of `block` and search_start are
// left to the caller.
Guest<HeapBlock> HeapSplitBlock(Env& g, Guest<HeapBlock> block, u32 keep) {
  const HeapBlock b = g[block];
  const HeapBlock n = g[Guest<HeapBlock>{block.address + HeapBlock::kSize + keep}];
  const Guest<HeapBlock> next = b.next();
  if (next.address == 0 || InUse(g[next])) {
    n.next() = next;
    n.size() = b.size() - keep - HeapBlock::kSize;
  } else {
    n.next() = g[next].next().Get();
    // The new header costs 32 bytes and the absorbed one gives 32 back: keeping 64 of 256 beside a
    // free 96 leaves 288.
    n.size() = b.size() + g[next].size() - keep;
  }
  b.next() = PointerTo(n);
  n.flags() = 0;
  n.previous() = block;
  if (n.next().Get().address != 0) g[n.next()].previous() = PointerTo(n);
  b.size() = keep;
  n.heap() = b.heap().Get();
  return PointerTo(n);
}

u32 HeapAlloc(Env& g, Guest<Heap> heap, u32 size) {
  const std::optional<u32> s = Rounded(size);
  if (!s) return 0;
  const Heap h = g[heap];
  Guest<HeapBlock> best{};
  for (Guest<HeapBlock> at = h.search_start(); at.address != 0; at = g[at].next()) {
    const HeapBlock b = g[at];
    // The strict comparison keeps the lowest block among equal fits.
    if (!InUse(b) && b.size() >= *s && (best.address == 0 || b.size() < g[best].size())) best = at;
  }
  if (best.address == 0) return 0;
  const HeapBlock b = g[best];
  if (u64{b.size()} > u64{*s} + kHeapSplitSlack) HeapSplitBlock(g, best, *s);
  // Comes after the split, so that b.next() is already the free remainder if there is one.
  if (h.search_start().Get() == best) h.search_start() = FirstFree(g, b.next());
  b.flags() = b.flags() | kHeapBlockInUse;
  return best.address + HeapBlock::kSize;
}

u32 HeapCalloc(Env& g, Guest<Heap> heap, u32 count, u32 size) {
  const u64 bytes = u64{count} * size;
  if (bytes > 0xFFFFFFFF) return 0;
  const u32 data = HeapAlloc(g, heap, static_cast<u32>(bytes));
  if (data != 0) {
    for (u32 i = 0; i < static_cast<u32>(bytes); ++i) g.Store<u8>(data + i, 0);
  }
  return data;
}

void HeapFreeBlock(Env& g, u32 data) {
  const Guest<HeapBlock> block = HeaderOf(data);
  const HeapBlock b = g[block];
  b.flags() = 0;
  const Heap h = g[b.heap()];
  const Guest<HeapBlock> start = h.search_start();
  if (start.address == 0 || start.address > block.address) h.search_start() = block;
  const Guest<HeapBlock> next = b.next();
  // The block that survives the merges: once previous has absorbed b, next must be joined to
  // previous instead.
  HeapBlock current = b;
  const Guest<HeapBlock> previous = b.previous();
  if (previous.address != 0 && !InUse(g[previous])) {
    Absorb(g, g[previous], b);
    current = g[previous];
  }
  if (next.address != 0 && !InUse(g[next])) Absorb(g, current, g[next]);
}

u32 HeapRealloc(Env& g, u32 data, u32 size) {
  const Guest<HeapBlock> block = HeaderOf(data);
  const HeapBlock b = g[block];
  const std::optional<u32> s = Rounded(size);
  if (!s) return 0;
  const u32 a = b.size();
  const Heap h = g[b.heap()];
  if (*s > a) {
    const u32 need = *s - a;
    const Guest<HeapBlock> next = b.next();
    const bool next_free = next.address != 0 && !InUse(g[next]);
    // The neighbour's header counts as room because it vanishes in the merge. A used neighbour
    // gives 0, which is below any `need`, so the data moves.
    const u32 avail = next_free ? g[next].size() + HeapBlock::kSize : 0;
    if (avail < need) {
      const u32 moved = HeapAlloc(g, b.heap(), *s);
      if (moved == 0) return 0;
      // Copies the whole old block, since the header holds the rounded size and not the caller's.
      CopyGuest(g, moved, data, a);
      HeapFreeBlock(g, data);
      return moved;
    }
    const HeapBlock f = g[next];
    // Growing 64 to 160 beside a free 256: need is 96 and avail 288, so r gets 288 - 96 - 32 =
    // 160.
    if (u64{need} + kHeapSplitSlack < avail) {
      const HeapBlock r = g[Guest<HeapBlock>{data + *s}];
      const Guest<HeapBlock> after = f.next();
      const bool was_start = h.search_start().Get() == next;
      r.heap() = b.heap().Get();
      r.next() = after;
      r.previous() = block;
      r.size() = avail - need - HeapBlock::kSize;
      r.flags() = 0;
      if (was_start) h.search_start() = PointerTo(r);
      b.next() = PointerTo(r);
      if (after.address != 0) g[after].previous() = PointerTo(r);
      b.size() = *s;
      return data;
    }
    if (h.search_start().Get() == next) h.search_start() = FirstFree(g, f.next());
    b.next() = f.next().Get();
    if (f.next().Get().address != 0) g[f.next()].previous() = block;
    b.size() = a + avail;
    return data;
  }
  if (u64{a} > u64{*s} + kHeapSplitSlack) {
    const Guest<HeapBlock> n = HeapSplitBlock(g, block, *s);
    const Guest<HeapBlock> start = h.search_start();
    if (start.address == 0 || n.address < start.address) h.search_start() = n;
  }
  return data;
}

u32 HeapStats(Env& g, Guest<Heap> heap, Out<u32> used, Out<u32> free, Out<u32> largest_used,
              Out<u32> largest_free, Out<u32> smallest_used, Out<u32> smallest_free) {
  u32 sums[2] = {0, 0};  // used, free
  u32 largest[2] = {0, 0};
  // Stays 0xFFFFFFFF when no block is of that kind, while the largest stays 0.
  u32 smallest[2] = {0xFFFFFFFF, 0xFFFFFFFF};
  for (Guest<HeapBlock> at = g[heap].first(); at.address != 0; at = g[at].next()) {
    const HeapBlock b = g[at];
    const int kind = InUse(b) ? 0 : 1;
    const u32 size = b.size();
    sums[kind] += size;
    if (size > largest[kind]) largest[kind] = size;
    if (size < smallest[kind]) smallest[kind] = size;
  }
  used.Set(sums[0]);
  free.Set(sums[1]);
  largest_used.Set(largest[0]);
  largest_free.Set(largest[1]);
  smallest_used.Set(smallest[0]);
  smallest_free.Set(smallest[1]);
  return 1;
}

namespace {

// HeapSplitBlock takes `block` in ecx and `keep` in edi.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::HeapInitBlock),
    QV_SYMBOL_ROW(Cdecl, game::HeapAlloc),
    QV_SYMBOL_ROW(Cdecl, game::HeapCalloc),
    QV_SYMBOL_ROW(Cdecl, game::HeapRealloc),
    QV_SYMBOL_ROW(Cdecl, game::HeapFreeBlock),
    QV_SYMBOL_ROW(Regcall, game::HeapSplitBlock, "ecx edi"),
    QV_SYMBOL_ROW(Cdecl, game::HeapStats),
};

}  // namespace
}  // namespace qv::game
