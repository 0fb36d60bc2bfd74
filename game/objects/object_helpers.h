#pragma once
// The small methods of game objects and resource records (clip access, flag tests, the
// camera handle command, the after-insert hook, use counting and sharing), the float range
// tests, the handle cache's clearing, and the family of small initialisers, destructors
// and empty methods beside them.

#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

// Object methods.
u32 ObjectGetClip(Env& g, Guest<Object> self, u32 index);
u32 ObjectCurrentClip(Env& g, Guest<Object> self);
u32 ObjectCurrentClipFlag200(Env& g, Guest<Object> self);
u32 ObjectRestartAnimation(Env& g, Guest<Object> self);
f64 ObjectClipFloat(Env& g, Guest<Object> self);
u32 ObjectWriteModel(Env& g, Guest<Object> self, u32 stream);
u32 ObjectFlag576Bit1(Env& g, Guest<Object> self);
u32 ObjectFlag576Bit4(Env& g, Guest<Object> self);
u32 ObjectPartBoxCount(Env& g, Guest<Object> self);
u32 ObjectHasRecordWord(Env& g, Guest<Object> self);
u32 ObjectApplyToCamera(Env& g, Guest<Object> self, u32 view);
u32 ObjectResetInWorld(Env& g, Guest<Object> self, u32 world);
void ObjectAfterInsert(Env& g, Guest<Object> self);
// On the object table: hands the model of the handle's object to the scene's camera.
void HandleApplyToModel(Env& g, Guest<ObjectTable> self, u32 handle);

// Resource-record methods.
u32 ResourceAddUse(Env& g, Guest<Resource> self);
// Never below 0.
u32 ResourceDropUse(Env& g, Guest<Resource> self);
u32 ResourceInUse(Env& g, Guest<Resource> self);
u32 ResourceClear(Env& g, Guest<Resource> self);
// Borrows the other record's engine object, marking it not owned.
u32 ResourceShareFrom(Env& g, Guest<Resource> self, u32 other);

// Sums at the precision the x87 control word selects, compared as floats (unordered: 0).
u32 FloatSumGreater(Env& g, f32 limit, f32 a, f32 b);
u32 FloatSumNotLess(Env& g, f32 limit, f32 a, f32 b);
u32 FloatWithinRange(Env& g, f32 x, f32 centre, f32 radius);

// The handle cache (the table's +4) and the table.
void ObjectTableCacheClear(Env& g, u32 cache);
u32 ObjectTableClearCache(Env& g, Guest<ObjectTable> self);
u32 ObjectTableCacheInit(Env& g, u32 cache);

// Whether a folder (at most 256 characters read) joined with a name (at most 32) fits a
// 256-byte path with its terminator, as the file names built of them must.
bool FolderAndNameFit(Env& g, u32 folder, u32 name);
// Virtual method `slot` of a record, read from its table at each call.
template <class Signature>
GuestFn<Signature, Convention::kThiscall> VirtualSlot(Env& g, u32 record, u32 slot) {
  return {g.Load<u32>(g.Load<u32>(record) + 4 * slot)};
}

// The family; the initialisers and destructor bodies give the record, the deleting
// destructors free it when bit 0 of the flags is set.
u32 ScrollLayerReset(Env& g, Guest<ScrollLayer> self);
// Clears one word, at the offset its entry has.
template <u32 kEntry>
u32 ClearWordInit(Env& g, u32 self);
u32 NamedSlotReset(Env& g, Guest<NamedSlot> self);
u32 ObjectClearBuffer(Env& g, Guest<Object> self);
u32 ObjectTableRecordADestroy(Env& g, u32 self);
u32 ObjectTableRecordBDestroy(Env& g, u32 self);
u32 IdAllocatorDestroy(Env& g, Guest<IdAllocator> self);
u32 ObjectTableDeletingDestroy(Env& g, Guest<ObjectTable> self, u32 flags);
u32 RecordADeletingDestroy(Env& g, u32 self, u32 flags);
u32 ObjectTableRecordBDeletingDestroy(Env& g, u32 self, u32 flags);
u32 RecordBDeletingDestroy(Env& g, u32 self, u32 flags);
void BindTexture(Env& g, u32 texture, u32 stage);

}  // namespace qv::game
