#pragma once
// The guest size of one vertex element, the one rule wherever a declaration or a vertex
// format is laid out.

#include <cstdint>

namespace qv::gpu {

// By the console's vertex data type: low nibble the kind, high nibble the component
// count. 0x72 (x, y and w as three floats) is 12 bytes.
inline uint32_t GuestElementSize(uint32_t type) {
  if (type == 0x72) return 12;
  const uint32_t count = type >> 4;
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
