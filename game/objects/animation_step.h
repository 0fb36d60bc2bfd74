#pragma once
// A game object's animation step by a frame time, where a part of its model is in the
// world, how near the clip is to its end, and the clip flags for playing backwards and
// repeating without end.

#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

// Object methods. The step keeps the modelling matrix of a model of several parts as it was.
void ObjectUpdate(Env& g, Guest<Object> self, u32 context, f32 step);
u32 ObjectGetPartPosition(Env& g, Guest<Object> self, u32 out, u32 part_key, u32 query_word);
u32 ObjectGetPivotPosition(Env& g, Guest<Object> self, u32 out);
u32 ObjectAnimationNearEnd(Env& g, Guest<Object> self, f32 margin);
u32 ObjectSetClipReverse(Env& g, Guest<Object> self, s32 index, u32 on);
u32 ObjectClipReversed(Env& g, Guest<Object> self, s32 index);
u32 ObjectSlotRepeatsForever(Env& g, Guest<Object> self, s32 index);

// The key time of the model's part, or the image's default clip time without that part.
f64 ModelClipTime(Env& g, u32 model, u32 part_key);

}  // namespace qv::game
