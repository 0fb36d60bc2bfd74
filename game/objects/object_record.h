#pragma once
// The clip entry's initialiser and equality, the small record initialisers of the object's
// members, and the object's destructor body.

#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

u32 ClipEntryInit(Env& g, Guest<ClipEntry> self);
// 1 when the two entries are equal, their floats compared as floats.
u32 ClipEntryEquals(Env& g, Guest<ClipEntry> self, u32 other);
// Initialisers that run one initialiser on the record itself and give the record.
u32 ClipPlayRecordInit(Env& g, u32 self);
u32 ScrollLayerInit(Env& g, Guest<ScrollLayer> self);
u32 PartQueryInit(Env& g, u32 self);
u32 RecordCInit(Env& g, u32 self);
u32 PartVisitorRecordInit(Env& g, u32 self);
// A two-word record {0, 1}.
u32 PairInit(Env& g, Guest<Pair> self);
u32 ObjectDestroy(Env& g, Guest<Object> self);

}  // namespace qv::game
