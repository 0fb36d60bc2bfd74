#pragma once
// The level's body chunk: the serial bodies of the body list written with their settings,
// colours, elements, frame matrix and drawing modes, then one texture chunk each; the
// reader of one body record and of the whole chunk back into the list; and the model and
// texture chunk routines beside them.
// A body that cannot be made or read, also one with more elements than the chunk holds, leaves
// no node in the list.

#include "runtime/guest.h"

namespace qv::game {

u32 SimBodyLevelChunkWrite(Env& g, u32 stream);
u32 SimBodyWrite(Env& g, u32 body, u32 stream);
u32 SimBodyReadRecord(Env& g, u32 stream);
u32 ModelChunkWrite(Env& g, u32 model, u32 stream);
u32 TextureChunkWrite(Env& g, u32 texture, u32 stream);
u32 ModelChunkRead(Env& g, u32 stream);
u32 TextureChunkRead(Env& g, u32 stream);
u32 SimBodiesStreamRead(Env& g, u32 stream, u32 world);

// Stream reads of the body formats: a read that gave at least one byte, words turned from
// little-endian in place, and both.
bool BodyStreamRead(Env& g, u32 stream, u32 buffer, u32 size);
void BodyWordsFromLittleEndian(Env& g, u32 at, u32 count);
bool BodyStreamReadWords(Env& g, u32 stream, u32 at, u32 count);

// The part of a stored body both body formats share: its settings (converted up to
// `timing_words` words from +124), colour table, elements and frame matrix; false on a
// short read, a refused block or more elements than `limit` bytes of data hold (the
// chunk's payload size, kUnknownLimit where none is known), the body then holding what was
// made for its teardown.
inline constexpr u32 kUnknownLimit = 0xFFFFFFFF;
bool SimBodyReadStored(Env& g, u32 stream, u32 body, u32 timing_words, u32 limit);

}  // namespace qv::game
