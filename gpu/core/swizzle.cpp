/*
 * Builds the bit masks that interleave x, y and z in a swizzled texel index, and spreads
 * coordinates over those masks singly or as a table.
 */
#include "gpu/core/swizzle.h"

namespace qv::gpu {
namespace {

uint32_t BitsFor(uint32_t size) {
  uint32_t bits = 0;
  while (bits < 32 && (uint64_t{1} << bits) < size) ++bits;
  return bits;
}

}  // namespace

SwizzleMasks SwizzleMasks::For(uint32_t width, uint32_t height, uint32_t depth) {
  const uint32_t i = BitsFor(width), j = BitsFor(height), k = BitsFor(depth);
  SwizzleMasks m;
  uint32_t bit = 0;
  // An axis that runs out of bits drops out of the rotation. For 4x2x1, x gets bits 0 and 2 and y
  // gets bit 1.
  for (uint32_t level = 0; (level < i || level < j || level < k) && bit < 32; ++level) {
    if (level < i && bit < 32) m.x |= 1u << bit++;
    if (level < j && bit < 32) m.y |= 1u << bit++;
    if (level < k && bit < 32) m.z |= 1u << bit++;
  }
  return m;
}

uint32_t Deposit(uint32_t value, uint32_t mask) {
  uint32_t result = 0;
  for (uint32_t bit = 1; mask != 0; bit <<= 1) {
    uint32_t lowest = mask & (0u - mask);
    if (value & bit) result |= lowest;
    mask &= mask - 1;
  }
  return result;
}

// Mask 0b101 with count 4 gives 0, 1, 4, 5.
void FillDepositTable(uint32_t mask, uint32_t count, uint32_t* table) {
  uint32_t v = 0;
  for (uint32_t n = 0; n < count; ++n) {
    table[n] = v;
    // Adding 1 with the unmasked bits set carries straight through them.
    v = ((v | ~mask) + 1) & mask;
  }
}

}  // namespace qv::gpu
