#pragma once
// What the object code does with a whole engine model: loading and placing it, destroying
// it out of its world, loading a hierarchy animation by name, starting and advancing the
// animation of its parts, counting its parts and asking whether every part is skinned.

#include "runtime/guest.h"

namespace qv::game {

u32 ModelLoadPlaced(Env& g, u32 stream, u32 world, u32 transform, u32 out_record, u32 add);
u32 ModelDestroyInWorld(Env& g, u32 model, u32 world);
u32 LoadHierarchyAnimationByName(Env& g, u32 name);
u32 ModelStartHierarchyAnimation(Env& g, u32 model, u32 animation);
u32 ModelStartKeyTableAnimation(Env& g, u32 model, u32 key_table);
void ModelAdvanceKeyTable(Env& g, u32 model, f32 delta);
void ModelAdvancePartInterpolators(Env& g, u32 model, f32 delta);
u32 ModelCountParts14093(Env& g, u32 model);
// Callers push a second word, which it does not read.
u32 ModelPartQueryMode(Env& g, u32 model, u32 unused);

// Walks the parts with a callback whose data is the address of one local word starting at
// `value`; gives the word the walk left.
u32 VisitWithWord(Env& g, u32 model, u32 callback, u32 value);

}  // namespace qv::game
