#pragma once
// The commands through which game logic reaches a game object by its handle: each resolves
// the handle through the object table and calls one method of the object, or does nothing
// for a handle naming no live object; the object methods beside them, and the child-list
// owner's reset.

#include "game/commands/child_list_owner.h"
#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

// On the object table. An unresolved handle gives 0 and calls nothing more.
u32 HandleSetInWorld(Env& g, Guest<ObjectTable> self, u32 handle, u32 attach, u32 keep_flag);
u32 HandleSetMatrix(Env& g, Guest<ObjectTable> self, u32 handle, u32 matrix);
// 0 also for an object without a model, whose matrix query would assert.
u32 HandleGetMatrix(Env& g, Guest<ObjectTable> self, u32 handle);
u32 HandleGetPosition(Env& g, Guest<ObjectTable> self, u32 handle);
// The method's float as it left it; the image's constant for an unresolved handle.
f64 HandleGetAnimationTime(Env& g, Guest<ObjectTable> self, u32 handle);
u32 HandleSetAnimation(Env& g, Guest<ObjectTable> self, u32 handle, u32 clip);
u32 HandleSetAnimationModes(Env& g, Guest<ObjectTable> self, u32 handle, u32 modes);
// No result: eax as the method left it, 0 for an unresolved handle.
void HandleResumeAnimation(Env& g, Guest<ObjectTable> self, u32 handle, u32 restart);
void HandlePauseAnimation(Env& g, Guest<ObjectTable> self, u32 handle);
void HandleStopAnimation(Env& g, Guest<ObjectTable> self, u32 handle);
void HandleSetAnimationLoop(Env& g, Guest<ObjectTable> self, u32 handle, u32 on);
// -1 for an unresolved handle.
u32 HandleGetAnimation(Env& g, Guest<ObjectTable> self, u32 handle);
u32 HandleUpdateTransform(Env& g, Guest<ObjectTable> self, u32 handle, u32 a, u32 flags, u32 c);
u32 HandleRefreshNode(Env& g, Guest<ObjectTable> self, u32 handle, u32 key, u32 b, u32 c, u32 d);
u32 HandleGetMember1(Env& g, Guest<ObjectTable> self, u32 handle);
u32 HandleExists(Env& g, Guest<ObjectTable> self, u32 handle);

// On the object.
void ObjectStopAnimation(Env& g, Guest<Object> self);
// The position row of the model frame's modelling matrix, 0 without a matrix.
u32 ObjectGetPosition(Env& g, Guest<Object> self);
void ObjectSetAnimationLoop(Env& g, Guest<Object> self, u32 on);

// On the child-list owner: forget the child list and the listed objects, freeing nothing.
u32 ClearChildList(Env& g, Guest<ChildListOwner> self);
u32 ChildListReset(Env& g, Guest<ChildListOwner> self);

}  // namespace qv::game
