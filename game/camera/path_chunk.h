#pragma once
// The level stream's path chunk: one record per path entry (a 16-byte header, then a point
// path's points or a curve path's name, words, curve and segment up vectors), read into the
// path list at level set-up and written back from it.
// The chunk's size bounds the reading: a record size of 0 or past the chunk, a point count that
// does not fit its record, a name too long for its record or the 1024-byte path buffer, or a
// short read stops it with the line "paths: path chunk damaged at entry %08X; reading stopped",
// the entry being read taken out with what it holds. A name's last byte is its terminator, a
// record of another kind than a curve's is read as a point path and its entry made one, a curve
// path whose set-up fails is dropped with its curve and its stored segment values passed over,
// and the writer leaves out entries without payload.

#include "game/camera/entry_list.h"
#include "runtime/guest.h"

namespace qv::game {

inline constexpr u32 kPathChunk = 0x26AA61B;

// 1 when the chunk was read to its end. Damaged records stop the reading with 0, the
// entries before them kept. A record of another kind than 0 or 1 reads as a point path of
// kind 1.
u32 EntryListRead(Env& g, Guest<EntryList> self, u32 stream);
u32 EntryListWrite(Env& g, Guest<EntryList> self, u32 stream);
// The game's debug print; it does nothing.
void DebugPrint(Env& g, u32 text, u32 a, u32 b);

}  // namespace qv::game
