/*
 * Measures, writes and reads resource entries and dictionaries as nested chunks, and finds entries
 * by name, in memory first and then on disk. Writing measures the whole content beforehand,
 * because a chunk's size stands in its header ahead of the data. The read functions expect a
 * stream already past the outer header, which their caller finds. What follows an entry's name is
 * left to its kind's functions. An entry returned by a read or a find carries a reference that the
 * caller must release.
 */
#include "engine/utilities/resource_streams.h"

#include "engine/core/chunks.h"
#include "engine/core/guest_locals.h"
#include "engine/core/string_functions.h"
#include "engine/utilities/resource_dictionaries.h"
#include "symbols/engine/utilities.h"

namespace qv::game {
namespace {

// The 32-byte name field holds 31 characters and the terminator.
constexpr u32 kLongestName = kResNameSize - 1;
// The kind word's chunk and the name's chunk header, and the kind data's header.
constexpr u32 kEntryFixedBytes = 12 + 4 + 12;
constexpr u32 kKindDataHeader = 12;
constexpr u32 kChunkKindData = 3;

ResKind KindOf(Env& g, u32 entry) {
  ResKind kind;
  ResKindRecord(g, static_cast<u32>(s32{g[Guest<ResEntry>{entry}].kind()}), kind);
  return kind;
}

u32 NameOf(Env& g, u32 entry) {
  return g[Guest<ResEntry>{entry}].name().Address();
}

// One little-endian word in a chunk of type 1.
bool WriteWordChunk(Env& g, Guest<Stream> stream, u32 value) {
  if (!StreamWriteChunkHeader(g, stream, kChunkStruct, 4, kEngineVersion, kEngineBuild)) {
    return false;
  }
  StackLocal word(g, 4);
  g.Store<u32>(word.Address(), value);
  MemToLittleEndian32(word.Address(), 4);
  const bool written = StreamWrite(g, stream, word.Address(), 4).address != 0;
  word.Release();
  return written;
}

// Succeeds only when the chunk is found and all 4 bytes arrive. A short read still assigns the
// value, so callers must test the result before using it.
bool ReadWordChunk(Env& g, Guest<Stream> stream, u32& value) {
  if (!StreamFindChunk(g, stream, kChunkStruct, Out<u32>(g.mem, 0), Out<u32>(g.mem, 0))) {
    return false;
  }
  StackLocal word(g, 4);
  const bool read = StreamRead(g, stream, word.Address(), 4) == 4;
  MemFromLittleEndian32(word.Address(), 4);
  value = g.Load<u32>(word.Address());
  word.Release();
  return read;
}

// Lists are rings: the last link leads back to the head, and an empty list's head points to
// itself. A dictionary's first link is at offset 0, so its own address serves as the head.
u32 Next(const Env& g, u32 link) {
  return g.Load<u32>(link);
}

}  // namespace

// Leaves out the entry's own 12-byte header. A name stored in 4 bytes with 8 bytes of kind data
// gives 4 + 28 + 8 + 12 = 52; the kind's size function counts its data without a header.
u32 ResStreamSize(Env& g, u32 entry) {
  const u32 name = StringChunkSize(g, NameOf(g, entry));
  return name + kEntryFixedBytes + g.Call(KindOf(g, entry).size(), entry) + kKindDataHeader;
}

// The kind's size and write functions must agree, since the outer header is written from the
// measured size. The kind's write function also emits the header of its own data chunk.
u32 ResStreamWrite(Env& g, u32 entry, Guest<Stream> stream) {
  if (!StreamWriteChunkHeader(g, stream, kChunkResEntry, ResStreamSize(g, entry), kEngineVersion,
                              kEngineBuild)) {
    return 0;
  }
  if (!WriteWordChunk(g, stream, static_cast<u32>(s32{g[Guest<ResEntry>{entry}].kind()}))) return 0;
  if (!StreamWriteStringChunk(g, NameOf(g, entry), stream)) return 0;
  return g.Call(KindOf(g, entry).write(), entry, stream.address);
}

u32 ResStreamRead(Env& g, Guest<Stream> stream) {
  u32 kind_number = 0;
  if (!ReadWordChunk(g, stream, kind_number)) return 0;
  // A kind outside the table is one without a read function.
  ResKind kind;
  if (!ResKindRecord(g, kind_number, kind) || !kind.read().Get()) return 0;
  StackLocal name(g, kResNameSize);
  StackLocal found(g, 8);
  u32 entry = 0;
  if (StreamReadStringChunkBounded(g, name.Address(), stream, kResNameSize) != 0 &&
      StreamFindChunk(g, stream, kChunkKindData, Out<u32>(g.mem, found.Address()),
                      Out<u32>(g.mem, found.Address() + 4)) != 0) {
    const u32 size = g.Load<u32>(found.Address());
    const u32 version = g.Load<u32>(found.Address() + 4);
    entry = g.Call(kind.read(), stream.address, kind_number, version, size);
    // The kind's read function gets no name, so it is set here, while the stack buffer is still
    // held.
    if (entry != 0) ResSetName(g, entry, name.Address());
  }
  found.Release();
  name.Release();
  return entry;
}

u32 ResSave(Env& g, u32 entry) {
  const Guest<Stream> stream = StreamOpen(g, kStreamFileName, kStreamWrite, NameOf(g, entry));
  if (stream.address == 0) return 0;
  const u32 written = ResStreamWrite(g, entry, stream);
  StreamClose(g, stream, {});
  return written;
}

u32 ResDictStreamSize(Env& g, u32 dictionary) {
  u32 size = 16;
  for (u32 link = Next(g, dictionary); link != dictionary; link = Next(g, link)) {
    size += ResStreamSize(g, link - kResEntryLink) + 12;
  }
  return size;
}

u32 ResDictStreamWrite(Env& g, u32 dictionary, Guest<Stream> stream) {
  if (!StreamWriteChunkHeader(g, stream, kChunkResDict, ResDictStreamSize(g, dictionary),
                              kEngineVersion, kEngineBuild)) {
    return 0;
  }
  // The ring stores no count, so a separate pass takes it before the first entry is written.
  u32 count = 0;
  for (u32 link = Next(g, dictionary); link != dictionary; link = Next(g, link)) ++count;
  if (!WriteWordChunk(g, stream, count)) return 0;
  for (u32 link = Next(g, dictionary); link != dictionary; link = Next(g, link)) {
    if (!ResStreamWrite(g, link - kResEntryLink, stream)) return 0;
  }
  return dictionary;
}

// Each entry is added at the front, so a dictionary written as A, B reads back as B, A. One failed
// entry destroys the dictionary built so far.
u32 ResDictStreamRead(Env& g, Guest<Stream> stream) {
  u32 count = 0;
  if (!ReadWordChunk(g, stream, count)) return 0;
  const u32 dictionary = ResDictCreate(g);
  if (dictionary == 0) return 0;
  for (u32 i = 0; i < count; ++i) {
    const u32 entry =
        StreamFindChunk(g, stream, kChunkResEntry, Out<u32>(g.mem, 0), Out<u32>(g.mem, 0)) != 0
            ? ResStreamRead(g, stream)
            : 0;
    if (entry == 0) {
      ResDictDestroy(g, dictionary);
      return 0;
    }
    // The kind's read function may have put the entry in the current dictionary. Leaving that one,
    // joining this one and dropping the creator's reference takes the count 2, 1, 2, 1.
    if (g[Guest<ResEntry>{entry}].next() != 0) {
      ResUnlink(g, entry);
      ResRelease(g, entry);
    }
    ResDictAdd(g, dictionary, entry);
    ResRelease(g, entry);
  }
  return dictionary;
}

u32 ResFind(Env& g, u32 name) {
  const ResModule m = ResModuleBlock(g);
  const StringFunctions strings = EngineStrings(g);
  // With a current dictionary only that one is searched; the others are tried only when none is
  // current.
  if (m.current() != 0) {
    const u32 entry = ResDictFind(g, m.current(), name);
    if (entry != 0) return ResAddRef(g, entry);
  } else {
    const u32 head = m.first().Address();
    for (u32 link = Next(g, head); link != head; link = Next(g, link)) {
      const u32 entry = ResDictFind(g, link - kResDictModuleLink, name);
      if (entry != 0) return ResAddRef(g, entry);
    }
  }
  if (m.path_buffer() == 0) return 0;
  const u32 file = m.scratch();
  g.Call(strings.copy(), file, u32{m.path_buffer()});
  g.Call(strings.append_limited(), file, name, kLongestName);
  const Guest<Stream> stream = StreamOpen(g, kStreamFileName, kStreamRead, file);
  if (stream.address == 0) return 0;
  u32 entry = 0;
  if (StreamFindChunk(g, stream, kChunkResEntry, Out<u32>(g.mem, 0), Out<u32>(g.mem, 0)) != 0) {
    entry = ResStreamRead(g, stream);
  }
  StreamClose(g, stream, {});
  return entry;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ResStreamSize),     QV_SYMBOL_ROW(Cdecl, game::ResStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::ResStreamRead),     QV_SYMBOL_ROW(Cdecl, game::ResSave),
    QV_SYMBOL_ROW(Cdecl, game::ResDictStreamSize), QV_SYMBOL_ROW(Cdecl, game::ResDictStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::ResDictStreamRead), QV_SYMBOL_ROW(Cdecl, game::ResFind),
};

}  // namespace
}  // namespace qv::game
