/*
 * The blocks form a doubly linked list in address order, and the word at the start of the heap
 * points to the first one. Init lays down a single free block, Alloc splits blocks and Free joins
 * them again, so neighbours in the list are also neighbours in memory.
 */
#include "engine/testing/test_heap.h"

namespace qv::testing {
namespace {

constexpr u32 kHeader = 32;

struct HeapBlock : GuestRecord<32> {
  auto heap() const { return Field<u32, 0>(); }
  auto next() const { return Field<u32, 4>(); }
  auto previous() const { return Field<u32, 8>(); }
  auto size() const { return Field<u32, 12>(); }
  auto flags() const { return Field<u32, 16>(); }
};

HeapBlock At(Env& g, u32 header) {
  return g[Guest<HeapBlock>{header}];
}

// `into` takes over the free block after it.
void Absorb(Env& g, u32 into, u32 next) {
  const HeapBlock a = At(g, into);
  const HeapBlock b = At(g, next);
  a.next() = u32{b.next()};
  if (b.next() != 0) At(g, b.next()).previous() = into;
  a.size() = a.size() + b.size() + kHeader;
}

}  // namespace

u32 TestHeap::Init(Env& g, u32 memory, u32 length) {
  // Leaves room for the two words at the start and rounds up to 32: memory 0x1000 gives first
  // 0x1020, and a length of 0x100 then leaves 0xC0 data bytes.
  const u64 first = (u64{memory} + 39) & ~u64{31};
  const u64 end = (u64{memory} + length) & ~u64{31};
  if (end < first + kHeader + 32) return 0;
  const HeapBlock h = At(g, static_cast<u32>(first));
  h.heap() = memory;
  h.next() = 0;
  h.previous() = 0;
  h.size() = static_cast<u32>(end - first - kHeader);
  h.flags() = 0;
  g.Store<u32>(memory, static_cast<u32>(first));
  g.Store<u32>(memory + 4, static_cast<u32>(first));
  return 1;
}

u32 TestHeap::Alloc(Env& g, u32 heap, u32 size) {
  // In 64 bits a size near 0xFFFFFFFF rounds up past every block's size and fails, where 32 bits
  // would wrap to 0.
  const u64 wanted = (u64{size} + 31) & ~u64{31};
  for (u32 at = g.Load<u32>(heap); at != 0; at = At(g, at).next()) {
    const HeapBlock h = At(g, at);
    if (h.flags() != 0 || h.size() < wanted) continue;
    const u32 s = static_cast<u32>(wanted);
    // A request for 40 bytes takes 64; from a 192-byte block, the remainder's header goes at + 96
    // with 96 data bytes. A smaller surplus stays with the block.
    if (h.size() > s + 64) {
      const u32 rest = at + kHeader + s;
      const HeapBlock r = At(g, rest);
      r.heap() = heap;
      r.next() = u32{h.next()};
      r.previous() = at;
      r.size() = h.size() - s - kHeader;
      r.flags() = 0;
      if (h.next() != 0) At(g, h.next()).previous() = rest;
      h.next() = rest;
      h.size() = s;
    }
    h.flags() = 1;
    return at + kHeader;
  }
  return 0;
}

void TestHeap::Free(Env& g, u32 data) {
  u32 current = data - kHeader;
  At(g, current).flags() = 0;
  const u32 previous = At(g, current).previous();
  // Merging backwards first moves `current` to the surviving header, so the forward merge extends
  // that one.
  if (previous != 0 && At(g, previous).flags() == 0) {
    Absorb(g, previous, current);
    current = previous;
  }
  const u32 next = At(g, current).next();
  if (next != 0 && At(g, next).flags() == 0) Absorb(g, current, next);
}

}  // namespace qv::testing
