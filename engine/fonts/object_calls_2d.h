#pragma once
// The functions of the paths, paints, fonts, matrix stack, streams and chunks that the 2-D
// objects and their streams call, at their table addresses, and the block sizes they may
// ask for.

#include "engine/symbols.h"
#include "runtime/guest.h"

namespace qv::game {

inline constexpr GuestFn<u32()> kPathCreate{SymbolAddress("game::PathCreate")};
inline constexpr GuestFn<u32(u32)> kPathDestroy{SymbolAddress("game::PathDestroy")};
inline constexpr GuestFn<void(u32)> kPathReleaseData{SymbolAddress("game::PathReleaseData")};
inline constexpr GuestFn<u32(u32)> kPathMakeCompact{SymbolAddress("game::PathMakeCompact")};
inline constexpr GuestFn<u32(u32, u32)> kPathCopy{SymbolAddress("game::PathCopy")};
inline constexpr GuestFn<u32(u32, u32, u32, f32)> kPathMorph{SymbolAddress("game::PathMorph")};
inline constexpr GuestFn<u32(u32, u32)> kPathStroke{SymbolAddress("game::PathStroke")};
inline constexpr GuestFn<u32(u32, u32)> kPathFill{SymbolAddress("game::PathFill")};
inline constexpr GuestFn<u32(u32, u32)> kSubPathContainsPoint{
    SymbolAddress("game::SubPathContainsPoint")};

inline constexpr GuestFn<u32()> kPaintCreate{SymbolAddress("game::PaintCreate")};
inline constexpr GuestFn<u32(u32)> kPaintDestroy{SymbolAddress("game::PaintDestroy")};
inline constexpr GuestFn<u32(u32, u32, u32, u32, u32)> kPaintSetColourFloats{
    SymbolAddress("game::PaintSetColourFloats")};

inline constexpr GuestFn<u32()> kFontAllocate{SymbolAddress("game::FontAllocate")};
inline constexpr GuestFn<u32(u32)> kFontDestroy{SymbolAddress("game::FontDestroy")};
inline constexpr GuestFn<u32(u32)> kFontFind{SymbolAddress("game::FontFind")};
inline constexpr GuestFn<u32(u32, u32, f32, u32, u32)> kFontDrawString{
    SymbolAddress("game::FontDrawString")};

inline constexpr GuestFn<u32()> kCtmGet{SymbolAddress("game::CtmGet")};
inline constexpr GuestFn<u32(u32)> kCtmPushMultiply{SymbolAddress("game::CtmPushMultiply")};
inline constexpr GuestFn<u32(u32)> kCtmPushLoad{SymbolAddress("game::CtmPushLoad")};
inline constexpr GuestFn<u32()> kCtmPop{SymbolAddress("game::CtmPop")};

inline constexpr GuestFn<u32(u32, u32)> kGrowArrayAt{SymbolAddress("game::GrowArrayAt")};

inline constexpr GuestFn<u32(u32, u32, u32)> kStreamReadBytes{SymbolAddress("game::StreamRead")};
inline constexpr GuestFn<u32(u32, u32, u32)> kStreamWriteBytes{SymbolAddress("game::StreamWrite")};
inline constexpr GuestFn<u32(u32, u32, u32)> kStreamOpen{SymbolAddress("game::StreamOpen")};
inline constexpr GuestFn<u32(u32, u32)> kStreamClose{SymbolAddress("game::StreamClose")};
inline constexpr GuestFn<u32(u32, u32, u32, u32, u32)> kStreamWriteChunkHeader{
    SymbolAddress("game::StreamWriteChunkHeader")};
inline constexpr GuestFn<u32(u32, u32, u32, u32)> kStreamFindChunk{
    SymbolAddress("game::StreamFindChunk")};
inline constexpr GuestFn<u32(u32, u32)> kStreamReadChunkInfo{
    SymbolAddress("game::StreamReadChunkInfo")};
inline constexpr GuestFn<u32(u32, u32, u32)> kStreamWriteInt32s{
    SymbolAddress("game::StreamWriteInt32s")};
inline constexpr GuestFn<u32(u32, u32, u32)> kStreamWritePlain{
    SymbolAddress("game::StreamWritePlain")};
inline constexpr GuestFn<u32(u32, u32, u32)> kStreamReadInt32s{
    SymbolAddress("game::StreamReadInt32s")};
inline constexpr GuestFn<u32(u32, u32, u32)> kStreamReadPlain{
    SymbolAddress("game::StreamReadPlain")};
inline constexpr GuestFn<u32(u32, u32)> kMemToLittleEndian32{
    SymbolAddress("game::MemToLittleEndian32")};
inline constexpr GuestFn<u32(u32, u32)> kMemFromLittleEndian32{
    SymbolAddress("game::MemFromLittleEndian32")};
inline constexpr GuestFn<u32(u32, u32)> kMemFloatsToLittleEndian{
    SymbolAddress("game::MemFloatsToLittleEndian")};
inline constexpr GuestFn<u32(u32, u32)> kMemFloatsFromLittleEndian{
    SymbolAddress("game::MemFloatsFromLittleEndian")};

inline constexpr GuestFn<u32(u32, u32)> kMatrixStreamWrite{
    SymbolAddress("game::MatrixStreamWrite")};
inline constexpr GuestFn<u32(u32, u32)> kReadMatrixChunk{SymbolAddress("game::ReadMatrixChunk")};
inline constexpr GuestFn<u32(u32)> kTextureStreamSize{SymbolAddress("game::TextureStreamSize")};
inline constexpr GuestFn<u32(u32, u32)> kTextureStreamWrite{
    SymbolAddress("game::TextureStreamWrite")};
inline constexpr GuestFn<u32(u32)> kTextureStreamRead{SymbolAddress("game::TextureStreamRead")};
inline constexpr GuestFn<u32(u32)> kTexDictStreamSize{SymbolAddress("game::TexDictStreamSize")};
inline constexpr GuestFn<u32(u32, u32)> kTexDictStreamWrite{
    SymbolAddress("game::TexDictStreamWrite")};
inline constexpr GuestFn<u32(u32)> kTexDictStreamRead{SymbolAddress("game::TexDictStreamRead")};
inline constexpr GuestFn<u32(u32, u32)> kTexDictFindTexture{
    SymbolAddress("game::TexDictFindTexture")};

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
