#pragma once
// The guest size of one vertex element of each console vertex data type, the one rule by
// which declarations, FVF layouts and pushed vertices are laid out.

#include <cstdint>

namespace qv::gpu {

// Kind (low nibble) 0 or 6: one 32-bit word; 1 or 5: 16-bit components; 4: bytes; the
// rest 32-bit components. 0x72 (x, y, w) is the three floats it holds.
constexpr uint32_t GuestElementSize(uint32_t type) {
  const uint32_t count = (type >> 4) & 0xF;
  if (type == 0x72) return 12;
  switch (type & 0xF) {
    case 0:
    case 6:
      return 4;
    case 1:
    case 5:
      return count * 2;
    case 4:
      return count;
    default:
      return count * 4;
  }
}

}  // namespace qv::gpu
