#pragma once
// The skin payload in a geometry's extension data, the older payload of model parts, the
// model-part skeleton word, and how a part is switched to the skin pipeline.
// The skin readers size their blocks in 64 bits and refuse a native palette that indexes past
// its bones.

#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kSkinBoneMarker = 0xDEADDEAD;

s32 GeometrySkinStreamSize(Env& g, u32 geometry, u32 offset, u32 size);
u32 GeometrySkinStreamWrite(Env& g, u32 stream, u32 length, u32 geometry, u32 offset, u32 size);
u32 GeometrySkinStreamRead(Env& g, u32 stream, u32 length, u32 geometry, u32 offset, u32 size);
u32 PartSkinStreamRead(Env& g, u32 stream, u32 length, u32 part, u32 offset, u32 size);
u32 PartSkinStreamWrite(Env& g, u32 stream, u32 length, u32 part, u32 offset, u32 size);
s32 PartSkinStreamSize(Env& g, u32 part, u32 offset, u32 size);
u32 PartSkeletonConstructor(Env& g, u32 part, u32 offset, u32 size);
u32 PartSkeletonDestructor(Env& g, u32 part, u32 offset, u32 size);
u32 PartSkeletonCopy(Env& g, u32 destination, u32 source, u32 offset, u32 size);
u32 PartSetSkeleton(Env& g, u32 part, u32 skeleton);
u32 PartGetSkeleton(Env& g, u32 part);
u32 PartUseSkinPipeline(Env& g, u32 part);
u32 PartSkinPostRead(Env& g, u32 part, u32 offset, u32 size);
u32 PartSkinSelect(Env& g, u32 part, u32 a, u32 b, u32 c);
u32 PartSetSkinPipeline(Env& g, u32 part, s32 variant);
u32 PartUseSkinPipelineIfSkinned(Env& g, u32 part);
u32 PartSkinPipelineData(Env& g, u32 part);

}  // namespace qv::game
