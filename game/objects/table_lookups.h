#pragma once
// The object table's lookups over its two lists: the cache read, the list step every walk
// takes, objects and clips by name, model and handle, the highest handles, and the one walk
// shape (first node, end node, payload asserted, advance) all the table's walkers share.

#include "engine/core/string_functions.h"
#include "game/common/guest_calls.h"
#include "game/objects/object_records.h"
#include "runtime/guest.h"
#include "symbols/game/objects.h"

namespace qv::game {

// On the cache (the table's +4): the entry, 0 for an index above 1023.
u32 ObjectTableCacheGet(Env& g, u32 cache, u32 index);
// The node after `node`; the end node stays where it is.
u32 ObjectListAdvance(Env& g, Guest<ObjectList> self, u32 node);
u32 ObjectListCount(Env& g, Guest<ObjectList> self);
u32 ObjectListNodeObject(Env& g, Guest<ObjectList> self, u32 node);
u32 ObjectTableFindByName(Env& g, Guest<ObjectTable> self, u32 name, u32 n);
u32 ObjectTableFindHandleByName(Env& g, Guest<ObjectTable> self, u32 name, u32 n);
u32 ObjectTableCountByName(Env& g, Guest<ObjectTable> self, u32 name);
u32 ObjectTableHandleByModel(Env& g, Guest<ObjectTable> self, u32 model);
u32 ObjectTableClipFromHandle(Env& g, Guest<ObjectTable> self, u32 handle);
u32 ObjectTableClipHandleByName(Env& g, Guest<ObjectTable> self, u32 name, u32 n);
u32 ObjectTableMaxClipHandle(Env& g, Guest<ObjectTable> self);
u32 ObjectTableProbeHandle(Env& g, Guest<ObjectTable> self, u32 ignored);
u32 ObjectTableHighestHandle(Env& g, Guest<ObjectTable> self);
// As ObjectTableFindHandleByName over the second name.
u32 ObjectTableHandleByName(Env& g, Guest<ObjectTable> self, u32 name, u32 n);
u32 MinUnsigned(Env& g, u32 a, u32 b);
u32 ObjectTableDelete(Env& g, Guest<ObjectTable> self, u32 flags);

// The walk: `visit`(payload) gives true to stop there; the node it stopped at, or 0.
template <class Visit>
u32 WalkList(Env& g, u32 list, Visit visit) {
  for (u32 node = g.Call(sym::game::ObjectListFirst, list);
       node != g.Call(sym::game::ObjectListEnd, list);
       node = ObjectListAdvance(g, Guest<ObjectList>{list}, node)) {
    const u32 payload = ObjectListNodeObject(g, Guest<ObjectList>{list}, node);
    GuestAssert(g, payload != 0, 0, 0, 0, 0);
    if (visit(payload)) return node;
  }
  return 0;
}

// The n-th payload (from 0, in list order) whose name (`name_of`(payload)) compares equal
// to `name`, compared as (payload name, name); 0 at once for a null or empty name.
template <class NameOf>
u32 NthNamed(Env& g, u32 list, u32 name, u32 n, NameOf name_of) {
  if (name == 0 || g.Call(EngineStrings(g).length(), name) == 0) return 0;
  u32 seen = 0;
  u32 found = 0;
  WalkList(g, list, [&](u32 payload) {
    if (g.Call(EngineStrings(g).compare(), name_of(payload), name) != 0) return false;
    if (seen++ != n) return false;
    found = payload;
    return true;
  });
  return found;
}

}  // namespace qv::game
