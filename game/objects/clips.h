#pragma once
// The clip player of game objects: attaching resources to the three clip slots, repeat
// settings and queries, the per-frame step that advances the current clip by the frame
// time, chains to the next slot and halts at the end, the posing of the model at a clip
// time, and the per-frame step of the two texture-coordinate channels.
// Clips that chain more than three times in a row without using any of the frame time halt the
// object.

#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

// Object methods.
u32 ObjectUsesSingleClip(Env& g, Guest<Object> self);
// 1 when stored: the resource's kind must equal the object's whole kind word.
u32 ObjectSetClipResource(Env& g, Guest<Object> self, s32 slot, u32 resource, u32 unused);
u32 ObjectClearClipSlot(Env& g, Guest<Object> self, s32 slot);
// Modes 0 (no repeat), 1 (for ever), 2 (once) and 4 (count times, at least 0).
u32 ObjectSetClipRepeat(Env& g, Guest<Object> self, s32 slot, u32 mode, s32 count);
u32 ObjectGetClipInfo(Env& g, Guest<Object> self, s32 slot, u32 bit4, u32 info, u32 bit5);
f64 ObjectGetClipTime(Env& g, Guest<Object> self);
f64 ObjectCurrentTime(Env& g, Guest<Object> self);
// Chains that leave the frame time unchanged more than three times in a row halt the
// object, as the end of its last slot would.
void ObjectAdvanceClip(Env& g, Guest<Object> self, f32 dt);
void ObjectApplyClipTime(Env& g, Guest<Object> self, f32 step, u32 end);
void ObjectPoseAtTime(Env& g, Guest<Object> self, f32 time);
u32 ObjectPoseFlags(Env& g, Guest<Object> self, u32 word);
u32 ObjectHasPose(Env& g, Guest<Object> self);
void ObjectStepChannels(Env& g, Guest<Object> self, f32 dt);

// On the object table: animates every handle at the leader's current time; 1 when every
// one was.
u32 ObjectTableAnimateGroup(Env& g, Guest<ObjectTable> self, u32 leader, u32 handles, u32 count,
                            f32 x);

}  // namespace qv::game
