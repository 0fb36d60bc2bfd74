#pragma once
// The child-list owner's table of listed objects: game objects whose models are out of
// the world while the level still shows them, their parts registered with the model-parts
// layer and drawn by the level one by one while a part is in view. Objects are taken out
// into the table and put back, by object, handle or child id.
// A full table or a refused id array leaves the object in the world, and an appended object
// gets the id -1, so the id array always covers the table.

#include "game/commands/child_list_owner.h"
#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

// On a game object: its model.
u32 ObjectGetModel(Env& g, Guest<Object> self);

// On the child-list owner. Appending gives the object the id -1, which names no child;
// a full table or a refused id array leaves the object in the world.
void ObjectRemoveFromWorldWithParts(Env& g, Guest<ChildListOwner> self, u32 object);
// Drop every entry of the object, moving the entries behind down, and put its model back
// into the world; the id-dropping routines also drop the object's child id.
void ObjectAddToWorldWithParts(Env& g, Guest<ChildListOwner> self, u32 object);
void HandleAddChildToWorld(Env& g, Guest<ChildListOwner> self, u32 handle);
void ChildAddToWorldById(Env& g, Guest<ChildListOwner> self, u32 id);
// Nothing for an id that names no child.
void ChildRemoveFromWorldIntoSlot(Env& g, Guest<ChildListOwner> self, u32 id, u32 slot);
// The id of the first entry holding the object whose id names a child, else -1.
u32 ListedObjectFindId(Env& g, Guest<ChildListOwner> self, u32 object);
void RenderVisibleListedObjects(Env& g, Guest<ChildListOwner> self);

// Part callback: takes the part off the model-parts layer's part lists.
u32 PartUnregisterCallback(Env& g, u32 part, u32 data);

}  // namespace qv::game
