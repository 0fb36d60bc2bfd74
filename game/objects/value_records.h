#pragma once
// The small value records a game object embeds (transforms, named slots, the part position
// query), the object's clone, the cast that checks a record is a game object, the scroll
// start of an inserted object, and the one-line routines beside them.

#include "game/common/exception_frame.h"
#include "game/objects/object_records.h"
#include "runtime/guest.h"
#include "runtime/kernel/exceptions.h"

namespace qv::game {

void TransformInit(Env& g, Guest<Transform> self);
u32 BlockInit40(Env& g, Guest<Transform> self);
u32 TimingRecordInit(Env& g, u32 self);
void PartPositionQueryBaseInit(Env& g, Guest<PartPositionQuery> self);
u32 PartPositionQueryInit(Env& g, Guest<PartPositionQuery> self);
// A new copy of the object, 0 when no memory was left.
u32 ObjectClone1290A(Env& g, Guest<Object> self);
// The clone's frame handler: frees the new block when its copy constructor fails.
void ObjectClone1290ACleanup(Env& g, u32 state, u32 block);
inline constexpr auto& ObjectClone1290AUnwind = ExceptionFrameHandler<ObjectClone1290ACleanup>;
// Gives the record when its type query (virtual slot 0) answers `type`; otherwise throws the
// guest's bad-cast exception with the message text.
u32 CheckedCast(Env& g, u32 object, u32 type, u32 message_text);
// The cast for game objects (type 2).
u32 CheckedCastToObject(Env& g, u32 object);
u32 ObjectAfterInsertB(Env& g, Guest<Object> self);
u32 GetNodeCount(Env& g, u32 record);
u32 TickCount(Env& g);
// The empty class's destructor and deleting destructor.
void RecordDestructorA(Env& g, u32 self);
u32 EmptyInterfaceDelete(Env& g, u32 self, u32 flags);

}  // namespace qv::game
