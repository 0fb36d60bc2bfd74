#pragma once
// What the engine's benchmarks stand on: a bump heap over guest memory behind the C
// runtime's allocation routines (freeing gives nothing back, so an allocation costs its add
// alone), and the dispatcher built over the registered rows with those routines in place.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "engine/core/image_data.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/dispatch.h"
#include "runtime/dispatch_rows.h"
#include "runtime/guest.h"
#include "runtime/memory.h"
#include "symbols/image.h"
#include "symbols/table.h"

namespace qv::bench {

// A row putting a fake at a symbol's address, of the kind that displaces the row there.
inline dispatch::Row FakeRow(const char* name, HostFunction f) {
  const game::Symbol* s = game::FindSymbolNamed(name);
  if (s == nullptr) std::abort();
  return dispatch::Row(s->address, f, name,
                       s->built ? dispatch::RowKind::kReplacement : dispatch::RowKind::kTranslated);
}

// Guest memory with the stack below `stack_top`, the heap and the image data from
// `image_data` to the end of the placeholder slots committed; aborts when it cannot be had.
inline uint8_t* CommitEngineGuest(uint32_t stack_top, uint32_t stack_size, uint32_t heap,
                                  uint32_t heap_size, uint32_t image_data) {
  if (!memory::Reserve() || !memory::Commit(stack_top - stack_size, stack_size) ||
      !memory::Commit(heap, heap_size) ||
      !memory::Commit(image_data, game::kPlaceholderEnd - image_data)) {
    std::abort();
  }
  return memory::Base();
}

// A context on the stack below `stack_top` with the console's FPU control word.
inline X86Context EngineGuestContext(uint32_t stack_top) {
  X86Context ctx{};
  ctx.esp = stack_top - 16;
  ctx.fpu_control = 0x27F;
  return ctx;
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
    rows.push_back({sym::game::CrtMalloc.address, Cdecl<Malloc>, "game::CrtMalloc"});
    rows.push_back({sym::game::CrtFree.address, Cdecl<Free>, "game::CrtFree"});
    rows.push_back({sym::game::CrtRealloc.address, Cdecl<Realloc>, "game::CrtRealloc"});
    rows.insert(rows.end(), extra.begin(), extra.end());
    if (!dispatch::BuildFrom(image, rows)) std::abort();
    const game::MemoryFunctions hooks = game::EngineMemory(g);
    hooks.allocate() = {sym::game::CrtMalloc.address};
    hooks.free() = {sym::game::CrtFree.address};
    hooks.reallocate() = {sym::game::CrtRealloc.address};
  }
};

}  // namespace qv::bench
