#pragma once
// The resource record: loads the engine object of one animation file (its kind told by
// the file name), unloads it when no clip slot uses it, and is read from and written to a
// level stream as a 68-byte record; its destructors and the base part of every list
// element.

#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

u32 ResourceLoad(Env& g, Guest<Resource> self, u32 name, u32 path);
// 1 when the record holds no engine object afterwards.
u32 ResourceUnload(Env& g, Guest<Resource> self, u32 unused);
// A directory and name that do not fit the 256-byte path with its terminator fail as a
// failed load.
u32 ResourceRead(Env& g, Guest<Resource> self, u32 record, u32 load, u32 directory);
u32 ResourceWrite(Env& g, Guest<Resource> self, u32 stream, u32 unused, u32 table);
void ResourceFillRecord(Env& g, Guest<Resource> self, u32 record);
u32 ReadKind16File(Env& g, u32 path);
u32 DestroyKind2(Env& g, u32 object);
u32 WriteKind2Object(Env& g, u32 object, u32 stream);
u32 WriteKind16Object(Env& g, u32 object, u32 stream);
u32 ResourceDestroy(Env& g, Guest<Resource> self);
u32 ElementBaseInit(Env& g, Guest<Resource> self);
u32 ResourceDelete(Env& g, Guest<Resource> self, u32 flags);
u32 ResourceDeleteCopy(Env& g, Guest<Resource> self, u32 flags);

}  // namespace qv::game
