#pragma once
// The wide-vector loops for swizzled levels of 32-bit texels whose low ten index bits are
// x0 y0 ... x4 y4 (both sides of more than 16): each 1024 texels of the source are one
// 32x32 block. The blocks are taken a row of blocks at a time, left to right. Streamed, the
// texels of a row that cross into the next block are kept at hand, so that every output
// line of 64 bytes is written whole, whatever the output's alignment, and can pass the
// caches by; kept in the caches, each piece is stored where it lies.

#include <cstddef>
#include <cstdint>

namespace qv::gpu {

// The byte shuffle of a 32-bit format for all sixteen texels of a 64-byte vector: the
// source byte of each output byte (0x80: none) and the bits then set, which lie only in
// the bytes without a source.
struct ByteMove {
  alignas(64) uint8_t control[64];
  uint32_t set;
};

// One level: its texels, the deposit tables of its columns and rows, its width (a
// multiple of 32) and its output rows (4-byte aligned, width * 4 bytes apart).
struct BlockRows {
  const uint8_t* src;
  const uint32_t* x_index;
  const uint32_t* y_index;
  uint32_t width;
  uint8_t* dst;
};

// Converts the rows of blocks whose top rows lie in [y_begin, y_end), both multiples of
// 32. With `stream` the whole lines bypass the caches (the caller fences). Each needs its
// instruction set (vector_paths::Level::kAvx512, kAvx2).
void ConvertBlockRowsAvx512(const BlockRows& level, uint32_t y_begin, uint32_t y_end,
                            const ByteMove& move, bool stream);
void ConvertBlockRowsAvx2(const BlockRows& level, uint32_t y_begin, uint32_t y_end,
                          const ByteMove& move, bool stream);

}  // namespace qv::gpu
