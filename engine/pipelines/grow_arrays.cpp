/*
 * Manages guest arrays as two allocations: a small header, whose address is the caller's handle,
 * and an element block that the header points to. Growth may move the block but not the header, so
 * an element address must be fetched again after an append. The appends reserve room and return
 * its address without clearing it; the caller writes the elements. An array ends in
 * GrowArrayDestroy, or in GrowArrayDetach, which can hand the block to the caller. Changes to the
 * count are computed in unsigned arithmetic, so that they wrap instead of overflowing a signed
 * value.
 */
#include "engine/pipelines/grow_arrays.h"

#include <optional>

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/pipelines.h"

namespace qv::game {
namespace {

// capacity x element size, or nothing when the product does not fit 32 bits (a negative
// factor included), which a 32-bit multiply would wrap into a small block.
std::optional<u32> BlockBytes(s64 capacity, s32 element_size) {
  // The upper bound is there because the capacity is stored in a signed 32-bit field. It also
  // keeps the product below within 64 bits.
  if (capacity < 0 || capacity > 0x7FFFFFFF || element_size < 0) return std::nullopt;
  const s64 bytes = capacity * element_size;
  // 20 elements of 0x10000000 bytes make 0x140000000, which is refused here.
  if (bytes > s64{0xFFFFFFFF}) return std::nullopt;
  return static_cast<u32>(bytes);
}

// The byte count a 32-bit multiply would have asked for, as the error's parameter.
u32 WrappedBytes(s64 capacity, s32 element_size) {
  return static_cast<u32>(capacity) * static_cast<u32>(element_size);
}

// The block regrown to `capacity` elements; false, with the array as it was, when the size
// does not fit or the reallocation fails.
bool Grow(Env& g, const GrowArray& a, s64 capacity) {
  const std::optional<u32> bytes = BlockBytes(capacity, a.element_size());
  if (!bytes) {
    RaiseError(g, kBaseModule, kErrorOutOfMemory, {WrappedBytes(capacity, a.element_size())});
    return false;
  }
  // The elements are carried over by the engine's reallocation hook, which may return a different
  // address.
  const u32 block = g.Call(EngineMemory(g).reallocate(), u32{a.data()}, *bytes);
  if (block == 0) {
    RaiseError(g, kBaseModule, kErrorOutOfMemory, {*bytes});
    return false;
  }
  // Both fields change only after the hook has succeeded, which is what leaves the array intact on
  // failure.
  a.data() = block;
  a.capacity() = static_cast<s32>(capacity);
  return true;
}

// Rounds toward zero: a capacity of 25 yields 6, so the next capacity is 31.
s32 Quarter(Env& g, s32 capacity, u32 function) {
  return cpu::Divide<s32>(g.ctx, g.mem, capacity, 4, function).quotient;
}

// The index is not compared with the count or the capacity; callers answer for its range.
u32 ElementAt(const GrowArray& a, u32 index) {
  return a.data() + index * static_cast<u32>(s32{a.element_size()});
}

}  // namespace

Guest<GrowArray> GrowArrayCreate(Env& g, s32 element_size) {
  const MemoryFunctions memory = EngineMemory(g);
  const u32 header = g.Call(memory.allocate(), u32{GrowArray::kSize});
  if (header == 0) {
    RaiseError(g, kBaseModule, kErrorOutOfMemory, {GrowArray::kSize});
    return {};
  }
  const GrowArray a = g[Guest<GrowArray>{header}];
  a.count() = 0;
  a.capacity() = kGrowArrayInitialCapacity;
  a.element_size() = element_size;
  const std::optional<u32> bytes = BlockBytes(kGrowArrayInitialCapacity, element_size);
  // A size that does not fit skips the allocation and takes the same failure path as a null block.
  const u32 block = bytes ? g.Call(memory.allocate(), *bytes) : 0;
  if (block == 0) {
    RaiseError(g, kBaseModule, kErrorOutOfMemory,
               {WrappedBytes(kGrowArrayInitialCapacity, element_size)});
    // The header already exists at this point and has to go back, so that a null result leaves
    // nothing allocated.
    g.Call(memory.free(), header);
    return {};
  }
  a.data() = block;
  return {header};
}

// The block is freed first and the header last, since the block's address and the two resets need
// a live header.
u32 GrowArrayDestroy(Env& g, Guest<GrowArray> array) {
  const MemoryFunctions memory = EngineMemory(g);
  const GrowArray a = g[array];
  if (a.data() != 0 && a.capacity() != 0) {
    g.Call(memory.free(), u32{a.data()});
    a.data() = 0;
    a.capacity() = 0;
  }
  g.Call(memory.free(), array.address);
  return 1;
}

// Keeps the block and its capacity, so refilling needs no allocation until the old capacity is
// used up.
Guest<GrowArray> GrowArrayClear(Env& g, Guest<GrowArray> array) {
  g[array].count() = 0;
  return array;
}

u32 GrowArrayAppend(Env& g, Guest<GrowArray> array) {
  const GrowArray a = g[array];
  const s32 capacity = a.capacity();
  // The sum is taken in 64 bits, so a capacity near the signed limit reaches the check in
  // BlockBytes instead of wrapping.
  if (a.count() >= capacity &&
      !Grow(g, a, s64{capacity} + Quarter(g, capacity, sym::game::GrowArrayAppend.address))) {
    return 0;
  }
  // Computed after Grow because the block may have moved; the old count is the index of the new
  // element.
  const u32 element = ElementAt(a, static_cast<u32>(s32{a.count()}));
  a.count() = static_cast<s32>(static_cast<u32>(s32{a.count()}) + 1);
  return element;
}

// Grows by n plus a quarter of the old capacity: 20 elements into an empty array of 20 give 20 +
// 20 + 5 = 45.
u32 GrowArrayAppendN(Env& g, Guest<GrowArray> array, s32 n) {
  const GrowArray a = g[array];
  const s32 capacity = a.capacity();
  // Full at exactly the capacity too.
  if (s64{a.count()} + n >= capacity &&
      !Grow(g, a, s64{capacity} + n + Quarter(g, capacity, sym::game::GrowArrayAppendN.address))) {
    return 0;
  }
  const u32 first = ElementAt(a, static_cast<u32>(s32{a.count()}));
  a.count() = static_cast<s32>(static_cast<u32>(s32{a.count()}) + static_cast<u32>(n));
  return first;
}

// With 3 elements, index 0 moves 2 down and index 2 moves none. The capacity is left alone, and
// the old last element's bytes remain in the block.
u32 GrowArrayRemoveAt(Env& g, Guest<GrowArray> array, s32 index) {
  const GrowArray a = g[array];
  const s32 behind =
      static_cast<s32>(static_cast<u32>(s32{a.count()}) - static_cast<u32>(index) - 1);
  if (behind > 0) {
    // Forward, from the lowest element: the same bytes as the element-by-element copy.
    CopyGuest(g, ElementAt(a, static_cast<u32>(index)), ElementAt(a, static_cast<u32>(index) + 1),
              static_cast<u32>(behind) * static_cast<u32>(s32{a.element_size()}));
  }
  a.count() = static_cast<s32>(static_cast<u32>(s32{a.count()}) - 1);
  return 1;
}

Guest<GrowArray> GrowArrayRemoveLast(Env& g, Guest<GrowArray> array, s32 n) {
  const GrowArray a = g[array];
  a.count() = static_cast<s32>(static_cast<u32>(s32{a.count()}) - static_cast<u32>(n));
  return array;
}

// An empty array yields null even though its block is allocated, so callers can use the result as
// a test for content.
u32 GrowArrayData(Env& g, Guest<GrowArray> array) {
  const GrowArray a = g[array];
  return a.count() == 0 ? 0 : u32{a.data()};
}

s32 GrowArrayCount(Env& g, Guest<GrowArray> array) {
  return g[array].count();
}

u32 GrowArrayAt(Env& g, Guest<GrowArray> array, s32 index) {
  return ElementAt(g[array], static_cast<u32>(index));
}

// The header is freed in both cases. A non-empty array's block passes to the caller, who releases
// it with GrowArrayFreeBlock; an empty one's is freed here and null returned.
u32 GrowArrayDetach(Env& g, Guest<GrowArray> array) {
  const MemoryFunctions memory = EngineMemory(g);
  const GrowArray a = g[array];
  // Read before the header is freed, as the address is needed afterwards.
  const u32 block = a.data();
  if (a.count() != 0) {
    g.Call(memory.free(), array.address);
    return block;
  }
  if (block != 0) g.Call(memory.free(), block);
  g.Call(memory.free(), array.address);
  return 0;
}

u32 GrowArrayFreeBlock(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
  return 1;
}

u32 GrowArrayStubTrue() {
  return 1;
}

// Linear search that stops at the first match. The output is written only on success, and a count
// of zero or less finds nothing.
u32 IntListFind(Env& g, Guest<IntList> list, u32 value, Out<s32> index) {
  const IntList l = g[list];
  const s32 count = l.count();
  for (s32 i = 0; i < count; ++i) {
    if (g.Load<u32>(l.array() + 4 * static_cast<u32>(i)) == value) {
      index.Set(i);
      return 1;
    }
  }
  return 0;
}

// The count, not the pointer, decides whether to free. Both fields keep their values, so the count
// must be zeroed before this is called on the same list again.
Guest<IntList> IntListFreeData(Env& g, Guest<IntList> list) {
  const IntList l = g[list];
  if (l.count() != 0) g.Call(EngineMemory(g).free(), u32{l.array()});
  return list;
}

namespace {

// Gives the functions above their rows under their symbol names, by which the tests call them; a
// new function needs its own row.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::GrowArrayCreate),     QV_SYMBOL_ROW(Cdecl, game::GrowArrayDestroy),
    QV_SYMBOL_ROW(Cdecl, game::GrowArrayClear),      QV_SYMBOL_ROW(Cdecl, game::GrowArrayAppend),
    QV_SYMBOL_ROW(Cdecl, game::GrowArrayAppendN),    QV_SYMBOL_ROW(Cdecl, game::GrowArrayRemoveAt),
    QV_SYMBOL_ROW(Cdecl, game::GrowArrayRemoveLast), QV_SYMBOL_ROW(Cdecl, game::GrowArrayData),
    QV_SYMBOL_ROW(Cdecl, game::GrowArrayCount),      QV_SYMBOL_ROW(Cdecl, game::GrowArrayAt),
    QV_SYMBOL_ROW(Cdecl, game::GrowArrayDetach),     QV_SYMBOL_ROW(Cdecl, game::GrowArrayFreeBlock),
    QV_SYMBOL_ROW(Cdecl, game::GrowArrayStubTrue),   QV_SYMBOL_ROW(Cdecl, game::IntListFind),
    QV_SYMBOL_ROW(Cdecl, game::IntListFreeData),
};

}  // namespace
}  // namespace qv::game
