#pragma once
// The walks over fixed-size pools: giving back every pool's wholly free blocks, visiting
// the used slots of one pool, and the pool hooks that allocate every object on its own
// (engine initialisation's choice when flag bit 0 is set).

#include "engine/worlds/fixed_pool.h"
#include "runtime/guest.h"

namespace qv::game {

// Blocks given back over every pool on the pool list.
u32 FixedPoolPurgeAll(Env& g);
// callback(slot, data) for every slot of the pool that is not on its free stack, in block
// order.
Guest<FixedPool> FixedPoolForAllUsed(Env& g, Guest<FixedPool> pool, GuestFn<u32(u32, u32)> callback,
                                     u32 data);
u32 PoolHookTakeAllocated(Env& g, Guest<FixedPool> pool);
void PoolHookGiveBackAllocated(Env& g, Guest<FixedPool> pool, u32 slot);

}  // namespace qv::game
