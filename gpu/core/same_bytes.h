#pragma once
// Branch-free equality of a few bytes, for the render-thread proxy's compares: memcmp's call
// costs more than the compare at these sizes.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qv::gpu {

// Sixteen bytes at a time where the compiler has vectors of that size.
template <size_t N>
bool SameBytes(const void* a, const void* b) {
  static_assert(N % 4 == 0);
  using Pair = uint64_t __attribute__((vector_size(16)));
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  size_t i = 0;
  Pair pairs{};
  for (; i + 16 <= N; i += 16) {
    Pair u;
    Pair v;
    std::memcpy(&u, x + i, 16);
    std::memcpy(&v, y + i, 16);
    pairs |= u ^ v;
  }
  uint64_t difference = pairs[0] | pairs[1];
  if constexpr (N % 16 >= 8) {
    uint64_t u;
    uint64_t v;
    std::memcpy(&u, x + i, 8);
    std::memcpy(&v, y + i, 8);
    difference |= u ^ v;
    i += 8;
  }
  if constexpr (N % 8 != 0) {
    uint32_t u;
    uint32_t v;
    std::memcpy(&u, x + i, 4);
    std::memcpy(&v, y + i, 4);
    difference |= u ^ v;
  }
  return difference == 0;
}

}  // namespace qv::gpu
