/*
 * Builds the object table in place in guest memory, takes it down in reverse order, and runs walks
 * over its two lists. Construction and destruction both keep an ExceptionFrame whose state says
 * which members are standing, and ObjectTableMembersCleanup reads that state when a guest
 * exception passes. The state therefore has to move in step with the members. The walks hand
 * WalkList a callback that returns true to stop and false to go on.
 */
#include "game/objects/table_construction.h"

#include "engine/core/string_functions.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/objects/object_helpers.h"
#include "game/objects/object_records.h"
#include "game/objects/table_lookups.h"
#include "game/objects/table_population.h"
#include "symbols/engine/core.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kClipChunk = 0x26AA607;
constexpr u32 kChunkVersion = 0x33002;
constexpr u32 kChunkBuild = 0xFFFF;
constexpr u32 kCountSize = 4;
constexpr u32 kUnloaded = 1;
constexpr u32 kHandleStep = 2;
// The two handle ranges adjoin without overlapping: objects end at 0x27FFFFF and clips start at
// 0x2800000, so the two generators have no value in common.
constexpr u32 kClipHandlesLow = 0x2800000;
constexpr u32 kClipHandlesHigh = 0x2FFFFFF;
constexpr u32 kObjectHandlesLow = 0x2000000;
constexpr u32 kObjectHandlesHigh = 0x27FFFFF;
// The virtual slots a node's destructor calls: the payload's and the next node's deleting
// destructors.
constexpr u32 kPayloadDelete = 3;
constexpr u32 kNodeDelete = 0;
constexpr u32 kFree = 1;
// The members' frame states: what is built when a guest exception passes.
constexpr u32 kNothingBuilt = 0xFFFFFFFF;
// The states are cumulative: each one implies the lower ones, which lets the cleanup compare with
// >=. kNothingBuilt is the largest u32 and would pass those comparisons, so it must be tested
// first.
constexpr u32 kClipGeneratorBuilt = 0;
constexpr u32 kGeneratorsBuilt = 1;
constexpr u32 kClipListBuilt = 2;

// Shared tail of the deleting destructors. Bit 0 of flags frees the storage; without it the object
// is only destroyed in place. The address returned after a free is a value, not something to read
// through.
u32 DeleteWith(Env& g, u32 self, u32 flags) {
  if ((flags & kFree) != 0) g.Call(sym::game::CrtOperatorDelete, self);
  return self;
}

}  // namespace

u32 ObjectTableInit(Env& g, Guest<ObjectTable> self) {
  const ObjectTable t = g[self];
  ExceptionFrame frame(g, sym::game::ObjectTableMembersUnwind.address, self.address, kNothingBuilt);
  t.vtable() = kObjectTableVtable.address;
  g.Call(sym::game::ObjectTableCacheInit, t.cache().Address());
  t.load_state() = kUnloaded;
  HandleGeneratorInit(g, Guest<IdAllocator>{t.resource_ids().Address()}, kClipHandlesLow,
                      kClipHandlesHigh, kHandleStep);
  // The state moves only once a member is finished, so an exception inside the second generator's
  // setup destroys the first generator alone.
  frame.SetState(kClipGeneratorBuilt);
  HandleGeneratorInit(g, Guest<IdAllocator>{t.handles().Address()}, kObjectHandlesLow,
                      kObjectHandlesHigh, kHandleStep);
  frame.SetState(kGeneratorsBuilt);
  ObjectListInit(g, Guest<ObjectList>{t.resources().Address()});
  frame.SetState(kClipListBuilt);
  // The object list needs no state of its own: if its setup fails, kClipListBuilt already covers
  // the three members before it.
  ObjectListInit(g, Guest<ObjectList>{t.objects().Address()});
  frame.SetState(kNothingBuilt);
  return self.address;
}

void ObjectTableDestroy(Env& g, Guest<ObjectTable> self) {
  const ObjectTable t = g[self];
  // Starts one state below a full table, because the object list is the member being destroyed
  // first. Each later SetState likewise comes before the destroy call, so an exception inside that
  // call leaves only the remaining members to the handler and none is destroyed twice.
  ExceptionFrame frame(g, sym::game::ObjectTableMembersUnwind.address, self.address,
                       kClipListBuilt);
  t.vtable() = kObjectTableVtable.address;
  g.Call(sym::game::ObjectListDestroy, t.objects().Address());
  frame.SetState(kGeneratorsBuilt);
  g.Call(sym::game::ObjectListDestroy, t.resources().Address());
  frame.SetState(kClipGeneratorBuilt);
  g.Call(sym::game::IdAllocatorDestroy, t.handles().Address());
  frame.SetState(kNothingBuilt);
  g.Call(sym::game::IdAllocatorDestroy, t.resource_ids().Address());
}

u32 HandleGeneratorInit(Env& g, Guest<IdAllocator> self, u32 a, u32 b, u32 step) {
  const IdAllocator h = g[self];
  h.vtable() = kIdAllocatorVtable.address;
  h.issued() = 0;
  h.low() = MinUnsigned(g, a, b);
  h.high() = MaxUnsigned(g, a, b);
  h.last() = u32{h.low()};
  // A zero step keeps the word already in memory, so storage being set up for the first time needs
  // a nonzero step.
  if (step != 0) h.step() = step;
  return self.address;
}

u32 HandleGeneratorDelete(Env& g, Guest<IdAllocator> self, u32 flags) {
  g.Call(sym::game::IdAllocatorDestroy, self.address);
  return DeleteWith(g, self.address, flags);
}

u32 HandleGeneratorDeleteCopy(Env& g, Guest<IdAllocator> self, u32 flags) {
  return HandleGeneratorDelete(g, self, flags);
}

u32 MaxUnsigned(Env& /*g*/, u32 a, u32 b) {
  return a > b ? a : b;
}

// An empty list points first and end at the end node embedded in the list itself, so its address
// must stay fixed while it is in use.
u32 ObjectListInit(Env& g, Guest<ObjectList> self) {
  const ObjectList list = g[self];
  list.vtable() = kObjectListVtable.address;
  ObjectListNodeInit(g, Guest<ObjectListNode>{list.end_node().Address()});
  list.count() = 0;
  list.end() = list.end_node().Address();
  list.first() = list.end_node().Address();
  return self.address;
}

// Leaves next unset; it has to be given a value before ObjectListNodeDestroy reads it.
u32 ObjectListNodeInit(Env& g, Guest<ObjectListNode> self) {
  const ObjectListNode node = g[self];
  node.vtable() = kObjectListNodeVtable.address;
  node.prev() = 0;
  node.element() = 0;
  return self.address;
}

// Deletes the payload, then the next node, whose own destructor carries on down the chain, so call
// depth grows with its length. The chain must end in a zero next before the list's embedded end
// node, which is not a separate allocation to free.
void ObjectListNodeDestroy(Env& g, Guest<ObjectListNode> self) {
  const ObjectListNode node = g[self];
  node.vtable() = kObjectListNodeVtable.address;
  const u32 payload = node.element();
  if (payload != 0) g.Call(VirtualSlot<u32(u32, u32)>(g, payload, kPayloadDelete), payload, kFree);
  const u32 next = node.next();
  if (next != 0) g.Call(VirtualSlot<u32(u32, u32)>(g, next, kNodeDelete), next, kFree);
}

u32 ObjectListNodeDelete(Env& g, Guest<ObjectListNode> self, u32 flags) {
  ObjectListNodeDestroy(g, self);
  return DeleteWith(g, self.address, flags);
}

u32 ObjectListNodeDeleteCopy(Env& g, Guest<ObjectListNode> self, u32 flags) {
  return ObjectListNodeDelete(g, self, flags);
}

u32 ObjectTableWriteClips(Env& g, Guest<ObjectTable> self, u32 stream, u32 table_argument) {
  GuestAssert(g, stream != 0, 0, 0, 0, 0);
  const u32 clips = g[self].resources().Address();
  const u32 count = ObjectListCount(g, Guest<ObjectList>{clips});
  if (WriteCountedChunk(g, self.address, stream, kClipChunk, count, ClipRecordSize(g)) == 0)
    return 0;
  u32 failures = 0;
  WalkList(g, clips, [&](u32 clip) {
    // A failed clip is counted but does not stop the walk, so the later clips are still written
    // even though the result will be 0.
    if (g.Call(sym::game::ResourceWrite, clip, stream, table_argument, self.address) == 0)
      ++failures;
    return false;
  });
  return failures == 0 ? 1 : 0;
}

// Counts n from zero among the other objects, in list order. With A, B and C sharing a model name
// and B's handle given, n = 0 finds A, n = 1 finds C and n = 2 returns 0. An unresolved handle
// also returns 0.
u32 ObjectTableFindSameModel(Env& g, Guest<ObjectTable> self, u32 handle, u32 n) {
  const u32 source = g.Call(sym::game::ObjectFromHandle, self.address, handle);
  if (source == 0) return 0;
  const u32 name = g[Guest<Object>{source}].model_name().Address();
  u32 seen = 0;
  u32 found = 0;
  WalkList(g, g[self].objects().Address(), [&](u32 object) {
    const Object o = g[Guest<Object>{object}];
    if (o.handle() == handle) return false;
    if (g.Call(EngineStrings(g).compare(), name, o.model_name().Address()) != 0) return false;
    if (seen++ != n) return false;
    found = object;
    return true;
  });
  return found;
}

u32 ObjectTableFindClipByFileName(Env& g, Guest<ObjectTable> self, u32 file_name, u32 n) {
  return NthNamed(g, g[self].resources().Address(), file_name, n,
                  [&](u32 clip) { return g[Guest<Resource>{clip}].name().Address(); });
}

u32 WriteCountedChunk(Env& g, u32 self, u32 stream, u32 type, u32 count, u32 record_size) {
  // The size covers the count word and the fixed records: two records of 68 bytes give 2 * 68 + 4
  // = 140.
  const u32 size = count * record_size + kCountSize;
  if (g.Call(sym::game::StreamWriteChunkHeader, stream, type, size, kChunkVersion, kChunkBuild) ==
      0) {
    return 0;
  }
  // StreamWrite takes a guest address, so the count goes through a local on the guest stack.
  GuestFrame frame(g, self, kCountSize);
  const u32 word = frame.Local(8, kCountSize);
  g.Store<u32>(word, count);
  return g.Call(sym::game::StreamWrite, stream, word, kCountSize) != 0 ? 1 : 0;
}

void ObjectTableMembersCleanup(Env& g, u32 state, u32 self) {
  if (state == kNothingBuilt) return;
  const ObjectTable t = g[Guest<ObjectTable>{self}];
  if (state >= kClipListBuilt) g.Call(sym::game::ObjectListDestroy, t.resources().Address());
  if (state >= kGeneratorsBuilt) g.Call(sym::game::IdAllocatorDestroy, t.handles().Address());
  g.Call(sym::game::IdAllocatorDestroy, t.resource_ids().Address());
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableInit),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableDestroy),
    QV_SYMBOL_ROW(Thiscall, game::HandleGeneratorInit),
    QV_SYMBOL_ROW(Thiscall, game::HandleGeneratorDelete),
    QV_SYMBOL_ROW(Thiscall, game::HandleGeneratorDeleteCopy),
    QV_SYMBOL_ROW(Cdecl, game::MaxUnsigned),
    QV_SYMBOL_ROW(Thiscall, game::ObjectListInit),
    QV_SYMBOL_ROW(Thiscall, game::ObjectListNodeInit),
    QV_SYMBOL_ROW(Thiscall, game::ObjectListNodeDestroy),
    QV_SYMBOL_ROW(Thiscall, game::ObjectListNodeDelete),
    QV_SYMBOL_ROW(Thiscall, game::ObjectListNodeDeleteCopy),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableWriteClips),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableFindSameModel),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableFindClipByFileName),
    QV_SYMBOL_ROW(Cdecl, game::ObjectTableMembersUnwind),
};

}  // namespace
}  // namespace qv::game
