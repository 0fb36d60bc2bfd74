#pragma once
// Which animation a model supports, its pivot frame and position; the part callbacks that
// count and require skinned geometry, find a part by its frame's name and deform a part
// with a wave; a box hit by a probe and a box made as wide in z as in x; and the small
// accessors, initialisers and deleting destructors of the module's records.

#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

u32 ModelClassify(Env& g, u32 model);
u32 ModelHasMorphParts(Env& g, u32 model);
u32 ModelGetPivotFrame(Env& g, u32 model);
void ModelSetPosition(Env& g, u32 model, u32 position);
u32 PartCountWithoutExtension(Env& g, u32 part, u32 counter);
u32 PartRequireExtension(Env& g, u32 part, u32 flag);
u32 PartFindByFrameName(Env& g, u32 part, u32 search);
u32 PartWaveDeform(Env& g, u32 part, u32 time);
u32 BoxHitByProbe(Env& g, u32 box, u32 probe);
f64 FloatMin(Env& g, f32 a, f32 b);
u32 BoxEqualiseHorizontal(Env& g, u32 box);

// Object methods.
u32 ObjectClearModel(Env& g, Guest<Object> self);
u32 ObjectFlagsClear(Env& g, Guest<Object> self);
u32 ObjectPlayFlag4(Env& g, Guest<Object> self);
u32 GetMember10(Env& g, u32 self);

// Records: initialisers and destructor bodies give the record; the deleting destructors
// free it when bit 0 of the flags is set.
u32 PairInitZeroOne(Env& g, Guest<Pair> self);
u32 QuadClear(Env& g, u32 self);
u32 ResourceNodeDestroy(Env& g, u32 self);
u32 ResourceNodeDelete(Env& g, u32 self, u32 flags);
u32 ObjectTableRecordDeleteA(Env& g, u32 self, u32 flags);
u32 ObjectTableRecordDeleteACopy(Env& g, u32 self, u32 flags);
u32 ObjectTableRecordDeleteB(Env& g, u32 self, u32 flags);
// The bounds job: its node boxes (+16), then the job.
void FreeRecordAndBuffer(Env& g, u32 record);

}  // namespace qv::game
