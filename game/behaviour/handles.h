#pragma once
// The handle commands through which game logic queries and switches an object it knows by
// handle: each resolves the handle on the object table and calls one object method with
// its remaining arguments (clip event word, model position, scale and turn, clip values,
// world matrix, clip comparison, clip float, play mode, parking, channels and flag 4); and
// the small object methods that exist to serve them.

#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

// Commands on the object table (handle first). A handle that names no object gives 0, or
// for the float command the image's float at 0x2B9B30.
u32 HandleIsFlagSet(Env& g, Guest<ObjectTable> self, u32 handle);
void HandleSetModelPosition(Env& g, Guest<ObjectTable> self, u32 handle, u32 position);
void HandleSetScale(Env& g, Guest<ObjectTable> self, u32 handle, u32 scale);
void HandleRotateAboutUp(Env& g, Guest<ObjectTable> self, u32 handle, f32 angle);
void HandleSetLinkedValue(Env& g, Guest<ObjectTable> self, u32 handle, u32 index, f32 value);
void HandleSetCurrentClipValue(Env& g, Guest<ObjectTable> self, u32 handle, f32 value);
u32 HandleGetWorldMatrix(Env& g, Guest<ObjectTable> self, u32 handle);
u32 HandleCompareValue(Env& g, Guest<ObjectTable> self, u32 handle, f32 value);
f64 HandleGetFloatValue(Env& g, Guest<ObjectTable> self, u32 handle, u32 index);
u32 HandleSetTimedMode(Env& g, Guest<ObjectTable> self, u32 handle, u32 index, u32 mode, u32 count);
void HandleParkAnimation(Env& g, Guest<ObjectTable> self, u32 handle);
// Hands switch C to the method ahead of the two values.
u32 HandleSetChannel(Env& g, Guest<ObjectTable> self, u32 handle, u32 channel, u32 switch_a,
                     u32 switch_b, u32 value_1, u32 value_2, u32 switch_c);
void HandleSetFlag4(Env& g, Guest<ObjectTable> self, u32 handle, u32 on);
void HandleSetChannelBit2(Env& g, Guest<ObjectTable> self, u32 handle, u32 channel, u32 on);

// Object methods the commands call.
u32 ObjectGetClipFlag(Env& g, Guest<Object> self);
void ObjectSetModelPosition(Env& g, Guest<Object> self, u32 position);
// Unless the value is below the image's floor at 0x2BB0F4 (NaN is not), into word +20 of the
// clip entry of the index, or of the current one.
void ObjectSetClipValue(Env& g, Guest<Object> self, u32 index, f32 value);
void ObjectSetCurrentClipValue(Env& g, Guest<Object> self, f32 value);
// Channels 1 and 2 only; 1 when the channel was one of them.
u32 ObjectSetChannel(Env& g, Guest<Object> self, u32 channel, u32 switch_a, u32 switch_b,
                     u32 switch_c, u32 value_1, u32 value_2);
// Another channel ends in the C runtime's assertion.
void ObjectSetChannelBit2(Env& g, Guest<Object> self, u32 channel, u32 on);
void ObjectSetFlag4(Env& g, Guest<Object> self, u32 on);

}  // namespace qv::game
