#pragma once
// The functions of the paths, paints, fonts, matrix stack, streams and chunks that the 2-D
// objects and their streams call, at their table addresses, and the block sizes they may
// ask for.

#include "runtime/guest.h"

namespace qv::game {

// Chunk types of the 2-D streams and of what they hold.
constexpr u32 kChunkMatrix = 0x0D;
constexpr u32 kChunkTextureNative = 6;
constexpr u32 kChunkTexDictionary = 22;
constexpr u32 kChunkFont = 0x190;
constexpr u32 kChunkPath = 0x1A1;
constexpr u32 kChunkPaint = 0x1A2;
constexpr u32 kChunkObjectBase = 0x1A3;
constexpr u32 kChunkShape = 0x1A4;
constexpr u32 kChunkGroup = 0x1A5;
constexpr u32 kChunkHitArea = 0x1A6;
constexpr u32 kChunkText = 0x1A7;

// A block whose size, computed in 64 bits, would pass 31 bits is refused as the
// allocator would refuse it, before any 32-bit size could wrap.
constexpr u64 kLargestBlock2D = 0x7FFFFFFF;
u32 Allocate2D(Env& g, u64 size);
void Free2D(Env& g, u32 block);

// One little-endian word through the stream; the stream or 0.
u32 WriteWord2D(Env& g, u32 stream, u32 value);
// True when the word came whole; it is then converted from little-endian.
bool ReadWord2D(Env& g, u32 stream, u32& value);

}  // namespace qv::game
