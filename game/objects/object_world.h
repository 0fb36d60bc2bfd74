#pragma once
// A game object's place in the engine world (in, out, or parked: out of it but counting as
// in), its model's matrices and scale, whether an animation command may act on it, its play
// state (play, hold, halt), and the copy that gives it a clone of another object's model.

#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

// Object methods.
u32 ObjectRefreshInWorld(Env& g, Guest<Object> self, u32 force);
// 0 after a successful removal, as after a refused one.
u32 ObjectSetInWorld(Env& g, Guest<Object> self, u32 world, u32 attach, u32 keep_flag);
u32 ObjectAddToWorld(Env& g, Guest<Object> self, u32 world);
u32 ObjectRemoveFromWorld(Env& g, Guest<Object> self, u32 world);
u32 ObjectGetMatrix(Env& g, Guest<Object> self);
u32 ObjectGetWorldMatrix(Env& g, Guest<Object> self);
void ObjectGetScale(Env& g, Guest<Object> self, u32 out);
void ObjectSetScale(Env& g, Guest<Object> self, u32 scale);
u32 ObjectAnimationValid(Env& g, Guest<Object> self);
void ObjectPlayAnimation(Env& g, Guest<Object> self);
void ObjectHoldAnimation(Env& g, Guest<Object> self);
void ObjectHaltAnimation(Env& g, Guest<Object> self, u32 restart);
u32 ObjectCopyFrom131F2(Env& g, Guest<Object> self, u32 source, u32 attach);
u32 ObjectCloneFinish(Env& g, Guest<Object> self, u32 source);

}  // namespace qv::game
