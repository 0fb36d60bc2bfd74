#pragma once
// Sorting fixed-size records in guest memory by an unsigned 32-bit key at a fixed offset,
// in place: a most-significant-bit-first radix exchange that leaves runs of fewer than six
// records, then one straight insertion pass; and a selection sort with the same arguments.
// Beside them, two small routines of the same unit.

#include "engine/core/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// Radix runs shorter than this are left to the insertion pass.
constexpr u32 kRadixShortRun = 6;
constexpr u32 kRadixStackEntries = 32;

void SortRecordsByKey(Env& g, u32 array, u32 count, u32 stride, u32 key_offset, u32 minimum,
                      u32 maximum);
void SortRecordsBySelection(Env& g, u32 array, u32 count, u32 stride, u32 key_offset, u32 minimum,
                            u32 maximum);
void RadixExchangeSort(Env& g, u32 first, u32 last, u32 stride, u32 key_offset, u32 top_bit);
void InsertionSortRecords(Env& g, u32 array, u32 stride, u32 count, u32 key_offset);
s32 HighestBitIndex(u32 value);
u32 ImmediateNodeDefinition();

}  // namespace qv::game
