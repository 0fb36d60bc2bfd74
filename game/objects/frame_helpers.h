#pragma once
// What the object code does with engine frames and models: rotating and moving frames
// about their own axes or a pivot, setting an object's matrix and its per-part boxes,
// visiting a model's parts with the game's callbacks, two name-to-code tables, the
// rotation setters of the two-dimensional transform plugin, the type check that throws and
// the object list's erase.

#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

// Object methods.
void ObjectRotateInPlace(Env& g, Guest<Object> self, u32 axis, f32 angle);
u32 ObjectSetMatrix(Env& g, Guest<Object> self, u32 matrix);
u32 ObjectComputePartBoxes(Env& g, Guest<Object> self, u32 out, u32 flags, u32 extra);

void FrameRotateAboutAt(Env& g, u32 frame, u32 pivot, f32 angle);
void FrameRotateAboutUp(Env& g, u32 frame, u32 pivot, f32 angle);
void FrameTranslateLocal(Env& g, u32 frame, u32 v);
u32 GetEntryWorldMatrix(Env& g, u32 record, u32 index);
u32 ModelWriteChecked(Env& g, u32 model, u32 stream);

// The part visitors' walks.
u32 ModelGetPart(Env& g, u32 model, u32 index);
f64 ModelPartSpan(Env& g, u32 model);
u32 ModelVisitParts(Env& g, u32 model);
u32 ModelVisitWithRecord(Env& g, u32 model, u32 record);
u32 ModelCountMarkedParts(Env& g, u32 model);

u32 FrameFindPluginWord(Env& g, u32 model);
u32 CountRegisteredCallback(Env& g, u32 object, u32 counter);
u32 ApplyGlobalCallback(Env& g, u32 part);
u32 LookupCodeA(Env& g, u32 name);
u32 LookupCodeB(Env& g, u32 name);
u32 Transform2DSetRotationA(Env& g, u32 object, f32 angle);
u32 Transform2DSetRotationB(Env& g, u32 object, f32 angle);
u32 CheckOrThrow(Env& g, u32 object);
// On the list: the node that followed the one erased.
u32 ObjectListErase(Env& g, Guest<ObjectList> self, u32 node);

// Shared by the visitors: the model's parts walked with a callback (asserting the model);
// the part's world matrix in its model's space, written to `out`; the position of a
// modelling matrix into `position` and scaled by the pivot multiplier into `scaled`.
u32 VisitParts(Env& g, u32 model, u32 callback, u32 data);
u32 ModelSpaceMatrix(Env& g, u32 part, u32 part_world, u32 out);
void ScaledPosition(Env& g, u32 matrix, u32 position, u32 scaled);
// Rotates the frame about the axis row at `axis_offset` of its modelling matrix, about the
// pivot.
void RotateAboutPivot(Env& g, u32 frame, u32 pivot, u32 axis_offset, f32 angle);

}  // namespace qv::game
