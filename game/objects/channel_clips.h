#pragma once
// A game object's clips by channel: the three channel modes that order its clip sequence,
// making a channel's clip current and binding it to the model, the clip that follows the
// current one, the clip index table and its names, play modes, clip lengths, seeking a clip
// to a time, and the start times applied when a clip is rewound.

#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

// Object methods; clip indices are -1 (none) or 0..2 and are not range-tested otherwise.
u32 ObjectSetAnimationModes(Env& g, Guest<Object> self, s32 bits);
u32 ObjectSetAnimation(Env& g, Guest<Object> self, s32 index);
// Starts the mode-1 clips, or the single clip.
u32 ObjectAfterInsertA(Env& g, Guest<Object> self);
// Binds the clip's animation to the model and rewinds it.
u32 ObjectRestartSlot(Env& g, Guest<Object> self, s32 index);
s32 ObjectNextSlot(Env& g, Guest<Object> self);
s32 ObjectClipForMode(Env& g, Guest<Object> self, s32 mode);
s32 ObjectCurrentSlot(Env& g, Guest<Object> self);
u32 ObjectCurrentClipEntry(Env& g, Guest<Object> self);
u32 ObjectClipForSlot(Env& g, Guest<Object> self, s32 index);
u32 ObjectCountClips(Env& g, Guest<Object> self);
// An index with no entry answers mode 0 and count 0, a clip that plays nothing.
void ObjectGetClipPlayMode(Env& g, Guest<Object> self, s32 index, u32 out_mode, u32 out_count);
f64 ObjectSlotFloat(Env& g, Guest<Object> self, s32 index);
u32 ObjectSeekClip(Env& g, Guest<Object> self, s32 index, f32 time, u32 keep_advancing);
u32 ObjectSetClipStartTime(Env& g, Guest<Object> self, s32 index, u32 arm, f32 time, u32 one_shot);
void ObjectRewindClip(Env& g, Guest<Object> self, s32 index);
void ObjectApplyClipStartTime(Env& g, Guest<Object> self, s32 index);
u32 ClipEntryConstruct(Env& g, Guest<ClipEntry> self);

// On the object table: seeks the clip of the handle's object, 0 for an unknown handle.
u32 HandleAnimate(Env& g, Guest<ObjectTable> self, u32 handle, s32 index, f32 time,
                  u32 keep_advancing);

// The clip index table of the image: the clip index of a channel, the word at an offset
// from a word's place, the word at a place, the word paired with a clip name.
s32 CheckSlotIndex(Env& g, u32 channel);
s32 ClipSequenceAfter(Env& g, u32 value, u32 offset);
s32 ClipSequenceAt(Env& g, u32 position);
s32 ClipIndexForName(Env& g, u32 name);
// 1 when y - tolerance <= x (unordered: 0).
u32 ClipBoundaryCrossed(Env& g, f32 x, f32 y, f32 tolerance);

}  // namespace qv::game
