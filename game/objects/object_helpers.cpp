/*
 * Small routines on game objects, their clips, resources and the object table, most of them a few
 * reads or writes on one guest record. They work on guest memory through typed views and keep no
 * state of their own. Some neighbours are called directly in C++, others through g.Call by their
 * guest symbol, which is also how a test's fake can take their place. The rows at the end tie the
 * routines to their guest entries and calling conventions. Initialisers and deleting destructors
 * hand back the address they were given.
 */
#include "game/objects/object_helpers.h"

#include "game/common/guest_calls.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/common/trivial_methods.h"
#include "game/objects/object_records.h"
#include "game/objects/object_table.h"
#include "game/records/world_root.h"
#include "symbols/game/camera.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game {
namespace detail {
void EntryNotListed();  // not constexpr: an entry missing from its table does not compile
}  // namespace detail
namespace {

// Stands for no slot. ObjectGetClip answers 0 for it, and ObjectRestartAnimation passes it on for
// an object that plays its single built-in clip.
constexpr u32 kNoSlot = 0xFFFFFFFF;

// The word each single-word initialiser clears, by entry.
struct EntryOffset {
  u32 entry;
  u32 offset;
};
constexpr EntryOffset kClearedWords[] = {{0x1169F, 8}, {0x11F23, 12}};
// Runs at compile time only, so the offset ends up as a constant and a wrong entry can't reach the
// running program.
consteval u32 ClearedWordFor(u32 entry) {
  for (const EntryOffset& e : kClearedWords) {
    if (e.entry == entry) return e.offset;
  }
  detail::EntryNotListed();
  return 0;
}

// Shared tail of the deleting destructors. Only bit 0 counts: flags of 1 or 3 free the block, 0 or
// 2 keep it. The address is returned either way, and after a free it must not be read through.
u32 DeleteIfFlagged(Env& g, u32 self, u32 flags) {
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self);
  return self;
}

}  // namespace

// The single-clip answer is a byte, so the upper bits of the result word are masked off. Such an
// object gets its built-in clip whatever the index, kNoSlot included. Otherwise index 2 gives the
// array's address plus two entries; the index must lie within the array.
u32 ObjectGetClip(Env& g, Guest<Object> self, u32 index) {
  const Object o = g[self];
  if ((g.Call(sym::game::ObjectUsesSingleClip, self.address) & 0xFF) != 0)
    return o.builtin_clip().Address();
  if (index == kNoSlot) return 0;
  return o.clips().Address() + ClipEntry::kSize * index;
}

// Decides by the flag in the object's kind, without the guest call ObjectGetClip makes. The result
// is 0 when a multi-clip object has no current clip.
u32 ObjectCurrentClip(Env& g, Guest<Object> self) {
  const Object o = g[self];
  if ((o.kind() & kObjectSingleClip) != 0) return o.builtin_clip().Address();
  return o.current_clip();
}

// Looks only at the current clip word, so an object's built-in clip plays no part here, unlike in
// ObjectCurrentClip.
u32 ObjectCurrentClipFlag200(Env& g, Guest<Object> self) {
  const u32 clip = g[self].current_clip();
  if (clip == 0) return 0;
  return (g[Guest<ClipEntry>{clip}].clip_flags() & kClipFlag200) != 0 ? 1 : 0;
}

u32 ObjectRestartAnimation(Env& g, Guest<Object> self) {
  const Object o = g[self];
  u32 slot = kNoSlot;
  const u32 clip = o.current_clip();
  // The clip is tested for 0 before its resource is read through it. If any of the three
  // conditions fails, only a single-clip object may still restart, and then with slot still at
  // kNoSlot.
  if (ObjectFlag576Bit1(g, self) != 0 && clip != 0 && g[Guest<ClipEntry>{clip}].resource() != 0) {
    slot = g.Call(sym::game::ObjectCurrentSlot, self.address);
  } else if ((g.Call(sym::game::ObjectUsesSingleClip, self.address) & 0xFF) == 0) {
    return 0;
  }
  return g.Call(sym::game::ObjectRestartSlot, self.address, slot);
}

// Without a model no slot is asked for, and the answer is the zero constant in guest memory,
// widened from f32.
f64 ObjectClipFloat(Env& g, Guest<Object> self) {
  if (g[self].model() == 0) return g.Load<f32>(kFloatZero.address);
  return g.Call(sym::game::ObjectSlotFloat, self.address,
                g.Call(sym::game::ObjectCurrentSlot, self.address));
}

// The stream is asserted first, so a null one is reported even for an object without a model. Any
// nonzero result of the writer becomes 1.
u32 ObjectWriteModel(Env& g, Guest<Object> self, u32 stream) {
  GuestAssert(g, stream != 0, 0, 0, 0, 0);
  const u32 model = g[self].model();
  if (model == 0) return 0;
  return g.Call(sym::game::ModelWriteChecked, model, stream) != 0 ? 1 : 0;
}

// For a kind of 16 (binary 10000) this gives 0 and ObjectFlag576Bit4 gives 1.
u32 ObjectFlag576Bit1(Env& g, Guest<Object> self) {
  return (g[self].kind() >> 1) & 1;
}

u32 ObjectFlag576Bit4(Env& g, Guest<Object> self) {
  return (g[self].kind() >> 4) & 1;
}

// The stored count is trusted only while there is a model; without one the answer is 0 whatever
// the field holds.
u32 ObjectPartBoxCount(Env& g, Guest<Object> self) {
  const Object o = g[self];
  return o.model() != 0 ? u32{o.part_box_count()} : 0;
}

u32 ObjectHasRecordWord(Env& g, Guest<Object> self) {
  const u32 state = g[self].anim_state();
  return state != 0 && g[Guest<AnimState>{state}].record_word() != 0 ? 1 : 0;
}

// The model word is passed on as it stands, also when it is 0; only the view is asserted.
u32 ObjectApplyToCamera(Env& g, Guest<Object> self, u32 view) {
  GuestAssert(g, view != 0, 0, 0, 0, 0);
  return g.Call(sym::game::CameraLookAtModel, view, u32{g[self].model()}, 0);
}

// Hands the object's own in_world value back to the setter, so the world is the only thing the
// caller chooses.
u32 ObjectResetInWorld(Env& g, Guest<Object> self, u32 world) {
  return g.Call(sym::game::ObjectSetInWorld, self.address, world, u32{g[self].in_world()}, 0);
}

void ObjectAfterInsert(Env& g, Guest<Object> self) {
  g.Call(sym::game::ObjectAfterInsertA, self.address);
  g.Call(sym::game::ObjectPlayIfFlagged, self.address);
  g.Call(sym::game::ObjectAfterInsertB, self.address);
}

// Does nothing for a handle that leads to no object or when there is no current camera controller.
// The second test is needed because ObjectApplyToCamera asserts on a null view.
void HandleApplyToModel(Env& g, Guest<ObjectTable> self, u32 handle) {
  const u32 object = ObjectFromHandle(g, self, handle);
  if (object == 0) return;
  const Guest<CameraController> view = CurrentCameraController(g);
  if (view) ObjectApplyToCamera(g, Guest<Object>{object}, view.address);
}

u32 ResourceAddUse(Env& g, Guest<Resource> self) {
  const Resource r = g[self];
  r.use_count() = r.use_count() + 1;
  return r.use_count();
}

// The count stops at 0 and never wraps: from 2, three calls give 1, 0 and 0. A result of 0
// therefore doesn't tell whether this call dropped the last use.
u32 ResourceDropUse(Env& g, Guest<Resource> self) {
  const Resource r = g[self];
  if (r.use_count() == 0) return 0;
  r.use_count() = r.use_count() - 1;
  return r.use_count();
}

u32 ResourceInUse(Env& g, Guest<Resource> self) {
  return g[self].use_count() != 0 ? 1 : 0;
}

// The two object words are simply forgotten; nothing they refer to is released here. Both names
// are emptied by their first byte, and the bytes after it stay.
u32 ResourceClear(Env& g, Guest<Resource> self) {
  const Resource r = g[self];
  r.id() = 0;
  r.kind2_object() = 0;
  r.kind16_object() = 0;
  r.use_count() = 0;
  r.kind() = 0;
  r.flags() = 0;
  r.name()[0] = 0;
  r.second_name()[0] = 0;
  return self.address;
}

// Answers 0 before touching self when the source has neither object. Otherwise both object words
// and the kind are taken over and self is marked as borrowing, with its other flags kept. Id,
// names and use count stay its own.
u32 ResourceShareFrom(Env& g, Guest<Resource> self, u32 other) {
  const Resource from = g[Guest<Resource>{other}];
  if (from.kind2_object() == 0 && from.kind16_object() == 0) return 0;
  const Resource r = g[self];
  r.kind2_object() = u32{from.kind2_object()};
  r.kind16_object() = u32{from.kind16_object()};
  r.kind() = u32{from.kind()};
  r.flags() = r.flags() | kResourceBorrowed;
  return 1;
}

// The sum is formed in f64 and then rounded as the guest's current precision setting asks, not
// forced to f32. An equal sum, such as 1 + 2 against 3, gives 0 here and 1 in FloatSumNotLess; a
// NaN gives 0 in both.
u32 FloatSumGreater(Env& g, f32 limit, f32 a, f32 b) {
  return cpu::ApplyPrecision(g.ctx, f64{a} + f64{b}) > limit ? 1 : 0;
}

u32 FloatSumNotLess(Env& g, f32 limit, f32 a, f32 b) {
  return cpu::ApplyPrecision(g.ctx, f64{a} + f64{b}) >= limit ? 1 : 0;
}

// Both ends are excluded: around 10 with radius 2, an x of 9 gives 1 while 8 and 12 give 0. A
// radius of 0 leaves no x that fits.
u32 FloatWithinRange(Env& g, f32 x, f32 centre, f32 radius) {
  const f64 low = cpu::ApplyPrecision(g.ctx, f64{centre} - f64{radius});
  const f64 high = cpu::ApplyPrecision(g.ctx, f64{centre} + f64{radius});
  return low < x && x < high ? 1 : 0;
}

// Tells whether folder and name joined fit in 256 bytes with the closing zero: lengths 224 and 31
// make 255 and fit, 225 and 31 do not. A name of more than 32 characters counts as 32.
bool FolderAndNameFit(Env& g, u32 folder, u32 name) {
  constexpr u32 kPathSize = 256;
  constexpr u32 kNameLength = 32;
  // The limit is tested before the byte is loaded, so a text without an end is never read beyond
  // it.
  const auto length = [&g](u32 text, u32 limit) {
    u32 n = 0;
    while (n < limit && g.Load<u8>(text + n) != 0) ++n;
    return n;
  };
  return length(folder, kPathSize) + length(name, kNameLength) < kPathSize;
}

void ObjectTableCacheClear(Env& g, u32 cache) {
  GuestMemset(g, cache, 0, ObjectTable::kCacheSlots * 4);
}

u32 ObjectTableClearCache(Env& g, Guest<ObjectTable> self) {
  ObjectTableCacheClear(g, g[self].cache().Address());
  return 1;
}

u32 ObjectTableCacheInit(Env& g, u32 cache) {
  ObjectTableCacheClear(g, cache);
  return cache;
}

u32 ScrollLayerReset(Env& g, Guest<ScrollLayer> self) {
  const ScrollLayer s = g[self];
  s.offset_a() = 0;
  s.offset_b() = 0;
  return self.address;
}

// One body serves both entries, with the entry address choosing the offset: for 0x11F23 and a
// record at 0x100 the word at 0x10C is cleared.
template <u32 kEntry>
u32 ClearWordInit(Env& g, u32 self) {
  g.Store<u32>(self + ClearedWordFor(kEntry), 0);
  return self;
}
// The template's body is visible in this file alone, so other sources can link only to the two
// forms instantiated here.
template u32 ClearWordInit<0x1169F>(Env&, u32);
template u32 ClearWordInit<0x11F23>(Env&, u32);

// The name is emptied by its first byte only. An unused slot carries an id of all ones, which
// keeps it apart from id 0.
u32 NamedSlotReset(Env& g, Guest<NamedSlot> self) {
  const NamedSlot s = g[self];
  s.id() = 0xFFFFFFFF;
  s.value() = 0;
  s.name()[0] = 0;
  return self.address;
}

// Clears the pointer without freeing a block, so it suits an object that owns none yet.
u32 ObjectClearBuffer(Env& g, Guest<Object> self) {
  g[self].part_boxes() = 0;
  return self.address;
}

u32 ObjectTableRecordADestroy(Env& g, u32 self) {
  return StoreVtable(g, self, kObjectTableRecordAVtable);
}

u32 ObjectTableRecordBDestroy(Env& g, u32 self) {
  return StoreVtable(g, self, kObjectTableRecordBVtable);
}

u32 IdAllocatorDestroy(Env& g, Guest<IdAllocator> self) {
  return StoreVtable(g, self.address, kIdAllocatorVtable);
}

// The destructor has to run before the block is freed, since it still works on the record. The
// other deleting destructors here keep the same order.
u32 ObjectTableDeletingDestroy(Env& g, Guest<ObjectTable> self, u32 flags) {
  g.Call(sym::game::ObjectTableDestroy, self.address);
  return DeleteIfFlagged(g, self.address, flags);
}

u32 RecordADeletingDestroy(Env& g, u32 self, u32 flags) {
  g.Call(sym::game::RecordDestructorA, self);
  return DeleteIfFlagged(g, self, flags);
}

u32 ObjectTableRecordBDeletingDestroy(Env& g, u32 self, u32 flags) {
  ObjectTableRecordBDestroy(g, self);
  return DeleteIfFlagged(g, self, flags);
}

u32 RecordBDeletingDestroy(Env& g, u32 self, u32 flags) {
  g.Call(sym::game::ResourceNodeDestroy, self);
  return DeleteIfFlagged(g, self, flags);
}

void BindTexture(Env&, u32, u32) {}

// The empty methods of the family: no effect, the result word left as it came.
template <u32 kEntry>
void EmptyMethod(u32 /*self*/) {}

namespace {

// The convention in a row must match how guest code calls the entry: routines that take a record
// first are Thiscall, the float comparisons Cdecl. FolderAndNameFit has no row and is for C++
// callers.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ObjectGetClip),
    QV_SYMBOL_ROW(Thiscall, game::ObjectCurrentClip),
    QV_SYMBOL_ROW(Thiscall, game::ObjectCurrentClipFlag200),
    QV_SYMBOL_ROW(Thiscall, game::ObjectRestartAnimation),
    QV_SYMBOL_ROW(Thiscall, game::ObjectClipFloat),
    QV_SYMBOL_ROW(Thiscall, game::ObjectWriteModel),
    QV_SYMBOL_ROW(Thiscall, game::ObjectFlag576Bit1),
    QV_SYMBOL_ROW(Thiscall, game::ObjectFlag576Bit4),
    QV_SYMBOL_ROW(Thiscall, game::ObjectPartBoxCount),
    QV_SYMBOL_ROW(Thiscall, game::ObjectHasRecordWord),
    QV_SYMBOL_ROW(Thiscall, game::ObjectApplyToCamera),
    QV_SYMBOL_ROW(Thiscall, game::ObjectResetInWorld),
    QV_SYMBOL_ROW(Thiscall, game::ObjectAfterInsert),
    QV_SYMBOL_ROW(Thiscall, game::HandleApplyToModel),
    QV_SYMBOL_ROW(Thiscall, game::ResourceAddUse),
    QV_SYMBOL_ROW(Thiscall, game::ResourceDropUse),
    QV_SYMBOL_ROW(Thiscall, game::ResourceInUse),
    QV_SYMBOL_ROW(Thiscall, game::ResourceClear),
    QV_SYMBOL_ROW(Thiscall, game::ResourceShareFrom),
    QV_SYMBOL_ROW(Cdecl, game::FloatSumGreater),
    QV_SYMBOL_ROW(Cdecl, game::FloatSumNotLess),
    QV_SYMBOL_ROW(Cdecl, game::FloatWithinRange),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableCacheClear),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableClearCache),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableCacheInit),
    QV_SYMBOL_ROW(Thiscall, game::ScrollLayerReset),
    QV_SYMBOL_ROW(Thiscall, game::ClearWordInit<0x1169F>),
    QV_SYMBOL_ROW(Thiscall, game::ClearWordInit<0x11F23>),
    QV_SYMBOL_ROW(Thiscall, game::NamedSlotReset),
    QV_SYMBOL_ROW(Thiscall, game::ObjectClearBuffer),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableRecordADestroy),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableRecordBDestroy),
    QV_SYMBOL_ROW(Thiscall, game::IdAllocatorDestroy),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableDeletingDestroy),
    QV_SYMBOL_ROW(Thiscall, game::RecordADeletingDestroy),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableRecordBDeletingDestroy),
    QV_SYMBOL_ROW(Thiscall, game::RecordBDeletingDestroy),
    QV_SYMBOL_ROW(Cdecl, game::BindTexture),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x11AAA>),
};

}  // namespace
}  // namespace qv::game
