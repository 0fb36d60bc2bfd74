#pragma once
// Write stamps of guest resources, by which the backends' texture caches notice data the
// host GPU did not write, and rectangle copies between guest surfaces on the CPU.

#include <cstdint>

#include "runtime/guest_view.h"

namespace qv::gpu {

// The start of every resource header: the common word, then the data address.
struct ResourceHeaderStart : GuestRecord<8> {
  auto common() const { return Field<u32, 0>(); }
  auto data() const { return Field<u32, 4>(); }  // physical or virtual address
};

// A rectangle of CopyRects, in texels.
struct CopyRect : GuestRecord<16> {
  auto left() const { return Field<s32, 0>(); }
  auto top() const { return Field<s32, 4>(); }
  auto right() const { return Field<s32, 8>(); }
  auto bottom() const { return Field<s32, 12>(); }
};

struct CopyPoint : GuestRecord<8> {
  auto x() const { return Field<s32, 0>(); }
  auto y() const { return Field<s32, 4>(); }
};

// Stamps the resource's data address with the next value of the write counter (the first
// write of the run stamps 1). Header 0 stamps nothing.
void NoteResourceWrite(const uint8_t* mem, uint32_t header);
// The stamp of a guest data address; 0 for one never written.
uint64_t ResourceWriteCount(uint32_t data_address);

// Copies rectangles of elements (texels, or 4x4 blocks of compressed formats) byte for byte
// from the source surface to the destination, both in guest memory, and stamps the
// destination. Each cell holds a header's guest address. Rectangles are `count` CopyRects
// at `rects` (0, or a count of 0: the whole source); destination points are CopyPoints at
// `points` (0: each rectangle's own corner). False, with nothing copied, for headers that
// do not decode, surfaces that differ in compression, format or bits per texel, fewer than
// 8 bits per texel, or a surface or array outside committed guest memory.
bool CopySurfaceOnCpu(uint8_t* mem, const uint32_t* source_cell, const uint32_t* destination_cell,
                      uint32_t count, uint32_t rects, uint32_t points);

}  // namespace qv::gpu
