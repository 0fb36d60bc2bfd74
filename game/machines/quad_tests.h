#pragma once
// The tests the actor's motion asks of the quad patches of the world's walkable children:
// whether a point lies inside a patch seen from above, how high it is above the patch's
// plane, and which patch of which child lies under or near a point.

#include "game/commands/child_records.h"
#include "game/records/actor_record.h"
#include "runtime/guest.h"

namespace qv::game {

// The actor the motion code serves (the word kMotionActorPlus32 less 32).
Guest<ActorRecord> MotionActor(const Env& g);
// The child of the level's child list with the id, 0 when none.
u32 FindChildById(Env& g, u32 id);
// Element `index` of a child's point table, 0 when the child has no attribute record, no
// point array or no such point.
u32 ChildPointElement(const Env& g, u32 node, u32 index);
// The four corners of a point element as the child places them: the stored ones when the
// child has no object, else transformed by its matrix into `scratch` (48 bytes).
u32 ChildCorners(Env& g, u32 node, u32 element, u32 scratch);
// 1 after an odd number of crossings of the x-z outline above (x, z).
u8 OutlineContains(const Env& g, u32 corners, f32 x, f32 z);

u8 PointInQuadXZ(Env& g, u32 corners, u32 point);
f32 HeightAbovePlane(Env& g, u32 corners, u32 point);
f32 HeightAboveChildPoint(Env& g, Guest<ActorMotion> self, u32 id, u32 index, u32 point);
f32 ActorHeightAboveQuad(Env& g, Guest<ActorMotion> self);
u8 ActorOnCurrentQuad(Env& g, Guest<ActorMotion> self, u32 id, u32 index, u32 point);
f32 NearestChildPointContaining(Env& g, Guest<ActorMotion> self, u32 node, u32 point,
                                u32 out_index);
f32 FindBestChildPointUnder(Env& g, Guest<ActorMotion> self, u32 point, u32 out_id, u32 out_index);
f32 FindChildPointInRange(Env& g, Guest<ActorMotion> self, u32 point, u32 out_id, u32 out_index);
u8 FindActorChildPointUnder(Env& g, Guest<ActorMotion> self, u32 point, u32 out_pair);

}  // namespace qv::game
