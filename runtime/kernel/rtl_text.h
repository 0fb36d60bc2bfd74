#pragma once
// Bounds and scans of guest text shared by the runtime-library exports: every range is
// summed in 64 bits and cut at the top of the 4 GB space.

#include <cstdint>

#include "runtime/guest_types.h"

namespace qv::kernel {

constexpr u64 kSpaceTop = 0x100000000ull;

// The bytes of [address, address + length) below the top of the space.
constexpr u32 Room(u64 address, u64 length) {
  if (address >= kSpaceTop) return 0;
  return static_cast<u32>(length < kSpaceTop - address ? length : kSpaceTop - address);
}

// Bytes before the text's 0 byte (or before the top of the space).
u32 TextBytes(const u8* mem, u32 text);
// Code units before the text's 0 unit (or before the top of the space).
u32 TextUnits(const u8* mem, u32 text);

}  // namespace qv::kernel
