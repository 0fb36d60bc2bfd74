#pragma once
// The image fixture with a guest heap of its own behind fakes of the C runtime's
// allocation routines, the engine's memory and pool hooks filled as engine
// initialisation fills them, the pool list empty, and a stable fake qsort. Leaks, double
// frees and frees of blocks the heap never gave fail the test; new blocks are filled with
// 0xCD, freed ones with 0xDD; an allocation can be refused on purpose.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/testing/image_fixture.h"

namespace qv::testing {

constexpr uint32_t kHookHeapStart = 0x10000000;
constexpr uint32_t kHookHeapSize = 64u << 20;
constexpr uint8_t kNewBlockFill = 0xCD;
constexpr uint8_t kFreedBlockFill = 0xDD;

class HookFixture : public ImageFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The hooks as engine initialisation leaves them for its flags: bit 0 set gives the
  // pool hooks that allocate every slot on its own.
  void InstallHooks(uint32_t init_flags);
  // The nth allocation from now (1: the next) is refused; 0 refuses none.
  void FailAllocation(uint32_t n) { fail_countdown_ = n; }
  // Fails the test for every live block.
  void ExpectNoLeaks();
  // The same for the live blocks at or above the address: as no block is given twice, those
  // made since the heap's top was there.
  void ExpectNoLeaksFrom(uint32_t address);
  // Where the next block starts.
  uint32_t HeapTop() const { return heap_next_; }

  // Takes the heap's top back to `top` (an earlier HeapTop()), past which no block may be
  // live: the memory from there up reads zero and holds no freed block, as a heap that never
  // went past `top` does, so a fixture serving many inputs gives each the heap a fresh one
  // gives it.
  void RewindHeap(uint32_t top);

  uint32_t LiveBlocks() const { return live_count_; }
  uint32_t Allocations() const { return allocations_; }
  // The size a live block was allocated with, 0 for none.
  uint32_t BlockSize(uint32_t block) const;

 private:
  u32 Malloc(u32 size);
  void Free(u32 block);
  u32 Realloc(u32 block, u32 size);
  void Qsort(Env& g, u32 base, u32 count, u32 size, u32 comparator);

  uint32_t heap_next_ = kHookHeapStart;
  uint32_t fail_countdown_ = 0;
  uint32_t allocations_ = 0;
  // The slot of the 16 bytes a block starts at, where its size plus one is kept (0: no live
  // block starts there).
  static size_t HeapSlot(uint32_t block) { return (block - kHookHeapStart) / 16; }
  // Whether a live block starts at the address.
  bool IsLive(uint32_t block) const;

  // For each 16 bytes of the heap below its top, the size plus one of the live block starting
  // there: a guest allocation costs no host one (a reader making a million small blocks kept
  // a million host nodes). The table grows by doubling with the heap's highest top and is
  // never shrunk, so a fixture serving many inputs allocates nothing it keeps, and a fixture
  // whose heap stays small (most of them; the engine targets make one after every refused
  // input) zeroes no 16 MB.
  std::vector<uint32_t> live_;
  uint32_t live_count_ = 0;
  // A bit for each 16 bytes of the heap below its highest top, set where a freed block
  // started; as long as `live_`.
  std::vector<bool> freed_;
};

}  // namespace qv::testing
