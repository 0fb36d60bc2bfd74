#pragma once
// One object's record in the object chunk: the 848-byte record, then its model unless an
// object written before it carries the same model name (the reader then copies that one).
// A model is skipped only when an object before it in the list carries its name, so a group
// sharing a name stores its model with its first object.

#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

u32 ObjectRead(Env& g, Guest<Object> self, u32 stream, u32 use_embedded, u32 a3, u32 a4, u32 world,
               u32 table);
u32 ObjectWrite(Env& g, Guest<Object> self, u32 stream, u32 a2, u32 table);

}  // namespace qv::game
