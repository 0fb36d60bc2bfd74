#pragma once
// Keyframe animations: a time-ordered array of keyframes of one registered kind for the
// nodes of a skeleton, from the animation pool; their chunk 0x1B in the engine's stream
// format, files by name, and the conversion into keyframes relative to a pose.
// Counts and sizes read from files are checked in 64 bits.

#include "engine/collision/skeletons.h"
#include "engine/core/streams.h"
#include "runtime/guest.h"

namespace qv::game {

struct Animation : GuestRecord<20> {
  auto kind() const { return Field<Guest<KeyframeKind>, 0>(); }
  auto keyframe_count() const { return Field<s32, 4>(); }
  auto flags() const { return Field<u32, 8>(); }
  auto duration() const { return Field<f32, 12>(); }
  auto keyframes() const { return Field<u32, 16>(); }
};
constexpr u32 kAnimationChunk = 0x1B;
constexpr u32 kAnimationFormat = 0x100;
constexpr u32 kAnimationHeaderBytes = 20;

Guest<Animation> AnimationCreate(Env& g, u32 kind_id, s32 keyframe_count, u32 flags, f32 duration);
u32 AnimationDestroy(Env& g, Guest<Animation> animation);
s32 AnimationStreamSize(Env& g, Guest<Animation> animation);
Guest<Animation> AnimationStreamRead(Env& g, Guest<Stream> stream);
u32 AnimationStreamWrite(Env& g, Guest<Animation> animation, Guest<Stream> stream);
Guest<Animation> AnimationLoad(Env& g, u32 name);
u32 AnimationSave(Env& g, Guest<Animation> animation, u32 name);
u32 AnimationMakeRelative(Env& g, Guest<Animation> animation, s32 node_count, f32 time);

}  // namespace qv::game
