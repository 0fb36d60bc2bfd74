#pragma once
// Whether two game objects are in the same state, member by member, and the equality tests
// of the value records they hold (vectors, boxes, spheres, transforms, named slots and
// texture-coordinate scroll layers). A NaN component is never equal.

#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

u32 ObjectEquals(Env& g, Guest<Object> self, u32 other);
u32 Vec3Equal(Env& g, u32 a, u32 b);
u32 Vec3PairEqual(Env& g, u32 a, u32 b);
// Centres equal and radii within the comparison's tolerance.
u32 SphereEqual13CF1(Env& g, u32 a, u32 b);
u32 TransformEqual(Env& g, u32 a, u32 b);
u32 NamedSlotEqual(Env& g, u32 a, u32 b);
u32 UvScrollLayerEqual(Env& g, Guest<ChannelRecord> self, u32 other);

}  // namespace qv::game
