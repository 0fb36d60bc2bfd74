#pragma once
// The clip resource: one animation clip as the object table holds it (a hierarchy animation
// or a key table of the engine, with its file and record names and handle), its base class,
// construction, copying, cloning and comparison, its 68-byte stream record with the
// animation that may follow it, and its length.

#include "game/common/exception_frame.h"
#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

u32 ResourceBaseDestroy(Env& g, Guest<ResourceBase> self);
u32 ResourceBaseDelete(Env& g, Guest<ResourceBase> self, u32 flags);
u32 ResourceBaseDeleteCopy(Env& g, Guest<ResourceBase> self, u32 flags);
u32 ClipResourceInit(Env& g, Guest<Resource> self);
u32 ClipResourceCopyInit(Env& g, Guest<Resource> self, u32 source);
// Both records then share the animations; the borrowed flag is copied, not set.
void ClipResourceAssign(Env& g, Guest<Resource> self, u32 source);
u32 ClipResourceClone(Env& g, Guest<Resource> self);
// 0 for a record of another class and for any exception on the way.
u32 ClipResourceEquals(Env& g, Guest<Resource> self, u32 other);
u32 ClipResourceFieldsEqual(Env& g, Guest<Resource> self, u32 other);
// Whether the loaded level's data version is one whose clip records each carry their own
// animation (the reader takes one after every record).
bool LevelEmbedsEveryClipAnimation(Env& g);
u32 ClipResourceRead(Env& g, Guest<Resource> self, u32 stream, u32 use_embedded, u32 table,
                     u32 directory);
u32 ClipRecordFixByteOrder(Env& g, u32 record);
// The kind is told by the file name's patterns; a name matching none fails.
u32 ClipResourceLoadAnimation(Env& g, Guest<Resource> self, u32 stream, u32 file_name);
u32 ClipResourceLoadHierarchy(Env& g, Guest<Resource> self, u32 stream);
u32 ReadHierarchyAnimation(Env& g, u32 stream);
u32 ReadKeyTable(Env& g, u32 stream);
u32 ClipResourceWriteAnimation(Env& g, Guest<Resource> self, u32 stream);
u32 KeyTableDestroy(Env& g, u32 table);
// The hierarchy animation's duration, else the largest key time, else the default length.
f64 ClipResourceLength(Env& g, Guest<Resource> self);

// The handlers of the constructors' frames (the base destroyed) and the clone's (the block
// freed).
void ClipResourceInitCleanup(Env& g, u32 state, u32 self);
inline constexpr auto& ClipResourceInitUnwind = ExceptionFrameHandler<ClipResourceInitCleanup>;
inline constexpr auto& ClipResourceCloneUnwind = ExceptionFrameHandler<FreeBlock>;

}  // namespace qv::game
