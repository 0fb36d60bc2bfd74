#pragma once
// What the engine's benchmarks stand on: a bump heap over guest memory behind the C
// runtime's allocation routines (freeing gives nothing back, so an allocation costs its add
// alone), and the dispatcher built over the registered rows with those routines in place.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "engine/symbols.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/dispatch.h"
#include "runtime/dispatch_rows.h"
#include "runtime/guest.h"

namespace qv::bench {

// A row putting a fake at a symbol's address, of the kind that displaces the row there.
inline dispatch::Row FakeRow(const char* name, HostFunction f) {
  for (const game::Symbol& s : game::kSymbols) {
    if (s.name == name) {
      return dispatch::Row(
          s.address, f, name,
          s.built ? dispatch::RowKind::kReplacement : dispatch::RowKind::kTranslated);
    }
  }
  std::abort();
}

template <uint32_t kBase, uint32_t kSize>
struct BumpHeap {
  static inline uint32_t next = kBase;

  static u32 Malloc(u32 size) {
    const u32 block = next;
    next += (size + 15) & ~15u;
    if (next > kBase + kSize) std::abort();
    return block;
  }
  static void Free(u32) {}
  static u32 Realloc(Env& g, u32 block, u32 size) {
    const u32 moved = Malloc(size);
    if (block != 0) std::memmove(g.mem + moved, g.mem + block, size);
    return moved;
  }
  // Gives the whole heap back, as each iteration of a benchmark that allocates starts.
  static void Reset() { next = kBase; }

  // The dispatcher over every registered row and the extra rows, the C runtime's
  // allocation routines on this heap, and the engine's memory hooks pointed at them.
  static void BuildDispatcher(Env& g, std::span<const dispatch::Row> extra = {}) {
    static const uint32_t kNoResume[] = {0};
    static const dispatch::Image image{
        {0x00011000, 0x0035DE6C, 0x10000, 0x36A0C0, 0x00011000, 0, {0, 0}}, kNoResume, false};
    std::vector<dispatch::Row> rows(dispatch::RegisteredRows().begin(),
                                    dispatch::RegisteredRows().end());
    rows.push_back({game::SymbolAddress("game::CrtMalloc"), Cdecl<Malloc>, "game::CrtMalloc"});
    rows.push_back({game::SymbolAddress("game::CrtFree"), Cdecl<Free>, "game::CrtFree"});
    rows.push_back({game::SymbolAddress("game::CrtRealloc"), Cdecl<Realloc>, "game::CrtRealloc"});
    rows.insert(rows.end(), extra.begin(), extra.end());
    if (!dispatch::BuildFrom(image, rows)) std::abort();
    const game::MemoryFunctions hooks = game::EngineMemory(g);
    hooks.allocate() = {game::SymbolAddress("game::CrtMalloc")};
    hooks.free() = {game::SymbolAddress("game::CrtFree")};
    hooks.reallocate() = {game::SymbolAddress("game::CrtRealloc")};
  }
};

}  // namespace qv::bench
