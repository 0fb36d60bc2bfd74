#pragma once
// The level's lights: a list of nodes, each with an id from 0x3000000 and a game light,
// held at member +28 of the world root. It gives out ids, creates, clones and removes
// lights, sets and reads every setting by id, moves all lights into or out of the engine
// world, and reads and writes the level stream's light chunk after making the default
// lights.
// A chunk size that is no multiple of a record reads the whole records and skips the rest, and
// a failed allocation or light creation leaves no node behind.

#include "runtime/guest.h"

namespace qv::game {

struct LightList : GuestRecord<16> {
  auto vtable() const { return Field<u32, 0>(); }
  auto first() const { return Field<u32, 4>(); }
  auto count() const { return Field<u32, 8>(); }
  auto ready() const { return Field<u32, 12>(); }
};
static_assert(LightList::kSize == 16);

inline constexpr u32 kFirstLightId = 0x3000000;
inline constexpr u32 kLightChunk = 0x26AA60A;
inline constexpr u32 kNoLight = 0xFFFFFFFF;

u32 LightListDestroy(Env& g, Guest<LightList> self);
// Bit 0 of flags frees the list through operator delete.
u32 LightListDelete(Env& g, Guest<LightList> self, u32 flags);
u32 LightListDeleteCopy(Env& g, Guest<LightList> self, u32 flags);
u32 ReturnTrueMethodA(Guest<LightList> self);
u32 LightListInit(Env& g, Guest<LightList> self);
// Stops at the first node after the first one without a light.
u32 LightListFind(Env& g, Guest<LightList> self, u32 id);
u32 LightListFirst(Env& g, Guest<LightList> self);
// A node with the smallest free id above those before its place and a game light record,
// linked in id order; 0 when either allocation fails.
u32 LightListNewNode(Env& g, Guest<LightList> self);
void LightListLink(Env& g, Guest<LightList> self, u32 previous, u32 node, u32 next);
// Leaves the count as it is.
u32 LightListRemoveNode(Env& g, Guest<LightList> self, u32 node);
u32 LightListRemoveAll(Env& g, Guest<LightList> self);
u32 LightListClear(Env& g, Guest<LightList> self);
// The new light's id, or kNoLight.
u32 LightListCreate(Env& g, Guest<LightList> self, u32 kind, u32 desc);
u32 LightListClone(Env& g, Guest<LightList> self, u32 id);
u32 LightListRemove(Env& g, Guest<LightList> self, u32 id);

// By id: 0 without the light (kNoLight for the state); the getters fill out and give 1.
u32 LightListSetColour(Env& g, Guest<LightList> self, u32 id, u32 colour);
u32 LightListGetColour(Env& g, Guest<LightList> self, u32 id, u32 out);
u32 LightListSetRadius(Env& g, Guest<LightList> self, u32 id, f32 radius);
u32 LightListGetRadius(Env& g, Guest<LightList> self, u32 id, u32 out);
u32 LightListSetConeAngle(Env& g, Guest<LightList> self, u32 id, f32 degrees);
u32 LightListGetConeAngle(Env& g, Guest<LightList> self, u32 id, u32 out);
u32 LightListSetPosition(Env& g, Guest<LightList> self, u32 id, u32 position);
u32 LightListGetPosition(Env& g, Guest<LightList> self, u32 id, u32 out);
u32 LightListSetRotation(Env& g, Guest<LightList> self, u32 id, u32 angles, u32 unused);
u32 LightListGetRotation(Env& g, Guest<LightList> self, u32 id, u32 out);
u32 LightListRotate(Env& g, Guest<LightList> self, u32 id, f32 angle, u32 axis, u32 mode);
u32 LightListGetState(Env& g, Guest<LightList> self, u32 id);
u32 LightListAddToWorld(Env& g, Guest<LightList> self, u32 id);
u32 LightListRemoveFromWorld(Env& g, Guest<LightList> self, u32 id);

// Stop at the first light that refuses.
u32 LightListAddAllToWorld(Env& g, Guest<LightList> self);
u32 LightListRemoveAllFromWorld(Env& g, Guest<LightList> self);
u32 LightListSetAllInWorld(Env& g, Guest<LightList> self, u32 in);
u32 LightListWrite(Env& g, Guest<LightList> self, u32 stream);
// The default lights, then the chunk's directional records in levels 11 and 25.
u32 LightListRead(Env& g, Guest<LightList> self, u32 stream);

}  // namespace qv::game
