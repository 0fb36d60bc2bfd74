#pragma once
// The list class the object table keeps its objects and resources in: walking, inserting
// before a node (storing the element's own copy with the copy flag), finding by a virtual
// question, emptying and destroying. Each element is a record with a virtual table: slot 1
// makes its copy, slot 2 answers a search key, slot 3 is handed 1 when its node goes.

#include "game/common/exception_frame.h"
#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

u32 ObjectListFirst(Env& g, Guest<ObjectList> self);
u32 ObjectListEnd(Env& g, Guest<ObjectList> self);
// The new node, or 0 when no node could be allocated (nothing inserted, no copy made).
u32 ObjectListInsertBefore(Env& g, Guest<ObjectList> self, u32 element, u32 position, u8 copy);
// The first node from `start` (0: the first node) whose element answers the key, or 0.
u32 ObjectListFind(Env& g, Guest<ObjectList> self, u32 key, u32 start);
void ObjectListRemoveAll(Env& g, Guest<ObjectList> self);
void ObjectListDestroy(Env& g, Guest<ObjectList> self);
u32 ObjectListDeletingDestroy(Env& g, Guest<ObjectList> self, u32 flags);
// The handler of the destroy's frame: a raising node destructor still leaves the end node
// destroyed.
void ObjectListDestroyCleanup(Env& g, u32 state, u32 list);
inline constexpr auto& ObjectListDestroyUnwind = ExceptionFrameHandler<ObjectListDestroyCleanup>;

}  // namespace qv::game
