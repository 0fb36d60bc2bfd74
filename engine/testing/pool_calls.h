/*
 * Wraps the guest's pool functions as host calls and reads a pool's state straight from guest
 * memory. Tests change a pool through the calls, then compare its free-slot stack and block list
 * with what they expect. Free and Destroy also check the returned value, so a wrong return fails
 * the test at that call.
 */
#pragma once
// The pool operations called at their table addresses, as the game calls them, on the hook
// fixture's heap.

#include <vector>

#include "engine/testing/hook_fixture.h"
#include "engine/worlds/fixed_pool.h"
#include "symbols/engine/core.h"
#include "symbols/engine/worlds.h"

namespace qv::testing {

class PoolFixture : public HookFixture {
 protected:
  uint32_t Create(uint32_t element_size, uint32_t slots_per_block, int32_t alignment) {
    return CallSymbol(sym::game::FixedPoolCreate.address,
                      {element_size, slots_per_block, static_cast<uint32_t>(alignment)})
        .eax;
  }
  uint32_t Alloc(uint32_t pool) {
    return CallSymbol(sym::game::FixedPoolAlloc.address, {pool}).eax;
  }
  void Free(uint32_t pool, uint32_t slot) {
    EXPECT_EQ(CallSymbol(sym::game::FixedPoolFree.address, {pool, slot}).eax, pool);
  }
  int32_t Purge(uint32_t pool) {
    return static_cast<int32_t>(CallSymbol(sym::game::FixedPoolPurge.address, {pool}).eax);
  }
  uint32_t PurgeAll() { return CallSymbol(sym::game::FixedPoolPurgeAll.address, {}).eax; }
  void Destroy(uint32_t pool) {
    EXPECT_EQ(CallSymbol(sym::game::FixedPoolDestroy.address, {pool}).eax, 1u);
  }
  game::FixedPool Pool(uint32_t pool) { return env()[Guest<game::FixedPool>{pool}]; }
  // The free-slot stack from base to top.
  std::vector<uint32_t> Stack(uint32_t pool) {
    const game::FixedPool p = Pool(pool);
    std::vector<uint32_t> entries;
    // The top is inclusive: base 0x100 and top 0x108 give three entries, and a top one word below
    // the base gives none.
    for (uint32_t at = p.stack_base(); at <= p.stack_top(); at += 4) {
      entries.push_back(env().Load<u32>(at));
    }
    return entries;
  }
  std::vector<uint32_t> Blocks(uint32_t pool) {
    std::vector<uint32_t> blocks;
    // Each block's first word holds the address of the next one, and zero ends the chain.
    for (uint32_t b = Pool(pool).blocks(); b != 0; b = env().Load<u32>(b)) blocks.push_back(b);
    return blocks;
  }
  std::vector<uint32_t> AllocMany(uint32_t pool, uint32_t n) {
    std::vector<uint32_t> slots;
    // Slots are kept in the order handed out, and the results aren't checked here.
    for (uint32_t i = 0; i < n; ++i) slots.push_back(Alloc(pool));
    return slots;
  }
};

}  // namespace qv::testing
