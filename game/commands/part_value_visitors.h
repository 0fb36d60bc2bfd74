#pragma once
// The visitors that change how every part of a model is drawn: the colour and the alpha of
// all its materials and bits of each part geometry's format flags (the lit flag 0x20 among
// them); two by handle, one on an object.

#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

// On the object table, which they take from the world root instead; nothing for a handle
// that names no object with a model.
void HandleSetPartValue(Env& g, const kernel::Args& args, Guest<ObjectTable> self, u32 handle,
                        u32 colour);
void HandleSetPartFlags(Env& g, Guest<ObjectTable> self, u32 handle, u32 mask, u32 on);

// Part callbacks of the engine's part walker (part, address of the value record): the
// part, so that the walk goes on.
u32 PartSetMaterialColour(Env& g, u32 part, u32 colour);
u32 PartSetGeometryFlags(Env& g, u32 part, u32 flags);
u32 PartSetMaterialAlpha(Env& g, u32 part, u32 alpha);

// The object's parts walked with the alpha callback; ecx is not used.
void ObjectForAllParts(Env& g, u32 self, u32 object, u32 alpha);

}  // namespace qv::game
