#pragma once
// Resource entries and dictionaries in the engine's chunked format (an entry chunk of type
// 0x20 with its kind, name and kind data; a dictionary chunk of type 0x21 with its count
// and entry chunks), and the loading of a missing entry from the file named by the search
// path followed by the entry's name.

#include "engine/core/streams.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kChunkResEntry = 0x20;
constexpr u32 kChunkResDict = 0x21;
constexpr u32 kChunkStruct = 1;

u32 ResStreamSize(Env& g, u32 entry);
u32 ResStreamWrite(Env& g, u32 entry, Guest<Stream> stream);
u32 ResStreamRead(Env& g, Guest<Stream> stream);
u32 ResSave(Env& g, u32 entry);
u32 ResDictStreamSize(Env& g, u32 dictionary);
u32 ResDictStreamWrite(Env& g, u32 dictionary, Guest<Stream> stream);
u32 ResDictStreamRead(Env& g, Guest<Stream> stream);
u32 ResFind(Env& g, u32 name);

}  // namespace qv::game
