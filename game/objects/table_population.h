#pragma once
// What changes the object table's contents: inserting (with the cache and the object's
// start), duplicating under a new handle, removing one object, taking every object out of
// the world, destroying them all, loading a clip; the object chunk of the level and save
// streams; and the table's load and unload with the shared texture the object materials use.

#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

u32 ObjectTableInsert(Env& g, Guest<ObjectTable> self, u32 object, u32 position, u8 clone);
u32 ObjectTableDuplicate(Env& g, Guest<ObjectTable> self, u32 handle);
u32 ObjectTableRemove(Env& g, Guest<ObjectTable> self, u32 handle);
u32 ObjectTableRemoveAllFromWorld(Env& g, Guest<ObjectTable> self);
// Keeps the nodes when any release failed.
u32 ObjectTableDestroyAll(Env& g, Guest<ObjectTable> self);
// The clip's handle, -1 also when the generator is spent (the clip is still inserted).
u32 ObjectTableLoadClip(Env& g, Guest<ObjectTable> self, u32 name, u32 unused);
// A named animation entry loaded as a clip: its key is the clip's handle, -1 when it fails.
u32 ObjectTableLoadEntryByName(Env& g, Guest<ObjectTable> self, u32 name);
u32 ObjectTableStreamWrite(Env& g, Guest<ObjectTable> self, u32 stream, u32 option);
// Reads at most as many records as the chunk's size holds; a larger count fails the read.
u32 ObjectTableStreamRead(Env& g, Guest<ObjectTable> self, u32 stream, u32 context, u32 flag,
                          u32 unused);
u32 ObjectTableLoad(Env& g, Guest<ObjectTable> self);
u32 ObjectTableUnload(Env& g, Guest<ObjectTable> self);
u32 LoadSharedTexture(Env& g, u32 directory, u32 name);
// Leaves no released texture reachable.
u32 ReleaseSharedTexture(Env& g);
u32 CopyToPathBuffer(Env& g, u32 text);
u32 GetEngineWorld(Env& g);
u32 ObjectRecordSize(Env& g);
u32 ClipRecordSize(Env& g);
u32 ObjectTableLoadHook(Env& g, Guest<ObjectTable> self);
// On an object: flag bit 1 of +524 starts it playing.
u32 ObjectPlayIfFlagged(Env& g, Guest<Object> self);

}  // namespace qv::game
