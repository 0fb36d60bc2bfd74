#pragma once
// The 848-byte state record a level saves each object in and restores it from, its
// constructor and byte-order conversion, and the three whole-object operations built the
// same way: copying one object over another, cloning one under a new handle, and releasing
// an object's model and clip resources.

#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

u32 ObjectStateConstruct(Env& g, Guest<ObjectState> self);
void ObjectSaveState(Env& g, Guest<Object> self, u32 state);
// 1 when the model and every clip resource came back. A saved slot number other than -1
// and 0 to 2 leaves no current clip; a directory and name that do not fit the 256-byte path
// with its terminator fail as a failed model load.
u32 ObjectRestoreState(Env& g, Guest<Object> self, u32 state, u32 model, u32 directory, u32 a,
                       u32 b, u32 must);
void ObjectStateFromLittleEndian(Env& g, u32 state);
void ObjectCopyFrom(Env& g, Guest<Object> self, u32 source);
u32 ObjectClone(Env& g, Guest<Object> self, u32 handle);
u32 ObjectRelease(Env& g, Guest<Object> self, u32 force);

}  // namespace qv::game
