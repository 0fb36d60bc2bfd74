#pragma once
// Three handle commands of the object table with the object and model routines behind
// them (turn an object's model about an axis, refresh and report whether its model is in a
// world, fetch its record pointer), and the four empty routines beside them.

#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

// Commands on the object table (handle first); a handle that names no object gives 0.
void HandleRotateModel(Env& g, Guest<ObjectTable> self, u32 handle, u32 axis, f32 angle);
u32 HandleRefreshInWorld(Env& g, Guest<ObjectTable> self, u32 handle, u32 force);
u32 HandleGetMember182(Env& g, Guest<ObjectTable> self, u32 handle);

// Object methods.
void ObjectRotateModel(Env& g, Guest<Object> self, u32 axis, f32 angle);
u32 ObjectGetRecord(Env& g, Guest<Object> self);
// Asserts the model; a model without a frame is left alone.
void ModelRotate(Env& g, u32 model, u32 axis, f32 angle);

void NoopA(Env& g, u32 self);
void NoopB(Env& g, u32 self);
void NoopC(Env& g, u32 self, u32 unused);
void NoopD(Env& g, u32 self);

}  // namespace qv::game
