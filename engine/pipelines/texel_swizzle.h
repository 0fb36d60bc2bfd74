#pragma once
// Conversions between a linear texture level and the console's swizzled layout: square
// blocks stored one after another, their texels in Morton order, addressed through a table
// of the 12-bit values with their bits spread to the even positions.

#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kBitSpreadEntries = 4096;
constexpr u32 kErrorBadTexelSize = 0x8000000C;
constexpr u32 kErrorBadRaster = 0x8000000D;

void BitSpreadTableCreate(Env& g);
void BitSpreadTableFree(Env& g);
// rows in eax, columns in ecx; the stack words are the caller's to remove.
void TexelsSwizzle(Env& g, s32 rows, s32 columns, u32 destination, u32 source, u32 bits,
                   u32 source_pitch);
void TexelsUnswizzle(Env& g, s32 rows, s32 columns, u32 destination, u32 source, u32 bits,
                     u32 destination_pitch);

}  // namespace qv::game
