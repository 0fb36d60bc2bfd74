#pragma once
// The object table's handle lookup, run many times per frame: the direct-mapped cache
// first, then a walk of the object list that fills the cache; and the two id allocators.

#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

// The object of the handle, or 0; a cache hit is returned without comparing its handle.
u32 ObjectFromHandle(Env& g, Guest<ObjectTable> self, u32 handle);
// On the cache: stores the object when the slot is below 1024.
void ObjectTableCacheSet(Env& g, u32 cache, u32 slot, u32 object);
// A new id, or 0xFFFFFFFF when the next would wrap, stand still or be 0xFFFFFFFF.
u32 IdAllocatorNext(Env& g, Guest<IdAllocator> self);
// 1 when the last id was below `id` (unsigned) and is raised to it.
u32 IdAllocatorRaise(Env& g, Guest<IdAllocator> self, u32 id);

}  // namespace qv::game
