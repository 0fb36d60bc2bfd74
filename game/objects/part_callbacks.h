#pragma once
// The callbacks the object code hands to the engine's part, material and frame walks (each
// gives the element to go on or 0 to stop), the bind matrices of an animation record, and
// two queries: a part's key time and a frame's rotation about a pivot.

#include "runtime/guest.h"

namespace qv::game {

u32 PartAttachAnimationRecord(Env& g, u32 part, u32 record);
u32 PartBindAnimationRecord(Env& g, u32 part, u32 record);
// Writes at most the record's node count of matrices.
void AnimationRecordSetBindMatrices(Env& g, u32 record, u32 skin);
u32 PartStartKeyTable(Env& g, u32 part, u32 key_table_word);
u32 PartAdvanceInterpolator(Env& g, u32 part, u32 delta_word);
u32 PartSetupMorphKeys(Env& g, u32 part, u32 flag);
u32 PartDetectSkin(Env& g, u32 part, u32 flag);
u32 PartVisibleToCamera(Env& g, u32 part, u32 flag);
u32 PartForAllMaterials(Env& g, u32 part, u32 data);
u32 PartGetAttachedRecord(Env& g, u32 part, u32 out);
u32 FrameFindHierarchy(Env& g, u32 frame, u32 result);
f64 PartAnimationTime(Env& g, u32 model, u32 part);
u32 FrameRotateAboutPivot(Env& g, u32 frame, u32 pivot, f32 angle);

// The skin data of a part's geometry (0 without a geometry), shared by the skinned routines.
u32 PartSkinData(Env& g, u32 part);

}  // namespace qv::game
