/*
 * Moves chunked data between guest streams and guest memory. A reader takes a 12-byte header
 * first, then either consumes the payload or skips its size to land on the next header, so calls
 * must keep the stream at a chunk boundary. The searches and string reads share one header reader,
 * and both kinds of string payload share one piecewise copy loop. Scratch data lives in guest
 * stack locals that are released explicitly. Failures come back as 0 or a NULL stream, except in
 * the plain and 16-bit writes, which give the stream back regardless.
 */
#include "engine/core/chunks.h"

#include <algorithm>
#include <optional>

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/core/string_functions.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"

namespace qv::game {
namespace {

// Piece sizes in bytes. The 32-bit piece is a multiple of 4 and the wide piece a multiple of 2, so
// no value is split across two pieces.
constexpr u32 kInt32Piece = 256;
constexpr u32 kStringPiece = 64;
constexpr u32 kWideStringPiece = 128;

// The image's answers for the chunk types 1 to 26.
struct ChunkTypeFlags : GuestRecord<4 * kChunkTypeFlagCount> {
  auto flag() const { return Field<u32[kChunkTypeFlagCount], 0>(); }
};

// A host copy of the header that outlives the stack local it was read into. The third word stays
// packed, for callers to unpack as needed.
struct HeaderRead {
  u32 type;
  u32 size;
  u32 packed;
};

// A header read into a local; nothing, after 0x8000001A, when fewer than 12 bytes came.
std::optional<HeaderRead> ReadHeader(Env& g, Guest<Stream> stream) {
  StackLocal local(g, ChunkHeader::kSize);
  const u32 read = StreamRead(g, stream, local.Address(), ChunkHeader::kSize);
  const ChunkHeader header = g[Guest<ChunkHeader>{local.Address()}];
  // The record is a view of the local's memory, so its fields are copied before the release. After
  // a short read the copy is simply dropped.
  const HeaderRead result{header.type(), header.size(), header.packed_version()};
  local.Release();
  if (read != ChunkHeader::kSize) {
    RaiseError(g, kBaseModule, kErrorReadFailed);
    return std::nullopt;
  }
  return result;
}

// Both bounds are inclusive. An old header word of 0x310 unpacks to 0x31000 and passes; 0x30F
// unpacks to 0x30F00 and is refused.
bool VersionAccepted(u32 version) {
  return version >= kOldestChunkVersion && version <= kNewestChunkVersion;
}

// A typed read: NULL after 0x8000001A when nothing at all came.
Guest<Stream> ReadSome(Env& g, Guest<Stream> stream, u32 buffer, u32 size) {
  // Only a count of zero fails here: 4 bytes received out of 8 asked for still return the stream.
  // Header and string payload reads demand the exact count instead.
  if (StreamRead(g, stream, buffer, size) == 0) {
    RaiseError(g, kBaseModule, kErrorReadFailed);
    return {};
  }
  return stream;
}

// Lets the string-chunk functions take NULL: they measure and write the text at kEmptyText
// instead.
u32 TextOrEmpty(u32 string) {
  return string != 0 ? string : kEmptyText;
}

// Reads `size` payload bytes in pieces of `piece` through a local buffer; each piece's
// bytes go to the buffer by `store` (which gives the bytes it placed).
template <class Store>
u32 ReadPayload(Env& g, u32 buffer, Guest<Stream> stream, u32 size, u32 piece, Store store) {
  // Remembered before buffer is overwritten, because a failed read frees only a buffer allocated
  // here. The caller's own buffer stays allocated and keeps the pieces already stored.
  const bool allocated = buffer == 0;
  const MemoryFunctions memory = EngineMemory(g);
  if (allocated) {
    buffer = g.Call(memory.allocate(), size);
    if (buffer == 0) {
      RaiseError(g, kBaseModule, kErrorOutOfMemory, {size});
      return 0;
    }
  }
  StackLocal local(g, piece);
  u32 placed = 0;
  for (u32 left = size; left > 0;) {
    const u32 n = std::min(left, piece);
    // A short piece fails the whole read. No error is raised at this point, only 0 is returned.
    if (StreamRead(g, stream, local.Address(), n) != n) {
      local.Release();
      if (allocated) g.Call(memory.free(), buffer);
      return 0;
    }
    // Counted apart from the bytes read, since a store may place fewer. A wide payload of 300
    // bytes is read as 128, 128 and 44 and placed as 64, 64 and 22.
    placed += store(buffer + placed, local.Address(), n);
    left -= n;
  }
  local.Release();
  return buffer;
}

}  // namespace

Guest<Stream> StreamWriteChunkHeader(Env& g, Guest<Stream> stream, u32 type, u32 size, u32 version,
                                     u32 build) {
  StackLocal local(g, ChunkHeader::kSize);
  const ChunkHeader header = g[Guest<ChunkHeader>{local.Address()}];
  header.type() = type;
  header.size() = size;
  // The build fills the low 16 bits of the packed word; the mask keeps a larger value from
  // spilling into the version bits above.
  header.packed_version() = PackChunkVersion(version, build & 0xFFFF);
  const Guest<Stream> written = StreamWrite(g, stream, local.Address(), ChunkHeader::kSize);
  local.Release();
  return written;
}

u32 StreamReadChunkHeader(Env& g, Guest<Stream> stream, Out<u32> type, Out<u32> size,
                          Out<u32> version, Out<u32> build) {
  // The outputs are set only after a full header has arrived. The version is passed on without a
  // range check, unlike in StreamFindChunk.
  const std::optional<HeaderRead> header = ReadHeader(g, stream);
  if (!header) return 0;
  type.Set(header->type);
  size.Set(header->size);
  version.Set(UnpackChunkVersion(header->packed));
  build.Set(UnpackChunkBuild(header->packed));
  return 1;
}

// Searches forward from the current header and, on success, leaves the stream at the first payload
// byte. Running out of stream ends the search through ReadHeader, so a chunk that is not found
// also records a read failure.
u32 StreamFindChunk(Env& g, Guest<Stream> stream, u32 type, Out<u32> size, Out<u32> version) {
  for (;;) {
    const std::optional<HeaderRead> header = ReadHeader(g, stream);
    if (!header) return 0;
    const u32 found_version = UnpackChunkVersion(header->packed);
    if (header->type == type) {
      // Only the matching chunk's version is tested; chunks skipped on the way may carry any
      // version.
      if (!VersionAccepted(found_version)) {
        RaiseError(g, kBaseModule, kErrorBadVersion);
        return 0;
      }
      size.Set(header->size);
      version.Set(found_version);
      return 1;
    }
    // Skips the whole payload, so chunks nested inside it are not searched.
    if (!StreamSkip(g, stream, header->size)) return 0;
  }
}

Guest<Stream> StreamReadChunkInfo(Env& g, Guest<Stream> stream, Guest<ChunkInfo> info) {
  const ChunkInfo record = g[info];
  // Wraps a field's guest address as an output, so the header read stores straight into the
  // caller's record.
  const auto out = [&](auto field) { return Out<u32>(g.mem, field.Address()); };
  if (StreamReadChunkHeader(g, stream, out(record.type()), out(record.size()),
                            out(record.version()), out(record.build())) == 0) {
    return {};
  }
  // Must follow the header read, because the lookup loads the type from the record. If that read
  // failed, the record is left untouched.
  record.flag() = ChunkTypeFlag(g, record.type().Address());
  return stream;
}

// Takes the guest address of a type, not the type itself. Types count from 1, so type 2 uses entry
// 1; type 0 and types past the table give 0.
u32 ChunkTypeFlag(Env& g, u32 type_word) {
  const u32 type = g.Load<u32>(type_word);
  if (type < 1 || type > kChunkTypeFlagCount) return 0;
  return g[Guest<ChunkTypeFlags>{kChunkTypeFlags}].flag()[type - 1];
}

Guest<Stream> StreamWriteInt32s(Env& g, Guest<Stream> stream, u32 data, u32 size) {
  if (size == 0) return stream;
  // Converted in a local copy, so the caller's data is never changed.
  StackLocal local(g, kInt32Piece);
  for (u32 done = 0; done < size;) {
    // 600 bytes go out as 256, 256 and 88. If a later piece fails, the earlier ones are already in
    // the stream.
    const u32 n = std::min(size - done, kInt32Piece);
    CopyGuest(g, local.Address(), data + done, n);
    MemToLittleEndian32(local.Address(), n);
    if (!StreamWrite(g, stream, local.Address(), n)) {
      local.Release();
      return {};
    }
    done += n;
  }
  local.Release();
  return stream;
}

// A failed write shows only in the error the stream recorded.
Guest<Stream> StreamWritePlain(Env& g, Guest<Stream> stream, u32 data, u32 size) {
  StreamWrite(g, stream, data, size);
  return stream;
}

// Hands the caller's data to the stream directly, without a byte-order call, and ignores the
// write's result as StreamWritePlain does.
Guest<Stream> StreamWriteInt16s(Env& g, Guest<Stream> stream, u32 data, u32 size) {
  StreamWrite(g, stream, data, size);
  return stream;
}

Guest<Stream> StreamReadInt32s(Env& g, Guest<Stream> stream, u32 buffer, u32 size) {
  if (!ReadSome(g, stream, buffer, size)) return {};
  // Converts in place in the caller's buffer, over the requested size rather than the count
  // received.
  MemFromLittleEndian32(buffer, size);
  return stream;
}

Guest<Stream> StreamReadPlain(Env& g, Guest<Stream> stream, u32 buffer, u32 size) {
  return ReadSome(g, stream, buffer, size);
}

Guest<Stream> StreamReadInt16s(Env& g, Guest<Stream> stream, u32 buffer, u32 size) {
  return ReadSome(g, stream, buffer, size);
}

// The stream order is the machine's: each conversion gives its memory back unchanged.
u32 MemToLittleEndian32(u32 memory, u32 /*size*/) {
  return memory;
}
u32 MemFromLittleEndian32(u32 memory, u32 /*size*/) {
  return memory;
}
u32 MemToLittleEndian16(u32 memory, u32 /*size*/) {
  return memory;
}
u32 MemFromLittleEndian16(u32 memory, u32 /*size*/) {
  return memory;
}
u32 MemFloatsToLittleEndian(u32 memory, u32 /*size*/) {
  return memory;
}
u32 MemFloatsFromLittleEndian(u32 memory, u32 /*size*/) {
  return memory;
}

// The payload size without the 12-byte header: the length rounded down to a multiple of 4, plus 4.
// Lengths 0, 3, 4 and 5 give 4, 4, 8 and 8, so there is room for a terminator.
u32 StringChunkSize(Env& g, u32 string) {
  const u32 length = g.Call(EngineStrings(g).length(), TextOrEmpty(string));
  return (length & ~3u) + 4;
}

u32 StreamWriteStringChunk(Env& g, u32 string, Guest<Stream> stream) {
  const u32 text = TextOrEmpty(string);
  const u32 length = g.Call(EngineStrings(g).length(), text);
  // Must agree with StringChunkSize, and must be known now because the header precedes the
  // payload.
  const u32 size = (length & ~3u) + 4;
  if (!StreamWriteChunkHeader(g, stream, kChunkString, size, kEngineVersion, kEngineBuild)) {
    return 0;
  }
  if (length > 0 && !StreamWrite(g, stream, text, length)) return 0;
  // The terminator and the padding: 1 to 4 zero bytes.
  StackLocal zeros(g, 4);
  g.Store<u32>(zeros.Address(), 0);
  // Length 5 has size 8 and gets 3 zeros; length 4 gets 4.
  const Guest<Stream> written = StreamWrite(g, stream, zeros.Address(), size - length);
  zeros.Release();
  // Success returns the address written from, which for a NULL string is kEmptyText.
  return written ? text : 0;
}

namespace {

// The loop of the string-chunk read; with a capacity, a payload that would not fit is a
// read failure before anything is copied.
u32 ReadStringChunk(Env& g, u32 buffer, Guest<Stream> stream, std::optional<u32> capacity) {
  std::optional<HeaderRead> header = ReadHeader(g, stream);
  while (header) {
    // Every header met is tested, also those of chunks that are only skipped.
    if (!VersionAccepted(UnpackChunkVersion(header->packed))) {
      RaiseError(g, kBaseModule, kErrorBadVersion);
      return 0;
    }
    if (header->type == kChunkString || header->type == kChunkWideString) {
      // Capacity counts characters, and a wide one takes two stream bytes: capacity 16 admits 32
      // wide bytes, which become 16 in the buffer. The 64-bit product keeps the doubling from
      // wrapping. The payload includes its terminator and padding, so these count too.
      const u64 room = capacity ? u64{*capacity} * (header->type == kChunkString ? 1 : 2) : ~u64{0};
      if (header->size > room) {
        RaiseError(g, kBaseModule, kErrorReadFailed, {header->size});
        return 0;
      }
      return header->type == kChunkString
                 ? StreamReadStringPayload(g, buffer, stream, header->size)
                 : StreamReadWideStringPayload(g, buffer, stream, header->size);
    }
    if (!StreamSkip(g, stream, header->size)) return 0;
    header = ReadHeader(g, stream);
  }
  // Reached when no further header could be read; ReadHeader has already raised the error.
  return 0;
}

}  // namespace

u32 StreamReadStringChunk(Env& g, u32 buffer, Guest<Stream> stream) {
  return ReadStringChunk(g, buffer, stream, std::nullopt);
}

// The capacity also limits a NULL buffer, but the allocation then has the payload's size, not the
// capacity.
u32 StreamReadStringChunkBounded(Env& g, u32 buffer, Guest<Stream> stream, u32 capacity) {
  return ReadStringChunk(g, buffer, stream, capacity);
}

// Copies the payload unchanged and adds no terminator; the text ends by the zeros stored in the
// stream.
u32 StreamReadStringPayload(Env& g, u32 buffer, Guest<Stream> stream, u32 size) {
  return ReadPayload(g, buffer, stream, size, kStringPiece, [&](u32 to, u32 from, u32 n) {
    CopyGuest(g, to, from, n);
    return n;
  });
}

// Of each 16-bit character only the low byte is kept.
u32 StreamReadWideStringPayload(Env& g, u32 buffer, Guest<Stream> stream, u32 size) {
  return ReadPayload(g, buffer, stream, size, kWideStringPiece, [&](u32 to, u32 from, u32 n) {
    // An odd last byte is read but not stored. Character 0x0141 is kept as 0x41.
    const u32 characters = n / 2;
    for (u32 i = 0; i < characters; ++i) g.Store<u8>(to + i, g.Load<u8>(from + 2 * i));
    return characters;
  });
}

// Uses the same memory hooks as the allocation in ReadPayload, so it suits strings that a read
// allocated for a NULL buffer.
u32 StringFree(Env& g, u32 string) {
  g.Call(EngineMemory(g).free(), string);
  return 1;
}

namespace {

// Built during static initialisation. StreamReadStringChunkBounded has no row here.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::StreamWriteChunkHeader),
    QV_SYMBOL_ROW(Cdecl, game::StreamReadChunkHeader),
    QV_SYMBOL_ROW(Cdecl, game::StreamFindChunk),
    QV_SYMBOL_ROW(Cdecl, game::StreamReadChunkInfo),
    QV_SYMBOL_ROW(Cdecl, game::ChunkTypeFlag),
    QV_SYMBOL_ROW(Cdecl, game::StreamWriteInt32s),
    QV_SYMBOL_ROW(Cdecl, game::StreamWritePlain),
    QV_SYMBOL_ROW(Cdecl, game::StreamWriteInt16s),
    QV_SYMBOL_ROW(Cdecl, game::StreamReadInt32s),
    QV_SYMBOL_ROW(Cdecl, game::StreamReadPlain),
    QV_SYMBOL_ROW(Cdecl, game::StreamReadInt16s),
    QV_SYMBOL_ROW(Cdecl, game::MemToLittleEndian32),
    QV_SYMBOL_ROW(Cdecl, game::MemFromLittleEndian32),
    QV_SYMBOL_ROW(Cdecl, game::MemToLittleEndian16),
    QV_SYMBOL_ROW(Cdecl, game::MemFromLittleEndian16),
    QV_SYMBOL_ROW(Cdecl, game::MemFloatsToLittleEndian),
    QV_SYMBOL_ROW(Cdecl, game::MemFloatsFromLittleEndian),
    QV_SYMBOL_ROW(Cdecl, game::StringChunkSize),
    QV_SYMBOL_ROW(Cdecl, game::StreamWriteStringChunk),
    QV_SYMBOL_ROW(Cdecl, game::StreamReadStringChunk),
    QV_SYMBOL_ROW(Cdecl, game::StreamReadStringPayload),
    QV_SYMBOL_ROW(Cdecl, game::StreamReadWideStringPayload),
    QV_SYMBOL_ROW(Cdecl, game::StringFree),
};

}  // namespace
}  // namespace qv::game
