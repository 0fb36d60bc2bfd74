/*
 * Answers questions about an object table by walking its object or clip list and comparing one
 * field of each element. Searches that return an address use 0 for a miss, while those that return
 * a handle use kNoHandle, so callers must test for the right one. A walk that needs a total or a
 * maximum returns false from its callback throughout to reach the end of the list. Apart from the
 * probe counter and the deleting destructor, the functions leave guest data as they found it.
 */
#include "game/objects/table_lookups.h"

#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/objects/object_records.h"
#include "game/objects/table_construction.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

Object ObjectAt(Env& g, u32 object) {
  return g[Guest<Object>{object}];
}

Resource ClipAt(Env& g, u32 clip) {
  return g[Guest<Resource>{clip}];
}

// Turns the searches' null address into kNoHandle, so a miss is not read as an object at address
// zero.
u32 HandleOf(Env& g, u32 object) {
  return object != 0 ? u32{ObjectAt(g, object).handle()} : kNoHandle;
}

u32 ClipHandleOf(Env& g, u32 clip) {
  return clip != 0 ? u32{ClipAt(g, clip).id()} : kNoHandle;
}

}  // namespace

u32 ObjectTableCacheGet(Env& g, u32 cache, u32 index) {
  // The index is unsigned, so a negative value passed by a guest caller arrives as a huge one and
  // is turned away here too.
  if (index >= ObjectTable::kCacheSlots) return 0;
  return g.Load<u32>(cache + 4 * index);
}

u32 ObjectListAdvance(Env& g, Guest<ObjectList> self, u32 node) {
  GuestAssert(g, node != 0, 0, 0, 0, 0);
  // The end node is its own successor, so advancing again at the end stays there instead of
  // following its next link.
  if (node == g[self].end()) return node;
  return g[Guest<ObjectListNode>{node}].next();
}

u32 ObjectListCount(Env& g, Guest<ObjectList> self) {
  return g[self].count();
}

// The list is used just for the check that it is not empty; the element comes from the node, which
// must belong to this list.
u32 ObjectListNodeObject(Env& g, Guest<ObjectList> self, u32 node) {
  GuestAssert(g, node != 0, 0, 0, 0, 0);
  GuestAssert(g, g[self].count() != 0, 0, 0, 0, 0);
  return g[Guest<ObjectListNode>{node}].element();
}

// Matches the model name, whereas ObjectTableHandleByName matches the object's second name.
u32 ObjectTableFindByName(Env& g, Guest<ObjectTable> self, u32 name, u32 n) {
  return NthNamed(g, g[self].objects().Address(), name, n,
                  [&](u32 object) { return ObjectAt(g, object).model_name().Address(); });
}

u32 ObjectTableFindHandleByName(Env& g, Guest<ObjectTable> self, u32 name, u32 n) {
  return HandleOf(g, ObjectTableFindByName(g, self, name, n));
}

u32 ObjectTableCountByName(Env& g, Guest<ObjectTable> self, u32 name) {
  GuestAssert(g, name != 0, 0, 0, 0, 0);
  u32 count = 0;
  WalkList(g, g[self].objects().Address(), [&](u32 object) {
    if (g.Call(EngineStrings(g).compare(), ObjectAt(g, object).model_name().Address(), name) == 0) {
      ++count;
    }
    return false;
  });
  return count;
}

// Compares model addresses, not names, and takes the first match in list order.
u32 ObjectTableHandleByModel(Env& g, Guest<ObjectTable> self, u32 model) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  u32 found = 0;
  WalkList(g, g[self].objects().Address(), [&](u32 object) {
    if (ObjectAt(g, object).model() != model) return false;
    found = object;
    return true;
  });
  return HandleOf(g, found);
}

u32 ObjectTableClipFromHandle(Env& g, Guest<ObjectTable> self, u32 handle) {
  // Rejected before the walk, so a clip whose id happens to be kNoHandle cannot be returned for
  // it.
  if (handle == kNoHandle) return 0;
  u32 found = 0;
  WalkList(g, g[self].resources().Address(), [&](u32 clip) {
    if (ClipAt(g, clip).id() != handle) return false;
    found = clip;
    return true;
  });
  return found;
}

// Searches by second name; ObjectTableFindClipByFileName is the counterpart for the file name.
u32 ObjectTableClipHandleByName(Env& g, Guest<ObjectTable> self, u32 name, u32 n) {
  return ClipHandleOf(g, NthNamed(g, g[self].resources().Address(), name, n, [&](u32 clip) {
                        return ClipAt(g, clip).second_name().Address();
                      }));
}

// List order says nothing about handle order, so the whole list is read: 0x2800002, 0x2800006,
// 0x2800004 gives 0x2800006. An empty list gives 0.
u32 ObjectTableMaxClipHandle(Env& g, Guest<ObjectTable> self) {
  u32 largest = 0;
  WalkList(g, g[self].resources().Address(), [&](u32 clip) {
    const u32 handle = ClipAt(g, clip).id();
    if (handle > largest) largest = handle;
    return false;
  });
  return largest;
}

// Counts successful probes in one guest word shared by all tables. A hit on a counter of 4 stores
// and returns 5; a miss returns 0 and leaves the counter alone.
u32 ObjectTableProbeHandle(Env& g, Guest<ObjectTable> self, u32 /*ignored*/) {
  if (g.Call(sym::game::ObjectFromHandle, self.address, kProbeHandle) == 0) return 0;
  const u32 count = g.Load<u32>(kProbeCounter) + 1;
  g.Store<u32>(kProbeCounter, count);
  return count;
}

u32 ObjectTableHighestHandle(Env& g, Guest<ObjectTable> self) {
  u32 highest = 0;
  WalkList(g, g[self].objects().Address(), [&](u32 object) {
    const u32 handle = ObjectAt(g, object).handle();
    if (handle > highest) highest = handle;
    return false;
  });
  return highest;
}

u32 ObjectTableHandleByName(Env& g, Guest<ObjectTable> self, u32 name, u32 n) {
  return HandleOf(g, NthNamed(g, g[self].objects().Address(), name, n, [&](u32 object) {
                    return ObjectAt(g, object).second_name().Address();
                  }));
}

// Unsigned like MaxUnsigned; HandleGeneratorInit uses the pair to sort its bounds.
u32 MinUnsigned(Env& /*g*/, u32 a, u32 b) {
  return a < b ? a : b;
}

// The members are destroyed before the storage goes, and only when bit 0 of flags is set is it
// freed.
u32 ObjectTableDelete(Env& g, Guest<ObjectTable> self, u32 flags) {
  ObjectTableDestroy(g, self);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableCacheGet),
    QV_SYMBOL_ROW(Thiscall, game::ObjectListAdvance),
    QV_SYMBOL_ROW(Thiscall, game::ObjectListCount),
    QV_SYMBOL_ROW(Thiscall, game::ObjectListNodeObject),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableFindByName),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableFindHandleByName),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableCountByName),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableHandleByModel),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableClipFromHandle),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableClipHandleByName),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableMaxClipHandle),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableProbeHandle),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableHighestHandle),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableHandleByName),
    QV_SYMBOL_ROW(Cdecl, game::MinUnsigned),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableDelete),
};

}  // namespace
}  // namespace qv::game
