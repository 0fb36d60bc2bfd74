#pragma once
// The level's child list on the child-list owner: adding, removing and freeing children
// with everything they own, the reader and writer of the level stream's child-list chunk
// with the body parts of each child, and the deep clone of a child with its group.
// Damaged level data stops the chunk with the children read before kept and the line "child
// list: damaged level data in child %08X (%s)" (a name, word block, key table or key count
// larger than the chunk is such damage, refused before its block is asked for); a damaged
// element section is stepped over, a clone owns its own word block and key matrices, and a
// cycle of key tables ends.

#include "game/commands/child_list_owner.h"
#include "game/commands/child_records.h"
#include "game/records/level_object_manager.h"
#include "runtime/guest.h"

namespace qv::game {

// All on the child-list owner. The new child has no sound; -1 when no block is given.
u32 ChildListAdd(Env& g, Guest<ChildListOwner> self);
u32 ChildListRemoveById(Env& g, Guest<ChildListOwner> self, u32 id);
void ChildListFreeAll(Env& g, Guest<ChildListOwner> self);
// Leaves the sound handle record as it is.
u32 ChildInit(Env& g, Guest<ChildListOwner> self, u32 child);

// The body readers take the child's body (child +16). Damaged level data stops them.
void ChildReadMotion(Env& g, Guest<ChildListOwner> self, u32 stream, u32 body);
void ChildReadEventLists(Env& g, Guest<ChildListOwner> self, u32 stream, u32 body);
void ChildReadBody(Env& g, Guest<ChildListOwner> self, u32 stream, u32 body);
// Damaged level data stops the chunk, keeping the children read before.
u32 ChildListRead(Env& g, Guest<ChildListOwner> self, u32 stream);

u32 ChildListWrite(Env& g, Guest<ChildListOwner> self, u32 stream);
void ChildWriteBody(Env& g, Guest<ChildListOwner> self, u32 stream, u32 at);
void ChildWriteEventLists(Env& g, Guest<ChildListOwner> self, u32 stream, u32 at);
void ChildWriteMotion(Env& g, Guest<ChildListOwner> self, u32 stream, u32 at);
// On the level-object manager (not used).
u32 LevelObjectGetModel(Env& g, Guest<LevelObjectManager> self, u32 object);

// The new child's id, or -1. A child cloned higher up the same call is not cloned again.
u32 ChildListClone(Env& g, Guest<ChildListOwner> self, u32 id);

}  // namespace qv::game
