#pragma once
// The engine's chunked binary format on streams: a 12-byte header {type, payload size,
// packed library version and build} before every payload, the search for a chunk of a
// type, typed writes and reads through the byte-order routines (which change nothing on
// this little-endian machine but are called where the format says), and string chunks.

#include "engine/core/streams.h"
#include "runtime/guest.h"

namespace qv::game {

struct ChunkHeader : GuestRecord<12> {
  auto type() const { return Field<u32, 0>(); }
  auto size() const { return Field<u32, 4>(); }
  auto packed_version() const { return Field<u32, 8>(); }
};

struct ChunkInfo : GuestRecord<20> {
  auto type() const { return Field<u32, 0>(); }
  auto size() const { return Field<u32, 4>(); }
  auto version() const { return Field<u32, 8>(); }
  auto build() const { return Field<u32, 12>(); }
  auto flag() const { return Field<u32, 16>(); }
};

constexpr u32 kChunkString = 2;
constexpr u32 kChunkWideString = 19;
// What the engine writes in every chunk it makes.
constexpr u32 kEngineVersion = 0x33002;
constexpr u32 kEngineBuild = 0xFFFF;
constexpr u32 kOldestChunkVersion = 0x31000;
constexpr u32 kNewestChunkVersion = 0x33002;
constexpr u32 kErrorBadVersion = 0x80000004;

constexpr u32 PackChunkVersion(u32 version, u32 build) {
  return (((version >> 8) << 22) | ((version << 16) & 0x3FFFFF) | build) + 0x40000000;
}
// Old headers (a word of 0xFFFF or less) held only version >> 8 and no build.
constexpr u32 UnpackChunkVersion(u32 packed) {
  return packed > 0xFFFF ? (((packed >> 14) & 0x3FF00) | ((packed >> 16) & 0x3F)) + 0x30000
                         : packed << 8;
}
constexpr u32 UnpackChunkBuild(u32 packed) {
  return packed > 0xFFFF ? packed & 0xFFFF : 0;
}
static_assert(PackChunkVersion(kEngineVersion, kEngineBuild) == 0x0C02FFFF);

Guest<Stream> StreamWriteChunkHeader(Env& g, Guest<Stream> stream, u32 type, u32 size, u32 version,
                                     u32 build);
u32 StreamReadChunkHeader(Env& g, Guest<Stream> stream, Out<u32> type, Out<u32> size,
                          Out<u32> version, Out<u32> build);
u32 StreamFindChunk(Env& g, Guest<Stream> stream, u32 type, Out<u32> size, Out<u32> version);
Guest<Stream> StreamReadChunkInfo(Env& g, Guest<Stream> stream, Guest<ChunkInfo> info);
u32 ChunkTypeFlag(Env& g, u32 type_word);

Guest<Stream> StreamWriteInt32s(Env& g, Guest<Stream> stream, u32 data, u32 size);
Guest<Stream> StreamWritePlain(Env& g, Guest<Stream> stream, u32 data, u32 size);
Guest<Stream> StreamWriteInt16s(Env& g, Guest<Stream> stream, u32 data, u32 size);
Guest<Stream> StreamReadInt32s(Env& g, Guest<Stream> stream, u32 buffer, u32 size);
Guest<Stream> StreamReadPlain(Env& g, Guest<Stream> stream, u32 buffer, u32 size);
Guest<Stream> StreamReadInt16s(Env& g, Guest<Stream> stream, u32 buffer, u32 size);

u32 MemToLittleEndian32(u32 memory, u32 size);
u32 MemFromLittleEndian32(u32 memory, u32 size);
u32 MemToLittleEndian16(u32 memory, u32 size);
u32 MemFromLittleEndian16(u32 memory, u32 size);
u32 MemFloatsToLittleEndian(u32 memory, u32 size);
u32 MemFloatsFromLittleEndian(u32 memory, u32 size);

u32 StringChunkSize(Env& g, u32 string);
u32 StreamWriteStringChunk(Env& g, u32 string, Guest<Stream> stream);
// The buffer, or one allocated through the memory hooks for a NULL buffer, receives the
// whole payload: callers with a fixed buffer bound the size first.
u32 StreamReadStringChunk(Env& g, u32 buffer, Guest<Stream> stream);
// Into a buffer of `capacity` characters: a payload that would not fit records
// 0x8000001A and gives NULL before anything is copied.
u32 StreamReadStringChunkBounded(Env& g, u32 buffer, Guest<Stream> stream, u32 capacity);
u32 StreamReadStringPayload(Env& g, u32 buffer, Guest<Stream> stream, u32 size);
u32 StreamReadWideStringPayload(Env& g, u32 buffer, Guest<Stream> stream, u32 size);
u32 StringFree(Env& g, u32 string);

}  // namespace qv::game
