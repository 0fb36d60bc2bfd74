#pragma once
// The console GPU's swizzled texel order: the bits of a texel index are handed out to
// the x, y and z axes in turn, from bit 0 upward, while each axis still needs bits.

#include <cstdint>

namespace qv::gpu {

struct SwizzleMasks {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t z = 0;

  static SwizzleMasks For(uint32_t width, uint32_t height, uint32_t depth);
};

// Places bit n of `value` at the position of the n-th set bit of `mask`.
uint32_t Deposit(uint32_t value, uint32_t mask);

// table[v] = Deposit(v, mask) for v < count, by stepping through the masked bits.
void FillDepositTable(uint32_t mask, uint32_t count, uint32_t* table);

}  // namespace qv::gpu
