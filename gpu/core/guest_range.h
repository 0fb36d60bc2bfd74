#pragma once
// Whether a byte range the game named may be touched: inside the 4 GB space and on
// committed pages.

#include <cstdint>

#include "runtime/memory.h"

namespace qv::gpu {

// [start, start + length), computed in 64 bits, ends by 4 GB and every 4 KB page it
// touches is committed (pages of the physical views always are).
inline bool GuestRangeCommitted(uint64_t start, uint64_t length) {
  if (start > memory::kSpaceSize || length > memory::kSpaceSize - start) return false;
  if (length == 0) return true;
  const uint64_t last = start + length - 1;
  // Both ends in one view (the two lie 256 MB apart): every page between is in it too.
  if ((start >> 28) == (last >> 28) && memory::IsMirror(static_cast<uint32_t>(start)) &&
      memory::IsMirror(static_cast<uint32_t>(last))) {
    return true;
  }
  for (uint64_t page = start >> 12; page <= last >> 12; ++page) {
    if (!memory::IsCommitted(static_cast<uint32_t>(page << 12))) return false;
  }
  return true;
}

}  // namespace qv::gpu
