#pragma once
// Delta animations: tracks of linear weight keys, one track per delta target, with their
// chunk (type 0x1E) by stream and by file name, and their playback on model parts, which
// computes the parts' weights for the next render.
// The reader sizes its blocks in 64 bits and reads a link outside the track's keys as the
// track's end; playback ends a track whose keys go round a cycle that takes no time.

#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kDeltaAnimationChunk = 0x1E;
constexpr u32 kDeltaAnimationFormat = 256;
constexpr s32 kDeltaKeyNoNext = -1;

struct DeltaAnimation : GuestRecord<8> {
  auto track_count() const { return Field<u32, 0>(); }
  auto tracks() const { return Field<u32, 4>(); }
};

struct DeltaAnimTrack : GuestRecord<8> {
  auto key_count() const { return Field<u32, 0>(); }
  auto keys() const { return Field<u32, 4>(); }
};

struct DeltaAnimKey : GuestRecord<20> {
  auto start() const { return Field<f32, 0>(); }
  auto end() const { return Field<f32, 4>(); }
  auto duration() const { return Field<f32, 8>(); }
  auto inverse_duration() const { return Field<f32, 12>(); }
  auto next() const { return Field<s32, 16>(); }
};

u32 DeltaAnimationCreate(Env& g, u32 track_count);
u32 DeltaAnimationDestroy(Env& g, u32 animation);
u32 DeltaAnimationAllocKeys(Env& g, u32 animation, u32 track, u32 key_count);
u32 DeltaAnimationFreeKeys(Env& g, u32 animation, u32 track);
u32 DeltaAnimationGetTrackCount(Env& g, u32 animation);
u32 DeltaAnimationGetKeyCount(Env& g, u32 animation, u32 track);
u32 DeltaAnimationSetKey(Env& g, u32 animation, u32 track, u32 key, f32 start, f32 end,
                         f32 duration, s32 next);
u32 DeltaAnimationSetKeyStart(Env& g, u32 animation, u32 track, u32 key, f32 value);
u32 DeltaAnimationSetKeyEnd(Env& g, u32 animation, u32 track, u32 key, f32 value);
u32 DeltaAnimationSetKeyDuration(Env& g, u32 animation, u32 track, u32 key, f32 value);
u32 DeltaAnimationSetKeyNext(Env& g, u32 animation, u32 track, u32 key, s32 next);
f32 DeltaAnimationGetKeyStart(Env& g, u32 animation, u32 track, u32 key);
f32 DeltaAnimationGetKeyEnd(Env& g, u32 animation, u32 track, u32 key);
f32 DeltaAnimationGetKeyDuration(Env& g, u32 animation, u32 track, u32 key);
s32 DeltaAnimationGetKeyNext(Env& g, u32 animation, u32 track, u32 key);

u32 DeltaAnimationStreamSize(Env& g, u32 animation);
u32 DeltaAnimationStreamWrite(Env& g, u32 animation, u32 stream);
u32 DeltaAnimationStreamRead(Env& g, u32 stream);
u32 DeltaAnimationLoad(Env& g, u32 name);
u32 DeltaAnimationSave(Env& g, u32 animation, u32 name);

u32 PartDeltaSetAnimation(Env& g, u32 part, u32 animation);
u32 PartDeltaGetAnimation(Env& g, u32 part);
u32 PartDeltaAdvance(Env& g, u32 part, f32 delta_time);
f32 PartDeltaGetTime(Env& g, u32 part);
u32 PartDeltaSetLoopCallback(Env& g, u32 part, u32 callback, u32 data);
u32 PartDeltaGetLoopCallback(Env& g, u32 part, Out<u32> data);
u32 PartDeltaSetKey(Env& g, u32 part, u32 track, s32 key);
s32 PartDeltaGetKeyIndex(Env& g, u32 part, u32 track);
u32 PartDeltaSetTrackTime(Env& g, u32 part, u32 track, f32 time);
f32 PartDeltaGetTrackTime(Env& g, u32 part, u32 track);

}  // namespace qv::game
