/*
 * Both sorts turn away bad arguments through Refused, then move whole records in guest memory with
 * Exchange. SortRecordsByKey lets the radix pass bring the smallest key into the first five
 * places, puts it at record 0 and leaves the rest to insertion. RadixExchangeSort and
 * InsertionSortRecords check nothing themselves: the radix pass divides by stride and needs a mask
 * of one bit.
 */
#include "engine/utilities/record_sort.h"

#include <array>
#include <cstdint>

#include "symbols/engine/utilities.h"

namespace qv::game {
namespace {

void Exchange(const Env& g, u32 a, u32 b, u32 stride) {
  for (u32 i = 0; i + 4 <= stride; i += 4) {
    const u32 x = g.Load<u32>(a + i);
    g.Store<u32>(a + i, g.Load<u32>(b + i));
    g.Store<u32>(b + i, x);
  }
}

// The sum is taken in 64 bits because a key_offset of 0xFFFFFFFE plus 4 would wrap to 2 and pass.
// A stride of 0 is refused here too, as 4 is more than 0.
bool Refused(u32 array, u32 stride, u32 key_offset, u32 minimum, u32 maximum) {
  return array == 0 || uint64_t{key_offset} + 4 > stride || minimum >= maximum;
}

struct Run {
  u32 lo, hi, mask;
};

}  // namespace

// Both first and last are addresses of records, last included. Each round splits a run on one bit,
// after which i is the number of records with that bit clear.
void RadixExchangeSort(Env& g, u32 first, u32 last, u32 stride, u32 key_offset, u32 top_bit) {
  auto key = [&](u32 record) { return g.Load<u32>(record + key_offset); };
  std::array<Run, kRadixStackEntries> stack;
  u32 depth = 0;
  stack[depth++] = {first, last, top_bit};
  while (depth > 0) {
    Run run = stack[--depth];
    while (true) {
      // Indices from lo, so that the scans never step outside the run.
      const u32 n = (run.hi - run.lo) / stride + 1;
      u32 i = 0;
      u32 j = n - 1;
      while (true) {
        while (i < n && (key(run.lo + i * stride) & run.mask) == 0) ++i;
        while (j != UINT32_MAX && (key(run.lo + j * stride) & run.mask) != 0) --j;
        if (j == UINT32_MAX || i >= j) break;
        Exchange(g, run.lo + i * stride, run.lo + j * stride, stride);
        ++i;
        --j;
      }
      if (run.mask == 1) break;
      const u32 mask = run.mask >> 1;
      // The upper part waits on the stack while the loop goes on with the lower. Masks fall from
      // the bottom of the stack to the top, so at most 31 runs wait.
      if (n - i >= kRadixShortRun && depth < kRadixStackEntries) {
        stack[depth++] = {run.lo + i * stride, run.hi, mask};
      }
      if (i < kRadixShortRun) break;
      run = {run.lo, run.lo + (i - 1) * stride, mask};
    }
  }
}

// Takes stride before count, the reverse of SortRecordsByKey.
void InsertionSortRecords(Env& g, u32 array, u32 stride, u32 count, u32 key_offset) {
  auto key = [&](u32 index) { return g.Load<u32>(array + index * stride + key_offset); };
  for (u32 r = 1; r < count; ++r) {
    // Record 0 is the sentinel; the bound only guards callers that did not place one.
    for (u32 k = r; k > 0 && key(k) < key(k - 1); --k) {
      Exchange(g, array + k * stride, array + (k - 1) * stride, stride);
    }
  }
}

void SortRecordsByKey(Env& g, u32 array, u32 count, u32 stride, u32 key_offset, u32 minimum,
                      u32 maximum) {
  if (Refused(array, stride, key_offset, minimum, maximum)) return;
  if (count >= kRadixShortRun) {
    const s32 bit = HighestBitIndex(maximum);
    // A maximum of 255 gives bit 7 and mask 0x80. Keys above maximum are still sorted, since
    // insertion compares whole keys.
    const u32 top_bit = bit <= 0 ? 1 : u32{1} << bit;
    RadixExchangeSort(g, array, array + (count - 1) * stride, stride, key_offset, top_bit);
  }
  if (count < 2) return;
  auto key = [&](u32 index) { return g.Load<u32>(array + index * stride + key_offset); };
  const u32 n = count - 1 < 4 ? count - 1 : 4;
  u32 best = n;
  for (u32 k = n; k-- > 0;) {
    // The strict comparison, going downwards, leaves ties to the highest index.
    if (key(k) < key(best)) best = k;
  }
  if (best != 0) Exchange(g, array, array + best * stride, stride);
  InsertionSortRecords(g, array, stride, count, key_offset);
}

void SortRecordsBySelection(Env& g, u32 array, u32 count, u32 stride, u32 key_offset, u32 minimum,
                            u32 maximum) {
  if (Refused(array, stride, key_offset, minimum, maximum) || count < 2) return;
  auto key = [&](u32 index) { return g.Load<u32>(array + index * stride + key_offset); };
  for (u32 p = 0; p + 1 < count; ++p) {
    u32 best = p;
    for (u32 q = p + 1; q < count; ++q) {
      if (key(q) < key(best)) best = q;
    }
    if (best != p) Exchange(g, array + p * stride, array + best * stride, stride);
  }
}

// For 5 the value goes 5, 2, 1 in two shifts, so the index is 2.
s32 HighestBitIndex(u32 value) {
  if (value == 0) return -1;
  s32 index = 0;
  while (value > 1) {
    value >>= 1;
    ++index;
  }
  return index;
}

u32 ImmediateNodeDefinition() {
  return kImmediateDeviceDrawNode;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SortRecordsByKey),
    QV_SYMBOL_ROW(Cdecl, game::SortRecordsBySelection),
    QV_SYMBOL_ROW(Regcall, game::RadixExchangeSort, "eax ecx"),
    QV_SYMBOL_ROW(Regcall, game::InsertionSortRecords, "eax ecx edx"),
    QV_SYMBOL_ROW(Regcall, game::HighestBitIndex, "ecx"),
    QV_SYMBOL_ROW(Cdecl, game::ImmediateNodeDefinition),
};

}  // namespace
}  // namespace qv::game
