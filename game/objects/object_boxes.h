#pragma once
// How much room an object takes: its world box this frame, the box of one part of its model
// by key or by name, and its world bounding sphere.

#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

// Object methods.
u32 ObjectUpdateWorldBox(Env& g, Guest<Object> self, u32 from_local, u32 flags, u32 a3);
u32 ObjectPartBox(Env& g, Guest<Object> self, u32 part, u32 box, u32 a3, u32 a4);
u32 ObjectPartBoxByKey(Env& g, Guest<Object> self, u32 key, u32 box, u32 a3, u32 a4);
u32 ObjectPartBoxByName(Env& g, Guest<Object> self, u32 name, u32 box, u32 a3, u32 a4);
u32 ObjectWorldBoundingSphere(Env& g, Guest<Object> self, u32 use_stored);

u32 ModelBoundingSphere(Env& g, u32 model, u32 sphere);
u32 PartHasHierarchyData(Env& g, u32 part);

}  // namespace qv::game
