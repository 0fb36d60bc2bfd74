#pragma once
// The keyframe player of a skeleton: the current animation, the time moved forward or
// backward with wrap-around at the duration, keyframes fetched from the animation's array
// in order into the previous- and next-key blocks, the pose interpolated between them, the
// time and loop callbacks; and the poses of several skeletons combined.

#include "engine/collision/animations.h"
#include "engine/collision/skeletons.h"
#include "runtime/guest.h"

namespace qv::game {

u32 SkeletonSetAnimation(Env& g, Guest<Skeleton> skeleton, Guest<Animation> animation);
u32 SkeletonAdvance(Env& g, Guest<Skeleton> skeleton, f32 dt);
u32 SkeletonAdvanceRotTrans(Env& g, Guest<Skeleton> skeleton, f32 dt);
u32 SkeletonRewind(Env& g, Guest<Skeleton> skeleton, f32 dt);
u32 SkeletonSetTime(Env& g, Guest<Skeleton> skeleton, f32 time);
Guest<Skeleton> SkeletonSetTimeCallback(Env& g, Guest<Skeleton> skeleton, SkeletonCallback fn,
                                        f32 time, u32 data);
Guest<Skeleton> SkeletonSetLoopCallback(Env& g, Guest<Skeleton> skeleton, SkeletonCallback fn,
                                        u32 data);
u32 SkeletonCopyPose(Env& g, Guest<Skeleton> destination, Guest<Skeleton> source);
u32 SkeletonBlend(Env& g, Guest<Skeleton> out, Guest<Skeleton> in1, Guest<Skeleton> in2, f32 alpha);
u32 SkeletonAdd(Env& g, Guest<Skeleton> out, Guest<Skeleton> in1, Guest<Skeleton> in2);
u32 SkeletonBlendPartial(Env& g, Guest<Skeleton> out, Guest<Skeleton> in1, Guest<Skeleton> in2,
                         f32 alpha);
u32 SkeletonAddPartial(Env& g, Guest<Skeleton> out, Guest<Skeleton> base, Guest<Skeleton> delta);
s32 SkeletonFindNode(Env& g, Guest<Skeleton> skeleton, s32 id);

}  // namespace qv::game
