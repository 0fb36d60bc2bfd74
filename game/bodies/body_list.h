#pragma once
// The body list: what adds a simulated body's node to it or takes one out (serial and
// fixed ids, one-shot copies, removal by node or id), the per-frame pass that culls,
// steps, draws, sounds and retires the bodies, and the world membership of their models.

#include "game/bodies/level_object_lists.h"
#include "game/common/image_data.h"

namespace qv::game {

// Whether the id lies in the serial range (or the fixed range) of the image's words.
bool IsSerialBodyId(const Env& g, u32 id);
bool IsFixedBodyId(const Env& g, u32 id);
// Takes a node off the list and frees it, touching neither its record nor the counts.
void BodyListDropNode(Env& g, u32 node);

u32 SimBodyNodeAlloc(Env& g);
u32 SimBodySpawn(Env& g, u32 world, u32 source);
u32 SimBodySpawnFixedId(Env& g, u32 world, u32 source);
u32 SimBodyFreeFixedId(Env& g);
u32 SimBodyClone(Env& g, u32 world, Guest<LevelObjectNode> source);
void SimBodyDestroyInstance(Env& g, u32 world, Guest<LevelObjectNode> node);
void SimBodyDestroyById(Env& g, u32 world, u32 id);
void SimBodiesUpdate(Env& g, u32 world, u32 camera, u32 elapsed);
u32 SimBodyIsCulled(Env& g, u32 body);
u32 CameraFramePosition(Env& g, u32 result, u32 camera);
u32 CameraFrameAt(Env& g, u32 result, u32 camera);
void SimBodiesAddToWorld(Env& g, u32 world);
void SimBodiesRemoveFromWorld(Env& g, u32 world);

}  // namespace qv::game
