/*
 * Walks the engine's fixed-size pools in guest memory and supplies a hook pair that bypasses their
 * blocks. The purge follows the circular pool list back to its head and turns freed bytes into a
 * block count; the visitor follows one pool's block chain and looks each slot up in the free
 * stack. Slots from the take hook are separate allocations, so neither walk finds them.
 */
#include "engine/core/pool_walks.h"

#include "engine/core/image_data.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"

namespace qv::game {

u32 FixedPoolPurgeAll(Env& g) {
  u32 blocks = 0;
  for (u32 node = g.Load<u32>(kPoolList); node != kPoolList;) {
    const Guest<FixedPool> pool{node - kPoolListLinkOffset};
    const FixedPool p = g[pool];
    // Step on before the purge, so the walk does not reread this pool's link afterwards.
    node = p.list_next();
    // The purge counts bytes; its blocks all have the pool's block size.
    const s32 bytes = FixedPoolPurge(g, pool);
    if (bytes > 0) {
      // For example, 720 bytes from a pool of 360-byte blocks add 2.
      blocks += cpu::Divide<u32>(g.ctx, g.mem, static_cast<u32>(bytes), p.block_size(),
                                 sym::game::FixedPoolPurgeAll.address)
                    .quotient;
    }
  }
  return blocks;
}

Guest<FixedPool> FixedPoolForAllUsed(Env& g, Guest<FixedPool> pool, GuestFn<u32(u32, u32)> callback,
                                     u32 data) {
  const FixedPool p = g[pool];
  // A block's first word links to the next and is read after this block's callbacks, so a callback
  // must leave the block allocated.
  for (u32 block = p.blocks(); block != 0; block = g.Load<u32>(block)) {
    u32 slot = FirstSlot(p, block);
    for (u32 i = 0; i < p.slots_per_block(); ++i, slot += p.slot_size()) {
      bool free = false;
      // The top entry is inclusive; with the top below the base nothing is free and every slot is
      // visited.
      for (u32 entry = p.stack_base(); entry <= p.stack_top() && !free; entry += 4) {
        free = g.Load<u32>(entry) == slot;
      }
      if (!free) g.Call(callback, slot, data);
    }
  }
  return pool;
}

u32 PoolHookTakeAllocated(Env& g, Guest<FixedPool> pool) {
  return g.Call(EngineMemory(g).allocate(), u32{g[pool].slot_size()});
}

void PoolHookGiveBackAllocated(Env& g, Guest<FixedPool> /*pool*/, u32 slot) {
  g.Call(EngineMemory(g).free(), slot);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::FixedPoolPurgeAll),
    QV_SYMBOL_ROW(Cdecl, game::FixedPoolForAllUsed),
    QV_SYMBOL_ROW(Cdecl, game::PoolHookTakeAllocated),
    QV_SYMBOL_ROW(Cdecl, game::PoolHookGiveBackAllocated),
};

}  // namespace
}  // namespace qv::game
