/*
 * Implements the array calls as static functions over guest memory, with all state in the guest
 * header and block, so the struct itself is never instantiated. Rows pairs each function with its
 * symbol address for the dispatcher. Memory comes through the engine's hooks, looked up afresh in
 * each call that needs them, so a test that swaps or refuses allocations affects these arrays too.
 */
#pragma once
// A growable array as the pipelines give it, for the layers that use it before it lands:
// a 16-byte header {data, count, capacity, element size} and a block for 20 elements from
// the engine's allocate hook, growth by a quarter through its reallocate hook, NULL when a
// growth is refused. Installed at the arrays' table addresses.

#include <cstdint>
#include <vector>

#include "engine/symbols.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/dispatch.h"
#include "runtime/guest.h"

namespace qv::testing {

struct FakeGrowArray {
  static constexpr u32 kFirstCapacity = 20;

  static u32 Create(Env& g, u32 element_size) {
    const game::MemoryFunctions hooks = game::EngineMemory(g);
    const u32 header = g.Call(hooks.allocate(), 16u);
    if (!header) return 0;
    const u32 block = g.Call(hooks.allocate(), kFirstCapacity * element_size);
    if (!block) {
      // The header goes back when the block is refused, so a failed Create leaves nothing
      // allocated.
      g.Call(hooks.free(), header);
      return 0;
    }
    Set(g, header, block, 0, kFirstCapacity, element_size);
    return header;
  }
  static u32 Destroy(Env& g, u32 array) {
    const game::MemoryFunctions hooks = game::EngineMemory(g);
    // The block is freed only when both the data pointer and the capacity are nonzero; the header
    // is freed regardless.
    if (g.Load<u32>(array) != 0 && g.Load<u32>(array + 8) != 0)
      g.Call(hooks.free(), g.Load<u32>(array));
    g.Call(hooks.free(), array);
    return 1;
  }
  // Frees the header and hands the block to the caller, who must free it. An empty array has its
  // block freed here and gives 0, so the caller then owns nothing.
  static u32 Detach(Env& g, u32 array) {
    const game::MemoryFunctions hooks = game::EngineMemory(g);
    const u32 block = g.Load<u32>(array);
    const u32 count = g.Load<u32>(array + 4);
    g.Call(hooks.free(), array);
    if (count != 0) return block;
    if (block) g.Call(hooks.free(), block);
    return 0;
  }
  // Keeps the block and capacity, so later appends refill the same memory.
  static u32 Clear(Env& g, u32 array) {
    g.Store<u32>(array + 4, 0);
    return array;
  }
  static u32 Append(Env& g, u32 array) { return AppendN(g, array, 1, true); }
  static u32 AppendMany(Env& g, u32 array, u32 n) { return AppendN(g, array, n, false); }

  static std::vector<dispatch::Row> Rows() {
    return {
        {game::SymbolAddress("game::GrowArrayCreate"), Cdecl<Create>, "game::GrowArrayCreate"},
        {game::SymbolAddress("game::GrowArrayDestroy"), Cdecl<Destroy>, "game::GrowArrayDestroy"},
        {game::SymbolAddress("game::GrowArrayDetach"), Cdecl<Detach>, "game::GrowArrayDetach"},
        {game::SymbolAddress("game::GrowArrayClear"), Cdecl<Clear>, "game::GrowArrayClear"},
        {game::SymbolAddress("game::GrowArrayAppend"), Cdecl<Append>, "game::GrowArrayAppend"},
        {game::SymbolAddress("game::GrowArrayAppendN"), Cdecl<AppendMany>,
         "game::GrowArrayAppendN"}};
  }

 private:
  static void Set(const Env& g, u32 array, u32 data, u32 count, u32 capacity, u32 size) {
    g.Store<u32>(array, data);
    g.Store<u32>(array + 4, count);
    g.Store<u32>(array + 8, capacity);
    g.Store<u32>(array + 12, size);
  }
  // Reserves n elements and returns the address of the first one, without writing their contents.
  static u32 AppendN(Env& g, u32 array, u32 n, bool one) {
    const u32 data = g.Load<u32>(array);
    const u32 count = g.Load<u32>(array + 4);
    const u32 capacity = g.Load<u32>(array + 8);
    const u32 size = g.Load<u32>(array + 12);
    u32 block = data;
    u32 grown = capacity;
    if (count + n > capacity) {
      // With capacity 20, a single append to a full array grows it to 20 + 5 = 25; appending 10 to
      // a count of 15 grows it to 20 + 10 + 5 = 35.
      grown = one ? capacity + capacity / 4 : capacity + n + capacity / 4;
      block = g.Call(game::EngineMemory(g).reallocate(), data, grown * size);
      // The header has not been touched yet, so after a refusal the array still describes its old
      // block and count.
      if (!block) return 0;
    }
    Set(g, array, block, count + n, grown, size);
    // Computed from the new block, since growth may have moved the data; element addresses taken
    // before a growth must not be used after it.
    return block + count * size;
  }
};

}  // namespace qv::testing
