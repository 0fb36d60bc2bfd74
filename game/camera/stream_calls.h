#pragma once
// The engine's stream routines the camera's and the lights' chunks are read and written
// with, typed at their table entries, and the version their headers are stamped with.

#include "engine/symbols.h"
#include "runtime/guest.h"

namespace qv::game::camera_streams {

inline constexpr GuestFn<u32(u32, u32, u32, u32, u32)> kWriteChunkHeader{
    SymbolAddress("game::StreamWriteChunkHeader")};
inline constexpr GuestFn<u32(u32, u32, u32)> kWrite{SymbolAddress("game::StreamWrite")};
inline constexpr GuestFn<u32(u32, u32, u32, u32)> kFindChunk{
    SymbolAddress("game::StreamFindChunk")};
inline constexpr GuestFn<u32(u32, u32, u32)> kRead{SymbolAddress("game::StreamRead")};
inline constexpr GuestFn<u32(u32, u32)> kFromLittleEndian32{
    SymbolAddress("game::MemFromLittleEndian32")};
inline constexpr GuestFn<u32(u32, u32)> kSkip{SymbolAddress("game::StreamSkip")};

inline constexpr u32 kChunkVersion = 0x33002;
inline constexpr u32 kChunkBuild = 0xFFFF;

}  // namespace qv::game::camera_streams
