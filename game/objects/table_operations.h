#pragma once
// The object table's operations on the whole table: registering, finding, removing and
// releasing resource records, creating objects from model files and streams, adding them
// all to the world, updating the visible ones each frame, and reading and writing the
// table in a level stream. New elements are built as temporaries on the guest stack and
// stored as their copies at the front of their list.

#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

u32 ObjectTableAddResource(Env& g, Guest<ObjectTable> self, u32 source);
// Reads at most as many records as the chunk's payload holds; the rest count as failures.
u32 ObjectTableReadResources(Env& g, Guest<ObjectTable> self, u32 stream, u32 folder, u32 load);
u32 ObjectTableFindResourceId(Env& g, Guest<ObjectTable> self, u32 name, u32 n);
u32 ObjectTableCountResources(Env& g, Guest<ObjectTable> self, u32 name);
u32 ObjectTableFindResourceBefore(Env& g, Guest<ObjectTable> self, u32 id, u32 n);
u32 ObjectTableRemoveResource(Env& g, Guest<ObjectTable> self, u32 id);
u32 ObjectTableReleaseResources(Env& g, Guest<ObjectTable> self);
// A folder and name that do not fit the 256-byte file name with its terminator give -1.
u32 ObjectTableCreateObject(Env& g, Guest<ObjectTable> self, u32 name, u32 in_world, u32 unused);
u32 ObjectTableCreateObjectFromStream(Env& g, Guest<ObjectTable> self, u32 stream, u32 in_world,
                                      u32 unused);
u32 ObjectTableAddAllToWorld(Env& g, Guest<ObjectTable> self);
u32 ObjectTableUpdateObjects(Env& g, Guest<ObjectTable> self);
u32 ObjectTableRead(Env& g, Guest<ObjectTable> self, u32 stream);
u32 ObjectTableWrite(Env& g, Guest<ObjectTable> self, u32 stream);

}  // namespace qv::game
