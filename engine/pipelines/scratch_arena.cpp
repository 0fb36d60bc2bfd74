#include "engine/pipelines/scratch_arena.h"

#include <cstdint>

#include "engine/core/errors.h"
#include "symbols/engine/pipelines.h"

namespace qv::game {
namespace {

// In 64 bits: a size near 4 GB does not wrap to a small block.
uint64_t Aligned(u32 size) {
  return (uint64_t{size} + 3) & ~uint64_t{3};
}

// The block taken from one end, or NULL with the out-of-memory error when the ends would
// cross.
u32 Take(Env& g, u32 size, bool from_top) {
  const uint64_t a = Aligned(size);
  const u32 top = g.Load<u32>(kScratchTop);
  const u32 bottom = g.Load<u32>(kScratchBottom);
  if (top < bottom || a > top - bottom) {
    RaiseError(g, kBaseModule, kErrorOutOfMemory, {static_cast<u32>(a)});
    return 0;
  }
  if (from_top) {
    g.Store<u32>(kScratchTop, top - static_cast<u32>(a));
    return top - static_cast<u32>(a);
  }
  g.Store<u32>(kScratchBottom, bottom + static_cast<u32>(a));
  return bottom;
}

}  // namespace

u32 ScratchAllocTop(Env& g, u32 size) {
  return Take(g, size, true);
}

u32 ScratchAllocBottom(Env& g, u32 size) {
  return Take(g, size, false);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ScratchAllocTop),
    QV_SYMBOL_ROW(Cdecl, game::ScratchAllocBottom),
};

}  // namespace
}  // namespace qv::game
