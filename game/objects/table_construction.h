#pragma once
// Building and tearing down the object table and its containers: the two handle
// generators, the two lists and their nodes (a node's destructor deletes its payload and
// every node after it); and the walks that write every clip to a stream, find the n-th other
// object sharing an object's name and the n-th clip by file name.

#include "game/common/exception_frame.h"
#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

u32 ObjectTableInit(Env& g, Guest<ObjectTable> self);
void ObjectTableDestroy(Env& g, Guest<ObjectTable> self);
u32 HandleGeneratorInit(Env& g, Guest<IdAllocator> self, u32 a, u32 b, u32 step);
u32 HandleGeneratorDelete(Env& g, Guest<IdAllocator> self, u32 flags);
u32 HandleGeneratorDeleteCopy(Env& g, Guest<IdAllocator> self, u32 flags);
u32 MaxUnsigned(Env& g, u32 a, u32 b);
u32 ObjectListInit(Env& g, Guest<ObjectList> self);
u32 ObjectListNodeInit(Env& g, Guest<ObjectListNode> self);
void ObjectListNodeDestroy(Env& g, Guest<ObjectListNode> self);
u32 ObjectListNodeDelete(Env& g, Guest<ObjectListNode> self, u32 flags);
u32 ObjectListNodeDeleteCopy(Env& g, Guest<ObjectListNode> self, u32 flags);
u32 ObjectTableWriteClips(Env& g, Guest<ObjectTable> self, u32 stream, u32 table_argument);
u32 ObjectTableFindSameModel(Env& g, Guest<ObjectTable> self, u32 handle, u32 n);
u32 ObjectTableFindClipByFileName(Env& g, Guest<ObjectTable> self, u32 file_name, u32 n);

// The header of a chunk of `count` records of `record_size` bytes and the count itself; 0
// when either write failed.
u32 WriteCountedChunk(Env& g, u32 self, u32 stream, u32 type, u32 count, u32 record_size);

// The handler of the table's construction and destruction frames: destroys the members the
// state says are built.
void ObjectTableMembersCleanup(Env& g, u32 state, u32 self);
inline constexpr auto& ObjectTableMembersUnwind = ExceptionFrameHandler<ObjectTableMembersCleanup>;

}  // namespace qv::game
